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
