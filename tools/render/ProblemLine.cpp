/*
 * Writes one prefixed message to stderr and flushes it at once.
 */
#include "ProblemLine.h"

#include <iostream>

namespace vexo::render
{
    void printProblemLine (const juce::String& message)
    {
        std::cerr << "vexo-render: " << message.replaceCharacter ('\n', ' ') << std::endl;
    }
} // namespace vexo::render
