/*
 * Checks what the live setup keeps of the instrument's. liveParameterLayout gets fifteen
 * parameters, and the tree state built from its result must register eleven of them in their given
 * order. removeInstrumentOnlyProperties must strip three properties from a state tree and leave
 * the other four.
 */
#include "fx/LiveParameters.h"
#include "processor/BlyxAudioProcessor.h"

#include <gtest/gtest.h>

using namespace blyx;

TEST (LiveParameters, KeepsTheElevenThatShapeTheLineInTheirOrder)
{
    const char* instrumentIds[] = { "density", "key", "scale", "octaveRange", "baseOctave", "length", "slide", "bars",
                                    "swing", "sound", "volume", "drumLevel", "genre", "vary", "dragOctave" };
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> instrumentParameters;
    for (const auto* id : instrumentIds)
        instrumentParameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, 0.5f));

    BlyxAudioProcessor processor;
    // The tree state adds its parameters to the processor it is given, so the processor has to
    // outlive it and is where the ids are read back.
    juce::AudioProcessorValueTreeState parameters (processor, nullptr, "BLYX", liveParameterLayout (std::move (instrumentParameters)));

    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->getParameterID());

    const juce::StringArray expected { "density", "key", "scale", "octaveRange", "baseOctave", "length",
                                       "slide", "bars", "swing", "genre", "vary" };
    // StringArray equality compares position by position, so a changed order fails as well as a
    // missing id.
    EXPECT_EQ (ids, expected);
}

TEST (LiveParameters, SavedStateCarriesNoPreviewOrDragOctaveProperties)
{
    struct Case
    {
        const char* property;
        bool kept;
    };
    const Case cases[] = {
        { "blyxDragOctaveMidi", false }, { "blyxDrums", false }, { "blyxSync", false }, { "blyxSeed", true },
        { "blyxOctaveMidi", true }, { "blyxPins", true }, { "someoneElses", true },
    };

    juce::ValueTree state ("BLYX");
    for (const auto& c : cases)
        state.setProperty (c.property, 1, nullptr);

    removeInstrumentOnlyProperties (state);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.property);
        EXPECT_EQ (state.hasProperty (c.property), c.kept);
    }
}
