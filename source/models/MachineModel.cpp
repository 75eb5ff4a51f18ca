/*
 * Turns a JSON model document into a runnable LSTM and runs it in place over blocks of samples.
 * Loading parses and checks the document, fills a separate model, tries it on a test signal and
 * only then replaces the one held. The variant holds one of two shapes, and each processing call
 * acts only when its own shape is there. The sample loops themselves belong to the kernels that
 * best() selects, while the recurrent state is saved, restored and compared the same way for both
 * shapes.
 */
#include "models/MachineModel.h"

#include "models/ModelDocumentChecks.h"
#include "models/ModelKernels.h"
#include "models/layers/TorchHelpers.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace vexo
{
    namespace
    {
        /** Fills a fresh model, so that a document that fails part-way leaves the one held as it was. */
        template <typename Model>
        std::unique_ptr<Model> loadedModel (const nlohmann::json& stateDict)
        {
            // Built on the heap, since a model takes some 28 KB.
            auto filled = std::make_unique<Model>();
            // "rec." and "lin." are the prefixes under which the document's state_dict keeps the
            // tensors of the recurrent and the dense layer.
            vexo::nn::torch_helpers::loadLSTM<float> (stateDict, "rec.", filled->lstm);
            vexo::nn::torch_helpers::loadDense<float> (stateDict, "lin.", filled->dense);
            return filled;
        }

        /** Runs a copy of a freshly filled model over a full-scale test signal and refuses it when
            its output is not finite or beyond MachineModel::largestOutput: weights that single
            precision holds can still make a network that blows up (a bias of 1e30, say). */
        template <typename Model>
        void checkOutputOnTestSignal (const Model& model)
        {
            auto samples = MachineModel::fullScaleTestSignal();
            const auto length = (int) samples.size();

            // The run changes the recurrent state, so a copy takes it and the model about to be
            // held stays as it was filled.
            auto probe = std::make_unique<Model> (model);
            probe->reset();

            // Chosen at compile time, because each kernel call accepts only its own model type and
            // the other branch would not compile.
            if constexpr (std::is_same_v<Model, vexo::models::SingleInputModel>)
            {
                vexo::models::kernels::best().processSingle (*probe, samples.data(), length);
            }
            else
            {
                float conditioned[2]{};
                // The conditioning input is held at 0.5 for the whole run: it starts and ends
                // there, with a step of 0 and ramping off.
                vexo::models::kernels::best().processConditioned (*probe, samples.data(), length, 0.5f, 0.0f, false, 0.5f, conditioned);
            }

            // The kernel has overwritten the test signal with the model's output. The comparison
            // is negated so that NaN fails too, as any comparison with NaN is false: 100 passes,
            // while 100.5, infinity and NaN are refused.
            for (int i = 0; i < length; ++i)
                if (! (std::abs (samples[(size_t) i]) <= MachineModel::largestOutput))
                    throw nlohmann::json::out_of_range::create (406,
                        "model document: its output on a full-scale test signal reaches " + std::to_string (samples[(size_t) i]) + " at sample " + std::to_string (i) + ", beyond the +/-" + std::to_string ((int) MachineModel::largestOutput) + " a model may give",
                        nullptr);
        }
    } // namespace

    MachineModel::MachineModel() noexcept
    {
        // Settles the instruction-set choice here, on the constructing thread, not on the audio thread.
        (void) vexo::models::kernels::best();
    }

    void MachineModel::loadDocument (const juce::MemoryBlock& jsonData)
    {
        // The block need not end in a zero, so its length is passed along. An empty block becomes
        // an empty string, which the parser rejects like any broken document.
        const std::string text (jsonData.getSize() > 0 ? static_cast<const char*> (jsonData.getData()) : "",
            jsonData.getSize());

        // Strict parsing: no callback, exceptions on, comments not allowed.
        const auto document = nlohmann::json::parse (text, nullptr, true, false);

        // Everything is checked, and the weights are filled into a fresh model, before this one changes.
        const auto size = vexo::models::document::inputSize (document);
        vexo::models::document::trainedRate (document); // a stated rate must be one
        const auto& stateDict = document.at ("state_dict");
        vexo::models::document::checkWeights (stateDict);

        if (size == 1)
        {
            const auto filled = loadedModel<vexo::models::SingleInputModel> (stateDict);
            checkOutputOnTestSignal (*filled);
            // The assignment copies weights and state into the variant and changes the held shape
            // if it was the other one. Everything that can refuse the document has run by now.
            model = *filled;
        }
        else
        {
            const auto filled = loadedModel<vexo::models::TwoInputModel> (stateDict);
            checkOutputOnTestSignal (*filled);
            model = *filled;
        }

        // Set last, so that it keeps matching the held shape when a document is refused.
        inputSize = size;
    }

    MachineModel::Description MachineModel::describeDocument (const juce::MemoryBlock& jsonData)
    {
        const std::string text (jsonData.getSize() > 0 ? static_cast<const char*> (jsonData.getData()) : "", jsonData.getSize());
        const auto document = nlohmann::json::parse (text, nullptr, true, false);
        // The weights are not looked at, so a document can be described here and still be refused
        // by loadDocument.
        return { vexo::models::document::trainedRate (document), juce::String::fromUTF8 (vexo::models::document::modelName (document).c_str()) };
    }

    std::vector<float> MachineModel::fullScaleTestSignal()
    {
        constexpr int length = 4096;
        std::vector<float> samples ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / 48000.0;
            // The sweep's phase grows with t squared, so its frequency rises at twice the written
            // factor, 4e5 Hz per second: from 200 Hz it reaches 24 kHz near sample 2856. The two
            // amplitudes add up to at most 0.9.
            const auto tones = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * t) + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (200.0 + 2.0e5 * t) * t);
            // Clicks replace the tones at samples 512 and 2560 with +1, and at 1536 and 3584 with
            // -1, which brings the signal to full scale in both directions.
            samples[(size_t) i] = i % 1024 == 512 ? (i % 2048 == 512 ? 1.0f : -1.0f) : (float) tones;
        }

        return samples;
    }

    void MachineModel::resetState() noexcept
    {
        // Reaches only the network's own state: previousParam keeps its value, so the next
        // conditioned block still starts from it.
        std::visit ([] (auto& held)
            { held.reset(); },
            model);
    }

    void MachineModel::saveState (RecurrentState& saved) const noexcept
    {
        // Copies raw bytes, so the sign of a zero and the bits of a NaN survive. The saved state
        // does not record which shape or weights it came from.
        std::visit ([&saved] (const auto& held)
            {
                std::memcpy (saved.hidden, held.lstm.getOutputs(), sizeof (saved.hidden));
                std::memcpy (saved.cell, held.lstm.getCellState(), sizeof (saved.cell)); },
            model);
    }

    void MachineModel::restoreState (const RecurrentState& saved) noexcept
    {
        // The caller has to bring a state saved from the same weights, as nothing here can tell a
        // foreign one.
        std::visit ([&saved] (auto& held)
            { held.lstm.setState (saved.hidden, saved.cell); },
            model);
    }

    bool MachineModel::isInState (const RecurrentState& saved) const noexcept
    {
        // Compares bits, not values: 0.0 and -0.0 count as different, and a NaN equals itself when
        // its bits match.
        return std::visit ([&saved] (const auto& held)
            { return std::memcmp (saved.hidden, held.lstm.getOutputs(), sizeof (saved.hidden)) == 0
                  && std::memcmp (saved.cell, held.lstm.getCellState(), sizeof (saved.cell)) == 0; },
            model);
    }

    void MachineModel::processSamples (float* samples, int numSamples) noexcept
    {
        if (auto* single = singleInputModel(); single != nullptr && numSamples > 0)
            vexo::models::kernels::best().processSingle (*single, samples, numSamples);
    }

    void MachineModel::processSamples (float* samples, int numSamples, float param) noexcept
    {
        if (numSamples > 0)
        {
            if (param != previousParam) // also true when either is NaN
            {
                // Going from 0 to 1 over 4 samples gives a step of 0.25. The check on numSamples
                // above rules out a division by zero.
                paramStep = (param - previousParam) / (float) numSamples;
                paramRamping = true;
            }
            else
            {
                // paramStep keeps its old value here; the flag tells the kernel that there is no
                // ramp.
                paramRamping = false;
            }

            if (auto* two = twoInputModel())
                vexo::models::kernels::best().processConditioned (*two, samples, numSamples,
                    previousParam, paramStep, paramRamping, param, conditionedInput);
        }

        // Stored even after an empty block or while a single-input model is held, so the next ramp
        // starts from the latest value given.
        previousParam = param;
    }

    void MachineModel::processSamplesPair (MachineModel& left, float* leftSamples,
        MachineModel& right, float* rightSamples, int numSamples) noexcept
    {
        auto* leftModel = left.singleInputModel();
        auto* rightModel = right.singleInputModel();

        // When either side holds a two-input model, both channels stay untouched, not just that
        // one.
        if (leftModel != nullptr && rightModel != nullptr && numSamples > 0)
            vexo::models::kernels::best().processSinglePair (*leftModel, leftSamples, *rightModel, rightSamples, numSamples);
    }
} // namespace vexo
