#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor needs JUCE's message manager on the test's main thread, as in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    return result;
}
