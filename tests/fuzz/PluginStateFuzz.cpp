// A host hands back whatever bytes a project file holds, and a project may come from another
// build, another plug-in or a damaged disk. Built twice: for the instrument and for BLYX FX.

#include "SourceModelChecks.h"

#include "processor/BlyxAudioProcessor.h"
#include "generator/StateText.h"

#if BLYX_FX
#include "fx/LiveState.h"
#endif

#include <juce_events/juce_events.h>

using namespace blyx;
using fuzz::require;

namespace
{
    // Everything a restore sets, to compare one restore with the next.
    struct Snapshot
    {
        // Plain values, not normalised ones, in the order rangedParameters returns them;
        // reportDifferences prints an index into this list.
        std::vector<float> parameters;
        int seed = 0;
        std::vector<Pin> pins;
        juce::String source;
        juce::String sourceName;
        bool dark = false;
        bool tooltips = false;
        float scale = 0.0f;
        // Drums and sync are not filled in for BLYX FX, so there they stay false and compare
        // equal.
        bool drums = false;
        bool sync = false;
        Pattern pattern;

        // Floats are compared exactly, since a saved value has to come back unchanged. A NaN would
        // differ even from itself, but checkSettled has already ruled it out for the parameters
        // and the panel scale of a restored state. A new field belongs here, in snapshotOf and in
        // reportDifferences.
        bool operator== (const Snapshot& other) const
        {
            return parameters == other.parameters && seed == other.seed && pins == other.pins && source == other.source && sourceName == other.sourceName && dark == other.dark && tooltips == other.tooltips && scale == other.scale && drums == other.drums && sync == other.sync && pattern == other.pattern;
        }
    };

