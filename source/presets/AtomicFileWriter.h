#pragma once

#include <juce_core/juce_core.h>

namespace vexo
{
    /** Replaces a file's whole content at once: the bytes go to a hidden sibling first and take the
        file's place only when all of them are on disk, so a failed write (full disk, no permission,
        a crash) never costs the file it was meant to replace.
    */
    class AtomicFileWriter
    {
    public:
        /** Makes `data` the content of `file`. When `file` is a symbolic link, the link's target is
            written and the link stays; a file that already exists keeps its permissions. Returns
            false, with `file` untouched, when the write fails.
        */
        static bool replaceContent (const juce::File& file, const juce::MemoryBlock& data);

        /** The hidden sibling that a write of `target` goes through. Its name is fixed per target, so
            the next write of the same file replaces one that a crash left behind.
        */
        static juce::File partialFileFor (const juce::File& target);

        /** The file that `file` finally points to, following links (at most 40, as the system does). */
        static juce::File resolveLinks (const juce::File& file);
    };
} // namespace vexo
