#pragma once

#include <juce_core/juce_core.h>

namespace vexo::render
{
    /** The --set part of --help: every parameter of the table the processor builds its tree from
        (vexo::parameters::hostOrder) with its ID, name, range, unit and default, one a line (wrapped
        under the range when longer than --help's width), so the help can never disagree with what
        --set accepts. Needs no processor. */
    juce::String describeParameters();
} // namespace vexo::render
