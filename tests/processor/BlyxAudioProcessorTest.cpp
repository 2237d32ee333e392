/*
 * Exercises a BlyxAudioProcessor directly, without a host: parameters, seeds, pins, rolls and MIDI
 * sources go in, and the published line comes out. The tests share one view of publication: each
 * regeneration writes a Pattern into the next slot of a four-slot ring, and currentSlot names the
 * newest one. A moved slot therefore stands for a regeneration and an unmoved slot for none, while
 * expectedPattern recomputes what the line must be. Parameter changes are queued, so tests either
 * run the pending update by hand, pump messages, or call regenerate for an immediate result.
 */
#include "ProcessorTestSupport.h"

#include "generator/Generator.h"
#include "generator/MidiAnalysis.h"
#include "generator/MusicalTime.h"
#include "generator/VaryGenerator.h"

#include <gtest/gtest.h>

#include <thread>

using namespace blyx;

namespace
{
    // The ids are split by whether a change must publish a new line. "vary" belongs here even with
    // no source loaded: the slot moves although the notes need not differ, which is why the test
    // watches the slot.
    const char* const lineShaping[] = { "density", "key", "scale", "octaveRange", "baseOctave", "length", "slide", "bars", "swing", "genre", "vary" };
    const char* const previewOnly[] = { "sound", "volume", "drumLevel", "dragOctave" };

    // What regenerate must have produced from the processor's present recipe.
    Pattern expectedPattern (const BlyxAudioProcessor& processor)
    {
        // Reads the live parameters, not the settings stored with the last line. Compare it with
        // getLatestPattern only after the regeneration has run; while an update is pending the two
        // may rightly differ.
        const auto settings = processor.getGeneratorSettings();
        const auto pattern = processor.hasSourceNotes() ? generateVariation (settings, processor.source, processor.getVaryAmount())
                                                        : generate (settings);
        // Pins go on last, over generated and varied lines alike, and need the swing in ticks
        // because a pin stores a step, not a time.
        return applyPins (pattern, processor.pins, swingTicks (settings.swing));
    }

    // A different line for each call, so that every publication changes the ring.
    void regenerateWithSeed (BlyxAudioProcessor& processor, int seed)
    {
        // Writes the seed directly instead of through setSeed, so the history gains no entry, and
        // regenerate publishes before returning, with no message pumping.
        processor.seed = seed;
        processor.regenerate();
    }

    // Owns a scratch folder for one test. The destructor also runs when an ASSERT returns early,
    // so a failing test leaves no files behind.
    struct TempFolder
    {
        // The folder member is declared last, yet its initialiser runs before this body, so the
        // path is already set here.
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File folder = test::uniqueTemporaryFolder ("blyx-processor-test");
    };
} // namespace

TEST (BlyxAudioProcessor, DeclaresOneStereoOutputNamedOutput)
{
    BlyxAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "BLYX");
    // An ASSERT rather than an EXPECT, because the lines below dereference bus 0 and must not run
    // if there is none.
    ASSERT_EQ (processor.getBusCount (false), 1);
    ASSERT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    // The tail is in seconds: a host that honours it keeps processing for that long after the
    // input ends, so ringing notes are not cut off.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 1.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (BlyxAudioProcessor, AcceptsStereoOrMonoOutput)
{
    struct Case
    {
        juce::AudioChannelSet output;
        bool supported;
    };
    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::quadraphonic(), false },
    };

    BlyxAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        // No input bus is added, which matches the zero input buses the processor declares.
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
    }
}

