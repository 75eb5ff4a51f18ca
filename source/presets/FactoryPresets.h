#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace vexo
{
    /** A preset that comes with the product: a name that says the sound, and the parameters it
        sets by ID, in plain units; every other parameter is at its default. */
    struct FactoryPreset
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
    };

    namespace factory
    {
        /** The factory bank, in the order the browser lists and steps through it. */
        const std::vector<FactoryPreset>& presets();

        /** The name of the browser's group of factory presets, "Factory". */
        inline constexpr const char* groupName = "Factory";

        /** The saved state of `preset`, the bytes a preset file of it holds: the tree's state with
            every parameter at the preset's value or its default, named after the preset and not
            modified. */
        juce::MemoryBlock stateOf (const FactoryPreset& preset, juce::AudioProcessorValueTreeState& parameterTree);
    } // namespace factory
} // namespace vexo
