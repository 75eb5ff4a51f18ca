#include "SignalChain.h"

#include "engine/AutoGain.h"
#include "engine/ParameterTable.h"
#include "engine/Quantiser.h"

#include <cmath>

namespace
{
    constexpr double rampSeconds = 0.5;
    constexpr double autoGainRampSeconds = 1.0;
    constexpr float dcBlockerHz = 10.0f;
    constexpr float highPassOffsetHz = 10.0f;
    constexpr float startupHighPassHz = 20.0f;
    constexpr float startupLowPassHz = 20000.0f;
    constexpr int startupFadeLength = 3;

    /** First-order low-pass cut-off kept just below Nyquist, where the filter would turn unstable
        (only reachable at host rates below 40 kHz). */
    inline float stableLowPassHz (float hz, double sampleRate) noexcept
    {
        return std::min (hz, (float) (sampleRate * 0.5 * 0.99));
    }
} // namespace

SignalChain::SignalChain (ModelBank& modelsToUse)
    : models (modelsToUse)
{
}

void SignalChain::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    const auto blockSize = juce::jmax (1, maximumBlockSize);
    const juce::dsp::ProcessSpec spec{ sampleRate, (juce::uint32) blockSize, (juce::uint32) juce::jmax (1, numChannels) };

    *dcBlocker.state = ArrayCoefficients::makeHighPass (sampleRate, dcBlockerHz);
    dcBlocker.prepare (spec);

    dryDelay.reset();
    dryDelay.prepare (spec);
    dryDelay.setDelay (2.0f);

    for (auto& reducer : sampleReducers)
        reducer.setSourceRate (sampleRate);

    preparedSampleRate = (float) sampleRate;
    models.selectForPreparation (sampleRate);

    // Each filter gets its own coefficient object here; the block only rewrites their values.
    for (size_t c = 0; c < 2; ++c)
    {
        for (auto* filter : { &antiAliasFilters[c], &lowPassFilters[c], &highPassFilters[c] })
            filter->reset();

        antiAliasFilters[c].coefficients = Coefficients::makeFirstOrderLowPass (sampleRate, stableLowPassHz (startupLowPassHz, sampleRate));
        lowPassFilters[c].coefficients = Coefficients::makeFirstOrderLowPass (sampleRate, stableLowPassHz (startupLowPassHz, sampleRate));
        highPassFilters[c].coefficients = Coefficients::makeFirstOrderHighPass (sampleRate, startupHighPassHz);
    }

    meters.prepare (sampleRate);

    for (auto* gain : { &inputTrimGain, &driveGain, &outputTrimGain, &dryGain, &wetGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (rampSeconds);
    }

    autoGain.prepare (spec);
    autoGain.setRampDurationSeconds (autoGainRampSeconds);

    if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != blockSize)
        dryBuffer.setSize (numChannels, blockSize);

    startupFadeBlocks = startupFadeLength;
}

