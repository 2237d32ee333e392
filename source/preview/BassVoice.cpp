/*
 * Plays one pitched sample at a time and adds it into the caller's buffer, with two envelopes, a
 * drive stage, a lowpass filter and a high shelf. A sound is loaded first, prepare sets everything
 * that depends on the sample rate, the setters store parameters, and note calls change the state
 * that render then advances sample by sample. The fade state ties noteOn, noteOff and render
 * together: 0 is no fade, 1 fades out towards a pending note, 2 fades in. Setters work between
 * render calls, so a block sees one set of parameters.
 */
#include "preview/BassVoice.h"

#include "generator/HostTiming.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace blyx
{
    namespace
    {

        constexpr float accentGain = 1.25f;
        // Ramp times turn into sample counts in prepare: at 48000 Hz the gain ramp is 288 samples,
        // the sustain ramp 576 and the fade 72.
        constexpr double gainRampSeconds = 0.006;
        constexpr double sustainRampSeconds = 0.012;
        constexpr double fadeSeconds = 0.0015;

        // The release keeps one shape whatever the decay curve: quick at first, then a tail.
        constexpr float releaseExponent = 2.4f;

        // A sample that runs out before its note ends fades over its last frames instead of
        // clicking; the fade spans at least 256 frames, more for notes transposed up.
        constexpr double endFadeFramesPerIncrement = 96.0;
        constexpr double minEndFadeFrames = 256.0;

        constexpr float driveThreshold = 0.001f;
        constexpr float driveRange = 6.0f;

        constexpr float minCutoff = 20.0f;
        constexpr float maxBaseCutoff = 20000.0f;
        constexpr float maxCutoffFraction = 0.45f;
        constexpr float cutoffKeyCentre = 60.0f;
        constexpr float envelopeCutoffRange = 8000.0f;
        constexpr float minResonance = 0.7f;
        constexpr float resonanceRange = 9.3f;

        constexpr float maxLevel = 1.5f;
        constexpr double shelfFrequency = 7000.0;

        // Linear interpolation between two frames: position 2.25 with frames 0.4 and 0.8 gives
        // 0.5. The last frame has no neighbour and is held; positions outside the data read as
        // silence.
        float readFrame (const float* data, int length, double position) noexcept
        {
            if (position < 0.0 || position >= length)
                return 0.0f;

            const auto frame = static_cast<int> (position);
            const auto fraction = static_cast<float> (position - frame);
            const float here = data[frame];
            const float next = frame + 1 < length ? data[frame + 1] : here;
            return here + fraction * (next - here);
        }

        // Progress per sample for a stage that runs from 0 to 1: 0.01 s at 48000 Hz gives 1/480. A
        // time of zero gives 1, so the stage ends on its first sample and nothing divides by zero.
        float stageRate (float seconds, double sampleRate) noexcept
        {
            return seconds > 0.0f ? static_cast<float> (1.0 / (seconds * sampleRate)) : 1.0f;
        }
    } // namespace

    bool BassSound::loadFromReader (std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& displayName)
    {
        // The length must fit an int, because the buffer and the read below count in int. Every
        // refusal comes before the first write to a member, so the sound loaded earlier stays as
        // it was.
        if (reader == nullptr || reader->lengthInSamples < 1 || reader->lengthInSamples > std::numeric_limits<int>::max())
            return false;

        const auto length = static_cast<int> (reader->lengthInSamples);
        const auto channels = reader->numChannels > 0 ? static_cast<int> (reader->numChannels) : 1;

        buffer.setSize (channels, length);
        reader->read (&buffer, 0, length, 0, true, true);
        sampleRate = sampleRateInForce (reader->sampleRate);
        name = displayName;
        return true;
    }

    bool BassSound::loadFromMemory (const void* data, int size, const juce::String& displayName, juce::AudioFormatManager& formatManager)
    {
        if (data == nullptr || size <= 0)
            return false;

        // The stream refers to the caller's bytes without copying them (the false argument). They
        // need to live only until this call returns, since the reader is used up inside it. Data
        // that no registered format recognises gives a null reader, which loadFromReader refuses.
        auto stream = std::make_unique<juce::MemoryInputStream> (data, static_cast<size_t> (size), false);
        return loadFromReader (std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (std::move (stream))), displayName);
    }

    // Advances one sample and returns the new level. Each stage counts its own progress from 0 to
    // 1. The sustain ramp moves only during decay and sustain, so a sustain change made during
    // attack or release waits there.
    float BassVoice::Envelope::nextSample() noexcept
    {
        switch (state)
        {
            case State::idle:
                return 0.0f;

            case State::attack:
                progress += attackRate;
                if (progress >= 1.0f)
                {
                    state = State::decay;
                    progress = 0.0f;
                    level = 1.0f;
                }
                else
                {
                    level = progress;
                }
                break;

            case State::decay:
            {
                progress += decayRate;
                // The decay aims at the smoothed sustain, so its end meets the sustain stage
                // without a step even when the sustain is being changed.
                const float s = smoothedSustain.getNextValue();
                if (progress >= 1.0f)
                {
                    state = State::sustain;
                    level = s;
                }
                else
                {
                    // A straight decay (curve 0) needs no power: x^1 is x exactly.
                    const float p = std::clamp (progress, 0.0f, 1.0f);
                    // Half way (p = 0.5) towards a sustain of 0.5, exponent 4 gives 1 - 0.0625 *
                    // 0.5 = 0.969, and exponent 1 gives 0.75.
                    level = 1.0f - (curveExponent == 1.0f ? p : std::pow (p, curveExponent)) * (1.0f - s);
                }
                break;
            }

            case State::sustain:
                level = smoothedSustain.getNextValue();
                break;

            case State::release:
                progress += releaseRate;
                if (progress >= 1.0f)
                {
                    state = State::idle;
                    level = 0.0f;
                }
                else
                {
                    // Scaled from the level at note-off: half way through a release that began at
                    // 0.8, the level is 0.5^2.4 * 0.8, about 0.15.
                    level = std::pow (1.0f - progress, releaseExponent) * releaseStartLevel;
                }
                break;
        }

        return level;
    }

    void BassVoice::Envelope::updateRates() noexcept
    {
        attackRate = stageRate (attack, sampleRate);
        decayRate = stageRate (decay, sampleRate);
        releaseRate = stageRate (release, sampleRate);
        // Maps the curve -1..1 to the exponents 0.25..4, with 0 giving exactly 1. Below 1 the
        // decay drops early, above 1 it holds on and drops late.
        curveExponent = std::pow (4.0f, std::clamp (curve, -1.0f, 1.0f));
    }

    // Leaves state and progress alone, so a sounding envelope carries on from where it is at the
    // new rates.
    void BassVoice::Envelope::apply (const EnvelopeSettings& settings) noexcept
    {
        attack = settings.attack;
        decay = settings.decay;
        sustain = settings.sustain;
        release = settings.release;
        curve = settings.curve;
        smoothedSustain.setTargetValue (sustain);
        updateRates();
    }

    void BassVoice::Envelope::startAttack() noexcept
    {
        progress = 0.0f;
        level = 0.0f;
        state = State::attack;
    }

    void BassVoice::Envelope::startRelease() noexcept
    {
        // Without this check a note-off on a finished envelope would put it back into release and
        // keep the voice busy for a silent stretch.
        if (isIdle())
            return;

        // Releasing from the present level rather than from the sustain avoids a jump when the
        // note ends during attack or decay.
        releaseStartLevel = level;
        state = State::release;
        progress = 0.0f;
    }

    void BassVoice::prepare (double newSampleRate)
    {
        const double sr = sampleRateInForce (newSampleRate);
        sampleRate = sr;

        // The filter runs sample by sample, so the block size does not matter to it.
        filter.prepare ({ sr, 1, 2 });
        filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filter.reset();
        // Stays below half the sample rate, where the filter's tangent grows without bound: 19845
        // Hz at 44100. The envelope can push the cutoff past maxBaseCutoff, so this limit is
        // needed as well.
        maxCutoff = maxCutoffFraction * static_cast<float> (sr);

        for (auto [envelope, settings] : { std::pair { &ampEnvelope, &ampSettings }, std::pair { &filterEnvelope, &filterSettings } })
        {
            // The envelope needs the new rate before its stage rates are derived. The stored
            // settings are applied again, so values set before prepare survive it.
            envelope->sampleRate = sr;
            envelope->smoothedSustain.reset (static_cast<int> (std::floor (sr * sustainRampSeconds)));
            envelope->updateRates();
            envelope->apply (*settings);
        }

        glide.reset (static_cast<int> (std::floor (glideTimeMs / 1000.0 * sr)));
        glide.setCurrentAndTargetValue (1.0);
        gain.reset (static_cast<int> (std::floor (sr * gainRampSeconds)));
        gain.setCurrentAndTargetValue (1.0f);

        position = 0.0;
        fadeState = 0;
        fade = 1.0f;
        // The lower bound of one sample keeps the step from exceeding 1.
        fadeStep = static_cast<float> (1.0 / std::max (sr * fadeSeconds, 1.0));

        shelfState = {};
        // Gain and coefficients go back together. setTone ignores a gain equal to toneDb, so
        // clearing it makes the next boost compute its coefficients for the new sample rate.
        toneDb = 0.0f;
        shelf = {};
    }

    // Clears the filter memories only; envelopes, read position and fades are left as they are.
    void BassVoice::reset() noexcept
    {
        filter.reset();
        shelfState = {};
    }

    // Takes one of three paths: slide into the sounding note, queue behind it, or start at once. A
    // slide on a silent voice is an ordinary start.
    void BassVoice::noteOn (int note, float velocity, bool slide, bool accent) noexcept
    {
        const bool sounding = isSounding();

        if (sounding && slide)
        {
            // Slid into: envelopes, read position and filter run on.
            currentNote = note;
            glide.setTargetValue (pitchIncrement (note));
            gain.setTargetValue (velocity * (accent ? accentGain : 1.0f));
            return;
        }

        if (sounding)
        {
            // The sounding note fades out first; render starts this one when the fade ends.
            pendingNote = note;
            pendingVelocity = velocity;
            pendingAccent = accent;
            // The fade value is not touched, so a note that was still fading in falls from the
            // value it had reached. Another note arriving during the fade replaces the pending
            // one.
            fadeState = 1;
            return;
        }

        // Only a start from silence clears the filters. A queued note starts in render with the
        // filter memories running on.
        reset();
        startNote (note, velocity, accent);
        fadeState = 2;
        fade = 0.0f;
    }

    void BassVoice::noteOff() noexcept
    {
        // Drops the pending note, which would otherwise start after its own note-off and have
        // nothing to release it. The old note fades back up while its envelope releases.
        if (fadeState == 1)
            fadeState = 2;

        ampEnvelope.startRelease();
        filterEnvelope.startRelease();
    }

    void BassVoice::startNote (int note, float velocity, bool accent) noexcept
    {
        // Gain and pitch jump straight to their values here, as the voice is silent or faded to
        // zero; the slide path ramps them instead.
        gain.setCurrentAndTargetValue (velocity * (accent ? accentGain : 1.0f));
        currentNote = note;
        position = 0.0;
        glide.setCurrentAndTargetValue (pitchIncrement (note));
        ampEnvelope.startAttack();
        filterEnvelope.startAttack();
    }

    void BassVoice::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
    {
        if (sound == nullptr || sound->buffer.getNumChannels() < 1 || sound->buffer.getNumSamples() < 1 || ! isSounding())
            return;

        const int length = sound->buffer.getNumSamples();
        const float* left = sound->buffer.getReadPointer (0);
        const float* right = sound->buffer.getNumChannels() >= 2 ? sound->buffer.getReadPointer (1) : nullptr;
        float* out0 = buffer.getNumChannels() >= 1 ? buffer.getWritePointer (0) : nullptr;
        float* out1 = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;

        if (filter.getResonance() != resonanceQ)
            filter.setResonance (resonanceQ);

        // Worked out once per block because it costs a power. A slide changes the note between
        // blocks, but a pending note starts inside the loop, so it is computed again there.
        float keyFactor = keyTrackingFactor();

        for (int i = startSample; i < startSample + numSamples; ++i)
        {
            // Both conditions matter: if the envelope ends during a fade-out, the loop must go on
            // or the pending note would not start.
            if (ampEnvelope.isIdle() && fadeState == 0)
                break;

            if (fadeState == 1)
            {
                fade -= fadeStep;
                if (fade <= 0.0f)
                {
                    fade = 0.0f;
                    startNote (pendingNote, pendingVelocity, pendingAccent);
                    fadeState = 2;
                    keyFactor = keyTrackingFactor();
                }
            }
            else if (fadeState == 2)
            {
                fade += fadeStep;
                if (fade >= 1.0f)
                {
                    fade = 1.0f;
                    fadeState = 0;
                }
            }

            // The sample plays once: when it has run out, the note stays silent until its
            // envelope has released.
            if (static_cast<int64_t> (position) >= length - 1)
            {
                // Envelopes and ramps still advance, so the voice becomes idle on time and a later
                // slide finds them where they should be.
                ampEnvelope.nextSample();
                filterEnvelope.nextSample();
                glide.getNextValue();
                gain.getNextValue();
                continue;
            }

            const double inc = glide.getNextValue();
            const float a = ampEnvelope.nextSample();
            const float f = filterEnvelope.nextSample();

            float l = readFrame (left, length, position);
            float r = right != nullptr ? readFrame (right, length, position) : l;

            float e = 1.0f;
            // At increment 1 the fade spans 256 frames, so 64 frames left give a factor of 0.25.
            // At increment 4 it spans 384 frames, which pass in 96 output samples.
            const double framesLeft = length - 1 - position;
            const double endFade = std::max (endFadeFramesPerIncrement * inc, minEndFadeFrames);
            if (endFade > framesLeft)
                e = static_cast<float> (std::clamp (framesLeft / endFade, 0.0, 1.0));

            if (drive > driveThreshold)
            {
                // Dividing by tanh(k) keeps full scale at full scale while quieter parts rise:
                // drive 0.5 gives k = 4, and an input of 0.25 comes out at about 0.76.
                const float k = 1.0f + driveRange * drive;
                const float norm = std::tanh (k);
                l = std::tanh (k * l) / norm;
                r = std::tanh (k * r) / norm;
            }

            // A base of 500 Hz with key factor 2, envelope 0.5 and amount 0.5 gives 1000 + 2000 =
            // 3000 Hz. Key tracking scales the base but not the envelope's share.
            float cutoff = baseCutoff * keyFactor + f * envelopeAmount * envelopeCutoffRange;
            cutoff = cutoff < minCutoff ? minCutoff : std::min (cutoff, maxCutoff);

            // New coefficients cost a tangent; they change only with the cutoff.
            if (cutoff != filter.getCutoffFrequency())
                filter.setCutoffFrequency (cutoff);
            l = filter.processSample (0, l);
            r = filter.processSample (1, r);

            l = shelfSample (shelfState[0], l);
            r = shelfSample (shelfState[1], r);

            // Adds to what the buffer holds, so the caller clears it. A one-channel buffer
            // receives the left signal alone.
            const float g = gain.getNextValue() * a * level * fade * e;
            if (out0 != nullptr)
                out0[i] += g * l;
            if (out1 != nullptr)
                out1[i] += g * r;

            position += inc;
        }
    }

    float BassVoice::keyTrackingFactor() const noexcept
    {
        // Full tracking doubles the cutoff per octave above note 60: note 72 gives 2, or about
        // 1.41 at half tracking. Tracking 0 gives 1 for any note.
        return std::pow (2.0f, (static_cast<float> (currentNote) - cutoffKeyCentre) * keyTracking / 12.0f);
    }

    float BassVoice::shelfSample (ShelfMemory& memory, float x) const noexcept
    {
        // A biquad on its past two inputs and outputs, one memory per channel. The older values
        // must shift before the newer ones are overwritten.
        const float y = shelf.b1 * memory.x1 + shelf.b0 * x + shelf.b2 * memory.x2 - shelf.a1 * memory.y1 - shelf.a2 * memory.y2;
        memory.x2 = memory.x1;
        memory.x1 = x;
        memory.y2 = memory.y1;
        memory.y1 = y;
        return y;
    }

    double BassVoice::pitchIncrement (int note) const noexcept
    {
        if (sound == nullptr)
            return 1.0;

        // Frames to advance per output sample. A note one octave above the root, from a 44100 Hz
        // sample played at 48000 Hz, gives 2 * 0.91875 = 1.8375.
        return std::pow (2.0, (note - sound->rootNote) / 12.0) * sound->sampleRate / sampleRate;
    }

    void BassVoice::setLevel (float newLevel) noexcept
    {
        level = std::clamp (newLevel, 0.0f, maxLevel);
    }

    void BassVoice::setDrive (float amount) noexcept
    {
        drive = std::clamp (amount, 0.0f, 1.0f);
    }

    void BassVoice::setFilter (float cutoffHz, float resonance, float amount, float tracking) noexcept
    {
        baseCutoff = std::clamp (cutoffHz, minCutoff, maxBaseCutoff);
        resonanceQ = minResonance + resonanceRange * std::clamp (resonance, 0.0f, 1.0f);
        envelopeAmount = std::clamp (amount, 0.0f, 1.0f);
        keyTracking = std::clamp (tracking, 0.0f, 1.0f);
    }

    void BassVoice::setAmpEnvelope (float attackMs, float decayMs, float sustainLevel, float releaseMs, float curveShape) noexcept
    {
        ampSettings = { attackMs / 1000.0f, decayMs / 1000.0f, std::clamp (sustainLevel, 0.0f, 1.0f), releaseMs / 1000.0f,
                        std::clamp (curveShape, -1.0f, 1.0f) };
        ampEnvelope.apply (ampSettings);
    }

    void BassVoice::setFilterEnvelope (float attackMs, float decayMs, float sustainLevel, float releaseMs) noexcept
    {
        // The curve of 0 gives exponent 1, so the filter envelope decays in a straight line.
        filterSettings = { attackMs / 1000.0f, decayMs / 1000.0f, std::clamp (sustainLevel, 0.0f, 1.0f), releaseMs / 1000.0f, 0.0f };
        filterEnvelope.apply (filterSettings);
    }

    void BassVoice::setGlideTime (float ms) noexcept
    {
        const float t = std::max (ms, 0.0f);
        // Resetting the ramp snaps it to its target, so setting the same time again must not reach
        // it, or it would cut short a glide in progress.
        if (juce::approximatelyEqual (t, glideTimeMs))
            return;

        glideTimeMs = t;
        glide.reset (static_cast<int> (std::floor (t / 1000.0 * sampleRate)));
    }

    void BassVoice::setTone (float dB) noexcept
    {
        // The shelf only boosts; negative gains count as 0. At 0 dB A is 1 and the b and a
        // coefficients match, so the signal passes unchanged.
        const float g = std::max (dB, 0.0f);
        if (juce::approximatelyEqual (g, toneDb))
            return;

        toneDb = g;

        // Audio EQ Cookbook high shelf, shelf slope 1.
        const double A = std::pow (10.0, g / 40.0);
        const double w = juce::MathConstants<double>::twoPi * shelfFrequency / sampleRate;
        const double c = std::cos (w);
        const double s = std::sin (w);
        const double alpha = s / 2.0 * std::sqrt (2.0);
        const double k = 2.0 * std::sqrt (A) * alpha;
        const double a0 = (A + 1.0) - (A - 1.0) * c + k;

        // Dividing by a0 here leaves shelfSample with no division per sample.
        shelf.b0 = static_cast<float> (A * ((A + 1.0) + (A - 1.0) * c + k) / a0);
        shelf.b1 = static_cast<float> (-2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0);
        shelf.b2 = static_cast<float> (A * ((A + 1.0) + (A - 1.0) * c - k) / a0);
        shelf.a1 = static_cast<float> (2.0 * ((A - 1.0) - (A + 1.0) * c) / a0);
        shelf.a2 = static_cast<float> (((A + 1.0) - (A - 1.0) * c - k) / a0);
    }
} // namespace blyx
