#pragma once

#include "BlockLoop.h"
#include "ProcessorTestUtilities.h"
#include "SettledPreparation.h"

#include <cmath>
#include <memory>

namespace vexo::test
{
    /** A processor driven the way a host drives it: layout, rate and block size, then blocks. */
    struct ProcessorHarness
    {
        ProcessorHarness (double rate, int blockSize, int channels = 2)
            : sampleRate (rate)
            , maximumBlockSize (blockSize)
            , numChannels (channels)
        {
            const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            processor->setBusesLayout (layout);
        }

        void prepare()
        {
            processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
            processor->prepareToPlay (sampleRate, maximumBlockSize);
        }

        /** Prepares as a host that has been playing: gains at the parameters' values, no fade-in. */
        void prepareSettled()
        {
            processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
            vexo::prepareSettled (*processor, sampleRate, maximumBlockSize);
        }

        /** Replaces every machine model with an unloaded one, which passes audio through, so the
            rest of the chain can be checked sample by sample. */
        void bypassModels()
        {
            processor->getModels().useEverywhere (MachineModel());
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
        }

        /** Processes a whole signal in blocks of the given size, in place. */
        void processInBlocks (juce::AudioBuffer<float>& signal, int blockSize)
        {
            vexo::processInBlocks (signal, blockSize, [this] (juce::AudioBuffer<float>& block, int)
                {
                    process (block);
                    return true; });
        }

        juce::AudioBuffer<float> sine (int numSamples, double hz, float amplitude = 0.5f) const
        {
            juce::AudioBuffer<float> buffer (numChannels, numSamples);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (c + 1) * i / sampleRate));

            return buffer;
        }

        double sampleRate;
        int maximumBlockSize;
        int numChannels;
        std::unique_ptr<VexoProcessor> processor = std::make_unique<VexoProcessor>();
    };
} // namespace vexo::test
