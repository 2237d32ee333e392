/*
 * Builds a bass line from the parameters, a seed, an optional MIDI source and pinned notes, and
 * hands each finished line to the audio thread. Edits, restores and line-shaping parameter changes
 * all end in `regenerate`, which under `stateLock` makes the pattern, keeps a copy for the editor
 * behind `latestLock`, and publishes another through a ring of slots. The audio thread picks up
 * the published slot without taking a lock, then plays it through the preview or, in the BLYX_FX
 * build, turns it into MIDI events. Where both locks are needed, `stateLock` is taken first.
 * Saving and restoring the project run under `stateLock` too.
 */
#include "BlyxAudioProcessor.h"

#include "editor/BlyxAudioProcessorEditor.h"

#include "generator/Generator.h"
#include "generator/MidiAnalysis.h"
#include "generator/MusicalTime.h"
#include "generator/Tables.h"
#include "generator/TextNumbers.h"
#include "generator/VaryGenerator.h"
#include "processor/ParameterLayout.h"
#include "generator/StateText.h"
#include "processor/StateTree.h"

#if BLYX_FX
    #include "fx/LiveMidiOutput.h"
    #include "fx/LiveState.h"
#else
    #include "processor/EmbeddedResources.h"
#endif

#include <cmath>

namespace blyx
{
    namespace
    {
        // Seeds run from 1 to this value: random draws add 1 to a number below it, and typed or
        // recalled seeds are clamped to the same range.
        constexpr int maxSeed = 999999;

        // The eleven parameters that shape the line; the other four never regenerate it.
        constexpr const char* lineShapingParameters[] = { "density", "key", "scale", "octaveRange", "baseOctave", "length",
                                                          "slide", "bars", "swing", "genre", "vary" };

        // Starting values for `latestSettings` until the constructor's first `regenerate`.
        // `getGeneratorSettings` starts from them as well, but overwrites each field set here with
        // a live value.
        GeneratorSettings defaultSettings()
        {
            GeneratorSettings s;
            s.style = 0;
            s.density = 0.5f;
            s.key = 0;
            s.scale = 0;
            s.octaveSpan = 2;
            s.slide = 0.25f;
            s.bars = 2;
            s.swing = 0.0f;
            s.length = 0.35f;
            s.baseNote = 48;
            s.seed = 1;
            return s;
        }

        // Turns a choice index into a bar count: 0 gives 1, 1 gives 2, and any other index gives
        // 4.
        int barsOfIndex (int index)
        {
            return index == 0 ? 1 : (index == 1 ? 2 : 4);
        }

        // The reverse of `barsOfIndex`. A count with no choice of its own goes to the longest one,
        // so 3 bars gives index 2, which reads back as 4 bars.
        int barsIndexOf (int bars)
        {
            return bars == 1 ? 0 : (bars == 2 ? 1 : 2);
        }

        // Accepts a non-zero number, "true" or "yes", in any letter case and with spaces around
        // it, so both " TRUE " and "1" count as true.
        bool isTrue (const juce::String& text)
        {
            const auto trimmed = text.trim();
            return parseIntSaturating (trimmed.toStdString()) != 0 || trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
        }

        // The fallback stands in only for a missing property. One that is present but does not
        // read as true gives false, even where the fallback is true.
        bool boolProperty (const juce::ValueTree& state, const juce::Identifier& name, bool fallback)
        {
            return state.hasProperty (name) ? isTrue (state[name].toString()) : fallback;
        }

        // ValueTree::fromXml has no place for text content and asserts on it.
        void removeTextElements (juce::XmlElement& element)
        {
            // Recurses once per nesting level, so it relies on the depth check that
            // `setStateInformation` makes on the raw text before parsing.
            element.deleteAllTextElements();
            for (auto* child : element.getChildIterator())
                removeTextElements (*child);
        }
    } // namespace

    // Ends with a complete line already published, so the first audio block finds a pattern and
    // the history holds its first entry.
    BlyxAudioProcessor::BlyxAudioProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , parameters (*this, nullptr, "BLYX", createParameterLayout())
        , latestSettings (defaultSettings())
    {
#if BLYX_FX
        // Room is set aside here so that the audio thread does not have to grow the list for a
        // usual block.
        midiEvents.reserve (midiEventCapacity);
#else
        // The formats must be registered before the two loaders run, since both decode their
        // samples through `formatManager`.
        formatManager.registerBasicFormats();
        loadBassSounds();
        loadDrumSamples();
#endif

        for (const auto* id : lineShapingParameters)
            parameters.addParameterListener (id, this);

        // `nextInt` returns 0 to 999998, so adding 1 gives a seed from 1 to 999999.
        seed = random.nextInt (maxSeed) + 1;
        regenerate();
        rollStore.pushHistory (getCurrentRoll());
    }

