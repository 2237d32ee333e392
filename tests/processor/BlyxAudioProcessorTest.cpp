#include "processor/BlyxAudioProcessor.h"

#include <gtest/gtest.h>

using namespace blyx;

TEST (BlyxAudioProcessor, DeclaresOneStereoOutputNamedOutput)
{
    BlyxAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "BLYX");
    ASSERT_EQ (processor.getBusCount (false), 1);
    ASSERT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}
