#pragma once

#include <juce_core/juce_core.h>

#include "models/ModelTypes.h"

#include <variant>
#include <vector>

namespace vexo
{
    /** One machine model: a 40-unit LSTM with a dense output layer, on one or two inputs per step,
        run in place over a block with the input added to its output.

        A plain value with no heap memory of its own (about 28 KB, 64-byte aligned): it holds the one
        model its document describes, and copying copies weights and state. Processing allocates
        nothing, takes no lock and throws nothing; the instruction set (baseline SSE2, AVX2 + FMA or
        AVX-512) is chosen once per process from the CPU.

        The layers are our own compile-time layers (source/models/layers), standing in for RTNeural's
        `LSTMLayerT<float, N, 40>` and `DenseT<float, 40, 1>`. */
    class MachineModel
    {
    public:
        /** The largest magnitude a model is fed, +24 dBFS: an analogue input stage passes no more.
            Material within it is untouched (full scale with both trims and the drive up is 4);
            beyond it a model runs far outside anything it learned, and may take seconds to
            forget a burst. */
        static constexpr float largestInput = 16.0f;

        /** The largest magnitude a model's output may reach, +40 dBFS. A document whose output on
            a full-scale test signal goes beyond it, or is not finite, is refused at load; on the
            audio thread, a sample beyond it is a fault (see ModelBank::process). */
        static constexpr float largestOutput = 100.0f;

        MachineModel() noexcept;

        /** Parses a model document (the whole block) and holds the model that matches its
            "input_size", 1 or 2 (the sizes the processor runs). Throws nlohmann/json's exceptions for
            a broken document; nlohmann::json::out_of_range with id 401 for a tensor shorter than the
            model needs, and with id 406 for any other "input_size" or a weight that is not finite in
            single precision, each message naming the field or tensor, and for a model whose output
            on a full-scale test signal (tones, a sweep and clicks, 4096 samples) is not finite or
            goes beyond largestOutput; and with id 406 for a "sample_rate" that is not a rate. When it
            throws, nothing of this model has changed. */
        void loadDocument (const juce::MemoryBlock& jsonData);

        /** The full-scale test signal a document's model is run over at load: tones, a sweep and
            clicks, 4096 samples. */
        static std::vector<float> fullScaleTestSignal();

        /** Clears the recurrent state of the model held. */
        void resetState() noexcept;

        /** The recurrent state of the model held, as exact bits: what the model remembers between
            samples. */
        struct RecurrentState
        {
            alignas (64) float hidden[vexo::models::hiddenSize]{};
            alignas (64) float cell[vexo::models::hiddenSize]{};
        };

        void saveState (RecurrentState& saved) const noexcept;
        void restoreState (const RecurrentState& saved) noexcept;

        /** Whether the state is the saved one, bit for bit. */
        bool isInState (const RecurrentState& saved) const noexcept;

        /** Single-input model over a block, in place, with the residual add; a block passes through
            unchanged while a two-input model is held. */
        void processSamples (float* samples, int numSamples) noexcept;

        /** Two-input model over a block, in place, with `param` as the conditioning input, ramped
            linearly from `previousParam` over the block when it changed; a block passes through
            unchanged while a single-input model is held (never-loaded included). */
        void processSamples (float* samples, int numSamples, float param) noexcept;

        /** Both channels' single-input models in one pass (each weight read once for both), giving
            bit for bit what processSamples on each would give, in less time than two calls.
            Precondition: two distinct instances holding the same single-input weights (loaded from
            the same document, or one copied from the other); only the weights of `left` are read. */
        static void processSamplesPair (MachineModel& left, float* leftSamples,
            MachineModel& right, float* rightSamples, int numSamples) noexcept;

        /** The model held, or nullptr when it has the other input size. */
        vexo::models::SingleInputModel* singleInputModel() noexcept { return std::get_if<vexo::models::SingleInputModel> (&model); }
        const vexo::models::SingleInputModel* singleInputModel() const noexcept { return std::get_if<vexo::models::SingleInputModel> (&model); }
        vexo::models::TwoInputModel* twoInputModel() noexcept { return std::get_if<vexo::models::TwoInputModel> (&model); }
        const vexo::models::TwoInputModel* twoInputModel() const noexcept { return std::get_if<vexo::models::TwoInputModel> (&model); }

        /** The rate a document that does not say is taken to be trained at. */
        static constexpr double assumedTrainedRate = 48000.0;

        /** What a document says of itself beyond the network: the rate it was trained at (0 when
            it does not say) and its name (empty when it gives none). Throws as loadDocument does
            for a document that does not parse or states a rate that is not one. */
        struct Description
        {
            double trainedRate = 0.0;
            juce::String name;
        };

        static Description describeDocument (const juce::MemoryBlock& jsonData);

        int inputSize = 1;
        float previousParam = 0.0f;
        float paramStep = 0.0f;
        bool paramRamping = false;

        float conditionedInput[2] = { 0.0f, 0.0f };

    private:
        /** Only one shape is ever run by an instance, so only one is held: a single-input model
            with zero weights (which passes audio through) until a document says otherwise. */
        std::variant<vexo::models::SingleInputModel, vexo::models::TwoInputModel> model;
    };
} // namespace vexo
