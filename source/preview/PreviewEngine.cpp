/*
 * Renders the preview, bass and drums, one audio block at a time. Each block, render hands the
 * host's transport to the scheduler, settles whether the preview runs, lets the scheduler fill the
 * note and drum event lists, and then plays those lists through the voice and the kit. Both add
 * into the cleared buffer, and the mute ramp comes last so that it covers them together. The play
 * flag and the tempo are atomics, shared with the thread that toggles and polls; prepare must run
 * before the first block.
 */
#include "preview/PreviewEngine.h"

#include "generator/HostTiming.h"

#include "generator/MusicalTime.h"

#include <algorithm>
#include <cmath>

namespace blyx
{
    namespace
    {
        // The preview's fixed sound: plain sample playback with a short release, the filter
        // wide open, no drive and no shelf.
        constexpr float ampAttackMs = 0.0f;
        constexpr float ampDecayMs = 4000.0f;
        constexpr float ampSustain = 1.0f;
        constexpr float ampReleaseMs = 60.0f;
        constexpr float ampCurve = 0.0f;
        constexpr float filterAttackMs = 0.0f;
        constexpr float filterDecayMs = 500.0f;
        constexpr float filterSustain = 1.0f;
        constexpr float filterReleaseMs = 100.0f;
        constexpr float filterCutoffHz = 20000.0f;
        constexpr float filterResonance = 0.0f;
        constexpr float filterEnvelopeAmount = 0.0f;
        constexpr float filterKeyTracking = 0.0f;
        constexpr float driveAmount = 0.0f;
        constexpr float toneDb = 0.0f;
        constexpr float glideTimeMs = 45.0f;

        // Velocities arrive as a fraction of 127, and the comparison is strict: 104 gives 0.819
        // and is plain, 105 gives 0.827 and is accented.
        constexpr float accentVelocity = 0.82f;
        constexpr double muteRampSeconds = 0.005;
    } // namespace

    PreviewTransport PreviewTransport::read (juce::AudioPlayHead* playHead)
    {
        PreviewTransport transport;
        if (playHead == nullptr)
            return transport;

        const auto position = playHead->getPosition();
        if (! position.hasValue())
            return transport;

        // Tempo and position are taken separately, as a host may report either one without the
        // other.
        if (const auto bpm = position->getBpm())
            transport.bpm = *bpm;
        if (const auto ppq = position->getPpqPosition())
            transport.ppqPosition = *ppq;
        transport.isPlaying = position->getIsPlaying();
        return transport;
    }

    PreviewEngine::PreviewEngine (const std::vector<BassSound>& bassSounds)
        : sounds (bassSounds)
    {
    }

    void PreviewEngine::prepare (double newSampleRate, bool previewMuted)
    {
        sampleRate = sampleRateInForce (newSampleRate);
        scheduler.prepare (sampleRate);
        voice.prepare (sampleRate);
        drums.prepare (sampleRate);

        voice.setAmpEnvelope (ampAttackMs, ampDecayMs, ampSustain, ampReleaseMs, ampCurve);
        voice.setFilterEnvelope (filterAttackMs, filterDecayMs, filterSustain, filterReleaseMs);
        voice.setFilter (filterCutoffHz, filterResonance, filterEnvelopeAmount, filterKeyTracking);
        voice.setDrive (driveAmount);
        voice.setTone (toneDb);
        voice.setGlideTime (glideTimeMs);

        // No sound has this index, so the next block hands the voice its sound again, provided the
        // list has any.
        currentSound = -1;
        noteEvents.clear();
        drumEvents.clear();
        // A host that is already playing at the next block therefore counts as just started when
        // sync is on. The play flag itself is not reset here.
        lastHostPlaying = false;
        // Set outright rather than ramped: a preview prepared while muted is silent from its first
        // sample.
        outputGain = previewMuted ? 0.0f : 1.0f;
    }

    bool PreviewEngine::togglePreview() noexcept
    {
        bool current = previewPlaying.load();
        // The audio thread may store the flag in between. A failed exchange reloads current, so
        // the value returned is the opposite of the one really replaced.
        while (! previewPlaying.compare_exchange_weak (current, ! current))
        {
        }
        return ! current;
    }

