#pragma once

#include "models/ModelTypes.h"

/** The block loops of the models, compiled once per instruction set and chosen at run time.

    Baseline (SSE2 on x86-64, whatever xsimd picks by default elsewhere) is always there; on x86-64
    the build also compiles an AVX2 + FMA and an AVX-512 unit, each with its own compiler flags
    (CMakeLists.txt), used only when the CPU reports the instructions. The numbers of different
    instruction sets differ in the last bits (fused multiply-adds); within one instruction set they
    are fixed, and the pair loop gives each channel exactly what the single loop gives. */
namespace vexo::models::kernels
{
    enum class Isa
    {
        baseline,
        avx2,
        avx512
    };

    struct Table
    {
        const char* name;

        /** Single-input model over a block, in place: samples[k] = y(samples[k]) + samples[k]. */
        void (*processSingle) (SingleInputModel& model, float* samples, int numSamples) noexcept;

        /** Two single-input models, both stepping with the weights of `left`, in one pass. */
        void (*processSinglePair) (SingleInputModel& left, float* leftSamples,
            SingleInputModel& right, float* rightSamples, int numSamples) noexcept;

        /** Two-input model over a block, in place, the second input being
            `ramping ? startParam + float(k + 1) * paramStep : param`; `conditionedInput` (two
            floats) is the input vector, left holding the last sample's. */
        void (*processConditioned) (TwoInputModel& model, float* samples, int numSamples,
            float startParam, float paramStep, bool ramping, float param,
            float* conditionedInput) noexcept;
    };

    /** The table of one instruction set, or nullptr if this build or this CPU lacks it. */
    const Table* tableFor (Isa isa) noexcept;

    /** The fastest table this CPU runs; chosen once. */
    const Table& best() noexcept;

    // One per instruction-set unit (nullptr where the unit was compiled without its flags).
    const Table* baselineTable() noexcept;
    const Table* avx2Table() noexcept;
    const Table* avx512Table() noexcept;
} // namespace vexo::models::kernels
