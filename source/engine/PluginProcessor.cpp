#include "PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/InputSanitiser.h"
#include "engine/ParameterEntries.h"
#include "engine/ParameterTable.h"
#include "engine/ScopedFlushToZero.h"
#include "engine/StateStream.h"

namespace parameters = vexo::parameters;

ZuduzarezAudioProcessor::ZuduzarezAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameterTree (*this, nullptr, juce::Identifier ("Vexo"), parameters::createLayout ([this]
                                                                    { return displaySampleRate(); }))
{
    const auto valueOf = [this] (const vexo::ParameterInfo& entry)
    { return parameterTree.getRawParameterValue (entry.id); };

    parameterValues = {
        valueOf (parameters::inputTrim),
        valueOf (parameters::drive),
        valueOf (parameters::reduction),
        valueOf (parameters::stereo),
        valueOf (parameters::autoGain),
        valueOf (parameters::lowPass),
        valueOf (parameters::highPass),
        valueOf (parameters::dryMix),
        valueOf (parameters::outputTrim),
    };

    presetManager = ProcessorPresetManager::setUp (*this, parameterTree);

    // Hosts and validators read the latency before they prepare; the dry path is always 2 late.
    setLatencySamples (TwoSampleDelay::length);
}

ZuduzarezAudioProcessor::~ZuduzarezAudioProcessor() = default;

double ZuduzarezAudioProcessor::displaySampleRate() const
{
    const auto rate = getSampleRate();
    return rate < 100.0 ? 48000.0 : rate;
}

//==============================================================================
void ZuduzarezAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    chain.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    isPrepared = true;
}

void ZuduzarezAudioProcessor::releaseResources()
{
    isPrepared = false;
}

ChainSettings ZuduzarezAudioProcessor::readSettings() const noexcept
{
    ChainSettings settings;
    settings.hostRate = getSampleRate();
    settings.inputTrimDb = parameterValues.inputTrimDb->load();
    settings.drive = parameterValues.drive->load();
    settings.reduction = parameterValues.reduction->load();
    settings.foldToMono = parameterValues.stereo->load() == 0.0f;
    settings.autoGainOn = parameterValues.autoGainOn->load() != 0.0f;
    settings.lowPassHz = parameterValues.lowPassHz->load();
    settings.highPassHz = parameterValues.highPassHz->load();
    settings.dryMixPercent = parameterValues.dryMixPercent->load();
    settings.outputTrimDb = parameterValues.outputTrimDb->load();
    return settings;
}

void ZuduzarezAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! isPrepared)
        return;

    const ScopedFlushToZero flushToZero;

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
        chain.process (buffer, inputs, outputs, readSettings());
        return;
    }

    // A host may send more than it announced: slices of the announced size, each run as a block
    // of its own with the settings read again, keep every buffer at the size prepared for it.
    for (int start = 0; start < n; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, juce::jmin (preparedBlockSize, n - start));
        chain.process (slice, inputs, outputs, readSettings());
    }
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
    return new ZuduzarezAudioProcessorEditor (*this, parameterTree, *presetManager, chain.getMeters());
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
    parameterTree.copyState().writeToStream (stream);
}

void ZuduzarezAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    auto restored = vexo::readStateStream (data, (size_t) sizeInBytes);

    if (! restored.isValid() || ! vexo::parameterEntriesAreUsable (restored))
        return;

    parameterTree.replaceState (restored);

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        auto& raw = *parameterTree.getRawParameterValue (ranged->paramID);

        // The tree passes a restored value on only when it differs from the last one it saw, and
        // it compares snapped values: a switch that a host left at 0.7 already reads as "on", so
        // restoring "on" would leave the host seeing 0.7. Every parameter takes its restored value.
        const auto restoredValue = ranged->convertTo0to1 (raw.load());

        if (ranged->getValue() != restoredValue)
            ranged->setValueNotifyingHost (restoredValue);

        // The parameter took the offered value clamped into its range and onto its steps; the tree
        // keeps that, not the raw one, so the next save restores to exactly the same bytes.
        parameterTree.state.getChildWithProperty ("id", ranged->paramID).setProperty ("value", (double) raw.load(), nullptr);
    }
}

bool ZuduzarezAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZuduzarezAudioProcessor();
}
