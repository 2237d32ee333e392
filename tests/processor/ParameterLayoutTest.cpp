/*
 * Pins down the plug-in's parameters: their order, ids, defaults, choice lists, texts and step
 * sizes. Most tests build a whole processor and look at its parameters, so they see the layout as
 * a host would. The test of the default sound needs other sound lists, so it puts a layout of its
 * own into a bare host processor. The percent functions are tested directly first, and then
 * through the parameters that use them.
 */
#include "ProcessorTestSupport.h"

#include "processor/EmbeddedResources.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace blyx;

namespace
{
    // Holds a layout the way the product's processor does, for layouts built from other lists.
    struct LayoutHost : juce::AudioProcessor
    {
        // Building the state hands the parameters of the layout over to this processor. A layout
        // can be moved but not copied, hence the std::move. There is no undo manager.
        explicit LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
            : state (*this, nullptr, "BLYX", std::move (layout))
        {
        }

        const juce::String getName() const override { return "layout"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState state;
    };
} // namespace

TEST (ParameterLayout, ListsTheFifteenParametersInOrder)
{
    struct Case
    {
        const char* id;
        const char* name;
        bool isChoice;
        float defaultValue; // real value; the index for a choice
        // What the host shows for the default, so it also covers the text conversion of each
        // parameter.
        const char* defaultText;
    };
    const Case cases[] = {
        { "density", "Density", false, 0.5f, "50%" },
        { "key", "Key", true, 0.0f, "C" },
        { "scale", "Scale", true, 0.0f, "MINOR" },
        { "octaveRange", "Range", true, 1.0f, "2 OCT" },
        { "baseOctave", "Octave", true, 0.0f, "C2" },
        { "length", "Length", false, 0.35f, "35%" },
        { "slide", "Slide", false, 0.25f, "25%" },
        { "bars", "Bars", true, 1.0f, "2 BARS" },
        { "swing", "Swing", false, 0.0f, "0%" },
        { "sound", "Sound", true, 1.0f, "DEEP BASS" },
        { "volume", "Bass Level", false, 0.8f, "80%" },
        { "drumLevel", "Drum Level", false, 0.6f, "60%" },
        { "genre", "Style", true, 0.0f, "TECH HOUSE" },
        { "vary", "Vary", false, 0.0f, "0%" },
        { "dragOctave", "Drag Octave", true, 3.0f, "C5" },
    };

    BlyxAudioProcessor processor;
    const auto& listed = processor.getParameters();
    // Stops the test before the loop indexes the list with the positions of the table.
    ASSERT_EQ (listed.size(), 15);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.id);
        // Position i of the table has to be position i of the processor's list, so a parameter
        // inserted in the middle fails from there on.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (listed[static_cast<int> (i)]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), c.id);
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr, c.isChoice);
        // getDefaultValue is normalised to 0..1 and has to be converted back. For "sound", index 1
        // of six choices is stored as 1 / 5 = 0.2 and converts to 1 again.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), c.defaultValue);
        // A new processor must also start at its default, not just declare it.
        EXPECT_FLOAT_EQ (test::raw (processor, c.id), c.defaultValue);
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.defaultText);
    }
}

TEST (ParameterLayout, ChoiceListsAreTheGeneratorTables)
{
    struct Case
    {
        const char* id;
        juce::StringArray choices;
    };
    // The order counts as much as the texts, since a choice parameter holds the index of its
    // entry.
    const Case cases[] = {
        { "key", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
        { "scale", { "MINOR", "PHRYGIAN", "DORIAN", "HARM MINOR", "PENTATONIC", "MAJOR" } },
        { "octaveRange", { "1 OCT", "2 OCT", "3 OCT" } },
        { "baseOctave", { "C2", "C3", "C4", "C5" } },
        { "bars", { "1 BAR", "2 BARS", "4 BARS" } },
        { "sound", soundNames() },
        { "genre", { "TECH HOUSE", "LATIN TECH HOUSE", "MIN DEEP TECH", "MINIMAL BASS", "FUNK / DISCO HOUSE", "UK GARAGE" } },
        { "dragOctave", { "C2", "C3", "C4", "C5" } },
    };

    BlyxAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (c.id));
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->choices, c.choices);
        EXPECT_EQ (parameter->getLabel(), "");
    }
}

