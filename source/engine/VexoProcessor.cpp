/*
 * Connects the host to the signal chain: parameter values are gathered into one settings struct
 * per block, and the chain renders that block in place. Which machine plays follows the user-model
 * child of the parameter tree's state. Loading a model writes that child, while a restored state
 * changes the tree and the tree callbacks make the chain follow. The flag editingModelState keeps
 * the two directions apart, so the processor's own edits do not come back as changes to play.
 * Audio is processed only after prepareToPlay, and a 10 Hz timer frees retired voices and reports
 * a changed latency.
 */
#include "VexoProcessor.h"

#include "editor/VexoEditor.h"
#include "editor/presets/PresetDialogWindows.h"
#include "engine/InputSanitiser.h"
#include "engine/ScopedFlushToZero.h"
#include "models/UserModelDocument.h"
#include "state/ParameterTable.h"
#include "state/StateRestorer.h"
#include "state/UserModelState.h"

namespace vexo
{

    namespace
    {
        /** "44.1 kHz", "48 kHz". */
        juce::String kiloHertz (double hz)
        {
            // 48000 becomes "48.0", then "48.", then "48". The zeros must go before the point: the
            // point stops the first trim, so 100000 keeps the zeros of "100".
            return juce::String (hz / 1000.0, 1).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " kHz";
        }
    } // namespace

    VexoProcessor::VexoProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , parameterTree (*this, nullptr, stateType, parameters::createLayout ([this]
                                                        { return displaySampleRate(); }))
    {
        // The tree keeps each of these atomics at one address for its whole life, so the pointers
        // stay good. The index is the place in hostOrder, the same one valueOf looks up through
        // indexOf.
        for (size_t i = 0; i < rawValues.size(); ++i)
            rawValues[i] = parameterTree.getRawParameterValue (parameters::hostOrder[i]->id);

        presetManager = PresetManager::setUp (*this, parameterTree);
        presetManager->dialogs = std::make_unique<PresetDialogWindows>();

        // Hosts and validators read the latency before they prepare: 2 samples at every rate with a
        // model of its own.
        setLatencySamples (TwoSampleDelay::length);

        // Registered after the presets are set up, so changes the set-up makes to the tree do not
        // reach the callbacks below.
        parameterTree.state.addListener (this);
        startTimerHz (10);
    }

    VexoProcessor::~VexoProcessor()
    {
        // The timer is a base class and outlives the members, so it is stopped before the chain
        // that timerCallback uses is destroyed.
        stopTimer();
        parameterTree.state.removeListener (this);
    }

    //==============================================================================
    bool VexoProcessor::loadUserModel (const juce::File& file)
    {
        try
        {
            // If this throws, the chain, the machine record and the state tree are all still
            // untouched, and the catch only has to set the message.
            auto document = UserModelDocument::fromFile (file);
            playUserDocument (document, document.bytes);

            {
                // Removing and appending each call back into this object at once. Without the
                // flag, removing the child of a model already in the state would find none left
                // and switch to the built-in machine, and appending the new one would then load
                // the document a second time.
                const juce::ScopedValueSetter<bool> editing (editingModelState, true);
                parameterTree.state.removeChild (parameterTree.state.getChildWithName (userModelState::type), nullptr);
                parameterTree.state.appendChild (userModelState::make (document.bytes, document.name, document.sampleRate), nullptr);
            }

            tellAboutMachine (document.rateStated ? juce::String() : document.name + " does not say the rate it was made at: played as " + juce::String (juce::roundToInt (document.sampleRate)) + " Hz");
            return true;
        }
        catch (const std::exception& error)
        {
            tellAboutMachine (error.what());
            return false;
        }
    }

    void VexoProcessor::useBuiltInMachine()
    {
        {
            // Without the flag the removal callback would already switch machines, and the call
            // below would tell the listeners a second time.
            const juce::ScopedValueSetter<bool> editing (editingModelState, true);
            parameterTree.state.removeChild (parameterTree.state.getChildWithName (userModelState::type), nullptr);
        }

        playBuiltInMachine ({});
    }

    void VexoProcessor::playUserDocument (const UserModelDocument& document, const juce::MemoryBlock& bytes)
    {
        // The voice is built before the record is written: if building it throws, machine still
        // describes what the chain plays. The chain takes ownership of the voice.
        chain.playUserModel (std::make_unique<UserModelVoice> (document.model, document.sampleRate));
        // The bytes are kept so that playMachineOfState and continueFrom can tell whether two
        // documents are the same.
        machine = { bytes, document.name, document.sampleRate, true };
    }

    void VexoProcessor::playBuiltInMachine (const juce::String& message)
    {
        // Has to be read before the record is cleared below. The chain is left alone when it
        // already plays the built-in models, but the message still goes out, which a damaged saved
        // model relies on.
        if (machine.isUser)
            chain.playBuiltInModels();

        machine = {};
        tellAboutMachine (message);
    }

