#include "models/RTNeuralLSTM.h"

#include "models/ModelDocumentChecks.h"
#include "models/ModelKernels.h"
#include "models/layers/TorchHelpers.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace
{
    /** Fills a copy of the model and hands it over only once every tensor has been read, so a
        document that fails part-way leaves the model as it was. */
    template <typename Model>
    void loadModel (const nlohmann::json& stateDict, Model& model)
    {
        auto filled = std::make_unique<Model> (model);
        vexo::nn::torch_helpers::loadLSTM<float> (stateDict, "rec.", filled->lstm);
        vexo::nn::torch_helpers::loadDense<float> (stateDict, "lin.", filled->dense);
        model = *filled;
    }
} // namespace

RT_LSTM::RT_LSTM() noexcept
{
    // Settles the instruction-set choice here, on the constructing thread, not on the audio thread.
    (void) vexo::models::kernels::best();
}

void RT_LSTM::load_json (const juce::MemoryBlock& jsonData)
{
    const std::string text (jsonData.getSize() > 0 ? static_cast<const char*> (jsonData.getData()) : "",
        jsonData.getSize());

    // Strict parsing: no callback, exceptions on, comments not allowed.
    const auto document = nlohmann::json::parse (text, nullptr, true, false);

    // Everything is checked, and the weights are filled into a copy, before this model changes.
    const auto size = vexo::models::document::inputSize (document);
    const auto& stateDict = document.at ("state_dict");
    vexo::models::document::checkWeights (stateDict);

    if (size == 1)
        loadModel (stateDict, singleInputModel);
    else
        loadModel (stateDict, twoInputModel);

    inputSize = size;
}

void RT_LSTM::resetState() noexcept
{
    if (inputSize == 1)
        singleInputModel.reset();
    else
        twoInputModel.reset();
}

void RT_LSTM::processSamples (float* samples, int numSamples) noexcept
{
    if (numSamples > 0)
        vexo::models::kernels::best().processSingle (singleInputModel, samples, numSamples);
}

void RT_LSTM::processSamples (float* samples, int numSamples, float param) noexcept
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

        vexo::models::kernels::best().processConditioned (twoInputModel, samples, numSamples,
            previousParam, paramStep, paramRamping, param, conditionedInput);
    }

    previousParam = param;
}

void RT_LSTM::processSamplesPair (RT_LSTM& left, float* leftSamples,
    RT_LSTM& right, float* rightSamples, int numSamples) noexcept
{
    if (numSamples > 0)
        vexo::models::kernels::best().processSinglePair (left.singleInputModel, leftSamples,
            right.singleInputModel, rightSamples, numSamples);
}
