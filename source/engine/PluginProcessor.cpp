#include "PluginProcessor.h"

#include "BinaryData.h"
#include "editor/PluginEditor.h"
#include "engine/AutoGain.h"
#include "engine/InputSanitiser.h"
#include "engine/ParameterEntries.h"
#include "engine/Quantiser.h"
#include "engine/StateStream.h"
#include "presets/ProcessorPresetManager.h"

#include <cmath>

namespace
{
    juce::AudioParameterFloatAttributes floatAttributes (const juce::String& id)
    {
        return juce::AudioParameterFloatAttributes().withLabel (id).withCategory (juce::AudioProcessorParameter::genericParameter);
    }

    juce::AudioParameterBoolAttributes boolAttributes (const juce::String& id)
    {
        return juce::AudioParameterBoolAttributes().withLabel (id).withCategory (juce::AudioProcessorParameter::genericParameter);
    }

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id,
        const juce::String& name,
        juce::NormalisableRange<float> range,
        float defaultValue,
        juce::AudioParameterFloatAttributes attributes)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 0 }, name, range, defaultValue, attributes);
    }

    struct EmbeddedModel
    {
        const char* data;
        int size;
    };

    // Slot order of both banks: 44.1, 48, 88.2, 96 and 192 kHz.
    const std::array<EmbeddedModel, ZuduzarezAudioProcessor::numModelSlots> embeddedModels{ {
        { BinaryData::S950_44_json, BinaryData::S950_44_jsonSize },
        { BinaryData::S950_48_json, BinaryData::S950_48_jsonSize },
        { BinaryData::S950_88_json, BinaryData::S950_88_jsonSize },
        { BinaryData::S950_96_json, BinaryData::S950_96_jsonSize },
        { BinaryData::SP1200_192_json, BinaryData::SP1200_192_jsonSize },
    } };

    constexpr double rampSeconds = 0.5;
    constexpr double autoGainRampSeconds = 1.0;
    constexpr float dcBlockerHz = 10.0f;
    constexpr float highPassOffsetHz = 10.0f;
    constexpr float startupHighPassHz = 20.0f;
    constexpr float startupLowPassHz = 20000.0f;

    /** First-order low-pass cut-off kept just below Nyquist, where the filter would turn unstable
        (only reachable at host rates below 40 kHz). */
    inline float stableLowPassHz (float hz, double sampleRate) noexcept
    {
        return std::min (hz, (float) (sampleRate * 0.5 * 0.99));
    }
} // namespace

ZuduzarezAudioProcessor::ZuduzarezAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    for (auto& filter : highPassFilters)
        filter.coefficients = Coefficients::makeFirstOrderHighPass (44100.0, startupHighPassHz);

    for (auto& filter : lowPassFilters)
        filter.coefficients = Coefficients::makeFirstOrderLowPass (44100.0, 15000.0f);

    loadModelBanks();

    parameterTree = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, juce::Identifier ("Vexo"), generateLayout());

    parameterValues = {
        parameterTree->getRawParameterValue ("autoGainButton"),
        parameterTree->getRawParameterValue ("monoButton"),
        parameterTree->getRawParameterValue ("outtrimKnob"),
        parameterTree->getRawParameterValue ("intrimKnob"),
        parameterTree->getRawParameterValue ("drymixKnob"),
        parameterTree->getRawParameterValue ("driveKnob"),
        parameterTree->getRawParameterValue ("lpKnob"),
        parameterTree->getRawParameterValue ("hpKnob"),
        parameterTree->getRawParameterValue ("distruktSlider"),
    };

    presetManager = ProcessorPresetManager::setUp (*this);

    // Hosts and validators read the latency before they prepare; the dry path is always 2 late.
    setLatencySamples (2);
}

