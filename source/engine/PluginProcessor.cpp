#include "PluginProcessor.h"
#include "StateStream.h"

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
} // namespace

ZuduzarezAudioProcessor::ZuduzarezAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    parameterTree = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, juce::Identifier ("Vexo"), generateLayout());

    parameterTree->state.setProperty ("Current_Selected_Preset", "Default", nullptr);
    parameterTree->state.setProperty ("Preset_Has_Been_Modified", false, nullptr);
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

const juce::String ZuduzarezAudioProcessor::getName() const
{
    return "Vexo";
}

void ZuduzarezAudioProcessor::prepareToPlay (double, int)
{
    setLatencySamples (2);
    isPrepared = true;
}

void ZuduzarezAudioProcessor::releaseResources()
{
    isPrepared = false;
}

void ZuduzarezAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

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
    return new juce::GenericAudioProcessorEditor (*this);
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
    juce::MemoryOutputStream stream (destData, false);
    parameterTree->state.writeToStream (stream);
}

void ZuduzarezAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    auto restored = vexo::readStateStream (data, (size_t) sizeInBytes);

    if (restored.isValid())
        parameterTree->replaceState (restored);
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
