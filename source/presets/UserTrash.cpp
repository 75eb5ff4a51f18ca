#include "UserTrash.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexo
{
#endif

    juce::File UserTrash::homeTrashFolder()
    {
        const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

        // The standard only counts an absolute path; anything else means the default.
        if (juce::File::isAbsolutePath (dataHome))
            return juce::File (dataHome).getChildFile ("Trash");

        return juce::File ("~/.local/share/Trash");
    }

#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        constexpr int maximumNameAttempts = 1000;

        bool existsWithoutFollowingLinks (const juce::File& file)
        {
            struct stat info;
            return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
        }

        /** The path as a trash record holds it: URL-escaped bytes, with the slashes kept. */
        juce::String escapedPath (const juce::File& file)
        {
            juce::String escaped;

            for (const auto* c = file.getFullPathName().toRawUTF8(); *c != 0; ++c)
            {
                const auto byte = (unsigned char) *c;

                const auto isPlain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');

                if (isPlain || juce::String ("/-_.~").containsChar ((juce::juce_wchar) byte))
                    escaped << (char) byte;
                else
                    escaped << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
            }

            return escaped;
        }

        juce::String trashInfoText (const juce::File& file)
        {
            return "[Trash Info]\nPath=" + escapedPath (file) + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
        }

        /** Creates `infoFile` only if nothing has that name yet: the record claims the name in the trash
            before the file moves there, so two programs trashing at once never take the same one.
        */
        enum class Claim
        {
            made,
            taken,
            failed
        };

        Claim claimName (const juce::File& infoFile, const juce::String& text)
        {
            const auto descriptor = open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);

            if (descriptor < 0)
                return errno == EEXIST ? Claim::taken : Claim::failed;

            const auto* bytes = text.toRawUTF8();
            const auto size = (ssize_t) text.getNumBytesAsUTF8();
            const auto written = write (descriptor, bytes, (size_t) size) == size;

            if (close (descriptor) != 0 || ! written)
            {
                infoFile.deleteFile();
                return Claim::failed;
            }

            return Claim::made;
        }

        juce::String nameInTrash (const juce::File& file, int attempt)
        {
            if (attempt == 0)
                return file.getFileName();

            return file.getFileNameWithoutExtension() + "." + juce::String (attempt + 1) + file.getFileExtension();
        }
    } // namespace

    bool UserTrash::moveToTrash (const juce::File& file)
    {
        if (! existsWithoutFollowingLinks (file))
            return false;

        const auto trash = homeTrashFolder();
        const auto filesFolder = trash.getChildFile ("files");
        const auto infoFolder = trash.getChildFile ("info");

        if (! filesFolder.createDirectory() || ! infoFolder.createDirectory())
            return false;

        const auto record = trashInfoText (file);

        for (int attempt = 0; attempt < maximumNameAttempts; ++attempt)
        {
            const auto name = nameInTrash (file, attempt);
            const auto destination = filesFolder.getChildFile (name);
            const auto infoFile = infoFolder.getChildFile (name + ".trashinfo");

            if (existsWithoutFollowingLinks (destination))
                continue;

            const auto claim = claimName (infoFile, record);

            if (claim == Claim::taken)
                continue;

            if (claim == Claim::failed)
                return false;

            // A rename never copies: on another file system it fails (EXDEV) and the file stays.
            if (std::rename (file.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0)
                return true;

            infoFile.deleteFile();
            return false;
        }

        return false;
    }
#else
bool UserTrash::moveToTrash (const juce::File& file)
{
    // The framework reports success for a file that is not there.
    return file.exists() && file.moveToTrash();
}
#endif
} // namespace vexo