TEST (ParameterLayout, SoundDefaultsToDeepBassWhenTheListHasIt)
{
    struct Case
    {
        juce::StringArray sounds;
        int expectedDefault;
    };
    // The default is the index of "DEEP BASS" wherever it stands in the list, and 0 when it is
    // absent. Lower case or a trailing space makes it a different text.
    const Case cases[] = {
        { soundNames(), soundNames().indexOf ("DEEP BASS") },
        { { "5TH BASS", "KNOCK BASS", "DEEP BASS" }, 2 },
        { { "5TH BASS", "KNOCK BASS" }, 0 },
        { { "NONE" }, 0 },
        { { "deep bass", "DEEP BASS " }, 0 }, // exact text only
    };

    // indexOf gives -1 for a missing text, which would make the first case expect an impossible
    // index.
    ASSERT_GE (cases[0].expectedDefault, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sounds.joinIntoString (","));
        LayoutHost host (createParameterLayout (c.sounds));
        auto* sound = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("sound"));
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->choices, c.sounds);
        EXPECT_EQ (sound->getIndex(), c.expectedDefault);
    }
}

TEST (ParameterLayout, PercentValueToText)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // Halves go to the even neighbour: 12.5 becomes 12, 1.5 becomes 2 and 0.5 becomes 0. Adding a
    // half and cutting off would give 13 and 1 for the first and the last.
    const Case cases[] = {
        { 0.5f, "50%" }, { 0.35f, "35%" }, { 0.125f, "12%" }, { 0.015f, "2%" }, { 0.005f, "0%" }, { 1.0f, "100%" }, { 0.0f, "0%" }, { 0.999f, "100%" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (percentValueToText (c.value, 0), c.text);
        EXPECT_EQ (percentValueToText (c.value, 2), c.text); // the length is not used
    }
}

TEST (ParameterLayout, PercentTextToValue)
{
    struct Case
    {
        const char* text;
        float value;
    };
    // The percent sign and spaces are optional, and the number is divided by 100 and held within
    // 0..1. Texts that are no finite number give 0, not the nearest bound: "inf" is 0 while "150%"
    // is 1. "1e400" is too large for a double and counts as infinite.
    const Case cases[] = {
        { "50%", 0.5f }, { "50", 0.5f }, { " 35 %", 0.35f }, { "150%", 1.0f }, { "-20%", 0.0f }, { "abc", 0.0f }, { "", 0.0f }, { "12.5%", 0.125f }, { "nan", 0.0f }, { "inf", 0.0f }, { "-inf%", 0.0f }, { "1e400", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const float value = percentTextToValue (c.text);
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_FLOAT_EQ (value, c.value);
    }
}

TEST (ParameterLayout, FloatTextsGoThroughThePercentFunctions)
{
    BlyxAudioProcessor processor;
    for (const auto* id : { "density", "length", "slide", "swing", "volume", "drumLevel", "vary" })
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.parameters.getParameter (id);
        // getText takes the normalised value, which equals the real value for these parameters, as
        // they run from 0 to 1.
        EXPECT_EQ (parameter->getText (0.125f, 0), "12%");
        EXPECT_FLOAT_EQ (parameter->getValueForText ("42%"), 0.42f);
        EXPECT_FLOAT_EQ (parameter->getValueForText ("nan"), 0.0f);
    }
}

TEST (ParameterLayout, AmountsSnapToAThousandthExceptVary)
{
    struct Case
    {
        const char* id;
        float set;
        float expected;
    };
    // With steps of 0.001, 0.9996 goes up to 1 and 0.0004 down to 0. "vary" has no such step and
    // keeps 0.12345 as it is.
    const Case cases[] = {
        { "density", 0.12345f, 0.123f },
        { "length", 0.9996f, 1.0f },
        { "swing", 0.0004f, 0.0f },
        { "volume", 0.5556f, 0.556f },
        { "vary", 0.12345f, 0.12345f },
    };

    BlyxAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        test::setNormalised (processor, c.id, c.set);
        // The tolerance is far below the 0.00045 between 0.12345 and 0.123, so a missing or an
        // unwanted step shows.
        EXPECT_NEAR (test::raw (processor, c.id), c.expected, 1.0e-6f);
    }
}

TEST (ParameterLayout, OctaveChoicesStandForBaseNotes)
{
    BlyxAudioProcessor processor;
    // The two defaults differ: the drag octave starts at index 3, note 60, and the base octave at
    // index 0, note 24.
    EXPECT_EQ (processor.getDragBaseNote(), 60);
    EXPECT_EQ (processor.getGeneratorSettings().baseNote, 24);

    struct Case
    {
        int index;
        int baseNote;
    };
    // The base note is 24 + 12 * index, so index 3 gives 24 + 36 = 60.
    for (const auto& c : { Case { 0, 24 }, Case { 1, 36 }, Case { 2, 48 }, Case { 3, 60 } })
    {
        SCOPED_TRACE (c.index);
        // Both parameters share one mapping but are read through different getters, so both are
        // set before either is checked.
        processor.setChoiceIndex ("dragOctave", c.index);
        processor.setChoiceIndex ("baseOctave", c.index);
        EXPECT_EQ (processor.getDragBaseNote(), c.baseNote);
        EXPECT_EQ (processor.getGeneratorSettings().baseNote, c.baseNote);
    }
}
