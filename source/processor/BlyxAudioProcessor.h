#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace blyx
{
    class BlyxAudioProcessor : public juce::AudioProcessor
    {
    public:
        BlyxAudioProcessor();
        ~BlyxAudioProcessor() override;

        const juce::String getName() const override;
        void prepareToPlay (double sampleRate, int samplesPerBlock) override;
        void releaseResources() override;
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        double getTailLengthSeconds() const override;
        bool acceptsMidi() const override;
        bool producesMidi() const override;
        juce::AudioProcessorEditor* createEditor() override;
        bool hasEditor() const override;
        int getNumPrograms() override;
        int getCurrentProgram() override;
        void setCurrentProgram (int index) override;
        const juce::String getProgramName (int index) override;
        void changeProgramName (int index, const juce::String& newName) override;
        void getStateInformation (juce::MemoryBlock& destData) override;
        void setStateInformation (const void* data, int sizeInBytes) override;
#if BLYX_FX
        bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
#endif

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlyxAudioProcessor)
    };
} // namespace blyx
