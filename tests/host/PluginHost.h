#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

// Loads the built plug-ins the way a DAW does, through JUCE's VST3 hosting; nothing here
// links the product's own code.
namespace blyx::host
{
    // The bundles named on the command line ("--vst3=<path>", repeatable).
    inline juce::StringArray& bundlePaths()
    {
        static juce::StringArray paths;
        return paths;
    }

    inline void takeArguments (int argc, char** argv)
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument (argv[i]);
            if (argument.startsWith ("--vst3="))
                bundlePaths().add (argument.fromFirstOccurrenceOf ("=", false, false).unquoted());
        }
    }

    // The bundle called "<name>.vst3" among those given.
    inline juce::File bundleNamed (const juce::String& name)
    {
        for (const auto& path : bundlePaths())
        {
            const juce::File bundle (path);
            if (bundle.getFileName() == name + ".vst3")
                return bundle;
        }
        return {};
    }

    // JUCE's VST3 wrapper names each parameter by a 31-bit hash of its id, and JUCE's host
    // reports that number as the parameter's id.
    inline juce::String vst3ParameterId (const juce::String& id)
    {
        const auto hash = static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu;
        return juce::String (hash);
    }

    inline juce::HostedAudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        const auto wanted = vst3ParameterId (id);
        for (int i = 0; i < instance.getParameters().size(); ++i)
            if (auto* parameter = instance.getHostedParameter (i); parameter != nullptr && parameter->getParameterID() == wanted)
                return parameter;
        return nullptr;
    }

    // The file JUCE's VST3 host is handed for a bundle. Its Windows host (7.0.5) opens the
    // path it is given as the module itself, so there it needs the DLL inside the bundle.
    inline juce::File moduleToLoad (const juce::File& bundle)
    {
#if JUCE_WINDOWS
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
#else
        return bundle;
#endif
    }

    struct LoadedPlugin
    {
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    // Fails the current test (and returns no instance) when the bundle cannot be loaded.
    inline LoadedPlugin loadPlugin (const juce::String& bundleName, double sampleRate = 44100.0, int blockSize = 512)
    {
        LoadedPlugin loaded;
        const auto bundle = bundleNamed (bundleName);
        if (! bundle.isDirectory())
        {
            ADD_FAILURE() << "no bundle " << bundleName << ".vst3 given with --vst3=";
            return loaded;
        }

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, moduleToLoad (bundle).getFullPathName());
        if (found.size() != 1)
        {
            ADD_FAILURE() << bundle.getFullPathName() << " holds " << found.size() << " plug-ins";
            return loaded;
        }

        loaded.description = *found[0];
        juce::String error;
        loaded.instance = format.createInstanceFromDescription (loaded.description, sampleRate, blockSize, error);
        if (loaded.instance == nullptr)
            ADD_FAILURE() << "cannot load " << bundle.getFullPathName() << ": " << error;
        return loaded;
    }

    // A transport whose state the test sets between blocks.
    class FakePlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! reportsPosition)
                return {};

            PositionInfo info;
            info.setBpm (bpm);
            info.setPpqPosition (ppq);
            info.setIsPlaying (playing);
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }

        bool reportsPosition = true;
        double bpm = 120.0;
        double ppq = 0.0;
        bool playing = false;
    };

    // Runs blocks like a host's audio callback, moving the fake transport on while it plays.
    // Returns false when any output sample is not finite.
    inline bool processBlocks (juce::AudioPluginInstance& instance, FakePlayHead& playHead, int numBlocks, int blockSize, double sampleRate)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        bool finite = true;

        for (int block = 0; block < numBlocks; ++block)
        {
            buffer.clear();
            midi.clear();
            instance.processBlock (buffer, midi);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    finite = finite && std::isfinite (buffer.getSample (channel, i));

            if (playHead.playing)
                playHead.ppq += blockSize / sampleRate * playHead.bpm / 60.0;
        }
        return finite;
    }

    inline juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        return block;
    }

    // JUCE's VST3 host wraps what the plug-in's component saved, base64-encoded, in an element
    // "IComponent" of its own state; these unwrap and wrap the plug-in's own XML.
    inline std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& instance)
    {
        const auto block = stateOf (instance);
        const auto head = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        const auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock own;
        if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
            return {};
        return juce::AudioProcessor::getXmlFromBinary (own.getData(), static_cast<int> (own.getSize()));
    }

    inline void setPluginStateXml (juce::AudioPluginInstance& instance, const juce::XmlElement& state)
    {
        juce::MemoryBlock own;
        juce::AudioProcessor::copyXmlToBinary (state, own);
        juce::XmlElement head ("VST3PluginState");
        head.createNewChildElement ("IComponent")->addTextElement (own.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (head, block);
        instance.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }
} // namespace blyx::host

namespace juce
{
    // JUCE's own step of the message loop; the build forbids modal loops, so the tests
    // dispatch what the plug-ins post with it directly.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace blyx::host
{
    // Lets the messages and timers that fall due in this time run, as a host's idle loop does.
    inline void pumpMessagesFor (int milliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
        while (juce::Time::getMillisecondCounter() < deadline)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
} // namespace blyx::host
