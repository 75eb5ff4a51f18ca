#pragma once

#include "engine/PeakLevelDetector.h"
#include "engine/SampleReducer.h"
#include "models/RTNeuralLSTM.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

class ProcessorPresetManager;

/** The Vexo processor: parameters, saved state and the audio path.

    The host builds it on the message thread; it passes audio through untouched until the first
    prepareToPlay. Everything the audio thread uses is a member held by value and sized in
    prepareToPlay, so processBlock neither allocates nor locks.
*/
class ZuduzarezAudioProcessor : public juce::AudioProcessor, public juce::ValueTree::Listener
{
public:
    ZuduzarezAudioProcessor();
    ~ZuduzarezAudioProcessor() override;

    const juce::String getName() const override;

    /** [message thread, while not processing] */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    /** [audio thread] */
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

    static constexpr int numModelSlots = 5;
    using ModelBank = std::array<RT_LSTM, numModelSlots>;

private:
    /** Which document serves which host rate, slot by slot. */
    static int modelSlotForPreparation (double sampleRate) noexcept;
    static int modelSlotForBlock (float sampleRate) noexcept;

    void loadModelBanks();
    void useModelPair (int slot) noexcept;

    /** The rate the "distruktSlider" texts are shown for: the host rate, or 48 kHz before preparation. */
    double displaySampleRate() const;

    /** The chain over one block of at most preparedBlockSize samples. [audio thread] */
    void processChain (juce::AudioBuffer<float>& buffer) noexcept;

    void updateFilterCoefficients (double sampleRate, float lowPassHz, float highPassHz, float antiAliasHz) noexcept;
    void processPreModelStage (juce::AudioBuffer<float>& buffer, int numChannels, bool foldToMono) noexcept;
    void processModelStage (juce::AudioBuffer<float>& buffer, float drive) noexcept;
    void applyStartupFade (juce::AudioBuffer<float>& buffer) noexcept;
    void processToneFilters (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void updateMeters (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    using Filter = juce::dsp::IIR::Filter<float>;
    using FilterPair = std::array<Filter, 2>;

public:
    FilterPair highPassFilters;
    FilterPair lowPassFilters;
    std::array<ModelBank, 2> modelBanks;
    bool modelUsesDrive = false;
    int startupFadeBlocks = 0;
    bool modelsReady = false;

    /** Meter values: twice the peak envelope of each output channel. [audio thread writes] */
    std::atomic<float> outputLevelLeft{ 0.0f };
    std::atomic<float> outputLevelRight{ 0.0f };

    std::unique_ptr<juce::AudioProcessorValueTreeState> parameterTree;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    std::array<std::unique_ptr<PeakLevelDetector>, 2> levelDetectors;
    std::array<RT_LSTM*, 2> activeModels{ nullptr, nullptr };
    juce::dsp::ProcessorDuplicator<Filter, juce::dsp::IIR::Coefficients<float>> dcBlocker;

    /** The reduced rate at the bottom of the "distruktSlider" range, in Hz. */
    float minimumReducedRate = 2000.0f;

    std::array<SampleReducer, 2> sampleReducers;
    float preparedSampleRate = 44100.0f;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> dryDelay;
    bool dryDelayActive = false;
    juce::dsp::Gain<float> driveGain, inputTrimGain, outputTrimGain, dryGain, wetGain;
    juce::dsp::Gain<float> autoGain;
    FilterPair antiAliasFilters;
    bool modelReselectPending = false;
    bool lastAutoGainState = false;
    juce::AudioBuffer<float> dryBuffer;
    int preparedBlockSize = 1;
    bool isPrepared = false;

private:
    /** Parameter values, resolved once so the audio thread never looks them up by name. */
    struct ParameterValues
    {
        std::atomic<float>* autoGainOn = nullptr;
        std::atomic<float>* stereo = nullptr;
        std::atomic<float>* outputTrimDb = nullptr;
        std::atomic<float>* inputTrimDb = nullptr;
        std::atomic<float>* dryMixPercent = nullptr;
        std::atomic<float>* drive = nullptr;
        std::atomic<float>* lowPassHz = nullptr;
        std::atomic<float>* highPassHz = nullptr;
        std::atomic<float>* reduction = nullptr;
    } parameterValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZuduzarezAudioProcessor)
};
