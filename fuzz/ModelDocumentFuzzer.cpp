// The model-document loader on arbitrary text: no memory error or undefined behaviour (a double
// beyond the float range turned into a weight is one), only the JSON library's exceptions, and a
// refused document leaves the model exactly as it was, and an accepted one gives finite output
// within the models' bound on the full-scale test signal.

#include "FuzzCheck.h"

#include "models/MachineModel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <memory>

using namespace vexo;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto before = std::make_unique<MachineModel>();
    auto model = std::make_unique<MachineModel> (*before);

    try
    {
        model->loadDocument (juce::MemoryBlock (data, size));
    }
    catch (const nlohmann::json::exception&)
    {
        VEXO_FUZZ_CHECK (std::memcmp (model.get(), before.get(), sizeof (MachineModel)) == 0, "a refused document changed the model");
        return 0;
    }

    VEXO_FUZZ_CHECK (model->inputSize == 1 || model->inputSize == 2, "a document with an input size the processor cannot run loaded");

    auto samples = MachineModel::fullScaleTestSignal();

    if (model->inputSize == 1)
        model->processSamples (samples.data(), (int) samples.size());
    else
    {
        // As the load check runs it: the conditioning value standing still at 0.5.
        model->processSamples (samples.data(), 0, 0.5f);
        model->processSamples (samples.data(), (int) samples.size(), 0.5f);
    }

    for (const auto sample : samples)
        VEXO_FUZZ_CHECK (std::abs (sample) <= MachineModel::largestOutput, "an accepted document's model blows up on the test signal");

    return 0;
}
