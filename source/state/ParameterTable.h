#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace vexo
{
    /** One parameter as hosts, presets, the window and the tools know it. A switch runs from 0 to
        1 in whole steps and is on at 1. */
    struct ParameterInfo
    {
        const char* id;
        const char* name;
        float minimum;
        float maximum;
        float step;
        float skew;
        float defaultValue;
        const char* unit;
        bool isSwitch;

        juce::NormalisableRange<float> range() const { return { minimum, maximum, step, skew }; }
    };

    namespace parameters
    {
        // IDs and names are what hosts store in projects and presets: never change them.
        // tools/assets/make_pictures.py reads these lines, so keep one parameter a line.
        inline constexpr ParameterInfo drive{ "driveKnob", "Drive", 0.15f, 1.0f, 0.0001f, 0.3f, 0.1507f, "", false };
        inline constexpr ParameterInfo reduction{ "distruktSlider", "distrukt", 0.0f, 1.0f, 0.0001f, 1.0f, 1.0f, "", false };
        inline constexpr ParameterInfo inputTrim{ "intrimKnob", "Input Adj", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB", false };
        inline constexpr ParameterInfo outputTrim{ "outtrimKnob", "Output Adj", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB", false };
        inline constexpr ParameterInfo dryMix{ "drymixKnob", "Dry Mix", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f, "%", false };
        inline constexpr ParameterInfo lowPass{ "lpKnob", "Low Pass", 100.0f, 20000.0f, 0.1f, 1.0f, 20000.0f, "Hz", false };
        inline constexpr ParameterInfo highPass{ "hpKnob", "High Pass", 20.0f, 500.0f, 0.1f, 1.0f, 20.0f, "Hz", false };
        inline constexpr ParameterInfo autoGain{ "autoGainButton", "AutoGain", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", true };
        inline constexpr ParameterInfo stereo{ "monoButton", "MonoSwitch", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", true };

        /** Host index order; hosts address parameters by index, so it never changes. */
        inline constexpr std::array<const ParameterInfo*, 9> hostOrder{
            &drive, &reduction, &inputTrim, &outputTrim, &dryMix, &lowPass, &highPass, &autoGain, &stereo
        };

        /** A parameter's host index. */
        constexpr size_t indexOf (const ParameterInfo& entry)
        {
            for (size_t i = 0; i < hostOrder.size(); ++i)
                if (hostOrder[i] == &entry)
                    return i;

            return hostOrder.size();
        }

        /** The rate the reduction's texts are given for before a host has prepared the processor. */
        inline constexpr double rateBeforePreparation = 48000.0;

        /** The reduced rate at the bottom of the reduction's range, in Hz; its top is the host rate. */
        inline constexpr float minimumReducedRateHz = 2000.0f;

        /** The reduction as hosts show it: the resulting rate in whole hertz. */
        juce::String reductionToText (float value, double hostRate);
        float reductionFromText (const juce::String& text, double hostRate);

        /** Every parameter in host order. `displayRate` is asked for the rate the reduction's texts
            are given for, each time a host asks for one. [message thread] */
        juce::AudioProcessorValueTreeState::ParameterLayout createLayout (std::function<double()> displayRate);
    } // namespace parameters
} // namespace vexo
