/*
 * Runs five embedded model documents through MachineModel and checks that each gives finite output
 * clearly different from its input. A second test compares the names listed in
 * ModelBank::documents with the embedded file names.
 */
#include "BinaryData.h"
#include "models/MachineModel.h"
#include "models/ModelBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vexo;

TEST (EmbeddedModels, EachDocumentLoadsAndColoursASignal)
{
    const char* names[]{ "S950_44_json", "S950_48_json", "S950_88_json", "S950_96_json", "SP1200_192_json" };

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        // Ends the test on a missing resource, before the null pointer and size reach MemoryBlock.
        ASSERT_NE (data, nullptr);

        MachineModel model;
        model.loadDocument (juce::MemoryBlock (data, (size_t) size));
        EXPECT_EQ (model.inputSize, 1);

        // A decaying tone at the level the chain feeds the model (drive times the input).
        std::vector<float> samples (4096);

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.15f * std::exp (-(float) i / 2000.0f) * std::sin (0.05f * (float) i);

        // processSamples overwrites its buffer, so the comparison needs this copy.
        const auto input = samples;
        model.processSamples (samples.data(), (int) samples.size());

        // Squared change relative to squared input: a plain gain of 1.4 would give 0.4 squared,
        // 0.16, and pass, while 1.3 would give 0.09 and fail.
        double difference = 0.0, energy = 0.0;

        for (size_t i = 0; i < samples.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (samples[i])) << "sample " << i;
            difference += std::pow ((double) samples[i] - input[i], 2.0);
            energy += std::pow ((double) input[i], 2.0);
        }

        // The model adds to its input: a pass-through (all-zero weights) would leave it unchanged.
        EXPECT_GT (difference / energy, 0.1) << "the model changes the signal";
    }
}

TEST (EmbeddedModels, EveryDocumentTheBankRunsIsEmbedded)
{
    for (const auto& document : ModelBank::documents)
    {
        bool embedded = false;

        // Compares original file names, extension included, not identifiers such as S950_44_json.
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            embedded = embedded || juce::String (BinaryData::originalFilenames[i]) == document.fileName;

        EXPECT_TRUE (embedded) << document.fileName << " is named by the bank but not in resources/";
    }
}
