#pragma once

// Included only by the ModelKernels*.cpp units, each with its own instruction-set flags, after it
// has named its own namespace in VEXO_KERNEL_ISA. The units must never define the same symbol: an
// inline function emitted by two of them (as happens at -O0) could be taken by the linker from the
// AVX-512 unit for the baseline. The loops live in the unit's namespace, and the layers' code they
// use is templated on the xsimd architectures, which differ from unit to unit; the
// models.kernelSymbolsStayApart test checks the objects.

#include "models/ModelKernels.h"

#ifndef VEXO_KERNEL_ISA
#error "a model kernel unit names its namespace in VEXO_KERNEL_ISA before including this"
#endif

namespace vexo::models::kernels::VEXO_KERNEL_ISA
{
    template <class Arch>
    struct BlockLoops
    {
        static void processSingle (SingleInputModel& model, float* samples, int numSamples) noexcept
        {
            for (int k = 0; k < numSamples; ++k)
            {
                const float x = samples[k];
                samples[k] = model.template forward<Arch> (&x) + x;
            }
        }

        static void processSinglePair (SingleInputModel& left, float* leftSamples,
            SingleInputModel& right, float* rightSamples, int numSamples) noexcept
        {
#if defined(__AVX512F__)
            // On AVX-512 the pair runs as one pipeline of half steps. On AVX2 and SSE2 the
            // pipeline gains nothing (measured): it takes a pass over the weights per channel, and
            // with 16 vector registers the activations' constants come from memory too, so the
            // loads eat what the overlap wins. There both channels share one pass, as they do in
            // a block of one sample, where the pipeline's fill and drain leave nothing to overlap.
            if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
            {
                if (numSamples > 1)
                {
                    processPairPipelined (left, leftSamples, right, rightSamples, numSamples);
                    return;
                }
            }
#endif
            using LSTM = SingleInputModel::LSTM;
            LSTM* const layers[2] = { &left.lstm, &right.lstm };

            for (int k = 0; k < numSamples; ++k)
            {
                const float xLeft = leftSamples[k];
                const float xRight = rightSamples[k];
                const float* const inputs[2] = { &xLeft, &xRight };

                LSTM::template forwardChannels<Arch, 2> (left.lstm, layers, inputs);

                leftSamples[k] = left.template output<Arch> (left.lstm) + xLeft;
                rightSamples[k] = left.template output<Arch> (right.lstm) + xRight;
            }
        }

        /** The pair as one pipeline: step s is channel s % 2 at sample s / 2, and each call of
            stepHalves sums step s + 1 while it finishes step s. Both channels end the block
            with their state complete, as after the single loop. */
        static void processPairPipelined (SingleInputModel& left, float* leftSamples,
            SingleInputModel& right, float* rightSamples, int numSamples) noexcept
        {
            using LSTM = SingleInputModel::LSTM;

            if (numSamples <= 0)
                return;

            LSTM* const layers[2] = { &left.lstm, &right.lstm };
            float* const samples[2] = { leftSamples, rightSamples };
            alignas (64) float pending[2][LSTM::pendingSize];

            // With 32 vector registers the constants fit beside the sums; loaded at each use they
            // would take the load slots the weights need.
            nn::simd::ActivationConstants<Arch> constants;
            nn::simd::holdInRegisters (constants);

            const int numSteps = 2 * numSamples;
            LSTM::template stepHalves<Arch> (left.lstm, layers[0], samples[0], pending[0], nullptr, nullptr, constants, [] {});

            for (int step = 0; step < numSteps; ++step)
            {
                const int next = step + 1;
                const int channel = step % 2;
                float* const sample = samples[channel] + step / 2;

                LSTM::template stepHalves<Arch> (left.lstm,
                    next < numSteps ? layers[next % 2] : nullptr, samples[next % 2] + next / 2, pending[next % 2],
                    layers[channel], pending[channel], constants,
                    [&]
                    { *sample = left.template output<Arch> (*layers[channel]) + *sample; });
            }
        }

        static void processConditioned (TwoInputModel& model, float* samples, int numSamples,
            float startParam, float paramStep, bool ramping, float param,
            float* conditionedInput) noexcept
        {
            for (int k = 0; k < numSamples; ++k)
            {
                const float x = samples[k];
                conditionedInput[0] = x;
                conditionedInput[1] = ramping ? startParam + (float) (k + 1) * paramStep : param;
                samples[k] = model.template forward<Arch> (conditionedInput) + x;
            }
        }
    };
} // namespace vexo::models::kernels::VEXO_KERNEL_ISA
