#include "AtomicFileWriter.h"

#include <cstdio>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexo
{
#endif

    namespace
    {
        constexpr int outputBufferBytes = 16384;
        constexpr int maximumLinksFollowed = 40;

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        /** Gives `destination` the permission bits of `source`, if `source` exists. */
        void copyPermissions (const juce::File& source, const juce::File& destination)
        {
            struct stat info;

            if (stat (source.getFullPathName().toRawUTF8(), &info) == 0)
                chmod (destination.getFullPathName().toRawUTF8(), info.st_mode & 07777);
        }

        /** Waits until the bytes are on the disk, so the rename can never leave an empty file behind
            after a power cut. */
        bool syncToDisk (const juce::File& file)
        {
            const auto descriptor = open (file.getFullPathName().toRawUTF8(), O_RDONLY);

            if (descriptor < 0)
                return false;

            const auto synced = fsync (descriptor) == 0;
            close (descriptor);
            return synced;
        }
#else
    void copyPermissions (const juce::File&, const juce::File&)
    {
    }

    bool syncToDisk (const juce::File&)
    {
        return true;
    }
#endif

        /** Puts `source` in the place of `destination` in one step. Never replaces a folder. */
        bool renameOver (const juce::File& source, const juce::File& destination)
        {
            if (destination.isDirectory())
                return false;

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
            // The framework's own move falls back to deleting the destination and copying, which is
            // neither atomic nor safe for a folder that happens to have the preset's name.
            return std::rename (source.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0;
#else
        return source.replaceFileIn (destination);
#endif
        }
    } // namespace

    juce::File AtomicFileWriter::resolveLinks (const juce::File& file)
    {
        auto resolved = file;

        for (int i = 0; i < maximumLinksFollowed && resolved.isSymbolicLink(); ++i)
            resolved = resolved.getLinkedTarget();

        return resolved;
    }

    juce::File AtomicFileWriter::partialFileFor (const juce::File& target)
    {
        return target.getSiblingFile ("." + target.getFileName() + ".part");
    }

    bool AtomicFileWriter::replaceContent (const juce::File& file, const juce::MemoryBlock& data)
    {
        // Renaming over a link would replace the link itself, so the write goes where it points.
        const auto target = resolveLinks (file);
        const auto partial = partialFileFor (target);

        // A stale partial file from a crash would otherwise be appended to.
        if (partial.exists() && ! partial.deleteFile())
            return false;

        bool written = false;

        {
            juce::FileOutputStream stream (partial, outputBufferBytes);

            if (stream.openedOk())
            {
                written = stream.write (data.getData(), data.getSize());
                stream.flush();
                written = written && stream.getStatus().wasOk();
            }
        }

        // A short write is not reported by the stream, so the size on disk is the final word.
        written = written && partial.getSize() == (juce::int64) data.getSize() && syncToDisk (partial);

        if (written)
        {
            copyPermissions (target, partial);

            if (renameOver (partial, target))
                return true;
        }

        partial.deleteFile();
        return false;
    }
} // namespace vexo