    // The notifiers for changes made on other threads stop first, then an update still waiting on
    // the message thread is cancelled, so that `handleAsyncUpdate` is not delivered to an object
    // being destroyed.
    BlyxAudioProcessor::~BlyxAudioProcessor()
    {
        offThreadChanges.stop();
        offThreadStateChanges.stop();
        cancelPendingUpdate();
        for (const auto* id : lineShapingParameters)
            parameters.removeParameterListener (id, this);
    }

#if BLYX_FX
    const juce::String BlyxAudioProcessor::getName() const { return "BLYX FX"; }
#else
    const juce::String BlyxAudioProcessor::getName() const { return "BLYX"; }
#endif
#if BLYX_FX
    void BlyxAudioProcessor::prepareToPlay (double sampleRate, int)
    {
        liveMidi.prepare (sampleRate);
        midiEvents.clear();
    }
#else
    void BlyxAudioProcessor::prepareToPlay (double sampleRate, int)
    {
        preview.prepare (sampleRate, previewMuted.load());
    }
#endif
    void BlyxAudioProcessor::releaseResources() {}

#if BLYX_FX
    // Incoming MIDI stays in the buffer and passes through; the line's events go after it.
    void BlyxAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        // The buffer is cleared because this build makes no sound. An empty block returns before
        // the transport is read, leaving the incoming MIDI as it was.
        juce::ScopedNoDenormals noDenormals;
        buffer.clear();
        const int numSamples = buffer.getNumSamples();
        if (numSamples <= 0)
            return;

        // The version before the slot: a block that sees a new version also sees its slot.
        const auto transport = readHostTransport (getPlayHead(), hostBpm, patternVersion.load());
        hostPlaying = transport.isPlaying;
        const auto& pattern = acquirePatternForAudio();

        midiEvents.clear();
        liveMidi.process (pattern, transport, numSamples, midiEvents);
        writeMidiEvents (midiEvents, midi, numSamples);
    }

    // Bypass needs no pattern, so no slot is acquired. The events that `processBypassed` adds are
    // still written after the incoming MIDI, and `hostPlaying` is dropped so that the editor does
    // not go on showing a running transport.
    void BlyxAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        juce::ScopedNoDenormals noDenormals;
        buffer.clear();
        midiEvents.clear();
        liveMidi.processBypassed (midiEvents);
        hostPlaying = false;
        writeMidiEvents (midiEvents, midi, buffer.getNumSamples());
    }

    bool BlyxAudioProcessor::isHostPlaying() const noexcept { return hostPlaying.load(); }
    float BlyxAudioProcessor::getLoopPhase() const noexcept { return liveMidi.getLoopPhase(); }
    double BlyxAudioProcessor::getHostBpm() const noexcept { return hostBpm.load(); }
