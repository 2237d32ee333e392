/*
 * Tests how the processor saves its state and takes it back. The helpers turn a processor into a
 * binary block, the block into XML that a test can edit, and the XML or plain text back into a
 * block to restore. Snapshots taken before and after a restore show whether a block was ignored,
 * taken whole or taken in part. The later tests feed in damaged, deeply nested and randomly
 * changed states, and require that saving a restored state and restoring it again gives the same
 * result.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

using namespace blyx;

namespace
{
    // Everything a restore may change, to tell "nothing changed" from a partial restore.
    struct Snapshot
    {
        // Real values, not normalised ones, in the order of the processor's parameter list.
        std::vector<float> parameters;
        int seed = 0;
        std::vector<Pin> pins;
        juce::String source;
        juce::String sourceName;
        bool dark = false;
        bool tooltips = false;
        float scale = 0.0f;
        bool drums = false;
        bool sync = false;
        Pattern pattern;
        // The number of rolls, not the rolls themselves; tests that care about the entries look at
        // rollStore directly.
        size_t history = 0;

        // A field added to the struct has to be added here too, or a change in it goes unnoticed.
        // The floats compare exactly, and a NaN anywhere makes a snapshot unequal even to itself.
        bool operator== (const Snapshot& other) const
        {
            return parameters == other.parameters && seed == other.seed && pins == other.pins && source == other.source
                   && sourceName == other.sourceName && dark == other.dark && tooltips == other.tooltips && scale == other.scale
                   && drums == other.drums && sync == other.sync && pattern == other.pattern && history == other.history;
        }
    };

    // Reads one member after another, so the result describes a single moment only while no other
    // thread changes the processor.
    Snapshot snapshotOf (const BlyxAudioProcessor& processor)
    {
        Snapshot s;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                s.parameters.push_back (test::raw (processor, ranged->getParameterID()));
        s.seed = processor.seed;
        s.pins = processor.pins;
        s.source = processor.source.toString();
        s.sourceName = processor.source.name;
        s.dark = processor.darkTheme;
        s.tooltips = processor.showTooltips;
        s.scale = processor.uiScale;
        s.drums = processor.drumsEnabled;
        s.sync = processor.syncToHost;
        s.pattern = processor.getLatestPattern();
        s.history = processor.rollStore.history.size();
        return s;
    }

    // Covers the numbers that a damaged state could turn into NaN or infinity: the parameters and
    // the interface scale.
    bool allFinite (const Snapshot& s)
    {
        for (float v : s.parameters)
            if (! std::isfinite (v))
                return false;
        return std::isfinite (s.scale);
    }

    juce::MemoryBlock stateOf (BlyxAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Null when the block does not carry the header that JUCE expects. Tests change the returned
    // tree and send it back through blockOf.
    std::unique_ptr<juce::XmlElement> xmlOf (BlyxAudioProcessor& processor)
    {
        const auto block = stateOf (processor);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    }

    // Lets JUCE write the header, so the block is well formed whatever the tree contains. For a
    // broken header there is rawBlock.
    juce::MemoryBlock blockOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    void restore (BlyxAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // A header of our own choosing in front of arbitrary bytes.
    juce::MemoryBlock rawBlock (juce::uint32 magic, juce::int32 length, const std::string& bytes)
    {
        // The length is written as given and never compared with the bytes, so a test can let the
        // two disagree. writeInt writes the low byte first, as the state header needs.
        juce::MemoryOutputStream out;
        out.writeInt (static_cast<int> (magic));
        out.writeInt (length);
        out.write (bytes.data(), bytes.size());
        return out.getMemoryBlock();
    }

    // Finds the first child with this id, whatever its tag, and returns null if there is none. The
    // tests use the result unchecked, so the id has to be in the state.
    juce::XmlElement* paramElement (juce::XmlElement& state, const juce::String& id)
    {
        return state.getChildByAttribute ("id", id);
    }

    // Has to equal the number that JUCE writes in front of a state. The first test below compares
    // it with a real block.
    constexpr juce::uint32 stateMagic = 0x21324356;

    // Creates the folder and deletes it with its contents at the end of the test. The folder
    // member is set before the constructor body runs, so its path is known there.
    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File folder = test::uniqueTemporaryFolder ("blyx-state-test");
    };

    // A processor far from every default: parameters, seed, a kept note, a MIDI source, flags.
    void makeDistinctive (BlyxAudioProcessor& processor, const juce::File& midiFile)
    {
        // A failed assertion leaves just this function, not the test that called it, and it needs
        // the function to return void.
        ASSERT_TRUE (processor.loadMidiSource (midiFile));
        processor.setFloatParameter ("density", 0.731f);
        processor.setFloatParameter ("length", 0.12f);
        processor.setFloatParameter ("slide", 0.9f);
        processor.setFloatParameter ("swing", 0.4f);
        processor.setFloatParameter ("volume", 0.33f);
        processor.setFloatParameter ("drumLevel", 0.05f);
        processor.setFloatParameter ("vary", 0.4321f);
        processor.setChoiceIndex ("key", 7);
        processor.setChoiceIndex ("scale", 3);
        processor.setChoiceIndex ("octaveRange", 2);
        processor.setChoiceIndex ("baseOctave", 2);
        processor.setChoiceIndex ("bars", 1);
        processor.setChoiceIndex ("sound", 4);
        processor.setChoiceIndex ("genre", 5);
        processor.setChoiceIndex ("dragOctave", 1);
        processor.setSeed (777123);
        // Taken after the settings and the seed, so that the kept note belongs to the line they
        // produce. front() needs that line to have at least one note.
        processor.togglePinnedNote (processor.getLatestPattern().notes.front());
        processor.darkTheme = true;
        processor.showTooltips = false;
        // The largest scale that a restore lets through: the test of the bounds has a stored 2
        // come back as 1.25.
        processor.uiScale = 1.25f;
        processor.drumsEnabled = true;
        processor.syncToHost = false;
    }
} // namespace

TEST (PluginState, WritesTheParameterTreeWithTheTwelvePropertiesInOrder)
{
    TempFolder temp;
    BlyxAudioProcessor processor;
    makeDistinctive (processor, test::writeMidiFile (temp.folder.getChildFile ("Line.mid"), test::fourBarLine()));

    const auto block = stateOf (processor);
    // The nine bytes are four of magic, four of length and the closing zero, so the checks below
    // have something to read.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), stateMagic);
    // The length counts the text alone, without the header and without the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = xmlOf (processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "BLYX");
    EXPECT_EQ (xml->getNumChildElements(), 15);
    for (auto* param : xml->getChildIterator())
        EXPECT_EQ (param->getTagName(), "PARAM");

    // The attributes have to appear in this order, not just be present. An attribute added to the
    // state belongs in this list as well.
    const juce::StringArray expectedOrder { "blyxSeed", "blyxDark", "blyxTooltips", "blyxScale", "blyxGenre", "blyxOctaveMidi", "blyxDragOctaveMidi", "blyxDrums", "blyxSync", "blyxSource", "blyxSourceName", "blyxPins" };
    juce::StringArray written;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        written.add (xml->getAttributeName (i));
    EXPECT_EQ (written, expectedOrder);

    struct Case
    {
        const char* attribute;
        juce::String value;
    };
    // Genre and octaves are stored by meaning next to their indices: genre index 5 as "ukgarage",
    // base octave index 2 as note 48, and drag octave index 1 as note 36. Flags are written as 1
    // and 0.
    const Case cases[] = {
        { "blyxSeed", "777123" },
        { "blyxDark", "1" },
        { "blyxTooltips", "0" },
        { "blyxScale", "1.25" },
        { "blyxGenre", "ukgarage" },
        { "blyxOctaveMidi", "48" },
        { "blyxDragOctaveMidi", "36" },
        { "blyxDrums", "1" },
        { "blyxSync", "0" },
        { "blyxSource", processor.source.toString() },
        { "blyxSourceName", "Line" },
        { "blyxPins", juce::String (pinsToString (processor.pins)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute);
        EXPECT_EQ (xml->getStringAttribute (c.attribute), c.value);
    }
    // The text is read back as a double, which is not exactly the double value of 0.731f, so the
    // comparison is made in float.
    EXPECT_FLOAT_EQ (static_cast<float> (paramElement (*xml, "density")->getDoubleAttribute ("value")), 0.731f);
    EXPECT_DOUBLE_EQ (paramElement (*xml, "genre")->getDoubleAttribute ("value"), 5.0);
}

TEST (PluginState, RoundTripsIntoAFreshProcessor)
{
    TempFolder temp;
    BlyxAudioProcessor original;
    makeDistinctive (original, test::writeMidiFile (temp.folder.getChildFile ("Line.mid"), test::fourBarLine()));
    const auto saved = snapshotOf (original);
    // Without a kept note and a source, the comparison below would hold even if neither were
    // restored.
    ASSERT_FALSE (saved.pins.empty());
    ASSERT_TRUE (original.hasSourceNotes());

    BlyxAudioProcessor restored;
    // A copy, since the restore adds to the history that this entry lives in.
    const auto startUpRoll = restored.rollStore.history.front();
    restore (restored, stateOf (original));

    auto after = snapshotOf (restored);
    EXPECT_EQ (after.history, 2u);
    // The number of rolls belongs to each processor's own session and is not restored. It is
    // evened out here so that the rest can be compared at once.
    after.history = saved.history;
    EXPECT_TRUE (after == saved);
    EXPECT_EQ (restored.getLatestPattern(), original.getLatestPattern());
    EXPECT_EQ (restored.getLatestSettings().seed, 777123);
    // The audio side must get the restored line too, without waiting for the posted update.
    EXPECT_EQ (restored.acquirePatternForAudio(), original.getLatestPattern());

    ASSERT_EQ (restored.rollStore.history.size(), 2u);
    EXPECT_TRUE (restored.rollStore.history[0] == startUpRoll);
    EXPECT_TRUE (restored.rollStore.history[1] == original.getCurrentRoll());
    // The current position is the restored entry, with the start-up roll still one step behind it.
    EXPECT_EQ (restored.rollStore.historyIndex, 1);

    // The line-shaping changes also posted the usual update; it regenerates the same line.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! restored.isUpdatePending(); }));
    EXPECT_EQ (restored.getLatestPattern(), original.getLatestPattern());

    // Restoring the same state again adds another, identical entry.
    restore (restored, stateOf (original));
    // Equal rolls are not merged, so every accepted restore makes the history one longer here.
    ASSERT_EQ (restored.rollStore.history.size(), 3u);
    EXPECT_TRUE (restored.rollStore.history[2] == restored.rollStore.history[1]);
}

TEST (PluginState, OptionalPropertiesDisappearWithWhatTheyHeld)
{
    TempFolder temp;
    BlyxAudioProcessor original;
    makeDistinctive (original, test::writeMidiFile (temp.folder.getChildFile ("Line.mid"), test::fourBarLine()));

    BlyxAudioProcessor processor;
    auto withExtra = xmlOf (original);
    // An attribute the plug-in does not know has to survive the restore and the next save.
    withExtra->setAttribute ("someoneElse", "kept");
    restore (processor, blockOf (*withExtra));
    ASSERT_FALSE (processor.pins.empty());
    ASSERT_TRUE (processor.hasSourceNotes());

    // Empty pins and an empty source must remove their attributes. If these stayed in the kept
    // tree, the next restore would bring back what the user had cleared.
    processor.clearPins();
    processor.clearSource();
    const auto xml = xmlOf (processor);
    EXPECT_FALSE (xml->hasAttribute ("blyxPins"));
    EXPECT_FALSE (xml->hasAttribute ("blyxSource"));
    EXPECT_FALSE (xml->hasAttribute ("blyxSourceName"));
    EXPECT_EQ (xml->getStringAttribute ("someoneElse"), "kept");
    EXPECT_EQ (xml->getNumChildElements(), 15);
}

TEST (PluginState, IgnoresBlocksThatAreNoStateOfOurs)
{
    BlyxAudioProcessor reference;
    const auto valid = stateOf (reference);
    const std::string validBytes (static_cast<const char*> (valid.getData()), valid.getSize());
    // Cuts off the eight header bytes and the closing zero, leaving the bare XML for blocks with a
    // false header.
    const std::string validText = validBytes.substr (8, validBytes.size() - 9);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    // The header cases keep the text valid, so that the header alone is what gets them refused.
    // The other plug-in and the lower-case root are well-formed XML in a correct block and fail on
    // the tag name, which is compared with its case.
    std::vector<Case> cases = {
        { "empty", {} },
        { "eight bytes", rawBlock (stateMagic, 1, "") },
        { "header and one byte of text", rawBlock (stateMagic, 1, "<") },
        { "wrong magic", rawBlock (0x21324357, static_cast<juce::int32> (validText.size()), validText) },
        { "length zero", rawBlock (stateMagic, 0, validText) },
        { "negative length", rawBlock (stateMagic, -5, validText) },
        { "length cuts the text", rawBlock (stateMagic, static_cast<juce::int32> (validText.size() / 2), validText) },
        { "truncated block", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "not XML", rawBlock (stateMagic, 20, "this is not XML at all") },
        { "another plug-in", blockOf (*juce::parseXML ("<OTHER a=\"1\"><PARAM id=\"density\" value=\"0.9\"/></OTHER>")) },
        { "root in other case", blockOf (*juce::parseXML ("<blyx blyxSeed=\"5\"><PARAM id=\"density\" value=\"0.9\"/></blyx>")) },
        { "binary value tree", [] { juce::MemoryBlock b; juce::MemoryOutputStream out (b, false); juce::ValueTree ("BLYX").writeToStream (out); return b; }() },
    };

    // The fixed seed gives the same blobs on each run, so a failure can be repeated.
    juce::Random random (20241221);
    for (int i = 0; i < 40; ++i)
    {
        // From 0 to 599 bytes, so blobs shorter than the header can occur as well.
        const auto size = static_cast<size_t> (random.nextInt (600));
        juce::MemoryBlock blob (size);
        random.fillBitsRandomly (blob.getData(), blob.getSize());
        // Every second blob gets the real magic and so passes the first check, which leaves the
        // random length and text to be refused. The swap puts the low byte first on any machine.
        if (i % 2 == 1 && size > 8)
            static_cast<juce::uint32*> (blob.getData())[0] = juce::ByteOrder::swapIfBigEndian (stateMagic);
        cases.push_back ({ "random blob", std::move (blob) });
    }

    BlyxAudioProcessor processor;
    // Runs an update left over from construction, so that one found pending in the loop must come
    // from a restore.
    processor.handleUpdateNowIfNeeded();
    const auto before = snapshotOf (processor);
    // Has to stay the same as well: an ignored block must not publish a line, even one equal to
    // the old.
    const int slot = processor.currentSlot.load();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restore (processor, c.block);
        EXPECT_TRUE (snapshotOf (processor) == before);
        EXPECT_EQ (processor.currentSlot.load(), slot);
        EXPECT_FALSE (processor.isUpdatePending());
    }

    // The size claims bytes that a null pointer cannot supply, so the pointer has to be checked
    // before anything is read.
    processor.setStateInformation (nullptr, 64);
    EXPECT_TRUE (snapshotOf (processor) == before);
}

TEST (PluginState, NonFiniteNumbersNeverReachParametersOrTheScale)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> edit;
        std::function<void (const BlyxAudioProcessor&)> check;
    };
    // A parameter with a non-finite value keeps what the receiving processor had: density stays at
    // its 0.25, not the 0.5 of the source. 1e300 is finite as a double but not as a float and
    // counts the same. A finite index that is too large goes to the last choice, so bars becomes
    // 2. For the other properties, a bad scale gives 1, a bad seed 1 and bad flags false. The
    // added "VALUE" element is child 15, as the state's own parameters take 0 to 14.
    const Case cases[] = {
        { "nan density", [] (auto& x) { paramElement (x, "density")->setAttribute ("value", "nan"); }, [] (auto& p) { EXPECT_FLOAT_EQ (test::raw (p, "density"), 0.25f); } },
        { "inf volume", [] (auto& x) { paramElement (x, "volume")->setAttribute ("value", "inf"); }, [] (auto& p) { EXPECT_FLOAT_EQ (test::raw (p, "volume"), 0.5f); } },
        { "-inf swing", [] (auto& x) { paramElement (x, "swing")->setAttribute ("value", "-inf"); }, [] (auto& p) { EXPECT_FLOAT_EQ (test::raw (p, "swing"), 0.0f); } },
        { "NaN key", [] (auto& x) { paramElement (x, "key")->setAttribute ("value", "NaN"); }, [] (auto& p) { EXPECT_EQ (juce::roundToInt (test::raw (p, "key")), 4); } },
        { "float overflow", [] (auto& x) { paramElement (x, "slide")->setAttribute ("value", "1e300"); }, [] (auto& p) { EXPECT_FLOAT_EQ (test::raw (p, "slide"), 0.25f); } },
        { "non-finite under another tag", [] (auto& x) { x.createNewChildElement ("VALUE")->setAttribute ("id", "density"); x.getChildElement (15)->setAttribute ("value", "nan"); }, [] (auto& p) { EXPECT_FLOAT_EQ (test::raw (p, "density"), 0.25f); } },
        { "huge finite choice", [] (auto& x) { paramElement (x, "bars")->setAttribute ("value", "123456789"); }, [] (auto& p) { EXPECT_EQ (juce::roundToInt (test::raw (p, "bars")), 2); } },
        { "nan scale", [] (auto& x) { x.setAttribute ("blyxScale", "nan"); }, [] (auto& p) { EXPECT_FLOAT_EQ (p.uiScale, 1.0f); } },
        { "inf scale", [] (auto& x) { x.setAttribute ("blyxScale", "inf"); }, [] (auto& p) { EXPECT_FLOAT_EQ (p.uiScale, 1.0f); } },
        { "nan seed", [] (auto& x) { x.setAttribute ("blyxSeed", "nan"); }, [] (auto& p) { EXPECT_EQ (p.seed.load(), 1); } },
        { "inf octave", [] (auto& x) { x.setAttribute ("blyxOctaveMidi", "inf"); paramElement (x, "baseOctave")->setAttribute ("value", 2); }, [] (auto& p) { EXPECT_EQ (juce::roundToInt (test::raw (p, "baseOctave")), 0); } },
        { "nan flags", [] (auto& x) { x.setAttribute ("blyxDark", "nan"); x.setAttribute ("blyxSync", "inf"); }, [] (auto& p) { EXPECT_FALSE (p.darkTheme.load()); EXPECT_FALSE (p.syncToHost.load()); } },
        { "text inside the state", [] (auto& x) { x.addTextElement ("stray"); x.getChildElement (0)->addTextElement ("more"); }, [] (auto& p) { EXPECT_FLOAT_EQ (test::raw (p, "density"), 0.5f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlyxAudioProcessor source;
        auto xml = xmlOf (source);
        c.edit (*xml);

        // Density, volume and key are moved away from the defaults that the source saves, so a
        // value that was kept can be told from one that was restored.
        BlyxAudioProcessor processor;
        processor.setFloatParameter ("density", 0.25f);
        processor.setFloatParameter ("volume", 0.5f);
        processor.setFloatParameter ("slide", 0.25f);
        processor.setChoiceIndex ("key", 4);
        restore (processor, blockOf (*xml));

        const auto after = snapshotOf (processor);
        EXPECT_TRUE (allFinite (after));
        // One bad number does not refuse the whole state: the restore still adds its roll to the
        // history.
        EXPECT_EQ (after.history, 2u);
        c.check (processor);
    }
}

// Each case edits one part of a saved state. A seed below 1 becomes 1 and one beyond int the
// largest int, while 5000000 is kept. The scale is held within 0.75 and 1.25. The genre text wins
// over the stored index, an unknown text gives genre 0, and an empty one leaves the index in
// charge. A malformed list of pins is dropped whole, even if its first entry is good, and a good
// list comes back sorted by its first number.
TEST (PluginState, RestoresPropertiesWithTheirDefaultsAndBounds)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> edit;
        std::function<void (const BlyxAudioProcessor&)> check;
    };
    // Choices are held as floats, so the index is rounded before it is compared.
    const auto choice = [] (const BlyxAudioProcessor& p, const char* id) { return juce::roundToInt (test::raw (p, id)); };
    const auto setIndex = [] (juce::XmlElement& x, const char* id, int index) { paramElement (x, id)->setAttribute ("value", index); };

    // An octave note becomes the nearest index from note 24 up, with a tie going up: 29 is 5 / 12
    // above and gives 0, while 30 is exactly half and gives 1. Notes outside the range go to the
    // first or last choice, so 100 gives 3. When the note is missing, the stored base octave index
    // is moved up by one, 1 to 2, but stays at most 3. The drag octave has no such shift and keeps
    // its index.
    const Case cases[] = {
        { "seed missing", [] (auto& x) { x.removeAttribute ("blyxSeed"); }, [] (auto& p) { EXPECT_EQ (p.seed.load(), 1); } },
        { "seed 0", [] (auto& x) { x.setAttribute ("blyxSeed", "0"); }, [] (auto& p) { EXPECT_EQ (p.seed.load(), 1); } },
        { "seed beyond the range", [] (auto& x) { x.setAttribute ("blyxSeed", "5000000"); }, [] (auto& p) { EXPECT_EQ (p.seed.load(), 5000000); } },
        { "seed beyond int", [] (auto& x) { x.setAttribute ("blyxSeed", "99999999999999"); }, [] (auto& p) { EXPECT_EQ (p.seed.load(), std::numeric_limits<int>::max()); } },
        { "seed negative beyond int", [] (auto& x) { x.setAttribute ("blyxSeed", "-99999999999999"); }, [] (auto& p) { EXPECT_EQ (p.seed.load(), 1); } },
        { "scale 2", [] (auto& x) { x.setAttribute ("blyxScale", "2"); }, [] (auto& p) { EXPECT_FLOAT_EQ (p.uiScale, 1.25f); } },
        { "scale 0.5", [] (auto& x) { x.setAttribute ("blyxScale", "0.5"); }, [] (auto& p) { EXPECT_FLOAT_EQ (p.uiScale, 0.75f); } },
        { "scale missing", [] (auto& x) { x.removeAttribute ("blyxScale"); }, [] (auto& p) { EXPECT_FLOAT_EQ (p.uiScale, 1.0f); } },
        { "octave 36", [] (auto& x) { x.setAttribute ("blyxOctaveMidi", 36); }, [&] (auto& p) { EXPECT_EQ (choice (p, "baseOctave"), 1); } },
        { "octave 29", [] (auto& x) { x.setAttribute ("blyxOctaveMidi", 29); }, [&] (auto& p) { EXPECT_EQ (choice (p, "baseOctave"), 0); } },
        { "octave 30", [] (auto& x) { x.setAttribute ("blyxOctaveMidi", 30); }, [&] (auto& p) { EXPECT_EQ (choice (p, "baseOctave"), 1); } },
        { "octave 100", [] (auto& x) { x.setAttribute ("blyxOctaveMidi", 100); }, [&] (auto& p) { EXPECT_EQ (choice (p, "baseOctave"), 3); } },
        { "octave most negative", [&] (auto& x) { x.setAttribute ("blyxOctaveMidi", "-2147483648"); setIndex (x, "baseOctave", 2); }, [&] (auto& p) { EXPECT_EQ (choice (p, "baseOctave"), 0); } },
        { "octave missing, index 1", [&] (auto& x) { x.removeAttribute ("blyxOctaveMidi"); setIndex (x, "baseOctave", 1); }, [&] (auto& p) { EXPECT_EQ (choice (p, "baseOctave"), 2); } },
        { "octave missing, index 3", [&] (auto& x) { x.removeAttribute ("blyxOctaveMidi"); setIndex (x, "baseOctave", 3); }, [&] (auto& p) { EXPECT_EQ (choice (p, "baseOctave"), 3); } },
        { "drag octave 48", [] (auto& x) { x.setAttribute ("blyxDragOctaveMidi", 48); }, [&] (auto& p) { EXPECT_EQ (choice (p, "dragOctave"), 2); } },
        { "drag octave missing", [&] (auto& x) { x.removeAttribute ("blyxDragOctaveMidi"); setIndex (x, "dragOctave", 1); }, [&] (auto& p) { EXPECT_EQ (choice (p, "dragOctave"), 1); } },
        { "genre latin", [&] (auto& x) { x.setAttribute ("blyxGenre", "latin"); setIndex (x, "genre", 0); }, [&] (auto& p) { EXPECT_EQ (choice (p, "genre"), 1); } },
        { "genre unknown", [&] (auto& x) { x.setAttribute ("blyxGenre", "polka"); setIndex (x, "genre", 3); }, [&] (auto& p) { EXPECT_EQ (choice (p, "genre"), 0); } },
        { "genre empty", [&] (auto& x) { x.setAttribute ("blyxGenre", ""); setIndex (x, "genre", 3); }, [&] (auto& p) { EXPECT_EQ (choice (p, "genre"), 3); } },
        { "flags missing", [] (auto& x) { for (auto* a : { "blyxDark", "blyxTooltips", "blyxDrums", "blyxSync" }) x.removeAttribute (a); }, [] (auto& p) { EXPECT_FALSE (p.darkTheme.load()); EXPECT_TRUE (p.showTooltips.load()); EXPECT_FALSE (p.drumsEnabled.load()); EXPECT_TRUE (p.syncToHost.load()); } },
        { "flags as words", [] (auto& x) { x.setAttribute ("blyxDark", "true"); x.setAttribute ("blyxTooltips", "0"); x.setAttribute ("blyxDrums", "yes"); x.setAttribute ("blyxSync", "no"); }, [] (auto& p) { EXPECT_TRUE (p.darkTheme.load()); EXPECT_FALSE (p.showTooltips.load()); EXPECT_TRUE (p.drumsEnabled.load()); EXPECT_FALSE (p.syncToHost.load()); } },
        { "malformed pins", [] (auto& x) { x.setAttribute ("blyxPins", "1:40:100:0,oops"); }, [] (auto& p) { EXPECT_TRUE (p.pins.empty()); } },
        { "pins", [] (auto& x) { x.setAttribute ("blyxPins", "5:40:100:0,2:43:90:120"); }, [] (auto& p) { EXPECT_EQ (p.pins, (std::vector<Pin> { { 2, 43, 90, 120 }, { 5, 40, 100, 0 } })); const auto notes = p.getLatestPattern().notes; EXPECT_EQ (std::count_if (notes.begin(), notes.end(), [] (auto& n) { return n.pinned; }), 2); } },
        { "malformed source", [] (auto& x) { x.setAttribute ("blyxSource", "1|2|3"); }, [] (auto& p) { EXPECT_FALSE (p.hasSourceNotes()); } },
        { "parameter missing", [] (auto& x) { x.removeChildElement (paramElement (x, "density"), true); }, [] (auto& p) { EXPECT_FLOAT_EQ (test::raw (p, "density"), 0.5f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlyxAudioProcessor source;
        // Neither the default nor the result that any genre case expects, so those checks can't
        // pass by accident.
        source.setChoiceIndex ("genre", 2);
        auto xml = xmlOf (source);
        c.edit (*xml);

        BlyxAudioProcessor processor;
        restore (processor, blockOf (*xml));
        EXPECT_TRUE (allFinite (snapshotOf (processor)));
        EXPECT_EQ (processor.rollStore.history.size(), 2u);
        // The newest history entry must be the restored roll itself, so that stepping through the
        // history can return to it.
        EXPECT_TRUE (processor.rollStore.history.back() == processor.getCurrentRoll());
        c.check (processor);
    }
}

TEST (PluginState, RestoresASourceWithoutNameAsMidi)
{
    TempFolder temp;
    BlyxAudioProcessor original;
    ASSERT_TRUE (original.loadMidiSource (test::writeMidiFile (temp.folder.getChildFile ("Groove.mid"), test::fourBarLine())));
    auto xml = xmlOf (original);
    EXPECT_EQ (xml->getStringAttribute ("blyxSourceName"), "Groove");
    // The notes stay in "blyxSource"; just the label is gone, and "MIDI" takes its place.
    xml->removeAttribute ("blyxSourceName");

    BlyxAudioProcessor processor;
    restore (processor, blockOf (*xml));
    EXPECT_TRUE (processor.hasSourceNotes());
    EXPECT_EQ (processor.source.name, "MIDI");
    EXPECT_EQ (processor.source.toString(), original.source.toString());
    // The name must not influence the line, so both processors have to arrive at the same pattern.
    EXPECT_EQ (processor.getLatestPattern(), original.getLatestPattern());
}

// Plays a host that saves and restores on its own thread while the message thread changes the
// seed, toggles notes and runs updates. The values depend on the timing, so the checks at the end
// ask just for a complete state and a bounded history.
TEST (PluginState, SaveAndRestoreFromAnotherThreadWhileTheMessageThreadWorks)
{
    BlyxAudioProcessor processor;
    BlyxAudioProcessor donor;
    donor.setSeed (2024);
    // Made before the thread starts and constant from then on, so the thread can read it without a
    // lock.
    const auto donorState = stateOf (donor);

    std::atomic<bool> stop { false };
    // The thread refers to the locals of this test, which is why it has to be joined before they
    // go out of scope.
    std::thread host ([&]
                      {
                          for (int i = 0; i < 200; ++i)
                          {
                              juce::MemoryBlock block;
                              processor.getStateInformation (block);
                              // Every fourth round also restores, which makes 50 restores among
                              // 200 saves.
                              if (i % 4 == 0)
                                  processor.setStateInformation (donorState.getData(), static_cast<int> (donorState.getSize()));
                          }
                          // Set as the last step, so the loop below keeps working for as long as
                          // the thread does.
                          stop = true; });

    int seed = 1;
    while (! stop)
    {
        processor.setSeed (seed++);
        // A copy, so the note passed on below stays valid even if a restore replaces the line in
        // between.
        const auto pattern = processor.getLatestPattern();
        if (! pattern.notes.empty())
            processor.togglePinnedNote (pattern.notes.front());
        // Lets the updates that both threads have posted run on the message thread while the other
        // one goes on.
        test::pumpMessagesFor (1);
    }
    host.join();

    const auto xml = xmlOf (processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 15);
    // The limit has to hold even when both threads add rolls.
    EXPECT_LE (processor.rollStore.history.size(), static_cast<size_t> (RollStore::maxHistory));
}

namespace
{
    // A state's text with the binary header and the closing zero, as copyXmlToBinary writes it.
    juce::MemoryBlock blockOfText (const std::string& text)
    {
        // The length given here counts the closing zero too, so a text of 10 characters is written
        // with length 11.
        return rawBlock (stateMagic, static_cast<juce::int32> (text.size() + 1), text + std::string (1, '\0'));
    }

    // The reverse of blockOfText: it drops the eight header bytes and the closing zero. The block
    // needs at least nine bytes, or the subtraction would wrap around.
    std::string textOf (const juce::MemoryBlock& block)
    {
        const std::string bytes (static_cast<const char*> (block.getData()), block.getSize());
        return bytes.substr (8, bytes.size() - 9);
    }

    std::string repeated (const std::string& s, int times)
    {
        std::string result;
        // Reserved at once, as the tests repeat a piece 100000 times.
        result.reserve (s.size() * static_cast<size_t> (times));
        for (int i = 0; i < times; ++i)
            result += s;
        return result;
    }

    // Restores on a thread of its own with a 1 MB stack, the default of a Windows thread.
    class SmallStackRestore : public juce::Thread
    {
    public:
        // Keeps references to both arguments, so the processor and the block have to live until
        // the thread has ended.
        SmallStackRestore (BlyxAudioProcessor& p, const juce::MemoryBlock& b)
            : juce::Thread ("small-stack restore", 1024 * 1024), processor (p), block (b)
        {
        }

        void run() override { restore (processor, block); }

        // The wait only guards against a hang; a crash would take the whole test down.
        bool runToEnd()
        {
            startThread();
            // False after 30 seconds, which the tests turn into a failure.
            return waitForThreadToExit (30000);
        }

    private:
        BlyxAudioProcessor& processor;
        const juce::MemoryBlock& block;
    };

    // What a restore decides: the recipe, the kept notes, the source and the line.
    struct Outcome
    {
        // Leaves out the theme, the tooltips, the scale, the drum and sync flags and the length of
        // the history, unlike Snapshot.
        std::vector<float> parameters;
        int seed = 0;
        std::vector<Pin> pins;
        juce::String source;
        juce::String sourceName;
        Pattern pattern;

        bool operator== (const Outcome& o) const
        {
            return parameters == o.parameters && seed == o.seed && pins == o.pins && source == o.source && sourceName == o.sourceName
                   && pattern == o.pattern;
        }
    };

    // GoogleTest finds this operator and prints both outcomes in words when they differ; without
    // it the message would show raw bytes.
    std::ostream& operator<< (std::ostream& os, const Outcome& o)
    {
        os << "seed " << o.seed << ", pins " << pinsToString (o.pins) << ", source \"" << o.source << "\" (" << o.sourceName << "), params";
        for (float v : o.parameters)
            os << " " << v;
        return os << ", " << o.pattern.notes.size() << " notes";
    }

    Outcome outcomeOf (const BlyxAudioProcessor& processor)
    {
        const auto s = snapshotOf (processor);
        // A source that holds no line is not used, whatever its name.
        const bool used = processor.hasSourceNotes();
        // Clearing both texts lets two processors count as equal when each holds a different
        // source without notes.
        return { s.parameters, s.seed, s.pins, used ? s.source : juce::String(), used ? s.sourceName : juce::String(), s.pattern };
    }

    // Restores the text, saves, restores the saved state elsewhere: both restores must agree.
    // Returns whether the text was taken as a state.
    bool expectFixedPoint (BlyxAudioProcessor& first, BlyxAudioProcessor& second, const std::string& text)
    {
        // No stored seed restores as this one, so it stays only when the text is refused.
        constexpr int unrestorableSeed = 123456789;
        // Written straight into the member, so that the marker alone changes and no new line is
        // made for it.
        first.seed = unrestorableSeed;
        restore (first, blockOfText (text));
        const auto once = outcomeOf (first);
        // The second processor still holds what earlier calls left there, so anything that a
        // restore fails to replace shows up as a difference.
        restore (second, stateOf (first));
        // Also runs for a refused text, where it compares the state that the first processor
        // already had.
        EXPECT_EQ (outcomeOf (second), once) << text;
        return first.seed != unrestorableSeed;
    }
} // namespace

TEST (PluginState, RefusesDeeplyNestedStatesEvenOnASmallStack)
{
    BlyxAudioProcessor plain;
    const auto valid = textOf (stateOf (plain));
    const auto densityAt = valid.find ("<PARAM id=\"density\"");
    ASSERT_NE (densityAt, std::string::npos);
    // Opens the self-closing density element and puts the given text inside it, so <PARAM .../>
    // becomes <PARAM ...>inside</PARAM>. The rest of the state stays valid.
    const auto withInsideDensity = [&] (const std::string& inside)
    {
        auto text = valid;
        const auto end = text.find ("/>", densityAt);
        return text.replace (end, 2, ">" + inside + "</PARAM>");
    };
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><BLYX blyxSeed="5">)";
    // On a stack of 1 MB this leaves about 10 bytes per level, so code that calls itself once for
    // each level would run out of stack.
    constexpr int levels = 100000;

    struct Case
    {
        const char* label;
        std::string text;
    };
    const Case cases[] = {
        { "open elements", head + repeated ("<a>", levels) },
        { "closed elements", head + repeated ("<a>", levels) + repeated ("</a>", levels) + "</BLYX>" },
        { "inside a parameter", withInsideDensity (repeated ("<a>", levels) + repeated ("</a>", levels)) },
        // Entities that swallow the closing quote hide the closing tags from a plain count.
        { "behind entities", head + repeated (R"(<x><a b="&q"></x></x>;"/>)", levels) + "</BLYX>" },
        // Not deep, but JUCE's parser never returns from it.
        { "instruction before text", head + "<?pi?>text</BLYX>" },
    };

    BlyxAudioProcessor processor;
    // Settles the processor first, so the snapshot is not changed by an update from its
    // construction.
    processor.handleUpdateNowIfNeeded();
    const auto before = snapshotOf (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto block = blockOfText (c.text);
        // Declared after the block, so it is destroyed before the block it refers to.
        SmallStackRestore thread (processor, block);
        ASSERT_TRUE (thread.runToEnd());
        EXPECT_TRUE (snapshotOf (processor) == before);
    }

    // A level more than a state has is still taken, on the same stack.
    const auto block = blockOfText (withInsideDensity ("<a/>"));
    SmallStackRestore thread (processor, block);
    ASSERT_TRUE (thread.runToEnd());
    // One more roll shows that the state was accepted, and that the processor still works after
    // the refused ones.
    EXPECT_EQ (processor.rollStore.history.size(), before.history + 1);
}

// An attribute that appears twice must count with its first value, both in this restore and in the
// save that follows. If the parameters and the saved tree chose differently, the second processor
// would end up with another state.
TEST (PluginState, RepeatedAttributesRestoreAsTheNextSaveWritesThem)
{
    TempFolder temp;
    BlyxAudioProcessor original;
    makeDistinctive (original, test::writeMidiFile (temp.folder.getChildFile ("Line.mid"), test::fourBarLine()));
    const auto valid = textOf (stateOf (original));

    // Each case repeats one attribute of the saved text with another value right after it.
    struct Case
    {
        const char* label;
        std::string element; // where the attribute is looked for
        std::string attribute;
        std::string repeat;
        std::function<void (const BlyxAudioProcessor&)> check;
    };
    const std::string density = "<PARAM id=\"density\"";
    // Each repeated value would be visible if it won: density would be 0.2, the seed 42, and the
    // source one bar long where the saved one has four.
    const Case cases[] = {
        { "parameter value", density, "value", R"(value="0.2")", [] (auto& p) { EXPECT_NEAR (test::raw (p, "density"), 0.731f, 1.0e-6f); } },
        { "parameter id", density, "id", R"(id="slide")", [] (auto& p) { EXPECT_NEAR (test::raw (p, "density"), 0.731f, 1.0e-6f); } },
        { "seed", "<BLYX", "blyxSeed", R"(blyxSeed="42")", [] (auto& p) { EXPECT_EQ (p.seed.load(), 777123); } },
        { "genre", "<BLYX", "blyxGenre", R"(blyxGenre="latin")", [] (auto& p) { EXPECT_EQ (test::raw (p, "genre"), 5.0f); } },
        { "pins", "<BLYX", "blyxPins", R"(blyxPins="")", [] (auto& p) { EXPECT_FALSE (p.pins.empty()); } },
        { "source", "<BLYX", "blyxSource", R"(blyxSource="1|0|0|0,1,40,100")", [] (auto& p) { EXPECT_EQ (p.source.bars, 4); } },
    };

    BlyxAudioProcessor first;
    BlyxAudioProcessor second;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto text = valid;
        const auto element = text.find (c.element);
        ASSERT_NE (element, std::string::npos);
        // The leading space and the following equals sign make it match whole names, so
        // "blyxSource" does not stop at "blyxSourceName".
        const auto attribute = text.find (" " + c.attribute + "=\"", element);
        ASSERT_NE (attribute, std::string::npos);
        // The added 3 stands for the space, the equals sign and the opening quote: for "value" the
        // search starts 8 characters on, at the first character of the value.
        const auto valueEnd = text.find ('"', attribute + c.attribute.size() + 3);
        text.insert (valueEnd + 1, " " + c.repeat);

        EXPECT_TRUE (expectFixedPoint (first, second, text));
        // The first processor shows how the repeated text was read, the second how it was saved.
        c.check (first);
        c.check (second);
    }
}

// Makes 300 texts by applying one to four random edits to a saved state, and sends each through
// expectFixedPoint. It does not ask what a damaged text should mean, just that saving and
// restoring it once more changes nothing.
TEST (PluginState, RestoreSaveRestoreIsAFixedPointForMutatedStates)
{
    TempFolder temp;
    BlyxAudioProcessor original;
    makeDistinctive (original, test::writeMidiFile (temp.folder.getChildFile ("Line.mid"), test::fourBarLine()));
    const auto saved = xmlOf (original);
    ASSERT_NE (saved, nullptr);

    // The saved tree as plain lists, so that a mutation may repeat an attribute.
    struct Element
    {
        juce::String tag;
        std::vector<std::pair<juce::String, juce::String>> attributes;
        std::vector<Element> children;
    };
    // A std::function, because the lambda calls itself for the children and needs a name to do so.
    std::function<Element (const juce::XmlElement&)> elementOf = [&] (const juce::XmlElement& xml)
    {
        Element e { xml.getTagName(), {}, {} };
        for (int i = 0; i < xml.getNumAttributes(); ++i)
            e.attributes.emplace_back (xml.getAttributeName (i), xml.getAttributeValue (i));
        for (const auto* child : xml.getChildIterator())
            e.children.push_back (elementOf (*child));
        return e;
    };
    std::function<juce::String (const Element&)> textOfElement = [&] (const Element& e)
    {
        juce::String text = "<" + e.tag;
        // The ampersand has to be replaced first; otherwise the one in "&lt;" would be replaced
        // again and the value would change.
        for (const auto& [name, value] : e.attributes)
            text << " " << name << "=\"" << value.replace ("&", "&amp;").replace ("<", "&lt;").replace ("\"", "&quot;") << "\"";
        if (e.children.empty())
            return text + "/>";
        text << ">";
        for (const auto& child : e.children)
            text << textOfElement (child);
        return text + "</" + e.tag + ">";
    };
    const auto pristine = elementOf (*saved);

    // A fixed seed, so a failing round comes back on the next run with the same standard library.
    std::mt19937 rng (1234567);
    // A number from 0 to n - 1. n must not be 0, as n - 1 would wrap around, so callers check for
    // empty lists first.
    auto below = [&rng] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (rng); };

    // Values that test each reading: numbers in and out of range, texts that are no number,
    // other ids, and damaged copies of the pin and source texts.
    auto damaged = [&] (juce::String text)
    {
        if (text.isEmpty())
            return text;
        // Puts a piece in at a random place and drops up to two characters there. For "abcd" at 1,
        // with "9" and two dropped, the result is "a9d".
        const auto at = static_cast<int> (below (static_cast<size_t> (text.length())));
        const char* pieces[] = { "|", ",", "9", "-", "", ":", "x", "|0,1,40,100" };
        return text.substring (0, at) + pieces[below (std::size (pieces))] + text.substring (at + static_cast<int> (below (3)));
    };
    const juce::String fixedValues[] = { "0", "1", "-1", "0.5", "0.12345", "2", "3", "7", "11", "48", "100", "1.25", "abc", "", "1e999", "nan",
                                         " 3", "999999999999", "true", "density", "slide", "genre", "latin", "minimal", "0x10" };
    // One time in three a damaged list of pins, one in three a damaged source, and otherwise a
    // fixed value. Any of them may land in any attribute, so a number can receive a source text.
    auto anyValue = [&]
    {
        switch (below (3))
        {
            case 0: return damaged (juce::String (pinsToString (original.pins)));
            case 1: return damaged (original.source.toString());
            default: return fixedValues[below (std::size (fixedValues))];
        }
    };
    const juce::String names[] = { "value", "id", "blyxSeed", "blyxGenre", "blyxOctaveMidi", "blyxDragOctaveMidi", "blyxPins",
                                   "blyxSource", "blyxSourceName", "blyxScale", "someoneElse" };

    // Both processors are used for all rounds, so each text is restored over the remains of the
    // one before.
    BlyxAudioProcessor first;
    BlyxAudioProcessor second;
    int accepted = 0;
    for (int round = 0; round < 300; ++round)
    {
        // Starts from the saved tree again, so the edits of one round don't pile up on those of
        // the last.
        auto root = pristine;
        for (auto edits = 1 + below (4); edits > 0; --edits)
        {
            // The root is picked one time in three, otherwise one of its children. There is always
            // a child to pick: at most three of the 15 can have been removed before the last edit.
            auto& e = below (3) == 0 ? root : root.children[below (root.children.size())];
            auto& attributes = e.attributes;
            // 0 is a mere placeholder for an empty list; the cases that use it check for that
            // first.
            const auto pick = attributes.empty() ? 0 : below (attributes.size());
            switch (below (7))
            {
                case 0: // the same attribute again, with another value
                    // The position runs from the front to past the end, so the new value may come
                    // before or after the old one.
                    if (! attributes.empty())
                        attributes.insert (attributes.begin() + static_cast<long> (below (attributes.size() + 1)), { attributes[pick].first, anyValue() });
                    break;
                case 1:
                    if (! attributes.empty())
                        attributes[pick].second = anyValue();
                    break;
                case 2:
                    if (! attributes.empty())
                        attributes.erase (attributes.begin() + static_cast<long> (pick));
                    break;
                case 3:
                    attributes.emplace_back (names[below (std::size (names))], anyValue());
                    break;
                case 4: // a second element for the same parameter, or none
                {
                    // Inserting or erasing moves the children in memory, so the references e and
                    // attributes must not be used after this.
                    const auto child = below (root.children.size());
                    if (below (2) == 0)
                        root.children.insert (root.children.begin() + static_cast<long> (below (root.children.size() + 1)), root.children[child]);
                    else
                        root.children.erase (root.children.begin() + static_cast<long> (child));
                    break;
                }
                case 5: // stored the way JUCE stores binary values
                    if (! attributes.empty())
                        attributes[pick] = { "base64:" + attributes[pick].first, juce::Base64::toBase64 (anyValue()) };
                    break;
                default: // one level more than a state has
                    e.children.push_back ({ "PARAM", { { "id", "density" }, { "value", anyValue() } }, {} });
                    break;
            }
        }

        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + textOfElement (root);
        SCOPED_TRACE (round);
        accepted += expectFixedPoint (first, second, text.toStdString()) ? 1 : 0;
        // Stops at the first failing round, as later ones would start from processors that already
        // disagree.
        if (HasFailure())
            break;
    }
    // Guards the test itself: if most texts were refused, the rounds would mainly compare states
    // that no edit had touched.
    EXPECT_GT (accepted, 200);
}