    void PreviewEngine::render (juce::AudioBuffer<float>& buffer, const Pattern& pattern, const PreviewTransport& transport, const PreviewControls& controls) noexcept
    {
        juce::ScopedNoDenormals noDenormals;

        buffer.clear();
        const int n = buffer.getNumSamples();
        // An empty block leaves before any state changes, so a start or stop of the host is still
        // noticed in the next block with samples.
        if (n <= 0)
            return;

        // Without a reported tempo the last known one stays in force.
        if (transport.bpm.has_value())
            hostBpm.store (*transport.bpm);

        // A host without a usable song position counts as stopped: a position that is not a
        // number, or whose ticks are not, is no position.
        bool hostPlaying = false;
        double ppq = 0.0;
        if (transport.ppqPosition.has_value() && std::isfinite (*transport.ppqPosition * ticksPerQuarter))
        {
            ppq = *transport.ppqPosition;
            hostPlaying = transport.isPlaying;
        }

        scheduler.setHostState (controls.syncToHost, hostPlaying, ppq);
        scheduler.setBpm (hostBpm.load());
        scheduler.setSwingTicks (swingTicks (controls.swing));
        applyPreviewParameters (controls);

        // Must come before the start and stop below, because stopping pushes the held note's
        // note-off into this list.
        noteEvents.clear();
        drumEvents.clear();

        // Only changes of the host's play state act, so a PREVIEW toggle in between stands
        // until the host starts or stops again.
        if (controls.syncToHost && hostPlaying != lastHostPlaying)
            previewPlaying.store (hostPlaying);
        // Kept up to date with sync off too, so that switching sync on does not by itself count as
        // a change.
        lastHostPlaying = hostPlaying;

        const bool wanted = previewPlaying.load();
        if (wanted && ! scheduler.isPlaying())
        {
            scheduler.start();
        }
        else if (! wanted && scheduler.isPlaying())
        {
            scheduler.stop (noteEvents);
            drums.stopAll();
        }

        // Does nothing once stopped, but the note-off from the stop is still in the list and is
        // played below.
        scheduler.process (pattern, n, noteEvents, &drumEvents);
        // renderBass only moves forward, so it needs ascending offsets. The sort must be stable:
        // where one note ends on the sample the next begins, the note-off was pushed first, and
        // swapped it would end the new note.
        noteEvents.sortStable ([] (const NoteEvent& a, const NoteEvent& b) { return a.sampleOffset < b.sampleOffset; });

        renderBass (buffer, n);
        renderDrums (buffer, n);
        applyMuteRamp (buffer, n, controls.previewMuted);
    }

    void PreviewEngine::applyPreviewParameters (const PreviewControls& controls) noexcept
    {
        const auto count = static_cast<int> (sounds.size());
        int index = juce::roundToInt (controls.sound);
        // With 5 sounds, 7 becomes 4 and -1 becomes 0; an empty list gives 0, which the count
        // check below keeps from being used.
        index = index < 0 ? 0 : std::min (index, std::max (count - 1, 0));

        // A sounding note goes on at its read position in the new sample.
        if (count > 0 && index != currentSound)
        {
            voice.setSound (&sounds[static_cast<size_t> (index)]);
            currentSound = index;
        }

        voice.setLevel (controls.volume);

        // Drums switched off are silent at once, but their hits keep running.
        drums.setMasterLevel (std::clamp (controls.drumsEnabled ? controls.drumLevel : 0.0f, 0.0f, 1.0f));
    }

    void PreviewEngine::renderBass (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        int cursor = 0;
        for (const auto& event : noteEvents)
        {
            // The upper end is included on purpose: a loop that ends with the block releases its
            // note at numSamples, after the last sample is rendered. With 512 samples and an event
            // at 200, the voice renders 0 to 199, takes the event, then renders 200 to 511.
            const int offset = std::clamp (static_cast<int> (event.sampleOffset), 0, numSamples);
            if (offset > cursor)
            {
                voice.render (buffer, cursor, offset - cursor);
                cursor = offset;
            }

            // The voice is monophonic: a note-off ends whatever sounds.
            if (event.isNoteOn)
                voice.noteOn (event.note, event.velocity, event.slide, event.velocity > accentVelocity);
            else
                voice.noteOff();
        }

        if (cursor < numSamples)
            voice.render (buffer, cursor, numSamples - cursor);
    }

    void PreviewEngine::renderDrums (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        int cursor = 0;
        for (const auto& event : drumEvents)
        {
            // The hits already sounding are rendered up to the step first, so that a trigger
            // starts on its own sample. There are no drum note-offs: a hit ends when its sample
            // runs out.
            const int offset = std::clamp (static_cast<int> (event.sampleOffset), 0, numSamples);
            if (offset > cursor)
            {
                drums.render (buffer, cursor, offset - cursor);
                cursor = offset;
            }

            // One step can start several slots: step 4 triggers both kick and clap.
            for (int slot = 0; slot < numDrumSlots; ++slot)
                if (drumStepActive (slot, event.step))
                    drums.trigger (slot);
        }

        if (cursor < numSamples)
            drums.render (buffer, cursor, numSamples - cursor);
    }

    void PreviewEngine::applyMuteRamp (juce::AudioBuffer<float>& buffer, int numSamples, bool previewMuted) noexcept
    {
        const float target = previewMuted ? 0.0f : 1.0f;
        // Only a steady full level can be skipped. A steady mute still has to go on, since the
        // ramp from 0 to 0 is what silences the block.
        if (outputGain == target && target == 1.0f)
            return;

        // 5 ms from full level to silence and back; a muted preview keeps running.
        const int rampSamples = std::max (1, static_cast<int> (sampleRate * muteRampSeconds));
        const float step = 1.0f / static_cast<float> (rampSamples);

        float newGain = outputGain;
        // At 44100 Hz the ramp is 220 samples, so a block of 64 moves the gain by about 0.29; the
        // limit keeps it from passing the target.
        if (target > outputGain)
            newGain = std::min (outputGain + static_cast<float> (numSamples) * step, target);
        else if (target < outputGain)
            newGain = std::max (outputGain - static_cast<float> (numSamples) * step, target);

        buffer.applyGainRamp (0, numSamples, outputGain, newGain);
        // The next block picks up at the gain this one ended on, so the level does not jump
        // between blocks, even if mute is switched back midway.
        outputGain = newGain;
    }
} // namespace blyx
