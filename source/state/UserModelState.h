#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vexo
{
    /** A user's model in the saved state: a child of the state tree holding the document itself
        (compressed), its name and its rate, so a project or a preset plays the same model on a
        machine without the file. States without it play the built-in models. */
    namespace userModelState
    {
        inline const juce::Identifier type{ "UserModel" };
        inline const juce::Identifier name{ "name" };
        inline const juce::Identifier sampleRate{ "sampleRate" };
        inline const juce::Identifier document{ "document" };

        /** The child for a checked document, its name and the rate it plays at. */
        juce::ValueTree make (const juce::MemoryBlock& documentBytes, const juce::String& modelName, double modelRate);

        /** The document bytes a child holds; empty when they cannot be decoded or would be larger
            than `largestBytes`. */
        juce::MemoryBlock documentOf (const juce::ValueTree& child, juce::int64 largestBytes);
    } // namespace userModelState
} // namespace vexo
