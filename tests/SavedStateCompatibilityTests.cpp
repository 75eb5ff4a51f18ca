// Projects and presets saved by earlier versions must open as they were saved. The states in
// tests/data/states were written by this version's processor before a model could travel in the
// state; each must load, give every parameter its saved value, and save again byte for byte.
//
// To write them afresh (only when the format changes on purpose):
//     VEXO_WRITE_GOLDEN_STATES=1 build/tests/vexo-tests --gtest_filter='SavedStateCompatibility.*'

#include "ProcessorHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

using namespace vexo;
using namespace vexo::test;

namespace
{
    struct GoldenState
    {
        const char* fileName;
        std::map<juce::String, float> values; // plain values set before saving; the rest at default
        const char* presetName;
    };

    const GoldenState goldenStates[]{
        { "defaults.vexostate", {}, "Default" },
        { "mix-bus.vexostate", { { "driveKnob", 0.42f }, { "distruktSlider", 0.8f }, { "drymixKnob", 35.0f }, { "lpKnob", 12000.0f }, { "hpKnob", 40.0f }, { "autoGainButton", 1.0f } }, "Mix bus" },
        { "crushed-mono.vexostate", { { "driveKnob", 1.0f }, { "distruktSlider", 0.05f }, { "intrimKnob", 6.5f }, { "outtrimKnob", -9.0f }, { "monoButton", 0.0f }, { "lpKnob", 3000.0f }, { "hpKnob", 250.0f } }, "Crushed mono" },
        { "extremes.vexostate", { { "driveKnob", 0.15f }, { "distruktSlider", 0.0f }, { "intrimKnob", -12.0f }, { "outtrimKnob", 12.0f }, { "drymixKnob", 0.0f }, { "lpKnob", 100.0f }, { "hpKnob", 500.0f } }, "Extremes" },
    };

    juce::File stateFolder()
    {
        return juce::File (VEXO_TEST_DATA_DIR).getChildFile ("states");
    }

    float plainValue (VexoProcessor& processor, const juce::String& id)
    {
        return processor.getParameterTree().getRawParameterValue (id)->load();
    }
} // namespace

TEST (SavedStateCompatibility, StatesFromEarlierVersionsLoadAsSavedAndSaveAgainUnchanged)
{
    if (juce::SystemStats::getEnvironmentVariable ("VEXO_WRITE_GOLDEN_STATES", {}).isNotEmpty())
    {
        stateFolder().createDirectory();

        for (const auto& golden : goldenStates)
        {
            ProcessorHarness host (48000.0, 512);

            for (const auto& [id, value] : golden.values)
                setPlain (*host.processor, id, value);

            host.processor->getParameterTree().state.setProperty ("Current_Selected_Preset", golden.presetName, nullptr);
            letTreeCatchUp();
            const auto bytes = savedState (*host.processor);
            ASSERT_TRUE (stateFolder().getChildFile (golden.fileName).replaceWithData (bytes.getData(), bytes.getSize()));
        }
    }

    for (const auto& golden : goldenStates)
    {
        SCOPED_TRACE (golden.fileName);
        juce::MemoryBlock saved;
        ASSERT_TRUE (stateFolder().getChildFile (golden.fileName).loadFileAsData (saved));

        ProcessorHarness host (48000.0, 512);
        host.processor->setStateInformation (saved.getData(), (int) saved.getSize());
        letTreeCatchUp();

        for (const auto* entry : parameters::hostOrder)
        {
            const auto found = golden.values.find (entry->id);
            const auto expected = found != golden.values.end() ? found->second : entry->defaultValue;
            EXPECT_FLOAT_EQ (plainValue (*host.processor, entry->id), expected) << entry->id;
        }

        EXPECT_EQ (host.processor->getParameterTree().state.getProperty ("Current_Selected_Preset").toString(), juce::String (golden.presetName));
        EXPECT_EQ (savedState (*host.processor), saved) << "a state this version reads must save back to the same bytes";
    }
}
