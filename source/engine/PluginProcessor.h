#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The Vexo processor: parameters, saved state and the audio path. */
class ZuduzarezAudioProcessor : public juce::AudioProcessor, public juce::ValueTree::Listener
{
public:
    ZuduzarezAudioProcessor();
    ~ZuduzarezAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** [message thread] The parameter tree as a value-tree stream, with no header of its own. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** [message thread] Restores a saved state; a block that is not one whole value tree is ignored. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    /** The nine parameters in host index order. */
    juce::AudioProcessorValueTreeState::ParameterLayout generateLayout();

    /** The reduced rate at the bottom of the "distruktSlider" range, in Hz. */
    float minimumReducedRate = 2000.0f;

    std::unique_ptr<juce::AudioProcessorValueTreeState> parameterTree;

private:
    /** The rate the "distruktSlider" texts are shown for: the host rate, or 48 kHz before preparation. */
    double displaySampleRate() const;

    bool isPrepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZuduzarezAudioProcessor)
};