ZuduzarezAudioProcessor::~ZuduzarezAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout ZuduzarezAudioProcessor::generateLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto rateToText = [this] (float value, int)
    {
        const auto rate = displaySampleRate();
        const auto minimum = (double) minimumReducedRate;
        const auto hertz = std::nearbyint ((double) value * (rate - minimum) + minimum);
        return juce::String (hertz);
    };

    auto textToRate = [this] (const juce::String& text)
    {
        const auto rate = displaySampleRate();
        const auto hertz = (float) text.getDoubleValue();
        return (float) ((hertz - minimumReducedRate) / (rate - minimumReducedRate));
    };

    layout.add (makeFloat ("driveKnob", "Drive", { 0.15f, 1.0f, 0.0001f, 0.3f }, 0.1507f, floatAttributes ("driveKnob")),
        makeFloat ("distruktSlider", "distrukt", { 0.0f, 1.0f, 0.0001f, 1.0f }, 1.0f, floatAttributes ("distruktSlider").withStringFromValueFunction (rateToText).withValueFromStringFunction (textToRate)),
        makeFloat ("intrimKnob", "Input Adj", { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f, floatAttributes ("intrimKnob")),
        makeFloat ("outtrimKnob", "Output Adj", { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f, floatAttributes ("outtrimKnob")),
        makeFloat ("drymixKnob", "Dry Mix", { 0.0f, 100.0f, 0.001f, 1.0f }, 100.0f, floatAttributes ("drymixKnob")),
        makeFloat ("lpKnob", "Low Pass", { 100.0f, 20000.0f, 0.1f, 1.0f }, 20000.0f, floatAttributes ("lpKnob")),
        makeFloat ("hpKnob", "High Pass", { 20.0f, 500.0f, 0.1f, 1.0f }, 20.0f, floatAttributes ("hpKnob")),
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ "autoGainButton", 0 }, "AutoGain", false, boolAttributes ("autoGainButton")),
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ "monoButton", 0 }, "MonoSwitch", true, boolAttributes ("monoButton")));

    return layout;
}

double ZuduzarezAudioProcessor::displaySampleRate() const
{
    const auto rate = getSampleRate();
    return rate < 100.0 ? 48000.0 : rate;
}

//==============================================================================
void ZuduzarezAudioProcessor::loadModelBanks()
{
    // Both channels hold the same document, so each is parsed once and copied.
    for (size_t slot = 0; slot < embeddedModels.size(); ++slot)
    {
        const juce::MemoryBlock document (embeddedModels[slot].data, (size_t) embeddedModels[slot].size);
        modelBanks[0][slot].load_json (document);
        modelBanks[1][slot] = modelBanks[0][slot];
    }
}

int ZuduzarezAudioProcessor::modelSlotForPreparation (double sampleRate) noexcept
{
    if (sampleRate == 44100.0)
        return 0;
    if (sampleRate == 48000.0)
        return 1;
    if (sampleRate == 88200.0)
        return 2;
    if (sampleRate == 96000.0)
        return 3;
    return 4;
}

int ZuduzarezAudioProcessor::modelSlotForBlock (float sampleRate) noexcept
{
    if (sampleRate == 192000.0f)
        return 4;
    if (sampleRate == 44100.0f || sampleRate == 48000.0f || sampleRate == 88200.0f)
        return modelSlotForPreparation (sampleRate);
    return 3;
}

void ZuduzarezAudioProcessor::useModelPair (int slot) noexcept
{
    activeModels = { &modelBanks[0][(size_t) slot], &modelBanks[1][(size_t) slot] };
    modelUsesDrive = activeModels[0]->inputSize >= 2;
    startupFadeBlocks = 0;
    modelsReady = true;
}

//==============================================================================
void ZuduzarezAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    const auto channels = getTotalNumOutputChannels();
    const juce::dsp::ProcessSpec spec{ sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), (juce::uint32) juce::jmax (1, channels) };

    *dcBlocker.state = ArrayCoefficients::makeHighPass (sampleRate, dcBlockerHz);

    dryDelay.reset();
    dryDelay.prepare (spec);
    dryDelay.setDelay (2.0f);
    dryDelayActive = true;

    for (auto& reducer : sampleReducers)
        reducer.setSourceRate (sampleRate);

    preparedSampleRate = (float) sampleRate;

    dcBlocker.prepare (spec);

    useModelPair (modelSlotForPreparation (sampleRate));
    activeModels[0]->resetState();
    activeModels[1]->resetState();

    // Each filter gets its own coefficient object here; the block only rewrites their values.
    for (size_t c = 0; c < 2; ++c)
    {
        highPassFilters[c].reset();
        lowPassFilters[c].reset();
        antiAliasFilters[c].reset();
        antiAliasFilters[c].coefficients = Coefficients::makeFirstOrderLowPass (sampleRate, stableLowPassHz (startupLowPassHz, sampleRate));
    }

    for (auto& detector : levelDetectors)
    {
        if (detector == nullptr)
            detector = std::make_unique<PeakLevelDetector> ((float) sampleRate);
        else
            detector->initialise ((float) sampleRate);
    }

    for (auto* gain : { &inputTrimGain, &driveGain, &outputTrimGain, &dryGain, &wetGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (rampSeconds);
    }

    autoGain.prepare (spec);
    autoGain.setRampDurationSeconds (autoGainRampSeconds);

    for (size_t c = 0; c < 2; ++c)
    {
        highPassFilters[c].coefficients = Coefficients::makeFirstOrderHighPass (sampleRate, startupHighPassHz);
        lowPassFilters[c].coefficients = Coefficients::makeFirstOrderLowPass (sampleRate, stableLowPassHz (startupLowPassHz, sampleRate));
    }

    preparedBlockSize = juce::jmax (1, samplesPerBlock);

    if (dryBuffer.getNumChannels() != channels || dryBuffer.getNumSamples() != preparedBlockSize)
        dryBuffer.setSize (channels, preparedBlockSize);

    startupFadeBlocks = 3;
    setLatencySamples (2);
    isPrepared = true;
}