void SignalChain::process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, const ChainSettings& settings) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const auto mix = settings.dryMixPercent / 100.0f;
    const auto highPassHz = settings.highPassHz - highPassOffsetHz;
    const auto reducedRate = SampleReducer::reducedRate (settings.hostRate, (double) vexo::parameters::minimumReducedRateHz, settings.reduction);

    for (auto& reducer : sampleReducers)
        reducer.setTargetRate (reducedRate);

    dryBuffer.setSize (numChannels, n, false, false, true);

    for (int c = 0; c < numChannels; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, n);

    driveGain.setGainLinear (settings.drive);
    inputTrimGain.setGainDecibels (settings.inputTrimDb);

    updateFilterCoefficients (settings.hostRate, settings.lowPassHz, highPassHz, SampleReducer::antiAliasCutoff (reducedRate));

    // Switching the auto gain chooses the models again by the rule for a running block, and ends
    // the fade-in.
    if (settings.autoGainOn != lastAutoGainState)
    {
        lastAutoGainState = settings.autoGainOn;
        models.selectForBlock (preparedSampleRate);
        startupFadeBlocks = 0;
    }

    dryGain.setGainLinear (1.0f - mix);
    wetGain.setGainLinear (mix);
    outputTrimGain.setGainDecibels (settings.outputTrimDb);

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);
    inputTrimGain.process (context);
    driveGain.process (context);

    delayDry (juce::jmin (numInputs, numChannels), n);

    processPreModelStage (buffer, numOutputs, settings.foldToMono);
    models.process (buffer, settings.drive);

    dcBlocker.process (context);

    if (startupFadeBlocks > 0)
        applyStartupFade (buffer);

    autoGain.setGainLinear (vexo::autoGainTarget (settings.autoGainOn, settings.drive));
    autoGain.process (context);
    wetGain.process (context);

    processToneFilters (buffer, numOutputs);

    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));

    for (int c = 0; c < numChannels; ++c)
        buffer.addFrom (c, 0, dryBuffer, c, 0, juce::jmin (dryBuffer.getNumSamples(), n));

    outputTrimGain.process (context);

    meters.update (buffer, numOutputs);
}

void SignalChain::updateFilterCoefficients (double sampleRate, float lowPassHz, float highPassHz, float antiAliasHz) noexcept
{
    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    const auto highPass = ArrayCoefficients::makeFirstOrderHighPass (sampleRate, highPassHz);
    const auto lowPass = ArrayCoefficients::makeFirstOrderLowPass (sampleRate, stableLowPassHz (lowPassHz, sampleRate));
    const auto antiAlias = ArrayCoefficients::makeFirstOrderLowPass (sampleRate, antiAliasHz);

    // Assigning values into the existing objects keeps their storage: no allocation here.
    for (size_t c = 0; c < 2; ++c)
    {
        *highPassFilters[c].coefficients = highPass;
        *lowPassFilters[c].coefficients = lowPass;
        *antiAliasFilters[c].coefficients = antiAlias;
    }
}

void SignalChain::delayDry (int numChannels, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* dry = dryBuffer.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            const auto delayed = dryDelay.popSample (c);
            dryDelay.pushSample (c, dry[i]);
            dry[i] = delayed;
        }
    }
}

void SignalChain::processPreModelStage (juce::AudioBuffer<float>& buffer, int numChannels, bool foldToMono) noexcept
{
    const auto n = buffer.getNumSamples();

    if (numChannels >= 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            auto l = -sampleReducers[0].processSample (vexo::quantise (left[i]));
            auto r = -sampleReducers[1].processSample (vexo::quantise (right[i]));
            l = antiAliasFilters[0].processSample (l);
            r = antiAliasFilters[1].processSample (r);

            if (foldToMono)
                l = r = 0.5f * (l + r);

            left[i] = l;
            right[i] = r;
        }
    }
    else
    {
        auto* mono = buffer.getWritePointer (0);

        for (int i = 0; i < n; ++i)
            mono[i] = antiAliasFilters[0].processSample (-sampleReducers[0].processSample (vexo::quantise (mono[i])));
    }
}

void SignalChain::applyStartupFade (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto start = 0.25f * (float) (4 - startupFadeBlocks);

    if (buffer.getNumSamples() > 0)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGainRamp (c, 0, buffer.getNumSamples(), start, start + 0.25f);

    --startupFadeBlocks;
}

void SignalChain::processToneFilters (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const auto n = buffer.getNumSamples();

    if (numChannels >= 2)
    {
        // Both channels in one loop: their filter chains are independent and overlap in the CPU.
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            left[i] = highPassFilters[0].processSample (lowPassFilters[0].processSample (left[i]));
            right[i] = highPassFilters[1].processSample (lowPassFilters[1].processSample (right[i]));
        }

        return;
    }

    auto* mono = buffer.getWritePointer (0);

    for (int i = 0; i < n; ++i)
        mono[i] = highPassFilters[0].processSample (lowPassFilters[0].processSample (mono[i]));
}
