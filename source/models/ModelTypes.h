#pragma once

#include "models/layers/LSTMModelT.h"

namespace vexo::models
{
    /** The model shapes `MachineModel` runs: a 40-unit LSTM and a dense layer to one output, on one
        input (the sample) or two (the sample and a conditioning value). */
    constexpr int hiddenSize = 40;

    using SingleInputModel = vexo::nn::LSTMModelT<float, 1, hiddenSize>;
    using TwoInputModel = vexo::nn::LSTMModelT<float, 2, hiddenSize>;
} // namespace vexo::models