void ZuduzarezAudioProcessor::releaseResources()
{
    isPrepared = false;
}

//==============================================================================
void ZuduzarezAudioProcessor::updateFilterCoefficients (double sampleRate, float lowPassHz, float highPassHz, float antiAliasHz) noexcept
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

void ZuduzarezAudioProcessor::processPreModelStage (juce::AudioBuffer<float>& buffer, int numChannels, bool foldToMono) noexcept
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

void ZuduzarezAudioProcessor::processModelStage (juce::AudioBuffer<float>& buffer, float drive) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    // Both entries of a pair hold the same document, so a stereo single-input pair can run in one
    // pass over the shared weights; each channel still gets exactly its own model's numbers.
    if (channels == 2 && ! modelUsesDrive)
    {
        RT_LSTM::processSamplesPair (*activeModels[0], buffer.getWritePointer (0), *activeModels[1], buffer.getWritePointer (1), n);
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        auto* model = activeModels[(size_t) c];

        if (modelUsesDrive)
            model->processSamples (buffer.getWritePointer (c), n, drive);
        else
            model->processSamples (buffer.getWritePointer (c), n);
    }
}

void ZuduzarezAudioProcessor::applyStartupFade (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto start = 0.25f * (float) (4 - startupFadeBlocks);

    if (buffer.getNumSamples() > 0)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGainRamp (c, 0, buffer.getNumSamples(), start, start + 0.25f);

    --startupFadeBlocks;
}

void ZuduzarezAudioProcessor::processToneFilters (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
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

void ZuduzarezAudioProcessor::updateMeters (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    auto& left = *levelDetectors[0];
    auto& right = *levelDetectors[1];
    const auto* leftSamples = buffer.getReadPointer (0);
    const auto* rightSamples = buffer.getReadPointer (numChannels >= 2 ? 1 : 0);

    const auto n = buffer.getNumSamples();

    if (n == 0)
        return;

    for (int i = 0; i < n; ++i)
    {
        left.update (std::abs (leftSamples[i] + leftSamples[i]));
        right.update (std::abs (rightSamples[i] + rightSamples[i]));
    }

    // The meters read these at most every 33 ms and see a block's last value in practice, so
    // publishing once per block shows the same thing without a fenced store per sample.
    outputLevelLeft.store (left.getEnvelope());
    outputLevelRight.store (right.getEnvelope());
}

void ZuduzarezAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! isPrepared)
        return;

    juce::ScopedNoDenormals noDenormals;

    const auto inputs = getTotalNumInputChannels();
    const auto outputs = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();

    for (auto c = inputs; c < outputs; ++c)
        buffer.clear (c, 0, n);

    // Before anything keeps a sample in its state: one NaN would otherwise stay in every filter
    // and in the model until the next preparation.
    for (int c = 0; c < juce::jmin (inputs, buffer.getNumChannels()); ++c)
        vexo::silenceUnplayableSamples (buffer.getWritePointer (c), n);

    if (n <= preparedBlockSize)
    {
        processChain (buffer);
        return;
    }

    // A host may send more than it announced: slices of the announced size, each run as a block
    // of its own, keep every buffer at the size prepared for it.
    for (int start = 0; start < n; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, juce::jmin (preparedBlockSize, n - start));
        processChain (slice);
    }
}

