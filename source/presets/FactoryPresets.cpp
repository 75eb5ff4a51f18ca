/*
 * Keeps a built-in bank of presets as short lists of parameter ids and values, and turns one of
 * them into a serialised plugin state. A preset names only some parameters, so the state is built
 * from a copy of the tree's current state in which each parameter is set either to the preset's
 * value or to its default. The result is returned as bytes; the live parameters are not changed
 * here.
 */
#include "FactoryPresets.h"

namespace vexo::factory
{
    // The bank is built on the first call and lives until the program ends, so the returned
    // reference stays valid.
    const std::vector<FactoryPreset>& presets()
    {
        // Made by listening by numbers on vexo-render's demo at 48 kHz: each one's output level is
        // within half a decibel of the default preset's (Output Adj makes up what the filters and
        // the reduction take away), it never clips, and it differs clearly in colour from the
        // presets beside it (the factory-preset test measures all three).
        static const std::vector<FactoryPreset> bank{
            { "Drums - Punchy Sampler", { { "driveKnob", 0.6f }, { "distruktSlider", 0.8f }, { "hpKnob", 60.0f }, { "lpKnob", 16000.0f }, { "outtrimKnob", 1.0f } } },
            { "Drums - Crushed Break", { { "driveKnob", 0.8f }, { "distruktSlider", 0.22f }, { "lpKnob", 9000.0f } } },
            { "Drums - Lo-Fi Loop", { { "driveKnob", 0.4f }, { "distruktSlider", 0.14f }, { "lpKnob", 5000.0f }, { "hpKnob", 120.0f }, { "outtrimKnob", 3.0f } } },
            { "Bass - Warm Weight", { { "driveKnob", 0.45f }, { "lpKnob", 6000.0f }, { "monoButton", 0.0f }, { "outtrimKnob", 0.5f } } },
            { "Bass - Gritty Growl", { { "driveKnob", 0.9f }, { "distruktSlider", 0.3f }, { "hpKnob", 30.0f } } },
            { "Keys - Dusty Electric Piano", { { "driveKnob", 0.3f }, { "distruktSlider", 0.4f }, { "lpKnob", 7000.0f }, { "drymixKnob", 80.0f } } },
            { "Keys - Hazy Sampler", { { "driveKnob", 0.35f }, { "distruktSlider", 0.18f }, { "lpKnob", 4000.0f }, { "hpKnob", 150.0f }, { "outtrimKnob", 4.0f } } },
            { "Vocals - Gentle Grain", { { "driveKnob", 0.2f }, { "lpKnob", 12000.0f }, { "hpKnob", 100.0f }, { "drymixKnob", 40.0f }, { "outtrimKnob", 1.5f } } },
            { "Vocals - Telephone Sampler", { { "driveKnob", 0.5f }, { "distruktSlider", 0.12f }, { "lpKnob", 3000.0f }, { "hpKnob", 400.0f }, { "outtrimKnob", 8.5f } } },
            { "Mix - Converter Glue", { { "driveKnob", 0.25f }, { "drymixKnob", 50.0f }, { "lpKnob", 18000.0f } } },
            { "Mix - Twelve-Bit Sheen", { { "driveKnob", 0.3f }, { "distruktSlider", 0.55f }, { "lpKnob", 15000.0f } } },
            { "Destroyed - Toy Box", { { "driveKnob", 0.7f }, { "distruktSlider", 0.06f }, { "hpKnob", 300.0f }, { "outtrimKnob", 7.0f } } },
            { "Destroyed - 2 kHz Rubble", { { "driveKnob", 1.0f }, { "distruktSlider", 0.0f } } },
        };

        return bank;
    }

    juce::MemoryBlock stateOf (const FactoryPreset& preset, juce::AudioProcessorValueTreeState& parameterTree)
    {
        auto state = parameterTree.copyState();

        // Every parameter is written, not just the listed ones, so nothing of the user's current
        // settings leaks in: "Destroyed - 2 kHz Rubble" lists two ids, and all other parameters go
        // back to their defaults.
        for (auto child : state)
        {
            const auto id = child.getProperty ("id").toString();
            auto* parameter = parameterTree.getParameter (id);

            if (parameter == nullptr)
                continue;

            // The default is held normalised from 0 to 1, while the tree stores real units such as
            // Hz.
            auto value = parameter->convertFrom0to1 (parameter->getDefaultValue());

            // The round trip through 0 to 1 fits the value to the parameter's range and step. An
            // id that matches no parameter is silently ignored.
            for (const auto& [presetId, presetValue] : preset.values)
                if (id == presetId)
                    value = parameter->convertFrom0to1 (parameter->convertTo0to1 (presetValue));

            child.setProperty ("value", value, nullptr);
        }

        // Set on the root after the copy, replacing the name and modified flag that came with the
        // live state.
        state.setProperty ("Current_Selected_Preset", preset.name, nullptr);
        state.setProperty ("Preset_Has_Been_Modified", false, nullptr);

        juce::MemoryOutputStream stream;
        state.writeToStream (stream);
        return stream.getMemoryBlock();
    }
} // namespace vexo::factory