#else
    // Incoming MIDI is ignored: the preview plays the line and nothing else.
    void BlyxAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        // Each control is read once per block, so a change made by the editor during rendering
        // takes effect in the next block. A parameter pointer that was not found reads as 0.
        PreviewControls controls;
        controls.syncToHost = syncToHost.load();
        controls.previewMuted = previewMuted.load();
        controls.drumsEnabled = drumsEnabled.load();
        const auto load = [] (const std::atomic<float>* value) { return value != nullptr ? value->load() : 0.0f; };
        controls.sound = load (soundValue);
        controls.volume = load (volumeValue);
        controls.drumLevel = load (drumLevelValue);
        controls.swing = load (swingValue);

        preview.render (buffer, acquirePatternForAudio(), PreviewTransport::read (getPlayHead()), controls);
    }

    bool BlyxAudioProcessor::togglePreview()
    {
        return preview.togglePreview();
    }

    // The mute is not kept with the project, so it tells the host nothing.
    void BlyxAudioProcessor::setPreviewMuted (bool muted)
    {
        previewMuted = muted;
    }

    // `exchange` returns the previous value, so setting the same value again does not mark the
    // project as changed. The other switches kept with the project, and the UI scale, work the
    // same way.
    void BlyxAudioProcessor::setSyncToHost (bool sync)
    {
        if (syncToHost.exchange (sync) != sync)
            signalStateChanged();
    }

    void BlyxAudioProcessor::setDrumsEnabled (bool enabled)
    {
        if (drumsEnabled.exchange (enabled) != enabled)
            signalStateChanged();
    }

    // Compares after clamping, so an index past the end does nothing when the last choice is
    // already selected. The drag octave is not a line-shaping parameter, so the line is not
    // regenerated; it only shifts what is dragged out.
    void BlyxAudioProcessor::setDragOctave (int index)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter ("dragOctave"));
        if (parameter == nullptr)
            return;

        const int clamped = juce::jlimit (0, parameter->choices.size() - 1, index);
        if (clamped == parameter->getIndex())
            return;

        setChoiceIndex ("dragOctave", clamped);
        signalStateChanged();
    }

    bool BlyxAudioProcessor::isPreviewPlaying() const noexcept { return preview.isPreviewPlaying(); }
    bool BlyxAudioProcessor::isPreviewRunning() const noexcept { return preview.isRunning(); }
    float BlyxAudioProcessor::getPreviewPhase() const noexcept { return preview.getPhase(); }
    double BlyxAudioProcessor::getHostBpm() const noexcept { return preview.getHostBpm(); }
    const std::vector<BassSound>& BlyxAudioProcessor::getSounds() const noexcept { return sounds; }

    // `sounds` is sized to the whole list before loading, so index k means the same sound in both,
    // even when an entry has no data and keeps its default `BassSound`.
    void BlyxAudioProcessor::loadBassSounds()
    {
        const auto& list = soundList();
        sounds.clear();
        sounds.resize (list.size());

        for (size_t k = 0; k < list.size(); ++k)
        {
            if (list[k].data == nullptr)
                continue;

            // A sample that does not decode stays empty and plays silence.
            sounds[k].loadFromMemory (list[k].data, list[k].size, list[k].name, formatManager);
            sounds[k].rootNote = 36;
        }
    }

    // A drum file that is not among the embedded resources leaves its slot untouched, and the
    // remaining slots still load.
    void BlyxAudioProcessor::loadDrumSamples()
    {
        for (int slot = 0; slot < numDrumSlots; ++slot)
        {
            int size = 0;
            if (const auto* data = findResourceByFileName (drumFileName (slot), size))
                preview.getDrums().load (slot, data, size, formatManager);
        }
    }
#endif

#if BLYX_FX
    // BLYX FX makes no sound and sends the line as MIDI instead.
    double BlyxAudioProcessor::getTailLengthSeconds() const { return 0.0; }
    bool BlyxAudioProcessor::acceptsMidi() const { return true; }
    bool BlyxAudioProcessor::producesMidi() const { return true; }
#else
    double BlyxAudioProcessor::getTailLengthSeconds() const { return 1.0; }
    bool BlyxAudioProcessor::acceptsMidi() const { return true; }
    bool BlyxAudioProcessor::producesMidi() const { return false; }
