#pragma once

#include "models/MachineModel.h"
#include "models/SilenceCycle.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace vexo
{
    /** The machine models: one embedded document per host rate, held once for each channel so that
        each keeps a state of its own, the rules that choose a rate's pair, and the pair in use.
        Built on the message thread; the selection and the processing run on the audio thread and
        neither allocate nor lock.
    */
    class ModelBank
    {
    public:
        /** A document compiled into the plug-in (cmake/Resources.cmake embeds every .json file of resources/),
            the rate it was trained at, and how late its filters put the processed path against the
            dry path at that rate, in its samples (measured with tools/train/alignment.py). */
        struct Document
        {
            const char* fileName;
            double sampleRate;
            double lagSamples;
        };

        /** The slots: the S950 voicing at four rates, then the SP1200 one. */
        static constexpr std::array<Document, 5> documents{ {
            { "S950_44.json", 44100.0, -0.15 },
            { "S950_48.json", 48000.0, 0.02 },
            { "S950_88.json", 88200.0, 0.37 },
            { "S950_96.json", 96000.0, 0.61 },
            { "SP1200_192.json", 192000.0, 4.6 },
        } };

        /** The slots of the S950 voicing, which serves every host rate without a document of its own. */
        static constexpr int numS950Slots = 4;

        static constexpr int numSlots = (int) documents.size();

        /** Parses each embedded document once and gives both channels a copy. No pair is chosen yet. */
        ModelBank();

        /** Puts `model` in every slot of both channels, so whatever rate is chosen runs it, at
            `modelRate` (resampled where the host's differs) or, when 0, at the rate of each slot it
            replaces. Choose a pair again afterwards. [message thread, while not processing] */
        void useEverywhere (const MachineModel& model, double modelRate = 0.0);

        /** The slot that serves a host rate: the rate's own document, else the S950 document
            nearest in rate (by ratio), which then runs at its own rate through a resampler. The
            nearest keeps the resampling ratio, and so the band the resampler gives up, smallest. */
        static int slotFor (double sampleRate) noexcept;

        /** Chooses the pair for a host rate at preparation, with its state cleared.
            [message thread, while not processing] */
        void selectForPreparation (double sampleRate) noexcept;

        /** Clears the chosen pair's state, as when it starts to play again. [audio thread] */
        void resetActiveState() noexcept;

        /** False until a pair has been chosen; until then the models are left out of the chain. */
        bool isReady() const noexcept { return activeSlot >= 0; }

        /** Whether the chosen pair takes the drive as a second input. */
        bool usesDrive() const noexcept { return pairUsesDrive; }

        /** The slot of the chosen pair; -1 before the first choice. */
        int getActiveSlot() const noexcept { return activeSlot; }

        /** The document of the chosen pair; call only when isReady(). */
        const Document& getActiveDocument() const noexcept { return documents[(size_t) activeSlot]; }

        /** The rate the chosen pair runs at, and how late its filters put the processed path there
            (in its samples); call only when isReady(). */
        double getActiveModelRate() const noexcept { return userModelRate > 0.0 ? userModelRate : getActiveDocument().sampleRate; }
        double getActiveModelLag() const noexcept { return userModelRate > 0.0 ? 0.0 : getActiveDocument().lagSamples; }

        /** The chosen model of a channel (0 or 1); nullptr before the first choice. */
        MachineModel* active (int channel) noexcept;

        /** A channel's model in a slot, chosen or not. */
        const MachineModel& model (int channel, int slot) const noexcept;

        /** Runs the chosen pair over the first two channels of `buffer` in place; the drive is the
            second input of a model that takes one. A channel's block of digital silence replays
            its model's cycle on silence (SilenceCycle) unless `restOnSilence` is false; either
            way the numbers are the same. Call only when isReady(). [audio thread] */
        void process (juce::AudioBuffer<float>& buffer, float drive, bool restOnSilence = true) noexcept;

        /** Whether a channel's model is replaying its cycle on silence, not computing. */
        bool isResting (int channel) const noexcept { return silenceCycles[(size_t) channel].isReplaying(); }

        /** Takes over the state of `settled`'s chosen pair (recurrent state, conditioning input,
            cycle on silence), which must be the same slot of a bank holding the same documents:
            false, changing nothing, otherwise. [message thread, while neither processes] */
        bool continueFrom (const ModelBank& settled) noexcept;

        /** How many times a model's output has gone beyond MachineModel::largestOutput or stopped
            being finite since construction. Each time, the faulty samples were silenced and the
            channel's model state cleared, so the fault lasts no longer than its block. [any thread] */
        int getFaultCount() const noexcept { return faultCount.load (std::memory_order_relaxed); }

    private:
        std::array<std::array<MachineModel, documents.size()>, 2> banks;
        std::array<SilenceCycle, 2> silenceCycles;
        std::atomic<int> faultCount{ 0 };
        int activeSlot = -1;
        double userModelRate = 0.0;
        bool pairUsesDrive = false;
    };
} // namespace vexo