TEST (BlyxAudioProcessor, StartsWithASeedAPatternAndOneHistoryEntry)
{
    // The starting seed differs between instances, so several are built to check the range and the
    // first line on more than one value.
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        BlyxAudioProcessor processor;
        EXPECT_GE (processor.seed.load(), 1);
        EXPECT_LE (processor.seed.load(), 999999);

        const auto latest = processor.getLatestPattern();
        EXPECT_FALSE (latest.notes.empty());
        EXPECT_EQ (latest.seed, processor.seed.load());
        EXPECT_EQ (latest, expectedPattern (processor));
        // The constructor's own line lands in slot 1. Later tests count on from there.
        EXPECT_EQ (processor.currentSlot.load(), 1);
        EXPECT_EQ (processor.acquirePatternForAudio(), latest);

        ASSERT_EQ (processor.rollStore.history.size(), 1u);
        EXPECT_EQ (processor.rollStore.historyIndex, 0);
        EXPECT_TRUE (processor.rollStore.history[0] == processor.getCurrentRoll());

        // These are the settings the first line was built from, so they show the parameter
        // defaults: 2 bars, lowest note 24, a span of 2 octaves.
        const auto settings = processor.getLatestSettings();
        EXPECT_EQ (settings.seed, processor.seed.load());
        EXPECT_EQ (settings.bars, 2);
        EXPECT_EQ (settings.baseNote, 24);
        EXPECT_EQ (settings.octaveSpan, 2);
    }
}

TEST (BlyxAudioProcessor, PublishesRoundTheRing)
{
    BlyxAudioProcessor processor;
    ASSERT_EQ (processor.currentSlot.load(), 1);

    // Starting from slot 1 the writer steps by one and wraps after 3, giving 2, 3, 0, 1, 2. The
    // seeds 102, 103, 100, 101, 102 differ between neighbours, so each round has a new line to
    // compare.
    for (int expected : { 2, 3, 0, 1, 2 })
    {
        SCOPED_TRACE (expected);
        const int before = processor.currentSlot.load();
        regenerateWithSeed (processor, 100 + expected);
        EXPECT_EQ (processor.currentSlot.load(), expected);
        EXPECT_NE (processor.currentSlot.load(), before);
        // Acquiring also moves the audio side's hold to the newest slot. Without this the writer
        // would have to step over a slot held from an earlier round, and the expected order would
        // break.
        EXPECT_EQ (processor.acquirePatternForAudio(), processor.getLatestPattern());
    }
}

TEST (BlyxAudioProcessor, NeverRewritesTheSlotTheAudioThreadHolds)
{
    BlyxAudioProcessor processor;
    regenerateWithSeed (processor, 4242);

    // Must stay a reference: it looks into the ring slot itself, so a rewrite would show up as a
    // difference from the copy taken next.
    const Pattern& held = processor.acquirePatternForAudio();
    const Pattern copy = held;
    const int heldSlot = processor.currentSlot.load();

    // With one of four slots held, three are left for the writer, so twelve publications go round
    // them several times and would hit the held slot if it were not skipped.
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        regenerateWithSeed (processor, 5000 + i);
        EXPECT_NE (processor.currentSlot.load(), heldSlot);
        EXPECT_EQ (held, copy);
    }

    // The next block takes the newest line and frees the old slot.
    EXPECT_EQ (processor.acquirePatternForAudio(), processor.getLatestPattern());
}

TEST (BlyxAudioProcessor, RingHandOverIsSafeUnderConcurrentPublication)
{
    BlyxAudioProcessor processor;
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };

    // The writer switches between 1, 2 and 4 bars, so a slot read while it is being rewritten
    // would show notes or a loop length that do not fit its bar count (and a sanitizer build
    // reports the race outright).
    std::thread audio ([&]
                       {
                           while (! stop)
                           {
                               // The reference is good until this thread acquires again, so all
                               // checks on p are finished within one pass of the loop.
                               const Pattern& p = processor.acquirePatternForAudio();
                               const auto expectedTicks = p.bars * ticksPerBar;
                               if (p.totalTicks != expectedTicks)
                                   ++torn;
                               // Every note must start inside the loop. Notes left from a 4-bar
                               // line, for example, could start beyond the end of a 1-bar one.
                               for (const auto& n : p.notes)
                                   if (n.startTick < 0 || n.startTick >= p.totalTicks)
                                       ++torn;
                           } });

    for (int i = 0; i < 300; ++i)
    {
        // Gives 0, 0.5 and 1 in turn, which are 1, 2 and 4 bars. The change also queues an update,
        // but nothing pumps messages in this loop, so each pass publishes once, through the direct
        // call below.
        test::setNormalised (processor, "bars", (i % 3) / 2.0f);
        regenerateWithSeed (processor, 1 + i);
    }

    // Stop must be set before the join or the join never returns. Don't put an ASSERT between
    // starting the thread and joining it: an early return would destroy a joinable thread and
    // terminate the program.
    stop = true;
    audio.join();
    EXPECT_EQ (torn.load(), 0);
}