    void VexoProcessor::playMachineOfState()
    {
        const auto child = parameterTree.state.getChildWithName (userModelState::type);

        if (! child.isValid())
        {
            // A state without a child is the usual case for the built-in machine, so nothing is
            // restarted and no listener is told unless a user's model was playing.
            if (machine.isUser)
                playBuiltInMachine ({});

            return;
        }

        const auto bytes = userModelState::documentOf (child, UserModelDocument::largestFileBytes);

        // Restoring a state that holds the model already playing keeps its voice running. The
        // document's bytes decide, not its name.
        if (machine.isUser && bytes == machine.document)
            return;

        // Read outside the try block, because the message in the catch needs the name even when
        // the document yields none.
        const auto savedName = child.getProperty (userModelState::name).toString();

        try
        {
            playUserDocument (UserModelDocument::fromBytes (bytes, savedName, savedName.quoted()), bytes);
            tellAboutMachine ({});
        }
        catch (const std::exception&)
        {
            // The state keeps the child as it was saved; the sound is the built-in machine's.
            playBuiltInMachine ("The model saved here, " + savedName.quoted() + ", is damaged and cannot be played: playing the built-in machine");
        }
    }

    juce::String VexoProcessor::getMachineName() const
    {
        if (machine.isUser)
            return machine.name + ", " + kiloHertz (machine.sampleRate);

        // The same rate as the parameter texts use, so before preparation this names the built-in
        // model for the default rate.
        const auto& document = ModelBank::documents[(size_t) ModelBank::slotFor (displaySampleRate())];
        // A file name starting "S950_" gives "S950"; a name without an underscore is used whole.
        return juce::String (document.fileName).upToFirstOccurrenceOf ("_", false, false) + ", " + kiloHertz (document.sampleRate);
    }

    void VexoProcessor::tellAboutMachine (const juce::String& message)
    {
        // Stored before the call, since machineChanged carries no arguments and a listener has to
        // read the new text back. Callers update machine first for the same reason.
        machineMessage = message;

        machineListeners.call ([] (MachineListener& listener)
            { listener.machineChanged(); });
    }

    void VexoProcessor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
    {
        // A listener on the root also hears about changes deeper in the tree, hence the check on
        // the parent.
        if (! editingModelState && parent == parameterTree.state && child.hasType (userModelState::type))
            playMachineOfState();
    }

    void VexoProcessor::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
    {
        // The child has already left the tree when this is called, so playMachineOfState finds
        // none and goes back to the built-in machine.
        if (! editingModelState && parent == parameterTree.state && child.hasType (userModelState::type))
            playMachineOfState();
    }

    void VexoProcessor::valueTreeRedirected (juce::ValueTree&)
    {
        // Replacing the whole state points the tree at other data without a callback for each
        // child, so the user-model child is looked up afresh.
        if (! editingModelState)
            playMachineOfState();
    }

    void VexoProcessor::timerCallback()
    {
        chain.collectRetiredVoice();

        // Comparing with the value last reported tells the host only of real changes. Before
        // preparation the latency set in the constructor stands.
        if (isPrepared && chain.getLatencySamples() != getLatencySamples())
            setLatencySamples (chain.getLatencySamples());
    }

    double VexoProcessor::displaySampleRate() const
    {
        const auto rate = getSampleRate();
        // The base class reports 0 until a rate is set; anything below 100 Hz counts as not set.
        return rate < 100.0 ? parameters::rateBeforePreparation : rate;
    }

    //==============================================================================
    void VexoProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
    {
        // The chain comes first because its latency is known only once it has the rate. isPrepared
        // is set last, when everything processBlock depends on is in place.
        chain.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
        setLatencySamples (chain.getLatencySamples());
        // At least 1, because processBlock advances by this amount when it slices: a step of 0
        // would never end the loop.
        preparedBlockSize = juce::jmax (1, samplesPerBlock);
        preparedSampleRate = sampleRate;
        isPrepared = true;
    }

    bool VexoProcessor::continueFrom (const VexoProcessor& settled)
    {
        // Rates are compared exactly, and documents byte by byte; two built-in machines both have
        // an empty document and so match.
        if (! isPrepared || ! settled.isPrepared || preparedSampleRate != settled.preparedSampleRate || preparedBlockSize != settled.preparedBlockSize
            || getBusesLayout() != settled.getBusesLayout() || machine.isUser != settled.machine.isUser || machine.document != settled.machine.document)
            return false;

        for (size_t i = 0; i < rawValues.size(); ++i)
            if (rawValues[i]->load() != settled.rawValues[i]->load())
                return false;

        // Reached only when every check above has passed, so a refusal up there leaves this chain
        // as it was. The chain can still refuse.
        return chain.continueFrom (settled.chain);
    }

