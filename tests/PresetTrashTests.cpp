/*
 * Checks that a preset leaves its folder for the desktop's trash with a record good enough to
 * bring it back. Two tests call UserTrash directly; the third goes through the preset manager and
 * its scripted dialogs. Each test runs a table of cases inside one scratch home, so files left by
 * one case are visible to the next, and the loops clear up for that reason. Results are read back
 * from disk with trashEntries.
 */
#include "PresetTestFixture.h"
#include "presets/UserTrash.h"

#include <sys/stat.h>

using namespace vexo;

using namespace vexo::test;

namespace
{
    // Uses lstat, which reports on the link itself, so a symbolic link counts as present even when
    // its target is missing.
    bool existsWithoutFollowingLinks (const juce::File& file)
    {
        struct stat info;
        return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    // Checks the shape only: a 'd' in the pattern accepts any digit, and other characters must
    // match exactly. The lengths are compared first so that one index fits both strings.
    bool looksLikeALocalTime (const juce::String& text)
    {
        const juce::String pattern ("dddd-dd-ddTdd:dd:dd");

        if (text.length() != pattern.length())
            return false;

        for (int i = 0; i < pattern.length(); ++i)
            if (pattern[i] == 'd' ? ! juce::CharacterFunctions::isDigit (text[i]) : text[i] != pattern[i])
                return false;

        return true;
    }
} // namespace

TEST_F (PresetFolderTest, TrashedPresetCanBeRestoredByTheDesktop)
{
    struct Case
    {
        const char* name;
        const char* preset;
        // A file put into the trash beforehand without a record, so trashEntries still finds just
        // one entry; null for none.
        const char* alreadyInTrash;
        const char* nameInTrash;
        // Last part of the stored Path line, with UTF-8 bytes percent-encoded: é becomes %C3%A9, +
        // becomes %2B and % becomes %25.
        const char* escapedName;
        bool isLink;
    };

    const Case cases[]{
        { "preset", "Warm.rcp", nullptr, "Warm.rcp", "Warm.rcp", false },
        { "name already in the trash", "Drums/Kick.rcp", "Kick.rcp", "Kick.2.rcp", "Kick.rcp", false },
        { "spaces, accents and signs", "Café Bass+1 %.rcp", nullptr, "Café Bass+1 %.rcp", "Caf%C3%A9%20Bass%2B1%20%25.rcp", false },
        { "symbolic link", "Linked.rcp", nullptr, "Linked.rcp", "Linked.rcp", true },
    };

    const auto linkTarget = home.getChildFile ("Library/Target.rcp");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (trashFolder.deleteRecursively());
        const juce::String presetName (juce::CharPointer_UTF8 (c.preset));
        const auto preset = presetFolder.getChildFile (presetName);

        if (c.isLink)
        {
            writeText (linkTarget, "the target");
            ASSERT_TRUE (preset.getParentDirectory().createDirectory());
            ASSERT_TRUE (linkTarget.createSymbolicLink (preset, true));
        }
        else
        {
            writeText (preset, presetName);
        }

        if (c.alreadyInTrash != nullptr)
            writeText (trashFolder.getChildFile ("files").getChildFile (c.alreadyInTrash), "an older one");

        ASSERT_TRUE (UserTrash::moveToTrash (preset));

        EXPECT_FALSE (existsWithoutFollowingLinks (preset));
        const auto entries = trashEntries (trashFolder);
        ASSERT_EQ (entries.size(), 1u);
        const auto& entry = entries.front();
        EXPECT_EQ (entry.file.getFileName(), juce::String (juce::CharPointer_UTF8 (c.nameInTrash)));
        EXPECT_EQ (entry.originalPath, preset.getFullPathName());
        // The raw text is checked because trashEntries has already undone the escapes: a record
        // with an unescaped space would decode to the same path. The parent folder contains
        // "Application Support", hence the replaced spaces.
        EXPECT_TRUE (entry.info.loadFileAsString().contains ("Path=" + preset.getParentDirectory().getFullPathName().replace (" ", "%20") + "/" + c.escapedName + "\n"));
        EXPECT_TRUE (looksLikeALocalTime (entry.deletionDate)) << entry.deletionDate;
        EXPECT_EQ (entry.file.isSymbolicLink(), c.isLink);

        if (c.isLink)
        {
            EXPECT_EQ (linkTarget.loadFileAsString(), "the target") << "the link goes, its target stays";
        }

        ASSERT_TRUE (restoreFromTrash (entry));
        // Loading follows the link, so a restored link yields its target's text, and an ordinary
        // preset yields the name written into it.
        EXPECT_EQ (preset.loadFileAsString(), c.isLink ? juce::String ("the target") : presetName);
    }
}