TEST (BlyxAudioProcessor, LineShapingChangesRegenerateOnceAsynchronously)
{
    BlyxAudioProcessor processor;
    // Runs whatever construction left queued, so that a pending update seen below can come only
    // from the change under test.
    processor.handleUpdateNowIfNeeded();

    for (const auto* id : lineShaping)
    {
        SCOPED_TRACE (id);
        const int before = processor.currentSlot.load();
        auto* parameter = processor.parameters.getParameter (id);
        // Jumps to the far end of the range from the present value, so the parameter really
        // changes whatever its default is.
        test::setNormalised (processor, id, parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        EXPECT_TRUE (processor.isUpdatePending());
        // The slot must not have moved yet: the change only queues the work, and the line is made
        // when the update runs.
        EXPECT_EQ (processor.currentSlot.load(), before);

        processor.handleUpdateNowIfNeeded();
        EXPECT_EQ (processor.currentSlot.load(), (before + 1) % 4);
        EXPECT_EQ (processor.getLatestPattern(), expectedPattern (processor));
    }

    // Several changes before the update runs coalesce into one regeneration.
    const int before = processor.currentSlot.load();
    test::setNormalised (processor, "density", 0.2f);
    test::setNormalised (processor, "key", 0.5f);
    test::setNormalised (processor, "genre", 0.6f);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! processor.isUpdatePending(); }));
    // Keeps pumping after the first update so that a late second one is caught. Three separate
    // regenerations would leave the slot at before + 3 instead of before + 1.
    test::pumpMessagesFor (50);
    EXPECT_EQ (processor.currentSlot.load(), (before + 1) % 4);
    EXPECT_EQ (processor.getLatestPattern(), expectedPattern (processor));
}

TEST (BlyxAudioProcessor, PreviewAndDragParametersNeverRegenerate)
{
    BlyxAudioProcessor processor;
    processor.handleUpdateNowIfNeeded();
    const int before = processor.currentSlot.load();

    for (const auto* id : previewOnly)
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.parameters.getParameter (id);
        test::setNormalised (processor, id, parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        EXPECT_FALSE (processor.isUpdatePending());
    }

    // No pending update is not proof enough, since a change can also reach regeneration by a route
    // that isUpdatePending does not show, as the next test demonstrates. Pumping gives such a
    // route time to act.
    test::pumpMessagesFor (100);
    EXPECT_EQ (processor.currentSlot.load(), before);
}

TEST (BlyxAudioProcessor, ChangesOffTheMessageThreadPostNothingThereButStillRegenerate)
{
    BlyxAudioProcessor processor;
    processor.handleUpdateNowIfNeeded();
    const int before = processor.currentSlot.load();

    // Stands in for a host that automates parameters from its audio thread. It is joined at once,
    // so the change is complete before the checks and no message has been handled in between.
    std::thread automation ([&] { test::setNormalised (processor, "density", 0.9f); });
    automation.join();
    // Triggering an async update posts a message, which may lock or allocate and so does not
    // belong on an audio thread. The change has to be picked up later from the message thread.
    EXPECT_FALSE (processor.isUpdatePending());
    EXPECT_EQ (processor.currentSlot.load(), before);

    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return processor.currentSlot.load() != before; }));
    // Waits on to show that the change is picked up once and not again on a later pass.
    test::pumpMessagesFor (100);
    EXPECT_EQ (processor.currentSlot.load(), (before + 1) % 4);
    EXPECT_FLOAT_EQ (processor.getLatestSettings().density, 0.9f);
}

