#pragma once

#include <juce_core/juce_core.h>

namespace vexo
{
    /** Moves files to the user's trash, from where the desktop can put them back.

        On Linux this is the freedesktop.org home trash, $XDG_DATA_HOME/Trash or
        ~/.local/share/Trash: the file goes to its "files" folder and a "*.trashinfo" record of where it
        came from to its "info" folder, as file managers expect. (The framework's own moveToTrash on
        Linux writes no such record, ignores $XDG_DATA_HOME and may copy across file systems.) Other
        platforms use the framework's, which hands the file to the system's trash.
    */
    class UserTrash
    {
    public:
        /** Moves `file` to the trash; a symbolic link goes itself and its target stays. Returns false
            when there is no trash for it (the trash cannot be created, or it is on another file
            system); the file is then where it was.
        */
        static bool moveToTrash (const juce::File& file);

        /** The folder of the home trash on Linux. */
        static juce::File homeTrashFolder();
    };
} // namespace vexo
