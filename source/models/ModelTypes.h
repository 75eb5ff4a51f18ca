#pragma once

#include "models/layers/LSTMModelT.h"

namespace vexo::models
{
    /** The three model shapes `RT_LSTM` holds: a 40-unit LSTM and a dense layer to one output, on
        one input (the sample) or two or three (the sample and conditioning values). */
    constexpr int hiddenSize = 40;

    using SingleInputModel = vexo::nn::LSTMModelT<float, 1, hiddenSize>;
    using TwoInputModel = vexo::nn::LSTMModelT<float, 2, hiddenSize>;
    using ThreeInputModel = vexo::nn::LSTMModelT<float, 3, hiddenSize>;
} // namespace vexo::models
