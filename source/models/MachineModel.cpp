#include "models/MachineModel.h"

#include "models/ModelDocumentChecks.h"
#include "models/ModelKernels.h"
#include "models/layers/TorchHelpers.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace vexo
{
    namespace
    {
        /** Fills a fresh model, so that a document that fails part-way leaves the one held as it was. */
        template <typename Model>
        std::unique_ptr<Model> loadedModel (const nlohmann::json& stateDict)
        {
            auto filled = std::make_unique<Model>();
            vexo::nn::torch_helpers::loadLSTM<float> (stateDict, "rec.", filled->lstm);
            vexo::nn::torch_helpers::loadDense<float> (stateDict, "lin.", filled->dense);
            return filled;
        }
    } // namespace

    MachineModel::MachineModel() noexcept
    {
        // Settles the instruction-set choice here, on the constructing thread, not on the audio thread.
        (void) vexo::models::kernels::best();
    }

    void MachineModel::loadDocument (const juce::MemoryBlock& jsonData)
    {
        const std::string text (jsonData.getSize() > 0 ? static_cast<const char*> (jsonData.getData()) : "",
            jsonData.getSize());

        // Strict parsing: no callback, exceptions on, comments not allowed.
        const auto document = nlohmann::json::parse (text, nullptr, true, false);

        // Everything is checked, and the weights are filled into a fresh model, before this one changes.
        const auto size = vexo::models::document::inputSize (document);
        const auto& stateDict = document.at ("state_dict");
        vexo::models::document::checkWeights (stateDict);

        if (size == 1)
            model = *loadedModel<vexo::models::SingleInputModel> (stateDict);
        else
            model = *loadedModel<vexo::models::TwoInputModel> (stateDict);

        inputSize = size;
    }

    void MachineModel::resetState() noexcept
    {
        std::visit ([] (auto& held)
            { held.reset(); },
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
                paramStep = (param - previousParam) / (float) numSamples;
                paramRamping = true;
            }
            else
            {
                paramRamping = false;
            }

            if (auto* two = twoInputModel())
                vexo::models::kernels::best().processConditioned (*two, samples, numSamples,
                    previousParam, paramStep, paramRamping, param, conditionedInput);
        }

        previousParam = param;
    }

    void MachineModel::processSamplesPair (MachineModel& left, float* leftSamples,
        MachineModel& right, float* rightSamples, int numSamples) noexcept
    {
        auto* leftModel = left.singleInputModel();
        auto* rightModel = right.singleInputModel();

        if (leftModel != nullptr && rightModel != nullptr && numSamples > 0)
            vexo::models::kernels::best().processSinglePair (*leftModel, leftSamples, *rightModel, rightSamples, numSamples);
    }
} // namespace vexo