    // Parameters of other types are skipped because they have no value range to check. The
    // pointers are not const even though the processor is, which lets makeSeeds set values through
    // them.
    std::vector<juce::RangedAudioParameter*> rangedParameters (const BlyxAudioProcessor& processor)
    {
        std::vector<juce::RangedAudioParameter*> ranged;
        for (auto* parameter : processor.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ranged.push_back (r);
        return ranged;
    }

    Snapshot snapshotOf (const BlyxAudioProcessor& processor)
    {
        Snapshot s;
        for (auto* parameter : rangedParameters (processor))
            s.parameters.push_back (processor.parameters.getRawParameterValue (parameter->getParameterID())->load());
        s.seed = processor.seed;
        s.pins = processor.pins;
        // The source is kept as text, so two sources count as equal when they would be written the
        // same way.
        s.source = processor.source.toString();
        // Only a source with notes is saved, so only its name is part of the state.
        s.sourceName = processor.hasSourceNotes() ? processor.source.name : juce::String();
        s.dark = processor.darkTheme;
        s.tooltips = processor.showTooltips;
        s.scale = processor.uiScale;
#if !BLYX_FX
        s.drums = processor.drumsEnabled;
        s.sync = processor.syncToHost;
#endif
        // Including the line means that a restore has to lead to the same notes, not just to the
        // same settings.
        s.pattern = processor.getLatestPattern();
        return s;
    }

    // Names what a failed comparison found different, for whoever reads the crash report.
    void reportDifferences (const Snapshot& a, const Snapshot& b)
    {
        // Stops at the shorter list, so the report cannot read past the end if the counts differ.
        for (size_t i = 0; i < std::min (a.parameters.size(), b.parameters.size()); ++i)
            if (a.parameters[i] != b.parameters[i])
                std::fprintf (stderr, "parameter %d: %g, then %g\n", static_cast<int> (i), a.parameters[i], b.parameters[i]);
        const std::pair<const char*, bool> fields[] = {{"seed", a.seed != b.seed}, {"pins", a.pins != b.pins}, {"source", a.source != b.source}, {"source name", a.sourceName != b.sourceName}, {"theme", a.dark != b.dark}, {"tooltips", a.tooltips != b.tooltips}, {"panel scale", a.scale != b.scale}, {"drums", a.drums != b.drums}, {"sync", a.sync != b.sync}, {"pattern", a.pattern != b.pattern}};
        for (const auto& [name, differs] : fields)
            if (differs)
                std::fprintf (stderr, "%s differs\n", name);
    }

    juce::MemoryBlock stateOf (BlyxAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // As a host would see it: the restore, then the update it posted for changed parameters.
    void restore (BlyxAudioProcessor& processor, const void* data, size_t size)
    {
        processor.setStateInformation (data, static_cast<int> (size));
        // Nothing here runs a message loop, so a posted update would stay pending and the snapshot
        // could show the line from before the restore. Without a pending update the call does
        // nothing.
        processor.handleUpdateNowIfNeeded();
    }

    void restore (BlyxAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        restore (processor, block.getData(), block.getSize());
    }

    // Restoring skips anything that is not a JUCE XML block whose root is this plug-in's tree.
    // The harness asks JUCE's parser only about text the plug-in would let it read: the parser
    // itself overruns on what the scan refuses.
    bool isStateOfThisPlugin (const void* data, size_t size)
    {
        if (! blyx::isShallowXmlText (blyx::stateBlockText (data, static_cast<int> (size))))
            return false;

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, static_cast<int> (size));
        return xml != nullptr && xml->getTagName() == "BLYX";
    }

    // Holds after a restore of any bytes, whether they were accepted, corrected or ignored.
    void checkSettled (const BlyxAudioProcessor& processor)
    {
        for (auto* parameter : rangedParameters (processor))
        {
            const auto& range = parameter->getNormalisableRange();
            const float raw = processor.parameters.getRawParameterValue (parameter->getParameterID())->load();
            // The normalised and the plain value are read from different places, so both are
            // checked. within() turns down NaN and infinity before it compares the bounds.
            require (fuzz::within (parameter->getValue(), 0.0, 1.0), "a parameter's normalised value is finite and in 0..1");
            require (fuzz::within (raw, range.start, range.end), "a parameter's value is finite and in its range");
        }
        // There is no upper limit here: the "full" seed state saves 5000000 on purpose.
        require (processor.seed >= 1, "the seed is at least 1");
        require (fuzz::within (processor.uiScale, 0.75, 1.25), "the panel scale is finite and in 0.75..1.25");

        const auto& pins = processor.pins;
        for (size_t i = 0; i < pins.size(); ++i)
        {
            require (pins[i].step >= 0 && pins[i].note >= 0 && pins[i].note <= 127 && pins[i].velocity >= 1 && pins[i].velocity <= 127 && pins[i].length >= 0,
                     "a restored pin is within its ranges");
            // Equal steps are allowed. Testing i == 0 first keeps pins[i - 1] from being read for
            // the first pin.
            require (i == 0 || pins[i - 1].step <= pins[i].step, "restored pins are sorted by step");
        }

        fuzz::checkSourceModel (processor.source);

        const auto pattern = processor.getLatestPattern();
        // Three bars are not a valid length, and the tick count has to agree with the bar count.
        require ((pattern.bars == 1 || pattern.bars == 2 || pattern.bars == 4) && pattern.totalTicks == pattern.bars * ticksPerBar,
                 "the line is one, two or four bars long");
        // Only the onset has to lie inside the loop; where the note ends is not compared with the
        // loop's length.
        for (const auto& n : pattern.notes)
            require (n.startTick >= 0 && n.startTick < pattern.totalTicks && n.lengthTicks > 0 && n.note >= 0 && n.note <= 127 && n.velocity >= 1 && n.velocity <= 127,
                     "every note of the line is playable inside the loop");
    }

    void checkSavedProperties (const BlyxAudioProcessor& processor, const juce::MemoryBlock& saved)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
        require (xml != nullptr && xml->getTagName() == "BLYX", "a saved state is this plug-in's XML block");
        for (const auto* property : {"blyxSeed", "blyxDark", "blyxTooltips", "blyxScale", "blyxGenre", "blyxOctaveMidi"})
            require (xml->hasAttribute (property), "a saved state holds every property it always writes");
        // Comparing two booleans catches both mistakes: pins that were not saved, and an attribute
        // written although there are none.
        require (xml->hasAttribute ("blyxPins") == !processor.pins.empty(), "blyxPins is saved exactly when there are pins");
        // The text and the name go together, so a state with only one of them fails.
        require (xml->hasAttribute ("blyxSource") == processor.hasSourceNotes() && xml->hasAttribute ("blyxSourceName") == processor.hasSourceNotes(),
                 "the source is saved exactly when there is one");
#if BLYX_FX
        // Needed in this build only, as the list of these names comes from fx/LiveState.h.
        for (const auto* property : instrumentOnlyStateProperties)
            require (!xml->hasAttribute (property), "BLYX FX saves none of the instrument's own properties");
#endif
    }

    // A state whose length field claims more than the block holds is still read up to its end,
    // so such seeds let the fuzzer grow and shrink the XML freely.
    juce::MemoryBlock withOpenLength (juce::MemoryBlock block)
    {
        // The length field follows JUCE's four-byte marker, hence the copy to offset 4.
        const char openLength[] = {'\xff', '\xff', '\xff', '\x7f'};
        // A block of 8 bytes or fewer has no XML after its header and is returned as it came. The
        // block is passed by value, so the caller's copy keeps its true length.
        if (block.getSize() > 8)
            block.copyFrom (openLength, 4, sizeof (openLength));
        return block;
    }

    // The text must be well-formed XML, because the parse result is dereferenced without a check.
    // JUCE writes the header, so these seeds get past the header check and reach the code that
    // reads properties.
    juce::MemoryBlock blockOfXml (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
        return block;
    }

