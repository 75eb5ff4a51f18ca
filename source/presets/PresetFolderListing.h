#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vexo
{
    /** The presets of a folder as the browser lists them: its sub-folders in the order the file
        system gives them, each listed the same way, then its own presets sorted by path ignoring
        case. Hidden entries are left out, and a linked folder is followed only when it leads outside
        the top folder and to a folder not yet listed, so every real folder is read once.
    */
    struct PresetFolderListing
    {
        juce::String name;
        std::vector<PresetFolderListing> subFolders;
        std::vector<juce::File> presets;

        /** Reads `folder` and everything below it for files with `extension` (".rcp"). [message thread] */
        static PresetFolderListing scan (const juce::File& folder, const juce::String& extension);

        /** Every preset, depth first: a folder's sub-folders before its own presets, as the menu counts them. */
        juce::StringArray allPaths() const;
    };
} // namespace vexo
