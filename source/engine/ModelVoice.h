#pragma once

#include "engine/ModelRateConverter.h"
#include "models/ModelBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vexo
{
    /** A bank of machine models made ready to play at the host's rate: the pair for that rate, run
        at the model's own rate through the resampler where the two differ. The chain plays one
        voice at a time, the built-in one or a user's, and delays the dry path to match it.
        The bank must outlive the voice. */
    class ModelVoice
    {
    public:
        explicit ModelVoice (ModelBank& bankToPlay)
            : bank (bankToPlay)
        {
        }

        /** Chooses the bank's pair for `hostRate`, with its state cleared, and sizes the round trip.
            [message thread, while this voice is not processing] */
        void prepare (double hostRate, int maximumBlockSize, int numChannels)
        {
            bank.selectForPreparation (hostRate);
            converter.prepare (hostRate, bank.getActiveModelRate(), bank.getActiveModelLag(), maximumBlockSize, numChannels);
        }

        /** Puts the models and the round trip at rest, to play from the host's sample
            `hostSample` after preparation on, after another voice. [audio thread] */
        void restartAt (juce::int64 hostSample) noexcept
        {
            bank.resetActiveState();

            if (converter.isActive())
                converter.restartAt (hostSample);
        }

        /** Whether the models run at another rate than the host's. */
        bool isResampling() const noexcept { return converter.isActive(); }

        /** How late the processed path is: 2 samples, the machine's converter latency, or the
            resampled round trip. */
        int getLatencySamples() const noexcept { return converter.isActive() ? converter.getLatencySamples() : ModelRateConverter::modelLatency; }

        /** Runs the models over the first channels of `buffer` in place, resting them on digital
            silence unless `restOnSilence` is false (ModelBank::process). [audio thread] */
        void process (juce::AudioBuffer<float>& buffer, float drive, bool restOnSilence) noexcept
        {
            if (converter.isActive())
                converter.process (buffer, [this, drive, restOnSilence] (juce::AudioBuffer<float>& atModelRate)
                    { bank.process (atModelRate, drive, restOnSilence); });
            else
                bank.process (buffer, drive, restOnSilence);
        }

        /** Takes over where `settled` stands: its models' state and the round trip's. False,
            changing nothing, when it plays another pair. [message thread, while neither processes] */
        bool continueFrom (const ModelVoice& settled)
        {
            if (! bank.continueFrom (settled.bank))
                return false;

            converter = settled.converter;
            return true;
        }

        ModelBank& getBank() noexcept { return bank; }
        const ModelBank& getBank() const noexcept { return bank; }

    private:
        ModelBank& bank;
        ModelRateConverter converter;
    };

    /** A user's model with a bank and a voice of its own, built on the message thread and handed to
        the chain whole. */
    struct UserModelVoice
    {
        UserModelVoice (const MachineModel& model, double modelRate)
        {
            bank.useEverywhere (model, modelRate);
        }

        ModelBank bank;
        ModelVoice voice{ bank };
    };
} // namespace vexo