    // Works on the processor it is given and leaves it changed, so the order matters: the default
    // state has to be saved before the parameters move. The harness takes its baseline earlier, in
    // its constructor.
    std::vector<fuzz::Seed> makeSeeds (BlyxAudioProcessor& processor)
    {
        std::vector<fuzz::Seed> seeds;
        // Adds each state twice, as saved and with an open length, so the four calls below give
        // eight seeds.
        auto add = [&seeds] (const juce::String& name, const juce::MemoryBlock& block)
        {
            seeds.emplace_back (name, block);
            seeds.emplace_back (name + "-open-length", withOpenLength (block));
        };

        add ("default", stateOf (processor));

        // Every parameter at its top, a source, kept notes and a seed beyond the roll range.
        for (auto* parameter : rangedParameters (processor))
            parameter->setValueNotifyingHost (1.0f);
        // Runs the update posted by the parameter changes now, before the source is set, instead
        // of leaving it pending.
        processor.handleUpdateNowIfNeeded();
        // Assigning the field only stores the source; the line follows it through the explicit
        // regenerate() call.
        processor.source = SourceModel::fromString ("2|9|1|0,2,45,100|4,1,45,90|17,3,57,64|31,1,33,127", "Line");
        processor.regenerate();
        for (const auto& note : processor.getLatestPattern().notes)
            processor.togglePinnedNote (note);
        // Written straight into the fields, right before the state is saved. The scale of 1.25 is
        // the top of the range that checkSettled accepts.
        processor.seed = 5000000;
        processor.darkTheme = true;
        processor.uiScale = 1.25f;
        add ("full", stateOf (processor));

        // The root tag is right, so the restore reads this block and has to cope with its values.
        // A seed of 0 must come out as at least 1 and a scale of "nan" as a number in 0.75..1.25,
        // or checkSettled aborts. It also has a PARAM without an id, an unknown element and an
        // unknown attribute.
        add ("odd-properties", blockOfXml ("<BLYX blyxSeed=\"0\" blyxScale=\"nan\" blyxGenre=\"latin\" blyxOctaveMidi=\"100\" "
                                           "blyxDragOctaveMidi=\"29\" blyxDrums=\"yes\" blyxSync=\"0\" blyxPins=\"3:200:0:-5,1:40:100\" "
                                           "blyxSource=\"3|-4|99|9,0,200,0\" extra=\"kept\">"
                                           "<PARAM id=\"density\" value=\"inf\"/><PARAM id=\"key\" value=\"1e30\"/>"
                                           "<PARAM id=\"genre\" value=\"-7\"/><PARAM value=\"0.5\"/><Other/></BLYX>"));
        // A readable block with a foreign root, which takes the early return where nothing may
        // have changed.
        add ("other-plugin", blockOfXml ("<SOMETHING><PARAM id=\"density\" value=\"1\"/></SOMETHING>"));
        return seeds;
    }

    struct Harness
    {
        // JUCE's message manager must exist on this thread, as in a host.
        juce::ScopedJuceInitialiser_GUI juce;
        // Has to stay below the JUCE initialiser: members are constructed in the order they are
        // declared, and the processor needs the message manager.
        BlyxAudioProcessor processor;
        juce::MemoryBlock baseline;

        Harness()
        {
            // A fixed seed makes the baseline independent of the one the processor starts with.
            processor.setSeed (1);
            baseline = stateOf (processor);
        }
    };

    // Never destroyed: JUCE's shutdown at exit would run after the statics it relies on are gone.
    Harness* harness = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Must come before the seeds are written, since the lambda below reaches the processor through
    // this pointer. The fuzzer calls this function once, before the first input.
    harness = new Harness();
    fuzz::writeSeedsWhenAsked ([]
                               { return makeSeeds (harness->processor); });
    return 0;
}

// Restores the baseline, then the input, and checks the result. A foreign block must have left
// everything as it was; a state of this plug-in is saved and restored once more, and both restores
// must agree.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = harness->processor;

    // Every input starts from the same state, so that a reproducer reproduces on its own.
    restore (processor, harness->baseline);
    const auto before = snapshotOf (processor);
    // The roll history is not part of Snapshot, so its length is remembered separately to show
    // that a rejected block adds no entry.
    const auto historyBefore = processor.rollStore.history.size();

    restore (processor, data, size);
    // Placed before the branch so that rejected blocks are checked as well.
    checkSettled (processor);
    if (!isStateOfThisPlugin (data, size))
    {
        require (snapshotOf (processor) == before && processor.rollStore.history.size() == historyBefore,
                 "a block that is not this plug-in's state changes nothing");
        return 0;
    }

    // The comparison starts from what the first restore produced, not from the input, whose values
    // may have been corrected. If blyxSeed="0" was raised to a valid seed, it is that seed which
    // must survive saving and restoring.
    const auto first = snapshotOf (processor);
    const auto saved = stateOf (processor);
    checkSavedProperties (processor, saved);

    // Follows directly on the first restore, without going back to the baseline in between.
    restore (processor, saved);
    checkSettled (processor);
    const auto second = snapshotOf (processor);
    // The differences have to be printed first, because require() ends the process.
    if (!(second == first))
        reportDifferences (first, second);
    require (second == first, "restoring a saved state gives what the first restore gave");
    return 0;
}