#endif
    juce::AudioProcessorEditor* BlyxAudioProcessor::createEditor() { return new BlyxAudioProcessorEditor (*this); }
    bool BlyxAudioProcessor::hasEditor() const { return true; }
    int BlyxAudioProcessor::getNumPrograms() { return 1; }
    int BlyxAudioProcessor::getCurrentProgram() { return 0; }
    void BlyxAudioProcessor::setCurrentProgram (int) {}
    // The VST3 wrapper publishes the one program in a program list, and hosts and
    // validators want every program there to have a name.
    const juce::String BlyxAudioProcessor::getProgramName (int) { return "Default"; }
    void BlyxAudioProcessor::changeProgramName (int, const juce::String&) {}

    // In the instrument build only the main output is checked, and it must be mono or stereo; a
    // disabled output is refused.
    bool BlyxAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
    {
#if BLYX_FX
        return isLiveBusesLayoutSupported (layouts);
#else
        const auto output = layouts.getMainOutputChannelSet();
        return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
#endif
    }

    // Hosts may change parameters from any thread, the audio thread included, so the line is never
    // generated here. On the message thread an async update is triggered; several changes before
    // it is delivered lead to one `regenerate`. On other threads the change goes through
    // `offThreadChanges`, since posting a message from there could block.
    void BlyxAudioProcessor::parameterChanged (const juce::String&, float)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            triggerAsyncUpdate();
        else
            offThreadChanges.notify();
    }

    void BlyxAudioProcessor::handleAsyncUpdate()
    {
        regenerate();
    }

    void BlyxAudioProcessor::signalStateChanged()
    {
        // JUCE's VST3 wrapper turns this into the host's setDirty. Telling the host takes locks
        // and posts a message, so a change made on another thread is told from the message thread.
        if (juce::MessageManager::existsAndIsCurrentThread())
            updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
        else
            offThreadStateChanges.notify();
    }

    void BlyxAudioProcessor::setDarkTheme (bool dark)
    {
        if (darkTheme.exchange (dark) != dark)
            signalStateChanged();
    }

    void BlyxAudioProcessor::setShowTooltips (bool on)
    {
        if (showTooltips.exchange (on) != on)
            signalStateChanged();
    }

    void BlyxAudioProcessor::setUiScale (float scale)
    {
        if (uiScale.exchange (scale) != scale)
            signalStateChanged();
    }

    // Returns the parameter's real value, not the normalised 0 to 1 one, so a choice parameter
    // gives its index as a float. An unknown ID gives 0.
    float BlyxAudioProcessor::rawValue (const char* parameterID) const
    {
        const auto* value = parameters.getRawParameterValue (parameterID);
        return value != nullptr ? value->load() : 0.0f;
    }

    int BlyxAudioProcessor::roundedValue (const char* parameterID) const
    {
        return juce::roundToInt (rawValue (parameterID));
    }

    // Turns parameter values into generator units. `octaveRange` is an index counted from 0, so
    // index 1 means a span of 2 octaves; the base octave becomes a MIDI note and the bars index
    // becomes a bar count.
    GeneratorSettings BlyxAudioProcessor::getGeneratorSettings() const
    {
        auto s = defaultSettings();
        s.density = rawValue ("density");
        s.key = roundedValue ("key");
        s.scale = roundedValue ("scale");
        s.octaveSpan = roundedValue ("octaveRange") + 1;
        s.slide = rawValue ("slide");
        s.swing = rawValue ("swing");
        s.length = rawValue ("length");
        s.baseNote = baseNoteOfOctave (roundedValue ("baseOctave"));
        s.bars = barsOfIndex (roundedValue ("bars"));
        s.style = roundedValue ("genre");
        s.seed = seed;
        return s;
    }

    bool BlyxAudioProcessor::hasSourceNotes() const
    {
        return source.valid && ! source.notes.empty();
    }

    // Makes the line from the present parameters, seed, source and pins. Callers such as
    // `applyRoll` and `setStateInformation` already hold `stateLock`; JUCE's `CriticalSection` is
    // re-entrant, so taking it again here on the same thread does not deadlock.
    void BlyxAudioProcessor::regenerate()
    {
        const juce::ScopedLock lock (stateLock);

        const auto settings = getGeneratorSettings();
        // With source notes the line is a variation of them, otherwise it is generated from the
        // settings alone. Pins are applied last, so pinned notes stay in place whichever way the
        // rest was made.
        auto pattern = hasSourceNotes() ? generateVariation (settings, source, getVaryAmount()) : generate (settings);
        pattern = applyPins (pattern, pins, swingTicks (settings.swing));

        {
            // `latestLock` covers only the copying, so a reader of the latest line does not wait
            // for generation. Pattern and settings are stored together, which keeps the swing and
            // base note in step with the notes they shaped.
            const juce::ScopedLock latest (latestLock);
            latestPattern = pattern;
            latestSettings = settings;
        }

        // The editor's copy is stored before this, so a listener woken by the change message finds
        // the new line already there.
        publishPattern (pattern);
        patternBroadcaster.sendChangeMessage();
    }

    // Called with `stateLock` held, which keeps it to one writer at a time; `nextSlot` depends on
    // that. The writer never waits for the audio thread.
    void BlyxAudioProcessor::publishPattern (const Pattern& pattern)
    {
        // The slot the audio thread has marked may be in use, so it is passed over for the one
        // after it. Writing into it would change a pattern in the middle of a block.
        int slot = nextSlot;
        if (slot == audioSlot.load())
            slot = (slot + 1) % ringSize;

        auto& published = patternRing[static_cast<size_t> (slot)];
        published = pattern;
#if BLYX_FX
        // A MIDI receiver cannot hold one pitch twice, so the played copy ends each note before
        // the next of its pitch; the editor's copy keeps the lengths.
        trimOverlaps (published);
#endif
        // This store hands the pattern over, so it must follow all writes to the slot. Moved any
        // earlier, it would let the audio thread read a half-copied pattern.
        currentSlot.store (slot);
#if BLYX_FX
        // Only after the slot: the scheduler releases what sounds when the version moves.
        patternVersion.fetch_add (1);
#endif
        // Carries on after the slot just used, so the next publish does not begin with the one
        // that is now current.
        nextSlot = (slot + 1) % ringSize;
    }

    // Returns a reference into the ring, not a copy. The mark in `audioSlot` protects it until the
    // next call moves the mark, so the reference must not be kept beyond the block.
    const Pattern& BlyxAudioProcessor::acquirePatternForAudio() noexcept
    {
        // Mark the slot, then check that it is still the published one: a slot that was current
        // after the mark cannot have been chosen by a writer that had not yet seen the mark.
        // Sequentially consistent on purpose: the mark must be visible before the re-check.
        int slot = currentSlot.load();
        // Goes round again only if a new pattern was published between reading the slot and
        // marking it; the newer slot is then marked and checked in turn.
        for (;;)
        {
            audioSlot.store (slot);
            const int published = currentSlot.load();
            if (published == slot)
                break;
            slot = published;
        }
        return patternRing[static_cast<size_t> (slot)];
    }

    Pattern BlyxAudioProcessor::getLatestPattern() const
    {
        const juce::ScopedLock lock (latestLock);
        return latestPattern;
    }

    GeneratorSettings BlyxAudioProcessor::getLatestSettings() const
    {
        const juce::ScopedLock lock (latestLock);
        return latestSettings;
    }

    // Choices are stored as indices, so `bars` 1 means two bars and `range` 1 means two octaves,
    // while the genre is stored by its ID. The vary amount, the pins and the MIDI source are not
    // part of a roll.
    Roll BlyxAudioProcessor::getCurrentRoll() const
    {
        Roll roll;
        roll.seed = seed;
        roll.density = rawValue ("density");
        roll.length = rawValue ("length");
        roll.slide = rawValue ("slide");
        roll.swing = rawValue ("swing");
        roll.key = roundedValue ("key");
        roll.scale = roundedValue ("scale");
        roll.octave = roundedValue ("baseOctave");
        roll.range = roundedValue ("octaveRange");
        roll.bars = roundedValue ("bars");
        roll.genre = styleId (roundedValue ("genre"));
        roll.saved = 0;
        return roll;
    }

    // `stateLock` is held throughout, so a save cannot catch a mix of old and new values. The line
    // is ready on return; the parameter changes may also trigger an async update, which
    // regenerates once more from the same values. Pins and source stay as they are and still shape
    // the recalled line.
    void BlyxAudioProcessor::applyRoll (const Roll& roll)
    {
        const juce::ScopedLock lock (stateLock);

        seed = juce::jlimit (1, maxSeed, roll.seed);
        setFloatParameter ("density", roll.density);
        setFloatParameter ("length", roll.length);
        setFloatParameter ("slide", roll.slide);
        setFloatParameter ("swing", roll.swing);
        setChoiceIndex ("key", roll.key);
        setChoiceIndex ("scale", roll.scale);
        setChoiceIndex ("baseOctave", roll.octave);
        setChoiceIndex ("octaveRange", roll.range);
        setChoiceIndex ("bars", roll.bars);
        setChoiceIndex ("genre", styleIndexFromId (roll.genre.toStdString()));
        regenerate();
    }

    // The value is passed on as a normalised one, so this suits only parameters whose own range is
    // 0 to 1. NaN and infinity are refused up front, because clamping would let NaN through.
    void BlyxAudioProcessor::setFloatParameter (const juce::String& parameterID, float value)
    {
        auto* parameter = parameters.getParameter (parameterID);
        if (parameter == nullptr || ! std::isfinite (value))
            return;

        // The begin and end calls let the host see the change as one complete gesture, which it
        // needs for recording automation.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
        parameter->endChangeGesture();
    }

    // The index is clamped to the choices and then normalised: with four choices, index 1 is sent
    // as 1/3. An ID that is missing or not a choice parameter is ignored.
    void BlyxAudioProcessor::setChoiceIndex (const juce::String& parameterID, int index)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (parameterID));
        if (parameter == nullptr)
            return;

        const int clamped = juce::jlimit (0, parameter->choices.size() - 1, index);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (clamped)));
        parameter->endChangeGesture();
    }

    // Draws a new random seed and adds the result to the history.
    void BlyxAudioProcessor::newSeed()
    {
        editState ([this]
                   {
                       // Must come before the draw, because `getCurrentRoll` reads the live seed.
                       // It brings the current history entry up to date with parameter changes
                       // made since it was stored, before the new roll is pushed.
                       rollStore.replaceCurrent (getCurrentRoll());
                       const int drawn = random.nextInt (maxSeed) + 1;
                       // A draw can repeat the present seed. The line is still regenerated and
                       // pushed, but the edit then reports no change.
                       const bool changed = seed.exchange (drawn) != drawn;
                       regenerate();
                       rollStore.pushHistory (getCurrentRoll());
                       return changed; });
    }

    void BlyxAudioProcessor::setSeed (int value)
    {
        editState ([this, value]
                   {
                       // Clamped before comparing: with seed 999999 in use, typing 2000000 gives
                       // the same seed, so nothing is regenerated and the history gets no
                       // duplicate.
                       const int clamped = juce::jlimit (1, maxSeed, value);
                       if (clamped == seed)
                           return false;

                       rollStore.replaceCurrent (getCurrentRoll());
                       seed = clamped;
                       regenerate();
                       rollStore.pushHistory (getCurrentRoll());
                       return true; });
    }

    // The note is captured by reference, so the edit has to run before this call returns.
    void BlyxAudioProcessor::togglePinnedNote (const GeneratedNote& note)
    {
        editState ([this, &note]
                   {
                       // The swing comes from the settings of the latest line, not from the
                       // parameter. The parameter may already have moved while its update is
                       // waiting, and the note's position would then be worked out with a swing it
                       // was not made with.
                       float swing = 0.0f;
                       {
                           const juce::ScopedLock latest (latestLock);
                           swing = latestSettings.swing;
                       }

                       // A toggle always changes the pins: it keeps the note, lets it go, or keeps
                       // it in place of another on its step.
                       togglePin (pins, pinFromNote (note, swingTicks (swing)));
                       regenerate();
                       return true; });
    }

    void BlyxAudioProcessor::clearPins()
    {
        editState ([this]
                   {
                       if (pins.empty())
                           return false;

                       pins.clear();
                       regenerate();
                       return true; });
    }

    bool BlyxAudioProcessor::loadMidiSource (const juce::File& file)
    {
        // The file is read and checked before the edit begins, so one that is invalid or has no
        // notes leaves the present source, parameters and line untouched.
        auto model = loadSourceModel (file);
        if (! model.valid || model.notes.empty())
            return false;

        editState ([this, &model]
                   {
                       // The source moves in first because the next lines read its key, scale and
                       // bars. Vary returns to 0, so a new source does not start with the amount
                       // set for the previous one.
                       source = std::move (model);
                       setChoiceIndex ("key", source.key);
                       setChoiceIndex ("scale", source.scale);
                       setChoiceIndex ("bars", barsIndexOf (source.bars));
                       setFloatParameter ("vary", 0.0f);
                       regenerate();
                       return true; });
        return true;
    }

    // Removes only the source. Key, scale and bars keep the values they have, including those
    // taken from the file.
    void BlyxAudioProcessor::clearSource()
    {
        editState ([this]
                   {
                       if (! hasSourceNotes())
                           return false;

                       source = SourceModel();
                       regenerate();
                       return true; });
    }

    float BlyxAudioProcessor::getVaryAmount() const
    {
        return rawValue ("vary");
    }