TEST (BlyxAudioProcessor, BuildsGeneratorSettingsFromParameters)
{
    struct Case
    {
        const char* id;
        float normalised;
        std::function<int (const GeneratorSettings&)> field;
        int expected;
    };
    // Choices are given as normalised positions, and the expected values are what the generator
    // uses, not indices. baseOctave has four choices an octave apart from note 24, so 1/3 is index
    // 1 and gives 24 + 12 = 36, and 1.0 is index 3 and gives 60. Fractions are scaled by 1000 and
    // rounded so that one int field serves every row.
    const Case cases[] = {
        { "key", 1.0f, [] (auto& s) { return s.key; }, 11 },
        { "scale", 0.4f, [] (auto& s) { return s.scale; }, 2 },
        { "octaveRange", 1.0f, [] (auto& s) { return s.octaveSpan; }, 3 },
        { "octaveRange", 0.0f, [] (auto& s) { return s.octaveSpan; }, 1 },
        { "baseOctave", 1.0f, [] (auto& s) { return s.baseNote; }, 60 },
        { "baseOctave", 1.0f / 3.0f, [] (auto& s) { return s.baseNote; }, 36 },
        { "bars", 0.0f, [] (auto& s) { return s.bars; }, 1 },
        { "bars", 0.5f, [] (auto& s) { return s.bars; }, 2 },
        { "bars", 1.0f, [] (auto& s) { return s.bars; }, 4 },
        { "genre", 1.0f, [] (auto& s) { return s.style; }, 5 },
        { "density", 0.7f, [] (auto& s) { return juce::roundToInt (s.density * 1000.0f); }, 700 },
        { "slide", 0.1f, [] (auto& s) { return juce::roundToInt (s.slide * 1000.0f); }, 100 },
        { "swing", 0.3f, [] (auto& s) { return juce::roundToInt (s.swing * 1000.0f); }, 300 },
        { "length", 0.9f, [] (auto& s) { return juce::roundToInt (s.length * 1000.0f); }, 900 },
    };

    BlyxAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.normalised));
        test::setNormalised (processor, c.id, c.normalised);
        // getGeneratorSettings reads the parameters as they stand, so no update has to run before
        // this check.
        EXPECT_EQ (c.field (processor.getGeneratorSettings()), c.expected);
    }

    // The seed is held outside the parameters and so needs its own check.
    processor.seed = 31337;
    EXPECT_EQ (processor.getGeneratorSettings().seed, 31337);
}

TEST (BlyxAudioProcessor, AppliesRollsAndReadsTheRecipeBack)
{
    struct Case
    {
        Roll roll;
        int expectedSeed;
        int expectedGenre;
    };

    Roll funk;
    funk.seed = 4711;
    funk.density = 0.8f;
    funk.length = 0.2f;
    funk.slide = 0.6f;
    funk.swing = 0.5f;
    funk.key = 9;
    funk.scale = 4;
    funk.octave = 2;
    funk.range = 0;
    funk.bars = 2;
    funk.genre = "funkdisco";

    // An unrecognised genre falls back to index 0, and a seed above the range is clamped to
    // 999999.
    Roll unknown = funk;
    unknown.genre = "dubstep";
    unknown.seed = 1234567;

    // Values outside their range are clamped rather than refused: seed -5 becomes 1, key 40
    // becomes 11 and density 3.0 becomes 1.0.
    Roll outOfRange = funk;
    outOfRange.seed = -5;
    outOfRange.key = 40;
    outOfRange.density = 3.0f;
    outOfRange.genre = "Latin";

    const Case cases[] = { { funk, 4711, 4 }, { unknown, 999999, 0 }, { outOfRange, 1, 0 } };

    BlyxAudioProcessor processor;
    // Taken before any roll is applied: applying one restores a recipe and must not add a history
    // entry.
    const auto history = processor.rollStore.history;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.roll.genre);
        processor.applyRoll (c.roll);
        EXPECT_EQ (processor.seed.load(), c.expectedSeed);
        EXPECT_EQ (juce::roundToInt (test::raw (processor, "genre")), c.expectedGenre);
        // No messages are pumped, so applyRoll must have regenerated before returning.
        EXPECT_EQ (processor.getLatestPattern(), expectedPattern (processor));
        EXPECT_EQ (processor.getLatestPattern().seed, c.expectedSeed);
        EXPECT_EQ (processor.rollStore.history.size(), history.size());
    }

    processor.applyRoll (funk);
    EXPECT_TRUE (processor.getCurrentRoll() == funk);

    // Read before the out-of-range roll goes in, so it still holds the funk recipe. The last check
    // shows that the new recipe has replaced it.
    const auto clamped = processor.getCurrentRoll();
    processor.applyRoll (outOfRange);
    EXPECT_EQ (processor.getCurrentRoll().key, 11);
    EXPECT_FLOAT_EQ (processor.getCurrentRoll().density, 1.0f);
    EXPECT_EQ (processor.getCurrentRoll().genre, "techhouse");
    EXPECT_FALSE (processor.getCurrentRoll() == clamped);
}

