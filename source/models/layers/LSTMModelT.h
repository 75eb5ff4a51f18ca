#pragma once

#include "models/layers/DenseT.h"
#include "models/layers/LSTMLayerT.h"

namespace vexo::nn
{
    /** A fixed model: one LSTM layer of `HiddenSize` units on `InSize` inputs, then a dense layer to
        one output. Plain value: copying it copies weights and state. */
    template <typename T, int InSize, int HiddenSize>
    struct LSTMModelT
    {
        using LSTM = LSTMLayerT<T, InSize, HiddenSize>;
        using Dense = DenseT<T, HiddenSize, 1>;

        static constexpr int in_size = InSize;

        LSTM lstm;
        Dense dense;

        /** Clears the recurrent state. */
        void reset() noexcept { lstm.reset(); }

        /** One time step: the network's output for `input` (InSize values). */
        template <class WideArch, class NarrowArch = WideArch>
        inline T forward (const T* input) noexcept
        {
            lstm.template forward<WideArch, NarrowArch> (input);
            return dense.template forward<NarrowArch> (lstm.getOutputs());
        }
    };
} // namespace vexo::nn
