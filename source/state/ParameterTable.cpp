/*
 * Builds the processor's parameters from the constexpr table, giving the reduction its own text
 * conversions, which ask for the display rate at each call.
 */
#include "ParameterTable.h"

#include <cmath>

namespace vexo::parameters
{
    juce::String reductionToText (float value, double hostRate)
    {
        const auto minimum = (double) minimumReducedRateHz;
        // Linear from the minimum to the host rate: at 48000 Hz, 0.5 gives 0.5 * 46000 + 2000 =
        // 25000.
        return juce::String (std::nearbyint ((double) value * (hostRate - minimum) + minimum));
    }

    float reductionFromText (const juce::String& text, double hostRate)
    {
        const auto hertz = (float) text.getDoubleValue();
        // The inverse mapping: 25000 at 48000 Hz gives 23000 / 46000 = 0.5.
        return (float) ((hertz - minimumReducedRateHz) / (hostRate - minimumReducedRateHz));
    }

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout (std::function<double()> displayRate)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        // The order of adding sets the host index, so it must follow hostOrder.
        for (const auto* entry : hostOrder)
        {
            // The label hosts show beside a value has always been the ID; it stays what they know.
            const juce::ParameterID id{ entry->id, 0 };

            if (entry->isSwitch)
            {
                const auto attributes = juce::AudioParameterBoolAttributes().withLabel (entry->id).withCategory (juce::AudioProcessorParameter::genericParameter);
                layout.add (std::make_unique<juce::AudioParameterBool> (id, entry->name, entry->defaultValue >= 0.5f, attributes));
                continue;
            }

            auto attributes = juce::AudioParameterFloatAttributes().withLabel (entry->id).withCategory (juce::AudioProcessorParameter::genericParameter);

            // Matched by address, as the table holds pointers to the entries themselves. Both
            // lambdas copy displayRate because the parameters keep them after this function
            // returns.
            if (entry == &reduction)
                attributes = attributes.withStringFromValueFunction ([displayRate] (float value, int)
                                           { return reductionToText (value, displayRate()); })
                                 .withValueFromStringFunction ([displayRate] (const juce::String& text)
                                     { return reductionFromText (text, displayRate()); });

            layout.add (std::make_unique<juce::AudioParameterFloat> (id, entry->name, entry->range(), entry->defaultValue, attributes));
        }

        return layout;
    }
} // namespace vexo::parameters
