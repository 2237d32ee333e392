#include "PluginHost.h"
#include "XUser.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// A host owns a message thread; the plug-ins are created and driven from it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    blyx::host::takeArguments (argc, argv);
    blyx::host::prepareXlibForTwoToolkits();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