    void VexoProcessor::releaseResources()
    {
        // Frees nothing: it only makes processBlock return early, and the timer stop reporting
        // latency, until the next prepareToPlay.
        isPrepared = false;
    }

    ChainSettings VexoProcessor::readSettings() const noexcept
    {
        ChainSettings settings;
        settings.hostRate = preparedSampleRate;
        settings.inputTrimDb = valueOf (parameters::inputTrim);
        settings.drive = valueOf (parameters::drive);
        settings.reduction = valueOf (parameters::reduction);
        // The switch is inverted here: a stereo value of 0 folds to mono, any other value keeps
        // two channels.
        settings.foldToMono = valueOf (parameters::stereo) == 0.0f;
        settings.autoGainOn = valueOf (parameters::autoGain) != 0.0f;
        settings.lowPassHz = valueOf (parameters::lowPass);
        settings.highPassHz = valueOf (parameters::highPass);
        settings.dryMixPercent = valueOf (parameters::dryMix);
        settings.outputTrimDb = valueOf (parameters::outputTrim);
        return settings;
    }

    void VexoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        if (! isPrepared)
            return;

        const ScopedFlushToZero flushToZero;

        const auto inputs = getTotalNumInputChannels();
        const auto outputs = getTotalNumOutputChannels();
        const auto n = buffer.getNumSamples();

        // An output channel with no matching input arrives with undefined contents, so it is
        // silenced.
        for (auto c = inputs; c < outputs; ++c)
            buffer.clear (c, 0, n);

        // Before anything keeps a sample in its state: one NaN would otherwise stay in every filter
        // and in the model until the next preparation.
        for (int c = 0; c < juce::jmin (inputs, buffer.getNumChannels()); ++c)
            vexo::silenceUnplayableSamples (buffer.getWritePointer (c), n);

        // The usual case runs on the host's buffer directly, with one reading of the settings.
        if (n <= preparedBlockSize)
        {
            chain.process (buffer, inputs, outputs, readSettings());
            return;
        }

        // A host may send more than it announced: slices of the announced size, each run as a block
        // of its own with the settings read again, keep every buffer at the size prepared for it.
        for (int start = 0; start < n; start += preparedBlockSize)
        {
            // Refers to the host's samples and copies none, so the chain's output lands in place.
            // With 512 prepared, a block of 1100 runs as 512, 512 and 76.
            juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, juce::jmin (preparedBlockSize, n - start));
            chain.process (slice, inputs, outputs, readSettings());
        }
    }

    //==============================================================================
    const juce::String VexoProcessor::getName() const
    {
        return JucePlugin_Name;
    }
    double VexoProcessor::getTailLengthSeconds() const
    {
        return 0.0;
    }
    bool VexoProcessor::acceptsMidi() const
    {
        return false;
    }
    bool VexoProcessor::producesMidi() const
    {
        return false;
    }
    bool VexoProcessor::isMidiEffect() const
    {
        return false;
    }

    juce::AudioProcessorEditor* VexoProcessor::createEditor()
    {
        // The caller owns the editor, which is built on references into this processor and so must
        // be deleted before it.
        return new VexoEditor (*this, parameterTree, *presetManager, chain.getMeters());
    }
    bool VexoProcessor::hasEditor() const
    {
        return true;
    }

    int VexoProcessor::getNumPrograms()
    {
        return 1;
    }
    int VexoProcessor::getCurrentProgram()
    {
        return 0;
    }
    void VexoProcessor::setCurrentProgram (int) {}
    const juce::String VexoProcessor::getProgramName (int)
    {
        return {};
    }
    void VexoProcessor::changeProgramName (int, const juce::String&) {}

    void VexoProcessor::getStateInformation (juce::MemoryBlock& destData)
    {
        // The tree's own timer copies the parameters' values into it only now and then, and a host
        // may save from any thread: copyState takes the tree's lock and the current values.
        juce::MemoryOutputStream stream (destData, false);
        // The user-model child is part of this tree, so a loaded document is saved along with the
        // parameters.
        parameterTree.copyState().writeToStream (stream);
    }

    void VexoProcessor::setStateInformation (const void* data, int sizeInBytes)
    {
        // The check precedes the cast: a negative size would turn into a huge unsigned one.
        if (sizeInBytes > 0)
            restoreState (parameterTree, data, (size_t) sizeInBytes);
    }

    bool VexoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
    {
        const auto output = layouts.getMainOutputChannelSet();

        if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
            return false;

        // Input and output must match, so mono to stereo is refused, and so is a layout without an
        // input.
        return layouts.getMainInputChannelSet() == output;
    }
} // namespace vexo

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vexo::VexoProcessor();
}
