#pragma once

#include "models/MachineModel.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace vexo::benchmarks
{
    /** The small single-input test model's document (weights do not change the cost). */
    inline std::string fixtureDocumentText()
    {
        return juce::File (VEXO_MODEL_FIXTURE_DIR).getChildFile ("model_in1.json").loadFileAsString().toStdString();
    }

    /** The test model, loaded. */
    inline std::unique_ptr<MachineModel> fixtureModel()
    {
        auto model = std::make_unique<MachineModel>();
        const auto text = fixtureDocumentText();
        model->loadDocument (juce::MemoryBlock (text.data(), text.size()));
        return model;
    }
} // namespace vexo::benchmarks
