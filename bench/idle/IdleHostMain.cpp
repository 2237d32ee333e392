// Holds N instances of one VST3 and plays them as an idle DAW would: no window open, the
// transport stopped, and every instance processing 512-sample blocks at 48 kHz on one audio
// thread paced by the clock. The message thread only runs JUCE's loop, so what it does is
// what the plug-ins ask of it.
//
// usage: blyx_idle_host --vst3=<bundle> [--instances=8]
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // What a DAW reports while its transport stands still.
    class StoppedPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setPpqPosition (0.0);
            info.setTimeInSamples (0);
            info.setIsPlaying (false);
            info.setTimeSignature (TimeSignature{4, 4});
            return info;
        }
    };

    class AudioThread : public juce::Thread
    {
    public:
        explicit AudioThread (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& pluginsToRun)
            : juce::Thread ("idle host audio")
            , plugins (pluginsToRun)
            , buffer (2, blockSize)
        {
            midi.ensureSize (1024);
        }

        void run() override
        {
            using clock = std::chrono::steady_clock;
            const auto period = std::chrono::duration_cast<clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
            auto next = clock::now();

            while (! threadShouldExit())
            {
                for (auto& plugin : plugins)
                {
                    buffer.clear();
                    midi.clear();
                    plugin->processBlock (buffer, midi);
                }

                next += period;
                std::this_thread::sleep_until (next);
            }
        }

    private:
        std::vector<std::unique_ptr<juce::AudioPluginInstance>>& plugins;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
    };

} // namespace

int main (int argc, char** argv)
{
    juce::String bundlePath;
    int instances = 8;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument.startsWith ("--vst3="))
            bundlePath = argument.fromFirstOccurrenceOf ("=", false, false).unquoted();
        else if (argument.startsWith ("--instances="))
            instances = juce::jlimit (1, 64, argument.fromFirstOccurrenceOf ("=", false, false).getIntValue());
    }

    if (bundlePath.isEmpty())
    {
        std::fprintf (stderr, "usage: blyx_idle_host --vst3=<bundle> [--instances=8]\n");
        return 2;
    }

    // SIGTERM and SIGINT wait for one thread that blocks on them, so stopping the host adds no
    // wake-up to an idle second. Blocked here, before any thread starts, every thread inherits it.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    juce::ScopedJuceInitialiser_GUI juce;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath);
    if (found.size() != 1)
    {
        std::fprintf (stderr, "%s holds %d plug-ins\n", bundlePath.toRawUTF8(), found.size());
        return 1;
    }

    StoppedPlayHead playHead;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (int i = 0; i < instances; ++i)
    {
        juce::String error;
        auto plugin = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", bundlePath.toRawUTF8(), error.toRawUTF8());
            return 1;
        }
        plugin->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        plugin->setPlayHead (&playHead);
        plugin->prepareToPlay (sampleRate, blockSize);
        plugins.push_back (std::move (plugin));
    }

    AudioThread audio (plugins);
    audio.startThread (juce::Thread::Priority::highest);
    std::printf ("holding %d instances of %s\n", instances, bundlePath.toRawUTF8());
    std::fflush (stdout);

    std::thread stopper ([&stopSignals]
                         {
        int received = 0;
        sigwait (&stopSignals, &received);
        juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
    stopper.join();

    audio.stopThread (2000);
    for (auto& plugin : plugins)
        plugin->releaseResources();
    plugins.clear();
    return 0;
}
