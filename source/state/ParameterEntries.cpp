/*
 * Checks the direct children of a decoded state in order and refuses the whole state at the first
 * unusable entry.
 */
#include "ParameterEntries.h"

#include <cmath>
#include <limits>

namespace vexo
{
    bool parameterEntriesAreUsable (const juce::ValueTree& state)
    {
        static const juce::Identifier idProperty ("id");
        static const juce::Identifier valueProperty ("value");

        for (const auto& child : state)
        {
            // A child without an id is passed over, not refused.
            if (! child.hasProperty (idProperty))
                continue;

            if (! child.getProperty (idProperty).isString())
                return false;

            if (! child.hasProperty (valueProperty))
                continue;

            // The same reading the framework makes of the property.
            const auto value = static_cast<double> (child.getProperty (valueProperty));

            // Negated because a comparison with NaN is false, so NaN is refused too.
            if (! (std::abs (value) <= (double) std::numeric_limits<float>::max()))
                return false;
        }

        return true;
    }
} // namespace vexo
