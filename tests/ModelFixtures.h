/*
 * Locates the model fixtures on disk, turns them into text, JSON or float vectors, builds models
 * from them and compares results. The manifest, fixtures.json, is the index: the accessors for
 * documents, inputs and expected outputs look up a file name in it and then read that file.
 * Nothing is cached, so each call goes back to disk and hands the caller its own copy to process
 * in place. The comparison helpers work on those vectors by tolerance, and on model weights and
 * recurrent state by bits.
 */
#pragma once

// Access to the PyTorch fixtures in tests/data/models (written by tools/make_model_fixtures.py)
// and small helpers shared by the model tests.

#include "models/MachineModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace modelfixtures
{
    inline juce::File dataDir()
    {
        // The folder comes from a macro that must be defined when the test is compiled, so the
        // path is fixed in the binary.
        return juce::File (VEXO_TEST_DATA_DIR).getChildFile ("models");
    }

    inline std::string readText (const std::string& name)
    {
        // JUCE gives an empty string for a file it cannot open. No expectation fires here; for the
        // manifest the failure appears as a JSON parse exception.
        return dataDir().getChildFile (name).loadFileAsString().toStdString();
    }

    inline nlohmann::json manifest()
    {
        return nlohmann::json::parse (readText ("fixtures.json"));
    }

    inline std::vector<float> readFloats (const std::string& name)
    {
        juce::MemoryBlock block;
        const bool ok = dataDir().getChildFile (name).loadFileAsData (block);
        // These are EXPECTs because gtest's ASSERT macros need a function returning void. After a
        // failed read the function goes on and returns an empty vector.
        EXPECT_TRUE (ok) << "cannot read fixture " << name;
        EXPECT_GT (block.getSize(), 0u) << "empty fixture " << name;

        // Integer division drops trailing bytes that do not fill a float: 10 bytes give 2 values.
        // The copy below is sized from the vector, not from the file, so it cannot run past the
        // end.
        std::vector<float> values (block.getSize() / sizeof (float));
        std::memcpy (values.data(), block.getData(), values.size() * sizeof (float)); // little-endian, like the machine
        return values;
    }

    inline juce::MemoryBlock toBlock (const std::string& text)
    {
        return juce::MemoryBlock (text.data(), text.size());
    }

    inline std::string singleInputDocumentText()
    {
        // A key absent from the manifest becomes a JSON null here, and converting that to a file
        // name throws.
        return readText (manifest()["single_input"]["document"]);
    }
    inline std::string twoInputDocumentText()
    {
        return readText (manifest()["two_input"]["document"]);
    }

    inline std::vector<float> input()
    {
        return readFloats (manifest()["input"]);
    }
    inline std::vector<float> expectedSingle()
    {
        return readFloats (manifest()["single_input"]["expected"]);
    }
    inline std::vector<float> expectedTwo()
    {
        return readFloats (manifest()["two_input"]["expected"]);
    }

    /** The conditioned block schedule: (length, value) pairs. */
    inline std::vector<std::pair<int, float>> blocks()
    {
        std::vector<std::pair<int, float>> result;
        const auto m = manifest(); // kept alive for the loop
        for (const auto& b : m["two_input"]["blocks"])
            result.emplace_back (b[0].get<int>(), (float) b[1].get<double>());
        EXPECT_FALSE (result.empty()) << "no conditioned blocks in fixtures.json";
        return result;
    }

    inline std::unique_ptr<vexo::MachineModel> loaded (const std::string& text)
    {
        auto model = std::make_unique<vexo::MachineModel>();
        model->loadDocument (toBlock (text));
        return model;
    }

    /** Per-sample comparison; on failure reports the index and both values (first few only). */
    inline ::testing::AssertionResult matches (const std::vector<float>& actual, const std::vector<float>& expected,
        double tolerance, const std::string& what)
    {
        if (actual.size() != expected.size())
            return ::testing::AssertionFailure() << what << ": " << actual.size() << " samples, expected " << expected.size();

        int failures = 0;
        double worst = 0.0;
        std::string report;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            const double diff = std::abs ((double) actual[i] - (double) expected[i]);
            // std::max would keep the old worst value when handed a NaN, so a NaN difference is
            // turned into infinity to show up in the message.
            worst = std::max (worst, std::isnan (diff) ? INFINITY : diff);
            // Written as a negated <= so that a NaN, which fails every comparison, counts as a
            // failure. The counter goes up for each bad sample while the text stops at ten: 12 bad
            // samples give a count of 12 and 10 lines.
            if (! (diff <= tolerance) && ++failures <= 10)
                report += "\n  sample " + std::to_string (i) + ": got " + juce::String (actual[i], 9).toStdString() + ", PyTorch " + juce::String (expected[i], 9).toStdString() + " (diff " + juce::String (diff, 3).toStdString() + ")";
        }

        if (failures > 0)
            return ::testing::AssertionFailure() << what << ": " << failures << " samples off by more than " << tolerance
                                                 << " (worst " << worst << ")" << report;

        return ::testing::AssertionSuccess() << what << ": worst difference " << worst;
    }

    /** True when two models of the same shape hold the same weights and state, bit for bit. */
    template <typename Model>
    bool sameModel (const Model& a, const Model& b, bool compareState = true)
    {
        constexpr int inputs = Model::in_size;
        constexpr int units = vexo::models::hiddenSize;
        // Compares bit patterns, so 0.0 and -0.0 differ and a NaN equals itself when its bits
        // match.
        auto same = [] (float x, float y)
        { return std::memcmp (&x, &y, sizeof (float)) == 0; };

        // An LSTM has four gate-sized groups of weights, hence 4 * units columns in the input
        // weights, recurrent weights and bias.
        for (int col = 0; col < 4 * units; ++col)
        {
            for (int i = 0; i < inputs; ++i)
                if (! same (a.lstm.getWVal (i, col), b.lstm.getWVal (i, col)))
                    return false;
            for (int k = 0; k < units; ++k)
                if (! same (a.lstm.getUVal (k, col), b.lstm.getUVal (k, col)))
                    return false;
            if (! same (a.lstm.getBVal (col), b.lstm.getBVal (col)))
                return false;
        }

        for (int k = 0; k < units; ++k)
        {
            if (! same (a.dense.getWeight (k), b.dense.getWeight (k)))
                return false;
            if (compareState && ! (same (a.lstm.getOutputs()[k], b.lstm.getOutputs()[k]) && same (a.lstm.getCellState()[k], b.lstm.getCellState()[k])))
                return false;
        }
        return same (a.dense.getBias(), b.dense.getBias());
    }

    // Looks at both things an LSTM carries from sample to sample, the outputs and the cell state.
    // A negative zero passes as zero; a NaN does not.
    template <typename Model>
    bool stateIsZero (const Model& m)
    {
        for (int k = 0; k < vexo::models::hiddenSize; ++k)
            if (m.lstm.getOutputs()[k] != 0.0f || m.lstm.getCellState()[k] != 0.0f)
                return false;
        return true;
    }
} // namespace modelfixtures
