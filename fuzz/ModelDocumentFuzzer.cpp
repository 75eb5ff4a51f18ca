// The model-document loader on arbitrary text: no memory error or undefined behaviour (a double
// beyond the float range turned into a weight is one), only the JSON library's exceptions, and a
// refused document leaves the model exactly as it was.

#include "FuzzCheck.h"

#include "models/MachineModel.h"

#include <nlohmann/json.hpp>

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

    float samples[32] = {};
    model->processSamples (samples, 32);
    return 0;
}
