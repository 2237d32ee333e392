#include <juce_audio_processors/juce_audio_processors.h>

#include "generator/Generator.h"
#include "generator/Pattern.h"
#include "generator/Tables.h"

#include "XUser.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Opens one VST3 bundle's editor in a window of its own, as a DAW does, for the end-to-end
// tests to drive with a real pointer. Like a DAW it calls processBlock on an audio thread of
// its own from the start, with a transport it plays and stops. It talks over stdin and
// stdout, one line each:
//   it prints  "window <X11 id>"  once the editor is on screen,
//   "seed"  prints  "seed <n>"  from the state the host would save with its project,
//   "play <bpm>"  starts the transport where it stopped and prints  "transport playing",
//   "stop"  stops it and prints  "transport stopped" (one transport drives every instance),
//   "line"  prints  "line <loop ticks> <tick>:<note>:<velocity> ..."  the notes the generator
//           makes of the saved state, as BLYX FX plays them,
//   "loop"  prints the note-ons the plug-in sends during one loop's length from the next
//           block on, in the same form, each at its tick within the loop; the transport
//           must be playing,
//   "open"  loads another instance of the bundle, opens its editor to the right of the last
//           one and prints its  "window <X11 id>"  likewise; instances are numbered from 0
//           in the order they opened, and "seed", "line" and "loop" take an instance's
//           number after the command (0 when none is given),
//   "destroy <i>"  deletes instance i with its editor still open, as a DAW deletes a track,
//           and prints  "destroyed <i>"; the other instances keep their numbers,
//   "quit"  closes the editors and ends the program.
// The program knows the plug-in only through its bundle; the generator is linked only to
// know which line to expect.
namespace
{
    // At this rate a tick lasts 3000 / BPM samples, a whole number at the usual test tempos.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // JUCE's VST3 host wraps the plug-in component's own state, base64-encoded, in an element
    // "IComponent"; the seed and the parameters are in the plug-in's own XML inside it.
    std::unique_ptr<juce::XmlElement> savedState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        const auto head = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        const auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock own;
        if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
            return {};
        return juce::AudioProcessor::getXmlFromBinary (own.getData(), static_cast<int> (own.getSize()));
    }

    juce::String savedSeed (const juce::XmlElement* state)
    {
        if (state == nullptr || ! state->hasAttribute ("blyxSeed"))
            return "none";
        return state->getStringAttribute ("blyxSeed");
    }

    // A parameter's value as the state stores it: the plug-in's own float, in its own units
    // (a choice's index), so that the generator gets exactly what the plug-in gave it.
    float savedValue (const juce::XmlElement& state, const char* id)
    {
        for (const auto* param : state.getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return static_cast<float> (param->getDoubleAttribute ("value"));
        return 0.0f;
    }

    // The line the saved seed and parameters give, with same-pitch overlaps trimmed as BLYX FX
    // plays it. A state with kept notes or a source file would need more than this.
    blyx::Pattern expectedLine (const juce::XmlElement& state)
    {
        const auto index = [&] (const char* id)
        { return juce::roundToInt (savedValue (state, id)); };
        const int bars[] = {1, 2, 4};

        blyx::GeneratorSettings s;
        s.style = index ("genre");
        s.density = savedValue (state, "density");
        s.key = index ("key");
        s.scale = index ("scale");
        s.octaveSpan = index ("octaveRange") + 1;
        s.slide = savedValue (state, "slide");
        s.bars = bars[juce::jlimit (0, 2, index ("bars"))];
        s.swing = savedValue (state, "swing");
        s.length = savedValue (state, "length");
        s.baseNote = blyx::baseNoteOfOctave (index ("baseOctave"));
        s.seed = state.getIntAttribute ("blyxSeed");

        auto line = blyx::generate (s);
        blyx::trimOverlaps (line);
        return line;
    }

    struct LoopNote
    {
        int tick;
        int note;
        int velocity;
    };

    juce::String describeLoop (int loopTicks, const std::vector<LoopNote>& notes)
    {
        auto text = juce::String (loopTicks);
        for (const auto& n : notes)
            text << " " << n.tick << ":" << n.note << ":" << n.velocity;
        return text;
    }

    // The host's audio thread and its transport, as a DAW runs them: processBlock at a fixed
    // block size, paced by the clock, whether the transport plays or not; the song position
    // follows the host's own sample counter while it plays.
    class HostAudio : public juce::AudioPlayHead, private juce::Thread, private juce::Timer
    {
    public:
        // Called on the message thread with what "loop" heard.
        std::function<void (juce::String)> onLoopHeard;

        explicit HostAudio (juce::AudioPluginInstance& plugin)
            : juce::Thread ("host audio")
            , instance (plugin)
        {
            captured.reserve (4096);
            instance.setPlayHead (this);
            instance.prepareToPlay (sampleRate, blockSize);
            startThread (juce::Thread::Priority::high);
        }

        ~HostAudio() override
        {
            stopTimer();
            stopThread (2000);
            instance.releaseResources();
            instance.setPlayHead (nullptr);
        }

        void play (double newBpm)
        {
            bpm = newBpm;
            playing = true;
        }

        void stop() { playing = false; }
        bool isPlaying() const { return playing; }

        // Listens for one loop of loopTicks from the next block on; false while it listens.
        bool listenForOneLoop (int loopTicks)
        {
            if (stage.load() != Stage::idle || loopTicks < 1)
                return false;
            captureTicks = loopTicks;
            captured.clear();
            stage = Stage::requested;
            startTimer (20);
            return true;
        }

        // Only ever called inside processBlock, on the audio thread that set `block`.
        juce::Optional<PositionInfo> getPosition() const override
        {
            const auto seconds = static_cast<double> (block.songSample) / sampleRate;
            const auto ppq = seconds * block.bpm / 60.0;
            PositionInfo info;
            info.setBpm (block.bpm);
            info.setTimeSignature (TimeSignature{4, 4});
            info.setTimeInSamples (block.songSample);
            info.setTimeInSeconds (seconds);
            info.setPpqPosition (ppq);
            info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
            info.setIsPlaying (block.playing);
            return info;
        }

    private:
        enum class Stage
        {
            idle,
            requested,
            capturing,
            heard
        };

        void run() override
        {
            juce::AudioBuffer<float> buffer (juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (8192);
            const auto blockMilliseconds = 1000.0 * blockSize / sampleRate;

            auto due = juce::Time::getMillisecondCounterHiRes();
            while (! threadShouldExit())
            {
                block.playing = playing;
                block.bpm = bpm;
                buffer.clear();
                midi.clear();
                instance.processBlock (buffer, midi);
                if (block.playing)
                {
                    capture (midi);
                    block.songSample += blockSize;
                }

                // A late block is not made up for with a burst of others, as a sound card
                // would not wait either.
                due += blockMilliseconds;
                const auto now = juce::Time::getMillisecondCounterHiRes();
                if (due > now)
                    wait (juce::jmax (1, static_cast<int> (due - now)));
                else
                    due = now;
            }
        }

        // The loop is locked to the song start, so a note's tick within it is its song tick
        // modulo the loop length; one loop's length of song ticks holds each note once.
        void capture (const juce::MidiBuffer& midi)
        {
            auto current = stage.load();
            if (current != Stage::requested && current != Stage::capturing)
                return;

            const auto ticksPerSample = block.bpm / 60.0 * blyx::ticksPerQuarter / sampleRate;
            if (current == Stage::requested)
            {
                firstTick = static_cast<int64_t> (std::ceil (static_cast<double> (block.songSample) * ticksPerSample));
                stage = Stage::capturing;
            }

            const auto endTick = firstTick + captureTicks;
            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();
                if (! message.isNoteOn())
                    continue;
                // The plug-in puts a note on the sample at or before its tick, less than a
                // tick early at these tempos, so rounding recovers the tick.
                const auto tick = static_cast<int64_t> (std::llround (static_cast<double> (block.songSample + metadata.samplePosition) * ticksPerSample));
                if (tick >= firstTick && tick < endTick && captured.size() < captured.capacity())
                    captured.push_back ({static_cast<int> (tick % captureTicks), message.getNoteNumber(), message.getVelocity()});
            }

            if (static_cast<double> (block.songSample + blockSize) * ticksPerSample >= static_cast<double> (endTick))
                stage = Stage::heard;
        }

        void timerCallback() override
        {
            if (stage.load() != Stage::heard)
                return;
            stopTimer();
            auto notes = captured;
            stage = Stage::idle;
            std::stable_sort (notes.begin(), notes.end(), [] (const LoopNote& a, const LoopNote& b)
                              { return a.tick < b.tick; });
            if (onLoopHeard)
                onLoopHeard (describeLoop (captureTicks, notes));
        }

        juce::AudioPluginInstance& instance;
        std::atomic<bool> playing{false};
        std::atomic<double> bpm{120.0};

        // The transport as the current block sees it; the audio thread's alone.
        struct Block
        {
            bool playing = false;
            double bpm = 120.0;
            int64_t songSample = 0;
        };
        Block block;

        // Written by the message thread only in `idle`, by the audio thread only in
        // `requested` and `capturing`; `stage` hands them over.
        std::atomic<Stage> stage{Stage::idle};
        int captureTicks = 0;
        int64_t firstTick = 0;
        std::vector<LoopNote> captured;
    };

    class EditorWindow : public juce::DocumentWindow
    {
    public:
        EditorWindow (juce::AudioProcessorEditor& editor, int left)
            : juce::DocumentWindow ("BLYX editor host", juce::Colours::black, 0, true)
        {
            // With no window manager a native title bar is no bar at all, so the editor's
            // top-left corner is the window's.
            setUsingNativeTitleBar (true);
            setContentNonOwned (&editor, true);
            setTopLeftPosition (left, 40);
            setVisible (true);
        }
    };

    class StdinReader : public juce::Thread
    {
    public:
        std::function<void (juce::String)> onLine;

        StdinReader()
            : juce::Thread ("stdin")
        {
        }

        void run() override
        {
            std::string line;
            while (! threadShouldExit() && std::getline (std::cin, line))
                juce::MessageManager::callAsync ([this, text = juce::String (line).trim()]
                                                 { onLine (text); });
            juce::MessageManager::callAsync ([this]
                                             { onLine ("quit"); });
        }
    };

    std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::String& path, juce::String& error)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);
        if (found.size() != 1)
        {
            error = path + " holds " + juce::String (found.size()) + " plug-ins";
            return {};
        }
        return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    }

    void say (const juce::String& line)
    {
        std::cout << line << std::endl;
    }

    // One instance as a DAW's track holds it. The members go in reverse order, as a DAW
    // deleting the track takes them down: the window, the editor (the plug-in's view is
    // removed), the audio thread, the plug-in.
    struct Track
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<HostAudio> audio;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<EditorWindow> window;
    };

    std::unique_ptr<Track> openTrack (const juce::String& bundle, int left, juce::String& error)
    {
        auto track = std::make_unique<Track>();
        track->instance = loadBundle (bundle, error);
        if (track->instance == nullptr)
            return {};
        track->audio = std::make_unique<HostAudio> (*track->instance);
        track->editor.reset (track->instance->createEditorIfNeeded());
        if (track->editor == nullptr)
        {
            error = "the plug-in opened no editor";
            return {};
        }
        track->window = std::make_unique<EditorWindow> (*track->editor, left);

        // The plug-in attaches its own X window once the host's is mapped; give it a few
        // message-loop turns to draw before telling the test to look.
        juce::Component::SafePointer<EditorWindow> window (track->window.get());
        juce::Timer::callAfterDelay (1000, [window]
                                     {
                                         if (window == nullptr)
                                             return;
                                         const auto id = reinterpret_cast<juce::pointer_sized_uint> (window->getPeer()->getNativeHandle());
                                         say ("window " + juce::String (id)); });
        return track;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: blyx_editor_host <bundle.vst3>" << std::endl;
        return 2;
    }

    blyx::host::prepareXlibForTwoToolkits();
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::String bundle (argv[1]);
    std::vector<std::unique_ptr<Track>> tracks;
    auto nextLeft = 40;
    const auto open = [&] (juce::String& error)
    {
        auto track = openTrack (bundle, nextLeft, error);
        if (track == nullptr)
            return false;
        nextLeft = track->window->getRight() + 20;
        track->audio->onLoopHeard = [] (const juce::String& notes)
        { say ("loop " + notes); };
        tracks.push_back (std::move (track));
        return true;
    };

    juce::String error;
    if (! open (error))
    {
        std::cerr << "cannot open " << bundle << ": " << error << std::endl;
        return 1;
    }

    // The index of the live track a command's number names (the first when it names none).
    const auto trackIndex = [&] (const juce::String& number) -> std::optional<size_t>
    {
        if (number.length() > 9 || ! number.containsOnly ("0123456789"))
            return {};
        const auto index = static_cast<size_t> (number.getIntValue());
        if (index >= tracks.size() || tracks[index] == nullptr)
            return {};
        return index;
    };
    const auto trackNamed = [&] (const juce::String& number) -> Track*
    {
        const auto index = trackIndex (number);
        return index ? tracks[*index].get() : nullptr;
    };

    StdinReader reader;
    reader.onLine = [&] (const juce::String& line)
    {
        const auto command = line.upToFirstOccurrenceOf (" ", false, false);
        const auto argument = line.fromFirstOccurrenceOf (" ", false, false).trim();
        if (command == "seed")
        {
            auto* track = trackNamed (argument);
            say ("seed " + (track != nullptr ? savedSeed (savedState (*track->instance).get()) : juce::String ("none")));
        }
        else if (command == "play" && argument.isNotEmpty())
        {
            // One transport for the whole session, as a DAW has.
            for (auto& track : tracks)
                if (track != nullptr)
                    track->audio->play (argument.getDoubleValue());
            say ("transport playing");
        }
        else if (command == "stop")
        {
            for (auto& track : tracks)
                if (track != nullptr)
                    track->audio->stop();
            say ("transport stopped");
        }
        else if (command == "line" || command == "loop")
        {
            auto* track = trackNamed (argument);
            const auto state = track != nullptr ? savedState (*track->instance) : nullptr;
            if (state == nullptr)
            {
                say (command + " none");
                return;
            }
            const auto expected = expectedLine (*state);
            if (command == "loop")
            {
                if (! track->audio->isPlaying() || ! track->audio->listenForOneLoop (expected.totalTicks))
                    say ("loop none");
                return;
            }
            std::vector<LoopNote> notes;
            for (const auto& n : expected.notes)
                notes.push_back ({n.startTick, n.note, n.velocity});
            say ("line " + describeLoop (expected.totalTicks, notes));
        }
        else if (command == "open")
        {
            juce::String why;
            if (! open (why))
            {
                std::cerr << "cannot open another " << bundle << ": " << why << std::endl;
                say ("window none");
            }
        }
        else if (command == "destroy")
        {
            const auto index = argument.isNotEmpty() ? trackIndex (argument) : std::nullopt;
            if (! index)
            {
                say ("destroyed none");
                return;
            }
            tracks[*index] = nullptr;
            say ("destroyed " + juce::String (static_cast<int> (*index)));
        }
        else if (command == "quit")
            juce::MessageManager::getInstance()->stopDispatchLoop();
        else if (command.isNotEmpty())
            say ("unknown command " + line);
    };
    reader.startThread();

    juce::MessageManager::getInstance()->runDispatchLoop();

    tracks.clear();
    // The reader may sit in getline for good; the process ends without waiting for it.
    std::_Exit (0);
}
