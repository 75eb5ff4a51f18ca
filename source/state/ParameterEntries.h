#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vexo
{
    /** Whether every entry of a decoded state that the parameter tree would apply is usable.

        The tree applies each child of the root by its "id" and its "value" properties. An id must
        be text (the framework turns any other kind into text, and a NaN id there is undefined
        behaviour), and a value must read as a number that is finite in single precision: NaN,
        the text "nan", infinities and numbers beyond the float range are not settings.

        A state that fails is refused whole rather than applied in part: it is corrupt, and half
        of a corrupt preset is a sound nobody saved.
    */
    bool parameterEntriesAreUsable (const juce::ValueTree& state);
} // namespace vexo