TEST_F (PresetFolderTest, TrashIsTheOneInTheUsersDataFolder)
{
    struct Case
    {
        const char* name;
        // Changes the environment and returns the trash expected from it. It runs inside the loop,
        // so the setting is in force when that case trashes its preset.
        std::function<juce::File()> setDataHome;
    };

    const Case cases[]{
        { "XDG_DATA_HOME set", [this]
            {
                const auto dataHome = home.getChildFile ("elsewhere/data");
                setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
                return dataHome.getChildFile ("Trash");
            } },
        { "XDG_DATA_HOME unset", [this]
            {
                unsetenv ("XDG_DATA_HOME");
                return home.getChildFile (".local/share/Trash");
            } },
        { "XDG_DATA_HOME relative, which does not count", [this]
            {
                setenv ("XDG_DATA_HOME", "relative/data", 1);
                return home.getChildFile (".local/share/Trash");
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expectedTrash = c.setDataHome();
        const auto preset = presetFolder.getChildFile ("Gone.rcp");
        writeText (preset, "x");

        EXPECT_EQ (UserTrash::homeTrashFolder(), expectedTrash);
        ASSERT_TRUE (UserTrash::moveToTrash (preset));
        EXPECT_TRUE (expectedTrash.getChildFile ("files/Gone.rcp").existsAsFile());
        EXPECT_TRUE (expectedTrash.getChildFile ("info/Gone.rcp.trashinfo").existsAsFile());
        // The last two cases expect the same folder, where a leftover Gone.rcp would already
        // occupy the name checked above.
        ASSERT_TRUE (expectedTrash.deleteRecursively());
    }
}

TEST_F (PresetFolderTest, DeletingAPresetMovesItToTheTrashOrAsksWhereThereIsNone)
{
    struct Case
    {
        const char* name;
        bool trashUsable;
        bool confirm;
        bool asked;
        bool deleted;
        bool inTrash;
    };

    const Case cases[]{
        { "trash: moved without a question", true, false, false, true, true },
        { "no trash, user confirms: deleted for good", false, true, true, true, false },
        { "no trash, user declines: kept", false, false, true, false, false },
    };

    auto processor = makeProcessor();
    auto& manager = processor->getPresetManager();
    const auto blocker = home.getChildFile ("blocker");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A data folder below a plain file: no trash can be made there, whoever runs the test.
        writeText (blocker, "a file");
        setenv ("XDG_DATA_HOME", (c.trashUsable ? home.getChildFile (".local/share") : blocker.getChildFile ("share")).getFullPathName().toRawUTF8(), 1);
        // The first case leaves Victim.rcp here, while the later ones expect no entries.
        trashFolder.deleteRecursively();

        const auto preset = presetFolder.getChildFile ("Victim.rcp");
        writeText (preset, "my sound");
        // Made current so that the end of the loop can tell whether deletion clears it.
        manager.currentPresetFile = preset;
        dialogs.questions.clear();
        dialogs.confirm = c.confirm;
        // Stays empty if the callback never runs, which differs from a reported false. The
        // scripted dialogs answer within the call, so no message loop is needed.
        std::optional<bool> reported;

        manager.deletePreset (preset, [&] (bool deleted)
            { reported = deleted; });

        ASSERT_TRUE (reported.has_value());
        EXPECT_EQ (*reported, c.deleted);
        EXPECT_EQ (preset.exists(), ! c.deleted);
        ASSERT_EQ (dialogs.questions.size(), c.asked ? 1u : 0u);

        if (c.asked)
        {
            EXPECT_EQ (dialogs.questions.front().title, "Delete Preset");
            EXPECT_TRUE (dialogs.questions.front().message.contains ("\"Victim\""));
        }

        const auto entries = trashEntries (trashFolder);
        ASSERT_EQ (entries.size(), c.inTrash ? 1u : 0u);

        if (c.inTrash)
        {
            EXPECT_EQ (entries.front().file.loadFileAsString(), "my sound");
        }

        EXPECT_EQ (manager.currentPresetFile, c.deleted ? juce::File() : preset);
        // A declined deletion leaves the file in place.
        preset.deleteFile();
    }
}
