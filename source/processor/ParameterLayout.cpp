/*
 * Builds the set of parameters the host sees, with their identifiers, ranges, defaults and text
 * forms. Small helpers make the two kinds used, amounts from 0 to 1 and lists of choices, and the
 * layout adds them in a fixed order that depends on the build. Amounts are stored as fractions but
 * shown and typed as percentages through one pair of conversion functions. The choices for the
 * sound come from the embedded sample list unless the caller supplies its own.
 */
#include "ParameterLayout.h"

#include "generator/Tables.h"
#include "processor/EmbeddedResources.h"

#include <cmath>

namespace blyx
{
    namespace
    {
        // JUCE takes this as the version hint of each parameter's identifier; all of them share
        // it.
        constexpr int parameterVersion = 1;

        // JUCE snaps values set through these parameters to the step, so stored values stay
        // on a 0.001 grid; "vary" is continuous.
        constexpr float amountStep = 0.001f;

        juce::StringArray octaveChoices()
        {
            juce::StringArray choices;
            // Integer division turns a note number into an octave number: a base note of 36 would
            // read "C3".
            for (int index = 0; index < 4; ++index)
                choices.add ("C" + juce::String (baseNoteOfOctave (index) / 12));
            return choices;
        }

        // Asks nameOf for each index from 0 to count - 1, so a choice's index equals the index its
        // name was made from.
        template <typename NameOfIndex>
        juce::StringArray namesOf (int count, NameOfIndex nameOf)
        {
            juce::StringArray names;
            for (int index = 0; index < count; ++index)
                names.add (juce::String (nameOf (index)));
            return names;
        }

        // A step of 0 leaves the range continuous; any other step sets the grid that values snap
        // to.
        std::unique_ptr<juce::AudioParameterFloat> amount (const char* id, const char* name, float step, float defaultValue)
        {
            return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion },
                                                                name,
                                                                juce::NormalisableRange<float> (0.0f, 1.0f, step),
                                                                defaultValue,
                                                                percentAttributes());
        }

        std::unique_ptr<juce::AudioParameterChoice> choice (const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
        {
            return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, parameterVersion }, name, choices, defaultIndex);
        }
    } // namespace

#if BLYX_FX
    // BLYX FX keeps the eleven parameters that shape the line: it has no preview, and drags the
    // line out at the octave it plays.
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
#else
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
    {
        // The names keep the order of the sound list, so the chosen index can address that list
        // directly.
        return createParameterLayout (soundNames());
    }

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& soundChoices)
#endif
    {
        // The line's octave and the drag octave offer the same choices but start at different
        // ones, the first and the fourth.
        const auto octaves = octaveChoices();

        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (amount ("density", "Density", amountStep, 0.5f));
        layout.add (choice ("key", "Key", namesOf (12, keyName), 0));
        layout.add (choice ("scale", "Scale", namesOf (numScales, scaleName), 0));
        layout.add (choice ("octaveRange", "Range", { "1 OCT", "2 OCT", "3 OCT" }, 1));
        layout.add (choice ("baseOctave", "Octave", octaves, 0));
        layout.add (amount ("length", "Length", amountStep, 0.35f));
        layout.add (amount ("slide", "Slide", amountStep, 0.25f));
        layout.add (choice ("bars", "Bars", { "1 BAR", "2 BARS", "4 BARS" }, 1));
        layout.add (amount ("swing", "Swing", amountStep, 0.0f));
#if ! BLYX_FX
        // indexOf gives -1 when the name is absent, which jmax turns into the first entry.
        const int defaultSound = juce::jmax (0, soundChoices.indexOf ("DEEP BASS"));
        layout.add (choice ("sound", "Sound", soundChoices, defaultSound));
        layout.add (amount ("volume", "Bass Level", amountStep, 0.8f));
        layout.add (amount ("drumLevel", "Drum Level", amountStep, 0.6f));
#endif
        layout.add (choice ("genre", "Style", namesOf (numStyles, styleDisplayName), 0));
        layout.add (amount ("vary", "Vary", 0.0f, 0.0f));
#if ! BLYX_FX
        layout.add (choice ("dragOctave", "Drag Octave", octaves, 3));
#endif
        return layout;
    }

    juce::AudioParameterFloatAttributes percentAttributes()
    {
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (percentValueToText)
            .withValueFromStringFunction (percentTextToValue);
    }

    // JUCE passes a maximum text length as the second argument, which is ignored here. The text is
    // rounded, so 0.354 shows as "35%" and typing that back gives 0.35.
    juce::String percentValueToText (float value, int)
    {
        const float percent = value * 100.0f;
        return juce::String (juce::roundToInt (percent)) + "%";
    }

    float percentTextToValue (const juce::String& text)
    {
        // A typed "nan" or "inf" is no number: it must not reach the parameter.
        const double number = text.getDoubleValue();
        if (! std::isfinite (number))
            return 0.0f;

        // The number is read from the start of the text, so "35%" and "35" both give 0.35. "150"
        // is limited to 1, "-5" to 0, and text without a number gives 0.
        const float value = static_cast<float> (number) / 100.0f;
        return juce::jlimit (0.0f, 1.0f, value);
    }
} // namespace blyx
