#pragma once

#include "engine/SignalChain.h"
#include "models/ModelBank.h"
#include "presets/PresetManager.h"
#include "state/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace vexo
{
    struct UserModelDocument;

    /** The Vexo processor: what a host talks to. It owns the parameters, the model bank, the signal
        chain and the presets, reads the parameters once per block for the chain, keeps the saved
        state and opens the window.

        The host builds it on the message thread; it passes audio through untouched until the first
        prepareToPlay. Everything the audio thread uses is sized in prepareToPlay, so processBlock
        neither allocates nor locks.
    */
    class VexoProcessor : public juce::AudioProcessor, private juce::ValueTree::Listener, private juce::Timer
    {
    public:
        VexoProcessor();
        ~VexoProcessor() override;

        const juce::String getName() const override;

        /** [message thread, while not processing] */
        void prepareToPlay (double sampleRate, int samplesPerBlock) override;
        void releaseResources() override;

        /** Takes over where `settled` stands, as if this processor had processed all it processed:
            both prepared for the same rate, block size and channels, at the same parameter values,
            playing the same machine. Otherwise nothing changes and it returns false. A batch render
            settles one processor and starts every file from there. [message thread, while neither
            processes] */
        bool continueFrom (const VexoProcessor& settled);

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

        juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; }
        PresetManager& getPresetManager() noexcept { return *presetManager; }
        ModelBank& getModels() noexcept { return models; }
        const ModelBank& getModels() const noexcept { return models; }
        SignalChain& getSignalChain() noexcept { return chain; }
        const SignalChain& getSignalChain() const noexcept { return chain; }
        OutputMeters& getMeters() noexcept { return chain.getMeters(); }

        //==============================================================================
        /** Plays a user's model document from now on, after a short fade, and keeps it in the saved
            state. A document that cannot be played changes nothing; either way getMachineMessage()
            says what happened. [message thread] */
        bool loadUserModel (const juce::File& document);

        /** Goes back to the built-in machine. [message thread] */
        void useBuiltInMachine();

        /** Whether a user's model is playing (or about to). [message thread] */
        bool isPlayingUserModel() const noexcept { return machine.isUser; }

        /** The user's model's name; empty while the built-in machine plays. [message thread] */
        juce::String getUserModelName() const { return machine.name; }

        /** What the window names as the machine playing: "S950, 44.1 kHz", or the user's model by
            its name and rate. [message thread] */
        juce::String getMachineName() const;

        /** The last thing to tell the user about the machine (a document refused, a saved model
            that could not be read); empty when all went well. [message thread] */
        juce::String getMachineMessage() const { return machineMessage; }

        /** Told on the message thread whenever the machine or its message changes: every window
            open on this processor shows it. */
        struct MachineListener
        {
            virtual ~MachineListener() = default;
            virtual void machineChanged() = 0;
        };

        void addMachineListener (MachineListener* listener) { machineListeners.add (listener); }
        void removeMachineListener (MachineListener* listener) { machineListeners.remove (listener); }

    private:
        /** The rate the reduction's texts are shown for: the host rate, or 48 kHz before preparation. */
        double displaySampleRate() const;

        ChainSettings readSettings() const noexcept;

        /** Makes the chain play what the state's user-model child holds, or the built-in machine
            without one; a child that cannot be read plays the built-in machine and says so. */
        void playMachineOfState();
        void tellAboutMachine (const juce::String& message);

        /** Hands a user's document (whose saved bytes are `bytes`) to the chain, or goes back to
            the built-in machine and tells the window `message`. */
        void playUserDocument (const UserModelDocument& document, const juce::MemoryBlock& bytes);
        void playBuiltInMachine (const juce::String& message);

        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
        void valueTreeRedirected (juce::ValueTree& tree) override;

        /** Frees models the audio thread has left, and tells the host a new latency. */
        void timerCallback() override;

        /** The machine the state asks for, as last handed to the chain. */
        struct Machine
        {
            juce::MemoryBlock document;
            juce::String name;
            double sampleRate = 0.0;
            bool isUser = false;
        };

        Machine machine;
        juce::String machineMessage;
        juce::ListenerList<MachineListener> machineListeners;
        bool editingModelState = false;

        ModelBank models;
        SignalChain chain{ models };
        juce::AudioProcessorValueTreeState parameterTree;
        std::unique_ptr<PresetManager> presetManager;

        /** A parameter's current value, in its own units. [any thread] */
        float valueOf (const ParameterInfo& entry) const noexcept { return rawValues[parameters::indexOf (entry)]->load(); }

        /** Every parameter's value in host order, resolved once so the audio thread never looks
            one up by name. */
        std::array<std::atomic<float>*, parameters::hostOrder.size()> rawValues{};

        // The chain runs at the rate it was prepared for, whatever the host reports later.
        double preparedSampleRate = parameters::rateBeforePreparation;
        int preparedBlockSize = 1;
        bool isPrepared = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VexoProcessor)
    };
} // namespace vexo
