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
        template <class Arch>
        inline T forward (const T* input) noexcept
        {
            lstm.template forward<Arch> (input);
            return output<Arch> (lstm);
        }

        /** The dense layer's output for the hidden state of `layer` (this model's or another
            with the same shape). A template on the architecture like everything the kernels
            call, so that no two instruction sets' units share it. */
        template <class Arch>
        inline T output (const LSTM& layer) const noexcept
        {
            return dense.template forward<Arch> (layer.outs);
        }
    };
} // namespace vexo::nn