#if BLYX_FX
    // BLYX FX has no drag octave: the line is dragged out where it plays.
    int BlyxAudioProcessor::getDragBaseNote() const
    {
        const juce::ScopedLock lock (latestLock);
        return latestSettings.baseNote;
    }

    int BlyxAudioProcessor::getDragTransposition() const
    {
        return 0;
    }
#else
    // The base note the drag octave stands for, which may differ from the octave the line plays
    // in.
    int BlyxAudioProcessor::getDragBaseNote() const
    {
        return baseNoteOfOctave (roundedValue ("dragOctave"));
    }

    // Semitones from the played line to the dragged one: a line with base note 48 dragged at base
    // note 36 gives -12.
    int BlyxAudioProcessor::getDragTransposition() const
    {
        int baseNote = 0;
        {
            const juce::ScopedLock lock (latestLock);
            baseNote = latestSettings.baseNote;
        }
        return getDragBaseNote() - baseNote;
    }
#endif

    BlyxAudioProcessor::DragSnapshot BlyxAudioProcessor::getDragSnapshot() const
    {
        // The state lock holds a restore off until its line is published, and the drag octave
        // it restores comes with it.
        const juce::ScopedLock lock (stateLock);

        DragSnapshot snapshot;
        {
            const juce::ScopedLock latest (latestLock);
            snapshot.pattern = latestPattern;
            snapshot.settings = latestSettings;
        }
        // No `regenerate` can come in between, so both base notes belong to the same line. In the
        // BLYX_FX build they are the same number, which makes the transposition 0.
        snapshot.transposition = getDragBaseNote() - snapshot.settings.baseNote;
        return snapshot;
    }

    // Holds `stateLock` so that the seed, parameters, pins and source saved together belong to one
    // state. It adds the values that are not parameters to a copy of the parameter tree.
    void BlyxAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
    {
        const juce::ScopedLock lock (stateLock);

        auto state = parameters.copyState();
#if BLYX_FX
        removeInstrumentOnlyProperties (state);
#endif
        state.setProperty ("blyxSeed", seed.load(), nullptr);
        state.setProperty ("blyxDark", darkTheme.load(), nullptr);
        state.setProperty ("blyxTooltips", showTooltips.load(), nullptr);
        state.setProperty ("blyxScale", static_cast<double> (uiScale.load()), nullptr);
        // Genre and octaves are also written as an ID and as MIDI notes, next to their parameter
        // indices. On restore these take precedence, so the meaning does not hang on the order of
        // the choices.
        state.setProperty ("blyxGenre", juce::String (styleId (roundedValue ("genre"))), nullptr);
        if (parameters.getParameter ("baseOctave") != nullptr)
            state.setProperty ("blyxOctaveMidi", baseNoteOfOctave (roundedValue ("baseOctave")), nullptr);
        if (parameters.getParameter ("dragOctave") != nullptr)
            state.setProperty ("blyxDragOctaveMidi", baseNoteOfOctave (roundedValue ("dragOctave")), nullptr);
#if ! BLYX_FX
        state.setProperty ("blyxDrums", drumsEnabled.load(), nullptr);
        state.setProperty ("blyxSync", syncToHost.load(), nullptr);
#endif

        if (hasSourceNotes())
        {
            state.setProperty ("blyxSource", source.toString(), nullptr);
            state.setProperty ("blyxSourceName", source.name, nullptr);
        }
        else
        {
            // A restore puts the whole stored tree into `parameters`, these properties included,
            // so they turn up again in `copyState`. Left in place, a source cleared since then
            // would return with the next load. The pins are removed below for the same reason.
            state.removeProperty ("blyxSource", nullptr);
            state.removeProperty ("blyxSourceName", nullptr);
        }

        if (! pins.empty())
            state.setProperty ("blyxPins", juce::String (pinsToString (pins)), nullptr);
        else
            state.removeProperty ("blyxPins", nullptr);

        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, destData);
    }

    // Sets an octave choice from its stored MIDI note. It must run after `replaceState`, because
    // without a stored note it works from the index the parameter has by then: index 1 stands for
    // 36 + 12 = 48, and the choice is looked up again from that note. With `onlyWhenStored`, a
    // missing note leaves the parameter alone.
    void BlyxAudioProcessor::restoreOctave (const juce::ValueTree& state, const char* parameterID, const char* property, bool onlyWhenStored)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (parameterID));
        if (parameter == nullptr || (onlyWhenStored && ! state.hasProperty (property)))
            return;

        // 64-bit so that a saturated number cannot overflow on its way to the clamp.
        const int64_t midiNote = state.hasProperty (property)
                                     ? parseIntSaturating (state[property].toString().toStdString())
                                     : 36 + 12 * parameter->getIndex();

        // A note that matches no octave exactly falls into a band of twelve: 30 to 41 gives (note
        // - 18) / 12 = 1, and 42 to 53 gives 2. Notes far below or above end at 0 or 3.
        int index = octaveIndexOfBaseNote (static_cast<int> (midiNote));
        if (index < 0)
            index = static_cast<int> (juce::jlimit<int64_t> (0, 3, (midiNote - 18) / 12));

        if (index != parameter->getIndex())
            *parameter = index;
    }

    // Everything that can reject the data comes before the first member is changed, so unreadable
    // or foreign data leaves the present state whole. After that the order matters: the parameters
    // are replaced first, then genre and octaves are corrected from their own properties, and only
    // then is the line made.
    void BlyxAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
    {
        if (data == nullptr)
            return;

        // getXmlFromBinary parses at once, and JUCE's parser recurses once per level: the
        // nesting is checked on the raw text first.
        if (! isShallowXmlText (stateBlockText (data, sizeInBytes)))
            return;

        auto xml = getXmlFromBinary (data, sizeInBytes);
        if (xml == nullptr)
            return;

        removeTextElements (*xml);
        auto state = withoutDuplicateProperties (juce::ValueTree::fromXml (*xml));
        if (! state.isValid() || state.getType() != parameters.state.getType())
            return;

        const juce::ScopedLock lock (stateLock);

        // Each value is read here, once, and handed on as a number: JUCE's own reading of the
        // text overflows on long exponents. A value that is not finite keeps the parameter
        // where it is.
        for (auto child : state)
        {
            const auto* parameter = parameters.getParameter (child["id"].toString());
            if (parameter == nullptr || ! child.hasProperty ("value"))
                continue;

            // A `ValueTree` child is a handle to shared data, so setting the property here changes
            // `state` itself, which `replaceState` then receives.
            const float current = rawValue (parameter->paramID.toRawUTF8());
            child.setProperty ("value", parseFloatOr (child["value"].toString().toStdString(), current), nullptr);
        }

        parameters.replaceState (state);

        // A missing seed becomes 1, and so does anything below 1, such as -5.
        const int storedSeed = state.hasProperty ("blyxSeed") ? parseIntSaturating (state["blyxSeed"].toString().toStdString()) : 1;
        seed = juce::jmax (1, storedSeed);

        pins = pinsFromString (state["blyxPins"].toString().toStdString());

        // Without stored source text the present source is dropped, so a restored project does not
        // keep notes from the one before it.
        const auto sourceText = state["blyxSource"].toString();
        if (sourceText.isNotEmpty())
            source = SourceModel::fromString (sourceText, state.getProperty ("blyxSourceName", "MIDI").toString());
        else
            source = SourceModel();

        // A stored genre ID overrides the index that `replaceState` has just set. An index beyond
        // the available choices is ignored and the parameter stays where it is.
        const auto genreId = state["blyxGenre"].toString();
        if (auto* genre = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter ("genre")); genre != nullptr && genreId.isNotEmpty())
        {
            const int index = styleIndexFromId (genreId.toStdString());
            if (index != genre->getIndex() && index < genre->choices.size())
                *genre = index;
        }

        restoreOctave (state, "baseOctave", "blyxOctaveMidi", false);
