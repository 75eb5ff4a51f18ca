#pragma once

#include <juce_core/juce_core.h>

namespace vexo::render
{
    /** Prints "vexo-render: " and `message` as one line on stderr, its newlines turned into spaces,
        so every error and warning is one line that a script can match. Callers on several threads
        hold their own lock around it. */
    void printProblemLine (const juce::String& message);
} // namespace vexo::render
