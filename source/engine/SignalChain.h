#pragma once

#include "engine/OutputMeters.h"
#include "engine/SampleReducer.h"
#include "models/ModelBank.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The settings one block is processed with, in the parameters' own units. */
struct ChainSettings
{
    double hostRate = 48000.0;
    float inputTrimDb = 0.0f;
    float drive = 0.15f;
    float reduction = 1.0f;
    bool foldToMono = false;
    bool autoGainOn = false;
    float lowPassHz = 20000.0f;
    float highPassHz = 20.0f;
    float dryMixPercent = 100.0f;
    float outputTrimDb = 0.0f;
};

/** The audio path of one block, from the input to the meters:

    input trim, drive -> sample reducer, anti-alias low-pass, mono fold -> machine model -> DC
    blocker, start-up fade, auto gain, wet gain -> low- and high-pass -> plus the dry input,
    2 samples late -> output trim -> meters.

    Every buffer is sized in prepare, so process neither allocates nor locks. The model bank
    must outlive the chain.
*/
class SignalChain
{
public:
    explicit SignalChain (ModelBank& modelsToUse);

    /** Sizes every stage for at most `maximumBlockSize` samples of `numChannels` channels, puts
        every filter, delay and model at rest and chooses the rate's models. The gains glide from
        where they were to the settings of the next block. [message thread, while not processing] */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Processes one block of at most the prepared size in place. `numInputs` of its channels
        carry input; the rest arrive silent. [audio thread] */
    void process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, const ChainSettings& settings) noexcept;

    OutputMeters& getMeters() noexcept { return meters; }

    /** Blocks left of the fade-in that follows a preparation. */
    int getStartupFadeBlocks() const noexcept { return startupFadeBlocks; }

    /** Ends the fade-in at once, as a processor that has played for a while has it. */
    void skipStartupFade() noexcept { startupFadeBlocks = 0; }

    bool isDriveRamping() const noexcept { return driveGain.isSmoothing(); }
    bool isAutoGainRamping() const noexcept { return autoGain.isSmoothing(); }

    /** The gain the auto gain glides to, or stays at. */
    float getAutoGainTarget() const noexcept { return autoGain.getGainLinear(); }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using FilterPair = std::array<Filter, 2>;

    void updateFilterCoefficients (double sampleRate, float lowPassHz, float highPassHz, float antiAliasHz) noexcept;
    void delayDry (int numChannels, int n) noexcept;
    void processPreModelStage (juce::AudioBuffer<float>& buffer, int numChannels, bool foldToMono) noexcept;
    void applyStartupFade (juce::AudioBuffer<float>& buffer) noexcept;
    void processToneFilters (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    ModelBank& models;
    OutputMeters meters;

    std::array<SampleReducer, 2> sampleReducers;
    FilterPair antiAliasFilters;
    juce::dsp::ProcessorDuplicator<Filter, juce::dsp::IIR::Coefficients<float>> dcBlocker;
    FilterPair lowPassFilters;
    FilterPair highPassFilters;
    juce::dsp::Gain<float> inputTrimGain, driveGain, autoGain, wetGain, dryGain, outputTrimGain;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> dryDelay;
    juce::AudioBuffer<float> dryBuffer;

    float preparedSampleRate = 44100.0f;
    int startupFadeBlocks = 0;
    bool lastAutoGainState = false;
};