TEST (BlyxAudioProcessor, SeedsKeepTheHistory)
{
    BlyxAudioProcessor processor;
    // Set directly, so the single history entry keeps the seed from construction while the seed in
    // force is 1.
    processor.seed = 1;
    processor.regenerate();
    ASSERT_EQ (processor.rollStore.history.size(), 1u);

    struct Case
    {
        int value;
        int expectedSeed;
        size_t expectedHistory;
        bool regenerates;
    };
    // Rows build on each other: each starts from the seed the row before left. 1234567 clamps to
    // 999999 and adds an entry, 42 adds another, and the second 42 equals the seed in force and
    // does nothing.
    const Case cases[] = {
        { 0, 1, 1, false }, // clamps to the seed in force: nothing happens
        { 1, 1, 1, false },
        { 1234567, 999999, 2, true },
        { 42, 42, 3, true },
        { 42, 42, 3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const int slot = processor.currentSlot.load();
        processor.setSeed (c.value);
        EXPECT_EQ (processor.seed.load(), c.expectedSeed);
        EXPECT_EQ (processor.rollStore.history.size(), c.expectedHistory);
        EXPECT_EQ (processor.rollStore.historyIndex, static_cast<int> (c.expectedHistory) - 1);
        // Skipped for the first two rows, where the one entry still has the construction seed and
        // need not match the current recipe.
        if (c.expectedHistory > 1)
            EXPECT_TRUE (processor.rollStore.history.back() == processor.getCurrentRoll());
        EXPECT_EQ (processor.currentSlot.load() != slot, c.regenerates);
        EXPECT_EQ (processor.getLatestPattern().seed, c.expectedSeed);
    }

    // The recipe in force is written into the entry being left before the new one is added.
    processor.setChoiceIndex ("key", 5);
    processor.newSeed();
    ASSERT_EQ (processor.rollStore.history.size(), 4u);
    // Index 2 is the entry that was added for seed 42 before the key changed. Finding key 5 there
    // shows that the edit was written back into it.
    EXPECT_EQ (processor.rollStore.history[2].seed, 42);
    EXPECT_EQ (processor.rollStore.history[2].key, 5);
    EXPECT_TRUE (processor.rollStore.history[3] == processor.getCurrentRoll());
    EXPECT_GE (processor.seed.load(), 1);
    EXPECT_LE (processor.seed.load(), 999999);
    EXPECT_EQ (processor.getLatestPattern().seed, processor.seed.load());
}

TEST (BlyxAudioProcessor, TogglesKeptNotes)
{
    BlyxAudioProcessor processor;
    processor.setChoiceIndex ("bars", 0);
    processor.setFloatParameter ("swing", 0.5f);
    processor.regenerate();

    const auto pattern = processor.getLatestPattern();
    ASSERT_FALSE (pattern.notes.empty());
    const auto note = pattern.notes.front();
    // Swing delays some steps, so the same swing ticks are needed to turn the start tick back into
    // a step number.
    const int step = stepOfTick (note.startTick, swingTicks (0.5f));

    processor.togglePinnedNote (note);
    ASSERT_EQ (processor.pins.size(), 1u);
    EXPECT_EQ (processor.pins[0], (Pin { step, note.note, note.velocity, note.lengthTicks }));
    EXPECT_EQ (processor.getLatestPattern(), expectedPattern (processor));
    EXPECT_TRUE (processor.getLatestPattern().notes.front().pinned);

    // A step holds one pin. Toggling another pitch on the same step replaces the pin, so the count
    // stays at 1; toggling the same pitch again removes it.
    auto otherPitch = note;
    otherPitch.note = note.note + 1;
    processor.togglePinnedNote (otherPitch);
    ASSERT_EQ (processor.pins.size(), 1u);
    EXPECT_EQ (processor.pins[0].note, note.note + 1);

    processor.togglePinnedNote (otherPitch);
    EXPECT_TRUE (processor.pins.empty());
    EXPECT_EQ (processor.getLatestPattern(), expectedPattern (processor));

    // Clearing regenerates only when there is something to clear.
    const int slot = processor.currentSlot.load();
    processor.clearPins();
    EXPECT_EQ (processor.currentSlot.load(), slot);
    processor.togglePinnedNote (note);
    const int pinnedSlot = processor.currentSlot.load();
    processor.clearPins();
    EXPECT_TRUE (processor.pins.empty());
    EXPECT_NE (processor.currentSlot.load(), pinnedSlot);
    EXPECT_EQ (processor.getLatestPattern(), expectedPattern (processor));
}

TEST (BlyxAudioProcessor, LoadsAndForgetsAMidiSource)
{
    TempFolder temp;
    const auto lineFile = test::writeMidiFile (temp.folder.getChildFile ("Four Bars.mid"), test::fourBarLine());
    const auto emptyFile = test::writeMidiFile (temp.folder.getChildFile ("Empty.mid"), {});
    const auto notMidi = temp.folder.getChildFile ("notes.txt");
    notMidi.replaceWithText ("not a MIDI file");

    BlyxAudioProcessor processor;
    processor.setChoiceIndex ("bars", 0);
    processor.setChoiceIndex ("key", 3);
    processor.setFloatParameter ("vary", 0.7f);
    processor.regenerate();
    // A pin is set first so that the later checks can show that pins survive both loading and
    // clearing a source.
    processor.togglePinnedNote (processor.getLatestPattern().notes.front());
    const auto pins = processor.pins;

    // Three ways to fail: a MIDI file with no notes, a file that is not MIDI, and no file at all.
    // Each must leave the parameters, the source and the published line as they were.
    for (const auto& file : { emptyFile, notMidi, temp.folder.getChildFile ("missing.mid") })
    {
        SCOPED_TRACE (file.getFileName());
        const int slot = processor.currentSlot.load();
        EXPECT_FALSE (processor.loadMidiSource (file));
        EXPECT_FALSE (processor.hasSourceNotes());
        EXPECT_EQ (juce::roundToInt (test::raw (processor, "bars")), 0);
        EXPECT_EQ (juce::roundToInt (test::raw (processor, "key")), 3);
        EXPECT_FLOAT_EQ (test::raw (processor, "vary"), 0.7f);
        EXPECT_EQ (processor.currentSlot.load(), slot);
    }

    // Reads the file separately from the processor, to have a model to compare against.
    const auto expectedModel = loadSourceModel (lineFile);
    ASSERT_TRUE (expectedModel.valid);
    ASSERT_EQ (expectedModel.bars, 4);

    const auto history = processor.rollStore.history.size();
    EXPECT_TRUE (processor.loadMidiSource (lineFile));
    EXPECT_TRUE (processor.hasSourceNotes());
    EXPECT_EQ (processor.source.name, "Four Bars");
    // The parameter holds a choice index, so the model's 4 bars appear as index 2.
    EXPECT_EQ (juce::roundToInt (test::raw (processor, "bars")), 2);
    EXPECT_EQ (juce::roundToInt (test::raw (processor, "key")), expectedModel.key);
    EXPECT_EQ (juce::roundToInt (test::raw (processor, "scale")), expectedModel.scale);
    EXPECT_FLOAT_EQ (test::raw (processor, "vary"), 0.0f);
    EXPECT_EQ (processor.pins, pins);
    EXPECT_EQ (processor.rollStore.history.size(), history);
    EXPECT_EQ (processor.getLatestPattern(), expectedPattern (processor));
    // Unlike expectedPattern, this uses the separately read model with variation and swing ticks
    // fixed at 0, so a wrong source inside the processor cannot hide on both sides of the
    // comparison.
    EXPECT_EQ (processor.getLatestPattern(), applyPins (generateVariation (processor.getGeneratorSettings(), expectedModel, 0.0f), pins, 0));

    processor.clearSource();
    EXPECT_FALSE (processor.hasSourceNotes());
    EXPECT_EQ (processor.pins, pins);
    EXPECT_EQ (processor.getLatestPattern(), expectedPattern (processor));

    // With no source left, a second clear has nothing to do and must not publish.
    const int slot = processor.currentSlot.load();
    processor.clearSource();
    EXPECT_EQ (processor.currentSlot.load(), slot);
}

TEST (BlyxAudioProcessor, DragTranspositionFollowsBothOctaves)
{
    struct Case
    {
        int dragOctave;
        int baseOctave;
        int expected;
    };
    // The shift is 12 semitones for each octave between the two choices: (3 - 0) * 12 = 36, and (0
    // - 3) * 12 = -36. Equal indices give 0.
    const Case cases[] = { { 3, 0, 36 }, { 2, 2, 0 }, { 0, 3, -36 }, { 1, 0, 12 } };

    BlyxAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dragOctave) + "/" + juce::String (c.baseOctave));
        processor.setChoiceIndex ("dragOctave", c.dragOctave);
        processor.setChoiceIndex ("baseOctave", c.baseOctave);
        // Publishes at once for the new baseOctave, so the snapshot's pattern and settings belong
        // to this case and not to the previous one.
        processor.regenerate();
        EXPECT_EQ (processor.getDragTransposition(), c.expected);

        // What a dragged file is cut from: the line, what names it and the same shift.
        const auto snapshot = processor.getDragSnapshot();
        EXPECT_EQ (snapshot.transposition, c.expected);
        EXPECT_EQ (snapshot.pattern, processor.getLatestPattern());
        EXPECT_EQ (snapshot.settings.baseNote, processor.getLatestSettings().baseNote);
    }
}

