/*
 * Builds the parameter layout the host sees from the table of specs, in the order of hostOrder, as
 * switches or float parameters. One parameter, reduction, is shown and typed as a rate in hertz,
 * so its text depends on the host's rate, which is asked for at each conversion.
 */
#include "ParameterTable.h"

#include <cmath>

namespace vexo::parameters
{
    // Linear in hertz: 0 reads as the minimum rate, 1 as the host's rate and 0.5 as the point
    // halfway between, rounded to a whole number.
    juce::String reductionToText (float value, double hostRate)
    {
        const auto minimum = (double) minimumReducedRateHz;
        return juce::String (std::nearbyint ((double) value * (hostRate - minimum) + minimum));
    }

    // Inverse of reductionToText, apart from its rounding. The result is not limited here: a rate
    // above hostRate gives more than 1. hostRate must differ from the minimum, or the division is
    // by zero.
    float reductionFromText (const juce::String& text, double hostRate)
    {
        const auto hertz = (float) text.getDoubleValue();
        return (float) ((hertz - minimumReducedRateHz) / (hostRate - minimumReducedRateHz));
    }

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout (std::function<double()> displayRate)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        for (const auto* spec : hostOrder)
        {
            // The label hosts show beside a value has always been the ID; it stays what they know.
            const juce::ParameterID id{ spec->id, 0 };

            if (spec->isSwitch)
            {
                const auto attributes = juce::AudioParameterBoolAttributes().withLabel (spec->id).withCategory (juce::AudioProcessorParameter::genericParameter);
                layout.add (std::make_unique<juce::AudioParameterBool> (id, spec->name, spec->defaultValue >= 0.5f, attributes));
                continue;
            }

            auto attributes = juce::AudioParameterFloatAttributes().withLabel (spec->id).withCategory (juce::AudioProcessorParameter::genericParameter);

            // Compares addresses, so it matches the reduction spec itself, not one with equal
            // contents. The lambdas copy displayRate because they live on in the parameter after
            // this function returns.
            if (spec == &reduction)
                attributes = attributes.withStringFromValueFunction ([displayRate] (float value, int)
                                           { return reductionToText (value, displayRate()); })
                                 .withValueFromStringFunction ([displayRate] (const juce::String& text)
                                     { return reductionFromText (text, displayRate()); });

            layout.add (std::make_unique<juce::AudioParameterFloat> (id, spec->name, spec->range(), spec->defaultValue, attributes));
        }

        return layout;
    }
} // namespace vexo::parameters
