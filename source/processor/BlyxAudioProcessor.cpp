#include "BlyxAudioProcessor.h"

#if BLYX_FX
    #include "fx/LiveMidiOutput.h"
#endif

namespace blyx
{
    BlyxAudioProcessor::BlyxAudioProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    BlyxAudioProcessor::~BlyxAudioProcessor() = default;

#if BLYX_FX
    const juce::String BlyxAudioProcessor::getName() const { return "BLYX FX"; }
#else
    const juce::String BlyxAudioProcessor::getName() const { return "BLYX"; }
#endif
    void BlyxAudioProcessor::prepareToPlay (double, int) {}
    void BlyxAudioProcessor::releaseResources() {}

    void BlyxAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        juce::ScopedNoDenormals noDenormals;
        buffer.clear();
    }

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
    juce::AudioProcessorEditor* BlyxAudioProcessor::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }
    bool BlyxAudioProcessor::hasEditor() const { return true; }
    int BlyxAudioProcessor::getNumPrograms() { return 1; }
    int BlyxAudioProcessor::getCurrentProgram() { return 0; }
    void BlyxAudioProcessor::setCurrentProgram (int) {}
    const juce::String BlyxAudioProcessor::getProgramName (int) { return {}; }
    void BlyxAudioProcessor::changeProgramName (int, const juce::String&) {}
    void BlyxAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
    void BlyxAudioProcessor::setStateInformation (const void*, int) {}

#if BLYX_FX
    bool BlyxAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
    {
        return isLiveBusesLayoutSupported (layouts);
    }
#endif
} // namespace blyx

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new blyx::BlyxAudioProcessor();
}
