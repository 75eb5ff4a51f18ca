#pragma once

#include "models/MachineModel.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vexo
{
    /** Whether a block is digital silence: every sample a zero, of either sign. */
    inline bool isDigitalSilence (const float* samples, int numSamples) noexcept
    {
        uint32_t bits = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            uint32_t sampleBits;
            std::memcpy (&sampleBits, samples + i, sizeof (sampleBits));
            bits |= sampleBits << 1;
        }

        return bits == 0;
    }

    /** What one channel's model does on digital silence, kept so that a silent track costs next to
        nothing and still sounds exactly as if every sample were computed.

        Fed nothing but zeros, a model's state soon runs round a short cycle of exact values (the
        built-in models' cycles are 1 to 57 samples long) and its output with it. Once the state
        comes back to one it held, the cycle's outputs are known, and while the silence lasts they
        are replayed instead of computed. Before the next block that is not silent, wake() puts the
        model in the state computing every sample would have reached: back to the start of the
        cycle, then on through the steps the replay had got to, fewer than the cycle is long.

        Looking for a cycle steps the model one sample at a time, which costs a little more than a
        block; a model that finds none within longestPeriod samples is left to compute for a while
        before the next look, each wait twice the last. [audio thread]; nothing allocates. */
    class SilenceCycle
    {
    public:
        /** The longest cycle looked for: waking from a cycle costs up to this many model steps,
            which the first block of sound after silence pays. */
        static constexpr int longestPeriod = 64;

        /** Silent samples computed as usual before the first look for a cycle, and the longest
            wait between looks. */
        static constexpr int firstWait = 1024;
        static constexpr int longestWait = 1 << 16;

        /** Forgets any cycle, for a model whose state was cleared or replaced. */
        void reset() noexcept;

        /** Runs `model` over a block of digital silence in place, replaying its cycle, looking for
            it, or stepping through it: true when the block was done here. False, with the samples
            untouched and the model where computing would have it, when the block is to be computed
            as usual: before the first look, or while the conditioning input of a two-input model
            (`param`) moves. */
        bool playSilence (MachineModel& model, float* samples, int numSamples, float param) noexcept;

        /** Puts the model in the state every sample computed would have left it in, before a block
            that is not silent. */
        void wake (MachineModel& model) noexcept;

        /** Whether the outputs are being replayed, not computed. */
        bool isReplaying() const noexcept { return mode == Mode::replaying; }

    private:
        enum class Mode
        {
            listening,
            watching,
            replaying
        };

        /** One step on a zero sample, written to `sample`. */
        static void step (MachineModel& model, float* sample) noexcept;

        void listen (int wait) noexcept;

        Mode mode = Mode::listening;
        int silentSamples = 0;
        int wait = firstWait;

        /** The state the cycle starts from, the outputs since, and where the replay stands. */
        MachineModel::RecurrentState start;
        std::array<float, longestPeriod> outputs{};
        int watchedSteps = 0;
        int period = 0;
        int position = 0;
    };
} // namespace vexo
