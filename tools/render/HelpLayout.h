#pragma once

#include <juce_core/juce_core.h>

namespace vexo::render
{
    /** The widest line --help prints: a terminal's default width. */
    constexpr int helpWidth = 80;

    /** `line`, which holds no line break, broken at spaces into lines of at most helpWidth columns,
        each ending in a line break. The lines after the first begin with `indent` spaces, so
        they line up under a column of the first. A word longer than a line stands alone. */
    juce::String wrapLine (const juce::String& line, int indent);
} // namespace vexo::render