TEST (BlyxAudioProcessor, SetsParametersOnlyWithinTheirRanges)
{
    struct Case
    {
        const char* id;
        float value;
        float expected;
    };
    // The order matters. The NaN row expects 0 because the row before clamped density to 0, and
    // infinity is dropped too, so slide stays at its starting 0.25.
    const Case cases[] = {
        { "density", 1.5f, 1.0f },
        { "density", -1.0f, 0.0f },
        { "density", std::numeric_limits<float>::quiet_NaN(), 0.0f }, // dropped: stays at the last value
        { "slide", std::numeric_limits<float>::infinity(), 0.25f },
    };

    BlyxAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        processor.setFloatParameter (c.id, c.value);
        auto* value = processor.parameters.getRawParameterValue (c.id);
        ASSERT_NE (value, nullptr);
        EXPECT_FLOAT_EQ (value->load(), c.expected);
    }

    // An unknown id changes nothing.
    juce::MemoryBlock before, after;
    // Comparing the whole saved state catches a change to any parameter it contains, not just to
    // one picked out by id.
    processor.getStateInformation (before);
    processor.setFloatParameter ("nonexistent", 0.5f);
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);

    struct ChoiceCase
    {
        const char* id;
        int index;
        int expected;
    };
    // Indices are clamped to the choices there are: 99 becomes 11 and -4 becomes 0. density is not
    // a choice parameter, so the call leaves it at the 0 set earlier in this test; had the index
    // been written as a value it would read 1.
    for (const auto& c : { ChoiceCase { "key", 99, 11 }, ChoiceCase { "scale", -4, 0 }, ChoiceCase { "bars", 2, 2 }, ChoiceCase { "density", 1, 0 } })
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.index));
        processor.setChoiceIndex (c.id, c.index);
        EXPECT_EQ (juce::roundToInt (test::raw (processor, c.id)), c.expected);
    }
}
