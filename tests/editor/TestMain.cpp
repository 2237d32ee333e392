#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Widgets need JUCE's message manager on the test's main thread, as in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