#if ! BLYX_FX
        restoreOctave (state, "dragOctave", "blyxDragOctaveMidi", true);
#endif

        // A missing property sets the default instead of keeping the present value, so the outcome
        // does not depend on what was loaded before. These are plain stores that skip the setters,
        // so they do not call `signalStateChanged`.
        darkTheme = boolProperty (state, "blyxDark", false);
        showTooltips = boolProperty (state, "blyxTooltips", true);

        // A missing or unreadable scale counts as 1, and the result is kept within 0.75 to 1.25,
        // so a stored 3 becomes 1.25.
        const float scale = state.hasProperty ("blyxScale") ? parseFloatOr (state["blyxScale"].toString().toStdString(), 1.0f) : 1.0f;
        uiScale = juce::jlimit (0.75f, 1.25f, scale);

#if ! BLYX_FX
        drumsEnabled = boolProperty (state, "blyxDrums", false);
        syncToHost = boolProperty (state, "blyxSync", true);
#endif

        // Made at once, not left to the async update, so the restored line is published before
        // `stateLock` is released. The history then gets the restored roll as a new entry.
        regenerate();
        rollStore.pushHistory (getCurrentRoll());
    }
} // namespace blyx

// The entry point JUCE's plugin wrappers call to create the processor; the wrapper takes ownership
// of the returned object.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new blyx::BlyxAudioProcessor();
}
