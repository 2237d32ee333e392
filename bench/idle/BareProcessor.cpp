// The yardstick for the idle benchmark: the least a JUCE instrument can be, with an editor of
// BLYX's size that draws one fill, so that what BLYX costs beyond it is BLYX's own.
//
// With BLYX_IDLE_BARE_REFRESH_TIMER=1 the editor also runs an empty 33 ms juce::Timer, as BLYX's
// window refreshes: this shows what JUCE's timer thread costs for that period alone.
// BLYX_IDLE_BARE_PARAMETERS=<n> gives the processor n plain float parameters, to show what
// JUCE's VST3 plumbing costs for each.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    class BareEditor : public juce::AudioProcessorEditor, private juce::Timer
    {
    public:
        explicit BareEditor (juce::AudioProcessor& processor)
            : juce::AudioProcessorEditor (processor)
        {
            setSize (760, 672);
            if (juce::SystemStats::getEnvironmentVariable ("BLYX_IDLE_BARE_REFRESH_TIMER", {}) == "1")
                startTimer (33);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkgrey);
        }

    private:
        void timerCallback() override {}
    };

    class BareProcessor : public juce::AudioProcessor
    {
    public:
        BareProcessor()
            : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
            const auto count = juce::jlimit (0, 64, juce::SystemStats::getEnvironmentVariable ("BLYX_IDLE_BARE_PARAMETERS", "0").getIntValue());
            for (int i = 0; i < count; ++i)
            {
                const auto id = "p" + juce::String (i);
                addParameter (new juce::AudioParameterFloat (juce::ParameterID{id, 1}, id, 0.0f, 1.0f, 0.5f));
            }
        }

        const juce::String getName() const override { return "BLYX Idle Bare"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            buffer.clear();
            midi.clear();
        }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return new BareEditor (*this); }
        bool hasEditor() const override { return true; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BareProcessor();
}
