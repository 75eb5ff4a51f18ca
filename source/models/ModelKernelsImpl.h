#pragma once

// Included only by the ModelKernels*.cpp units, each with its own instruction-set flags.
// Everything below is a template on the xsimd architectures, so the units never share a symbol.

#include "models/ModelKernels.h"

namespace vexo::models::kernels
{
    template <class WideArch, class NarrowArch>
    struct BlockLoops
    {
        static void processSingle (SingleInputModel& model, float* samples, int numSamples) noexcept
        {
            for (int k = 0; k < numSamples; ++k)
            {
                const float x = samples[k];
                samples[k] = model.template forward<WideArch, NarrowArch> (&x) + x;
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

                LSTM::template forwardChannels<WideArch, NarrowArch, 2> (left.lstm, layers, inputs);

                leftSamples[k] = left.dense.template forward<NarrowArch> (left.lstm.getOutputs()) + xLeft;
                rightSamples[k] = left.dense.template forward<NarrowArch> (right.lstm.getOutputs()) + xRight;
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
                samples[k] = model.template forward<WideArch, NarrowArch> (conditionedInput) + x;
            }
        }
    };
} // namespace vexo::models::kernels
