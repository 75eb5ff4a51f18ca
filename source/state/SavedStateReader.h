#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vexo
{
    /** Decodes a saved state (the binary value-tree stream) without trusting it.

        The stream is walked once with every count and length checked against the bytes that are
        left, so a truncated or garbage block is refused before the framework's reader sees it
        (that reader would accept a half-read tree, and reserves storage for whatever child count
        the bytes claim). Bytes after a complete tree are ignored.

        Every name and text must be well-formed UTF-8 and every double finite, so whatever is
        accepted saves to bytes that read back as the same tree, and no NaN reaches the framework.

        Returns an invalid tree when the block does not hold one whole value tree of that kind.
    */
    juce::ValueTree readSavedState (const void* data, size_t numBytes);
} // namespace vexo
