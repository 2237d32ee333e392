#include "processor/BlyxAudioProcessor.h"

#include <gtest/gtest.h>

using namespace blyx;

TEST (BlyxFxProcessor, IsAMidiSourceWithTheInstrumentsStereoOutput)
{
    BlyxAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "BLYX FX");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    ASSERT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    auto mono = processor.getBusesLayout();
    mono.outputBuses.set (0, juce::AudioChannelSet::mono());
    EXPECT_TRUE (processor.checkBusesLayoutSupported (processor.getBusesLayout()));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (mono));
}
