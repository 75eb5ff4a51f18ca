#include "PresetFolderListing.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace vexo
{
    namespace
    {
        /** The folder with every link in its path resolved; the path as given when that fails. */
        juce::File realFolder (const juce::File& folder)
        {
            std::error_code error;
            const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
            return error ? folder : juce::File (juce::String (real.string()));
        }

        bool isSameOrInside (const juce::File& folder, const juce::File& outer)
        {
            return folder == outer || folder.isAChildOf (outer);
        }

        struct Scan
        {
            juce::String extension;
            juce::File realTopFolder;
            std::set<juce::String> visitedFolders;

            void read (const juce::File& folder, PresetFolderListing& listing)
            {
                const auto comesBefore = [] (const juce::File& a, const juce::File& b)
                { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; };

                listing.name = folder.getFileNameWithoutExtension();

                for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::yes))
                {
                    const auto file = entry.getFile();

                    // Hidden files are the system's or half-written saves, never presets the user made.
                    if (entry.isHidden() || file.getFileName().startsWithChar ('.'))
                        continue;

                    if (file.hasFileExtension (extension))
                    {
                        listing.presets.insert (std::upper_bound (listing.presets.begin(), listing.presets.end(), file, comesBefore), file);
                    }
                    else if (entry.isDirectory())
                    {
                        const auto real = realFolder (file);

                        // A link back into the top folder, or to a folder around it, would list the same
                        // presets again, endlessly for a link to a parent; a real sub-folder is listed in its place.
                        if (file.isSymbolicLink() && (isSameOrInside (real, realTopFolder) || realTopFolder.isAChildOf (real)))
                            continue;

                        if (! visitedFolders.insert (real.getFullPathName()).second)
                            continue;

                        listing.subFolders.emplace_back();
                        read (file, listing.subFolders.back());
                    }
                }
            }
        };

        void addPaths (const PresetFolderListing& listing, juce::StringArray& paths)
        {
            for (const auto& folder : listing.subFolders)
                addPaths (folder, paths);

            for (const auto& file : listing.presets)
                paths.add (file.getFullPathName());
        }
    } // namespace

    PresetFolderListing PresetFolderListing::scan (const juce::File& folder, const juce::String& extension)
    {
        const auto realTop = realFolder (folder);
        Scan scan{ extension, realTop, { realTop.getFullPathName() } };
        PresetFolderListing listing;
        scan.read (folder, listing);
        return listing;
    }

    juce::StringArray PresetFolderListing::allPaths() const
    {
        juce::StringArray paths;
        addPaths (*this, paths);
        return paths;
    }
} // namespace vexo
