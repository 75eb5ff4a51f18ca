#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vexo
{
    struct UserModelDocument;

    /** A user's model in the saved state: a child of the state tree holding the document itself
        (compressed), its name and its rate, so a project or a preset plays the same model on a
        machine without the file. States without it play the built-in models. */
    namespace userModelState
    {
        inline const juce::Identifier type{ "UserModel" };
        inline const juce::Identifier name{ "name" };
        inline const juce::Identifier sampleRate{ "sampleRate" };
        inline const juce::Identifier document{ "document" };

        /** The child for a checked document. */
        juce::ValueTree make (const UserModelDocument& model);

        /** The document bytes a child holds; empty when they cannot be decoded. */
        juce::MemoryBlock documentOf (const juce::ValueTree& child);
    } // namespace userModelState
} // namespace vexo