void ZuduzarezAudioProcessor::processChain (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto inputs = getTotalNumInputChannels();
    const auto outputs = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();

    const auto autoGainOn = parameterValues.autoGainOn->load() != 0.0f;
    const auto foldToMono = parameterValues.stereo->load() == 0.0f;
    const auto outputTrimDb = parameterValues.outputTrimDb->load();
    const auto inputTrimDb = parameterValues.inputTrimDb->load();
    const auto mix = parameterValues.dryMixPercent->load() / 100.0f;
    const auto drive = parameterValues.drive->load();
    const auto lowPassHz = parameterValues.lowPassHz->load();
    const auto highPassHz = parameterValues.highPassHz->load() - highPassOffsetHz;
    const auto reduction = parameterValues.reduction->load();

    const auto sampleRate = getSampleRate();
    const auto reducedRate = SampleReducer::reducedRate (sampleRate, (double) minimumReducedRate, reduction);

    for (auto& reducer : sampleReducers)
        reducer.setTargetRate (reducedRate);

    const auto numChannels = buffer.getNumChannels();
    dryBuffer.setSize (numChannels, n, false, false, true);

    for (int c = 0; c < numChannels; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, n);

    driveGain.setGainLinear (drive);
    inputTrimGain.setGainDecibels (inputTrimDb);

    updateFilterCoefficients (sampleRate, lowPassHz, highPassHz, SampleReducer::antiAliasCutoff (reducedRate));

    if (autoGainOn != lastAutoGainState)
    {
        modelReselectPending = true;
        lastAutoGainState = autoGainOn;
    }

    if (modelReselectPending)
    {
        useModelPair (modelSlotForBlock (preparedSampleRate));
        modelReselectPending = false;
    }

    dryGain.setGainLinear (1.0f - mix);
    wetGain.setGainLinear (mix);
    outputTrimGain.setGainDecibels (outputTrimDb);

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);
    inputTrimGain.process (context);
    driveGain.process (context);

    if (dryDelayActive)
    {
        for (int c = 0; c < juce::jmin (inputs, numChannels); ++c)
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

    processPreModelStage (buffer, outputs, foldToMono);

    if (modelsReady)
        processModelStage (buffer, drive);

    dcBlocker.process (context);

    if (startupFadeBlocks > 0)
        applyStartupFade (buffer);

    autoGain.setGainLinear (vexo::autoGainTarget (autoGainOn, drive));
    autoGain.process (context);
    wetGain.process (context);

    processToneFilters (buffer, outputs);

    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));

    for (int c = 0; c < numChannels; ++c)
        buffer.addFrom (c, 0, dryBuffer, c, 0, juce::jmin (dryBuffer.getNumSamples(), n));

    outputTrimGain.process (context);

    updateMeters (buffer, outputs);
}

//==============================================================================
const juce::String ZuduzarezAudioProcessor::getName() const
{
    return "Vexo";
}
double ZuduzarezAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool ZuduzarezAudioProcessor::acceptsMidi() const
{
    return false;
}
bool ZuduzarezAudioProcessor::producesMidi() const
{
    return false;
}
bool ZuduzarezAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* ZuduzarezAudioProcessor::createEditor()
{
    return new ZuduzarezAudioProcessorEditor (*this);
}
bool ZuduzarezAudioProcessor::hasEditor() const
{
    return true;
}

int ZuduzarezAudioProcessor::getNumPrograms()
{
    return 1;
}
int ZuduzarezAudioProcessor::getCurrentProgram()
{
    return 0;
}
void ZuduzarezAudioProcessor::setCurrentProgram (int) {}
const juce::String ZuduzarezAudioProcessor::getProgramName (int)
{
    return {};
}
void ZuduzarezAudioProcessor::changeProgramName (int, const juce::String&) {}

void ZuduzarezAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The tree's own timer copies the parameters' values into it only now and then, and a host
    // may save from any thread: copyState takes the tree's lock and the current values.
    juce::MemoryOutputStream stream (destData, false);
    parameterTree->copyState().writeToStream (stream);
}

void ZuduzarezAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    auto restored = vexo::readStateStream (data, (size_t) sizeInBytes);

    if (! restored.isValid() || ! vexo::parameterEntriesAreUsable (restored))
        return;

    parameterTree->replaceState (restored);

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        auto& raw = *parameterTree->getRawParameterValue (ranged->paramID);

        // The tree passes a restored value on only when it differs from the last one it saw, and
        // it compares snapped values: a switch that a host left at 0.7 already reads as "on", so
        // restoring "on" would leave the host seeing 0.7. Every parameter takes its restored value.
        const auto restoredValue = ranged->convertTo0to1 (raw.load());

        if (ranged->getValue() != restoredValue)
            ranged->setValueNotifyingHost (restoredValue);

        // The parameter took the offered value clamped into its range and onto its steps; the tree
        // keeps that, not the raw one, so the next save restores to exactly the same bytes.
        parameterTree->state.getChildWithProperty ("id", ranged->paramID).setProperty ("value", (double) raw.load(), nullptr);
    }
}

bool ZuduzarezAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void ZuduzarezAudioProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZuduzarezAudioProcessor();
}
