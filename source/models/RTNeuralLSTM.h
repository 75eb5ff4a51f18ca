#pragma once

#include <juce_core/juce_core.h>

#include "models/ModelTypes.h"

/** One machine model: a 40-unit LSTM with a dense output layer, on one, two or
    three inputs per step, run in place over a block with the input added to its output.

    A plain value with no heap memory of its own (a little under 90 KB, 64-byte aligned): copying
    copies weights and state. Processing allocates nothing, takes no lock and throws nothing; the
    instruction set (baseline SSE2, AVX2 + FMA or AVX-512) is chosen once per process from the CPU.

    The layers are our own compile-time layers (source/models/layers), standing in for RTNeural's
    `LSTMLayerT<float, N, 40>` and `DenseT<float, 40, 1>`. */
class RT_LSTM
{
public:
    RT_LSTM()
    noexcept;

    /** Parses a model document (the whole block) and fills the model that matches its
        "input_size", 1 or 2 (the sizes the processor runs). Throws nlohmann/json's exceptions for
        a broken document; nlohmann::json::out_of_range with id 401 for a tensor shorter than the
        model needs, and with id 406 for any other "input_size" or a weight that is not finite in
        single precision, each message naming the field or tensor. When it throws, nothing of
        this model has changed. */
    void load_json (const juce::MemoryBlock& jsonData);

    /** Clears the recurrent state of the single-input model if `inputSize` is 1, otherwise of the
        two-input model. */
    void resetState() noexcept;

    /** Single-input model over a block, in place, with the residual add. */
    void processSamples (float* samples, int numSamples) noexcept;

    /** Two-input model over a block, in place, with `param` as the conditioning input, ramped
        linearly from `previousParam` over the block when it changed. */
    void processSamples (float* samples, int numSamples, float param) noexcept;

    /** Both channels' single-input models in one pass (each weight read once for both), giving
        bit for bit what processSamples on each would give; about 10 to 15 % cheaper per stereo
        frame than two calls on AVX-512.
        Precondition: two distinct instances holding the same single-input weights (loaded from
        the same document, or one copied from the other); only the weights of `left` are read. */
    static void processSamplesPair (RT_LSTM& left, float* leftSamples,
        RT_LSTM& right, float* rightSamples, int numSamples) noexcept;

    int inputSize = 1;
    float previousParam = 0.0f;
    float paramStep = 0.0f;
    bool paramRamping = false;

    vexo::models::SingleInputModel singleInputModel;
    vexo::models::TwoInputModel twoInputModel;
    vexo::models::ThreeInputModel threeInputModel;

    float conditionedInput[2] = { 0.0f, 0.0f };
};
