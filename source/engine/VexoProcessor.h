#pragma once

#include "engine/SignalChain.h"
#include "models/ModelBank.h"
#include "presets/PresetManager.h"
#include "state/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace vexo
{
    /** The Vexo processor: what a host talks to. It owns the parameters, the model bank, the signal
        chain and the presets, reads the parameters once per block for the chain, keeps the saved
        state and opens the window.

        The host builds it on the message thread; it passes audio through untouched until the first
        prepareToPlay. Everything the audio thread uses is sized in prepareToPlay, so processBlock
        neither allocates nor locks.
    */
    class VexoProcessor : public juce::AudioProcessor
    {
    public:
        VexoProcessor();
        ~VexoProcessor() override;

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

        juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; }
        PresetManager& getPresetManager() noexcept { return *presetManager; }
        ModelBank& getModels() noexcept { return models; }
        const ModelBank& getModels() const noexcept { return models; }
        SignalChain& getSignalChain() noexcept { return chain; }
        const SignalChain& getSignalChain() const noexcept { return chain; }
        OutputMeters& getMeters() noexcept { return chain.getMeters(); }

    private:
        /** The rate the reduction's texts are shown for: the host rate, or 48 kHz before preparation. */
        double displaySampleRate() const;

        ChainSettings readSettings() const noexcept;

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
