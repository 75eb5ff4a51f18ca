/*
 * Runs the preset browser against real files in a test folder and checks what it lists, which file
 * each operation acts on and when the modified marker shows. A case prepares files, opens the box
 * on the processor's preset manager, acts through the box or the processor, then reads the result
 * from the box, the parameter tree and the disk. The current preset's name and its modified flag
 * live in the parameter tree, so they outlast the box, and some cases close and reopen it to see
 * them picked up again. Selections may notify through the message queue and the tree copies
 * parameters on a timer, so messages are pumped before state that depends on either is read.
 * Dialogs are answered by the fixture's `dialogs` object, whose answer is set before it is needed.
 */
#include "PresetTestFixture.h"
#include "editor/presets/PresetBrowser.h"

#include <thread>

using namespace vexo;

using namespace vexo::test;

namespace
{
    class PresetBrowserTest : public PresetFolderTest
    {
    protected:
        void SetUp() override
        {
            // The base has to come first: creating the processor writes Default.rcp into the
            // preset folder. That file is why cases that need an exact list start by deleting it.
            PresetFolderTest::SetUp();
            processor = makeProcessor();

            // These cases are about the user's own folder; the factory group, listed before it,
            // has cases of its own (FactoryPresetBrowserTests.cpp).
            processor->getPresetManager().factoryFolder = juce::File();
        }

        void TearDown() override
        {
            // The browser was built on the preset manager reached through the processor, so it has
            // to go before the processor does. The base class comes last, once nothing uses its
            // folders any more.
            browser.reset();
            processor.reset();
            PresetFolderTest::TearDown();
        }

        /** Writes a preset whose drive is `drive`, every value in place, making its folder if needed. */
        void savePreset (const juce::String& relativePath, float drive)
        {
            const auto file = presetFolder.getChildFile (relativePath);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            // The tree picks up parameter values on its own timer, so the save waits until it
            // holds the new drive. The processor is left at this drive afterwards, so the last
            // preset a case saves also decides the sound it starts with.
            setPlain (*processor, "driveKnob", drive);
            ASSERT_TRUE (pumpUntil ([this]
                { return treeHoldsParameterValues (*processor); }));
            juce::File saved;
            // `saved` is compared straight after the call, so this relies on the callback having
            // run by the time the call returns.
            processor->getPresetManager().savePresetInternal (nullptr, file, [&saved] (const juce::File& written)
                { saved = written; });
            ASSERT_EQ (saved, file);
        }

        // Writes the two properties straight into the tree without loading a file, so the sound
        // stays as it is and the name need not belong to an existing preset.
        void setCurrent (const juce::String& name, bool modified)
        {
            processor->getParameterTree().state.setProperty ("Current_Selected_Preset", name, nullptr);
            processor->getParameterTree().state.setProperty ("Preset_Has_Been_Modified", modified, nullptr);
        }

        /** Opens the browser as the editor does and lets its first queued notification run. */
        PresetBrowser& openBox()
        {
            // The new box is complete before the assignment destroys an old one. Loops therefore
            // reset `browser` first, so that two boxes never share the manager.
            browser = std::make_unique<PresetBrowser> (processor->getPresetManager());
            runMessagesFor (50);
            return *browser;
        }

        float drive() { return plain (*processor, "driveKnob"); }

        // Declared before the browser: members are destroyed in reverse order, so the browser goes
        // first even where TearDown has not run.
        std::unique_ptr<VexoProcessor> processor;
        std::unique_ptr<PresetBrowser> browser;
    };

    // One menu row reduced to what the cases compare. A sub-menu row is expected to have id 0;
    // presets are numbered from 1.
    struct MenuEntry
    {
        juce::String text;
        int id;
        bool isSubMenu;

        bool operator== (const MenuEntry& other) const { return text == other.text && id == other.id && isSubMenu == other.isSubMenu; }
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // MenuEntry. Without it a failed comparison would print raw bytes.
    void PrintTo (const MenuEntry& e, std::ostream* os)
    {
        *os << "{" << e.text << ", " << e.id << (e.isSubMenu ? ", sub-menu}" : "}");
    }

    // Reads a single level, without going into sub-menus; pass the result of subMenuAt() for the
    // next one down. It also checks on the way that no row is ticked and that only empty sub-menus
    // are disabled.
    std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // The framework disables a sub-menu with nothing in it.
            EXPECT_EQ (item.isEnabled, item.subMenu == nullptr || item.subMenu->getNumItems() > 0) << item.text;
            EXPECT_FALSE (item.isTicked) << item.text;
            entries.push_back ({ item.text, item.itemID, item.subMenu != nullptr });
        }

        return entries;
    }

    // The row must be a sub-menu, since its pointer is dereferenced unchecked; callers first
    // assert the rows with entriesOf(). The result belongs to `menu` and is valid only as long as
    // that is.
    const juce::PopupMenu& subMenuAt (const juce::PopupMenu& menu, int position)
    {
        juce::PopupMenu::MenuItemIterator it (menu);

        // The iterator starts before the first row, so position 0 already takes one call to
        // next().
        for (int i = 0; i <= position; ++i)
            it.next();

        return *it.getItem().subMenu;
    }
} // namespace

// The files hold only "x", so listing must not depend on a preset being readable.
TEST_F (PresetBrowserTest, MenuListsSubFoldersFirstThenThisFoldersPresetsInCaseInsensitiveOrder)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());

    for (const auto* name : { "b.rcp", "A.rcp", "c.RCP", "notes.txt", "Drums/kick.rcp" })
        writeText (presetFolder.getChildFile (name), "x");

    auto& box = openBox();
    const auto& menu = *box.getRootMenu();

    // Ids run through the presets in menu order, with sub-folders counted first: kick in Drums
    // takes 1, so the top level starts at 2. "c.RCP" is listed because the extension is matched
    // without regard to case, while notes.txt gets neither a row nor an id.
    const std::vector<MenuEntry> top{ { "Drums", 0, true }, { "A", 2, false }, { "b", 3, false }, { "c", 4, false } };
    ASSERT_EQ (entriesOf (menu), top);
    EXPECT_EQ (entriesOf (subMenuAt (menu, 0)), (std::vector<MenuEntry>{ { "kick", 1, false } }));

    // The path list keeps the same order as the ids: the path at index i belongs to id i + 1.
    // Other cases rely on this to turn a file into a menu item.
    EXPECT_EQ (processor->getPresetManager().getPresetPaths(),
        juce::StringArray (presetFolder.getChildFile ("Drums/kick.rcp").getFullPathName(),
            presetFolder.getChildFile ("A.rcp").getFullPathName(),
            presetFolder.getChildFile ("b.rcp").getFullPathName(),
            presetFolder.getChildFile ("c.RCP").getFullPathName()));

    EXPECT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getItemText (0), "kick");
    EXPECT_EQ (box.getItemId (3), 4);
}

TEST_F (PresetBrowserTest, SubFoldersAreNamedWithoutExtensionAndShownEvenWhenEmpty)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());
    writeText (presetFolder.getChildFile ("Old.Sets/Vintage.rcp"), "x");
    ASSERT_TRUE (presetFolder.getChildFile ("Old.Sets/Nothing Yet").createDirectory());

    auto& box = openBox();
    const auto& menu = *box.getRootMenu();

    // A folder name is cut at its last dot just like a file name, so "Old.Sets" shows as "Old".
    ASSERT_EQ (entriesOf (menu), (std::vector<MenuEntry>{ { "Old", 0, true } }));
    const auto& oldSets = subMenuAt (menu, 0);
    // The empty folder gets a row but uses up no preset id, so Vintage is still number 1.
    ASSERT_EQ (entriesOf (oldSets), (std::vector<MenuEntry>{ { "Nothing Yet", 0, true }, { "Vintage", 1, false } }));
    EXPECT_TRUE (entriesOf (subMenuAt (oldSets, 0)).empty());
}

TEST_F (PresetBrowserTest, PresetsSortByPlainCharactersIgnoringCase)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());

    for (const auto* name : { "Preset 2.rcp", "preset 10.rcp", "Preset 1.rcp", "PRESET 1a.rcp" })
        writeText (presetFolder.getChildFile (name), "x");

    auto& box = openBox();
    // Characters are compared one by one, not as numbers: "10" comes before "1a" because '0' sorts
    // before 'a', and before "2" because '1' sorts before '2'.
    const juce::StringArray expected ("Preset 1", "preset 10", "PRESET 1a", "Preset 2");

    ASSERT_EQ (box.getNumItems(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (box.getItemText (i), expected[i]);
}

TEST_F (PresetBrowserTest, EveryOperationActsOnTheFileOfTheCurrentPresetNotOnItsName)
{
    // Menu order: Drums/kick, Drums/snare, Default, kick. Two presets are called "kick".
    struct Case
    {
        // `act` has to leave a browser open. `current` is the file, relative to the preset folder,
        // that must then be selected, and `drive` is the sound that must be in place, which need
        // not be the one stored in that file.
        const char* name;
        std::function<void()> act;
        const char* current;
        float drive;
    };

    const auto pick = [this] (const char* relativePath)
    {
        // What the pop-up menu does with the user's choice.
        const auto index = processor->getPresetManager().getPresetPaths().indexOf (presetFolder.getChildFile (relativePath).getFullPathName());
        ASSERT_GE (index, 0) << relativePath;
        // The notification is queued, so the preset is loaded only when messages run, which is
        // after `act` has returned.
        browser->setSelectedId (browser->getItemId (index), juce::sendNotificationAsync);
    };

    // Gives the state a host would store while this preset is loaded. It really loads the preset,
    // so the cases load Default afterwards to make the later restore a visible change.
    const auto projectOf = [this] (const char* relativePath)
    {
        EXPECT_TRUE (processor->getPresetManager().loadPresetFile (presetFolder.getChildFile (relativePath)));
        juce::MemoryBlock project;
        processor->getStateInformation (project);
        return project;
    };

    const auto restore = [this] (const juce::MemoryBlock& project)
    { processor->setStateInformation (project.getData(), (int) project.getSize()); };

    const Case cases[]{
        { "new sound saved in the top folder under a sub-folder's name", [&]
            {
                // With the top-level file gone, the only "kick" in the list when the box opens is
                // the one in Drums. After the save the box has to select the new file, not the
                // entry of that name it already had.
                ASSERT_TRUE (presetFolder.getChildFile ("kick.rcp").deleteFile());
                openBox();
                setPlain (*processor, "driveKnob", 0.8f);
                dialogs.answer = presetFolder.getChildFile ("kick.rcp");
                browser->savePreset();
            },
            "kick.rcp", 0.8f },
        { "window reopened on the top-level preset", [&]
            {
                ASSERT_TRUE (processor->getPresetManager().loadPresetFile (presetFolder.getChildFile ("kick.rcp")));
                openBox();
            },
            "kick.rcp", 0.9f },
        { "preset picked in a sub-folder", [&]
            {
                openBox();
                pick ("Drums/kick.rcp");
            },
            "Drums/kick.rcp", 0.2f },
        { "project restored by the host: the top folder's preset of that name", [&]
            {
                // Only the name leads back to a file here, and the top-level kick.rcp wins. The
                // sound still comes from the project: drive stays at 0.2, whereas loading kick.rcp
                // would have made it 0.9.
                const auto project = projectOf ("Drums/kick.rcp");
                ASSERT_TRUE (processor->getPresetManager().loadPresetFile (presetFolder.getChildFile ("Default.rcp")));
                openBox();
                restore (project);
            },
            "kick.rcp", 0.2f },
        { "project restored by the host: a name only a sub-folder has", [&]
            {
                // No top-level preset is called "snare", so the search by name has to go on into
                // the sub-folder.
                const auto project = projectOf ("Drums/snare.rcp");
                ASSERT_TRUE (processor->getPresetManager().loadPresetFile (presetFolder.getChildFile ("Default.rcp")));
                openBox();
                restore (project);
            },
            "Drums/snare.rcp", 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The box is closed before its files are wiped and rewritten. Emptying the trash as well
        // lets each case expect exactly one entry there at the end.
        browser.reset();
        ASSERT_TRUE (presetFolder.deleteRecursively());
        ASSERT_TRUE (trashFolder.deleteRecursively());
        savePreset ("Default.rcp", 0.1507f);
        savePreset ("Drums/kick.rcp", 0.2f);
        savePreset ("Drums/snare.rcp", 0.3f);
        savePreset ("kick.rcp", 0.9f);

        c.act();
        // Lets queued selections and the tree's timer run, so that a late load of the wrong file
        // would show up in the checks below.
        pumpPastTreeTimer();

        auto& box = *browser;
        const auto current = presetFolder.getChildFile (c.current);
        const auto& paths = processor->getPresetManager().getPresetPaths();
        const auto index = paths.indexOf (current.getFullPathName());
        ASSERT_GE (index, 0);
        // The index tells the two presets called "kick" apart; the text alone could not.
        EXPECT_EQ (box.getSelectedItemIndex(), index);
        EXPECT_EQ (box.getText(), current.getFileNameWithoutExtension());
        EXPECT_NEAR (drive(), c.drive, 1.0e-4f) << "no other file was loaded over it";

        box.selectNextPreset();
        // With four presets, going on from the top-level kick at index 3 gives (3 + 1) % 4 = 0,
        // which is Drums/kick.
        EXPECT_EQ (paths[box.getSelectedItemIndex()], paths[(index + 1) % paths.size()]) << "Next goes on from this file";
        box.selectPreviousPreset();
        EXPECT_EQ (paths[box.getSelectedItemIndex()], current.getFullPathName()) << "Previous comes back to it";

        // Previous has brought the selection back to `current`, so this is the file that has to
        // go.
        box.deleteSelectedPreset();
        const auto trashed = trashEntries (trashFolder);
        ASSERT_EQ (trashed.size(), 1u);
        EXPECT_EQ (trashed.front().originalPath, current.getFullPathName()) << "Delete took this file";
        // Three of the four presets remain, and the Drums folder counts as an entry too.
        EXPECT_EQ (listTree (presetFolder).size(), 4) << "and no other";
    }
}

TEST_F (PresetBrowserTest, StepsWrapAroundAndLoadWhatTheySelect)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());
    const float drives[]{ 0.2f, 0.4f, 0.6f };
    savePreset ("1.rcp", drives[0]);
    savePreset ("2.rcp", drives[1]);
    savePreset ("3.rcp", drives[2]);

    struct Case
    {
        // An index of -1 means nothing is selected. Next then starts at the first preset and
        // Previous at the last, which is 2 here.
        int selectedBefore;
        bool next;
        int selectedAfter;
    };

    const Case cases[]{
        { 2, true, 0 },
        { 0, false, 2 },
        { 0, true, 1 },
        { 1, false, 0 },
        { -1, true, 0 },
        { -1, false, 2 },
    };

    auto& box = openBox();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.next ? "next from " : "previous from ") + juce::String (c.selectedBefore));
        // Selecting silently sets only the starting position and loads nothing, so any load seen
        // afterwards comes from the step.
        box.setSelectedItemIndex (c.selectedBefore, juce::dontSendNotification);
        // No file holds 0.9, so reaching the expected drive proves that the step loaded its
        // preset.
        setPlain (*processor, "driveKnob", 0.9f);

        if (c.next)
            box.selectNextPreset();
        else
            box.selectPreviousPreset();

        EXPECT_EQ (box.getSelectedItemIndex(), c.selectedAfter);
        const auto expectedDrive = drives[c.selectedAfter];
        EXPECT_TRUE (pumpUntil ([&]
            { return std::abs (drive() - expectedDrive) < 1.0e-4f; }))
            << drive();
        // The files are named from 1 and the indexes start at 0, so index 2 must give the name
        // "3".
        EXPECT_EQ (currentPresetName (*processor), juce::String (c.selectedAfter + 1));
    }
}

// With a single preset both steps wrap round to the one already selected. Loading it again would
// bring back the stored 0.3 and lose the user's 0.8.
TEST_F (PresetBrowserTest, SteppingWithOnePresetReloadsNothing)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());
    savePreset ("Solo.rcp", 0.3f);
    setCurrent ("Solo", false);
    auto& box = openBox();
    ASSERT_EQ (box.getSelectedItemIndex(), 0);

    setPlain (*processor, "driveKnob", 0.8f);

    // Straight after the change, and once the marker shows.
    for (const auto markerShown : { false, true })
    {
        SCOPED_TRACE (markerShown ? "marker shown" : "marker not yet shown");

        if (markerShown)
        {
            ASSERT_TRUE (pumpUntil ([&]
                { return box.getText() == "Solo*"; }));
        }

        // On the second pass the box shows "Solo*", which is no item's text, and the steps must
        // still recognise that they stay on the same preset.
        box.selectNextPreset();
        box.selectPreviousPreset();
        EXPECT_NEAR (drive(), 0.8f, 1.0e-4f);
    }

    // A reload that had only been queued would happen here, so the drive is checked once more
    // afterwards.
    pumpPastTreeTimer();
    EXPECT_EQ (box.getText(), "Solo*");
    EXPECT_NEAR (drive(), 0.8f, 1.0e-4f);
    EXPECT_TRUE (dialogs.requests.empty());
}

TEST_F (PresetBrowserTest, EmptyFolderListsNothingAndStepsSelectNothing)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());
    auto& box = openBox();
    ASSERT_EQ (box.getNumItems(), 0);
    // The name comes from the tree, where Default is still current, so it is shown although no
    // item matches it. The selected id therefore stays 0.
    EXPECT_EQ (box.getText(), "Default");

    // Comparing the whole state catches any change the steps might make, to the name and flag as
    // well as to the sound.
    juce::MemoryBlock before;
    processor->getStateInformation (before);

    box.selectNextPreset();
    box.selectPreviousPreset();
    runMessagesFor (100);

    EXPECT_EQ (box.getSelectedId(), 0);
    juce::MemoryBlock after;
    processor->getStateInformation (after);
    EXPECT_EQ (after, before);
    EXPECT_TRUE (dialogs.requests.empty());
}

// The steps form one session: each starts from what the one before it left, so they cannot be
// reordered or run alone.
TEST_F (PresetBrowserTest, MarkerShowsAsSoonAsAParameterDiffersAndGoesWhenLoadedOrSavedAgain)
{
    savePreset ("Alpha.rcp", 0.3f);
    savePreset ("Zed.rcp", 0.6f);
    // Saving Zed left the drive at 0.6, so Default is loaded to start the session with sound, name
    // and flag in agreement.
    ASSERT_TRUE (processor->getPresetManager().loadPresetFile (presetFolder.getChildFile ("Default.rcp")));

    // Menu order: Alpha, Default, Zed. One user's session, step by step.
    struct Step
    {
        // `shown` is the text of the box with its marker, and `modified` is the flag in the tree.
        // Both are checked after each step, because either could change without the other.
        const char* what;
        std::function<void()> act;
        const char* shown;
        bool modified;
    };

    const Step steps[]{
        { "window opened", [] {}, "Default", false },
        { "drive set to the value it already has", [this]
            {
                auto& p = parameter (*processor, "driveKnob");
                // The host is notified although the value is the same, so a notification alone
                // must not count as a modification.
                p.setValueNotifyingHost (p.getValue());
            },
            "Default", false },
        { "drive turned", [this]
            { setPlain (*processor, "driveKnob", 0.8f); },
            "Default*", true },
        { "menu rebuilt", [this]
            { browser->refreshMenu(); },
            "Default*", true },
        { "saved over the preset", [this]
            {
                dialogs.answer = presetFolder.getChildFile ("Default.rcp");
                browser->savePreset();
            },
            "Default", false },
        { "mix turned", [this]
            { setPlain (*processor, "drymixKnob", 50.0f); },
            "Default*", true },
        { "next preset loaded", [this]
            { browser->selectNextPreset(); },
            "Zed", false },
        { "high pass turned with the window closed", [this]
            {
                // No box exists while the knob turns, so the reopened one has to find the change
                // in state kept outside it.
                browser.reset();
                setPlain (*processor, "hpKnob", 200.0f);
                runMessagesFor (50);
                openBox();
            },
            "Zed*", true },
        { "the same preset picked again from the menu", [this]
            { browser->setSelectedId (browser->getItemId (2), juce::sendNotificationAsync); },
            "Zed", false },
        { "output trim automated by the host on another thread", [this]
            { std::thread ([this]
                  { setPlain (*processor, "outtrimKnob", 3.0f); })
                  .join(); },
            "Zed*", true },
    };

    openBox();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        runMessagesFor (50);

        // A change from another thread shows once the tree has copied it, on its own timer.
        EXPECT_TRUE (pumpUntil ([&]
            { return browser->getText() == step.shown; }));
        // Repeats the condition just waited for, because a failure here prints the text that was
        // shown instead.
        EXPECT_EQ (browser->getText(), step.shown);
        EXPECT_EQ ((bool) modifiedFlag (*processor), step.modified);
    }

    // Zed was already selected when it was picked again, so this proves that picking the current
    // preset loads its file: the high pass went from 200 back to 20.
    EXPECT_NEAR (plain (*processor, "hpKnob"), 20.0f, 1.0e-3f) << "the reload brought the stored value back";
}

TEST_F (PresetBrowserTest, LoadingAPresetDoesNotMarkItModified)
{
    savePreset ("Loud.rcp", 0.8f);

    struct Case
    {
        const char* preset;
        float drive;
    };

    // "Default" is the one written when the processor was created.
    const Case cases[]{ { "Loud", 0.8f }, { "Default", 0.1507f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        browser.reset();
        // 0.3 differs from both stored drives, so each load really moves the parameter and gives a
        // false marker the chance to appear.
        setPlain (*processor, "driveKnob", 0.3f);
        ASSERT_TRUE (pumpUntil ([this]
            { return treeHoldsParameterValues (*processor); }));
        setCurrent ("Elsewhere", false);
        auto& box = openBox();

        // Neither case is current yet, since the name was just set to "Elsewhere". The text
        // matches an item, so setting it selects that preset, and the queued notification loads
        // it.
        box.setText (c.preset, juce::sendNotificationAsync);
        ASSERT_TRUE (pumpUntil ([&]
            { return currentPresetName (*processor) == c.preset; }));
        // The tree copies the loaded values on its timer, and that late copy must not be taken for
        // a change by the user.
        pumpPastTreeTimer();

        EXPECT_NEAR (drive(), c.drive, 1.0e-4f);
        EXPECT_FALSE ((bool) modifiedFlag (*processor));
    }
}

TEST_F (PresetBrowserTest, DeleteMovesTheCurrentPresetToTheTrashAndLoadsItsNeighbour)
{
    struct Case
    {
        // `loadedNext` is the preset that follows in the menu, or the one before it when the last
        // is deleted: Default gives Zed, while Zed gives Default.
        const char* deleted;
        bool modified;
        const char* loadedNext;
        float drive;
    };

    // Menu order: Alpha, Default, Zed.
    const Case cases[]{
        { "Alpha", false, "Default", 0.1507f },
        { "Default", false, "Zed", 0.6f },
        { "Zed", false, "Default", 0.1507f },
        { "Zed", true, "Default", 0.1507f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.deleted) + (c.modified ? ", modified" : ""));
        browser.reset();
        // Starts from an empty trash, so that the single entry expected below can only come from
        // this deletion.
        ASSERT_TRUE (trashFolder.deleteRecursively());
        savePreset ("Alpha.rcp", 0.3f);
        savePreset ("Zed.rcp", 0.6f);
        savePreset ("Default.rcp", 0.1507f);
        const auto victim = presetFolder.getChildFile (juce::String (c.deleted) + ".rcp");
        // Taken before any knob is turned, so in the modified case this also shows that the
        // unsaved 0.95 never reached the file that went to the trash.
        const auto bytes = bytesOf (victim);
        ASSERT_TRUE (processor->getPresetManager().loadPresetFile (victim));
        auto& box = openBox();

        if (c.modified)
        {
            setPlain (*processor, "driveKnob", 0.95f);
            ASSERT_TRUE (pumpUntil ([&]
                { return box.getText() == juce::String (c.deleted) + "*"; }));
        }

        box.deleteSelectedPreset();

        EXPECT_FALSE (victim.exists());
        const auto trashed = trashEntries (trashFolder);
        ASSERT_EQ (trashed.size(), 1u);
        EXPECT_EQ (trashed.front().originalPath, victim.getFullPathName());
        EXPECT_EQ (bytesOf (trashed.front().file), bytes);
        EXPECT_TRUE (dialogs.questions.empty()) << "nothing to ask when the trash can take it";

        EXPECT_EQ (box.getMessage(), "Moved \"" + juce::String (c.deleted) + "\" to the trash") << "the window says where it went";
        EXPECT_EQ (box.getNumItems(), 2);
        EXPECT_EQ (box.getText(), c.loadedNext);
        EXPECT_EQ (currentPresetName (*processor), c.loadedNext);
        EXPECT_NEAR (drive(), c.drive, 1.0e-4f);
        // The neighbour has been loaded over any unsaved change, so the flag is off even when the
        // deleted preset was modified.
        EXPECT_FALSE ((bool) modifiedFlag (*processor));

        // Checks that the entry can be turned back into a file; a deletion from which the user
        // could not recover would fail here.
        ASSERT_TRUE (restoreFromTrash (trashed.front()));
    }
}

TEST_F (PresetBrowserTest, DeletingTheLastPresetLeavesNothingSelected)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());
    savePreset ("Only.rcp", 0.4f);
    auto& box = openBox();
    ASSERT_EQ (box.getText(), "Only");

    box.deleteSelectedPreset();

    EXPECT_EQ (trashEntries (trashFolder).size(), 1u);
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (currentPresetName (*processor), "");
    EXPECT_FALSE ((bool) modifiedFlag (*processor));
    // There is no neighbour to load, so only the name and the flag are cleared.
    EXPECT_NEAR (drive(), 0.4f, 1.0e-4f) << "the sound stays";
}

TEST_F (PresetBrowserTest, DeleteDoesNothingWithoutASelectedFile)
{
    savePreset ("Alpha.rcp", 0.3f);
    savePreset ("Zed.rcp", 0.6f);
    const auto zed = presetFolder.getChildFile ("Zed.rcp");
    // The cases remove Zed or put a folder in its place, so its contents are kept to rebuild it
    // before each one.
    const auto zedBytes = bytesOf (zed);

    struct Case
    {
        const char* name;
        // Runs once the box is open, so its list still holds Zed after the file has gone.
        std::function<void (PresetBrowser&)> prepare;
    };

    const Case cases[]{
        { "nothing selected", [] (PresetBrowser& b)
            { b.setSelectedId (0, juce::dontSendNotification); } },
        { "file gone", [&] (PresetBrowser& b)
            {
                // Selects Zed without loading it: the box points to Zed while the tree still names
                // Alpha.
                b.setText ("Zed", juce::dontSendNotification);
                ASSERT_TRUE (zed.deleteFile());
            } },
        { "folder in its place", [&] (PresetBrowser& b)
            {
                b.setText ("Zed", juce::dontSendNotification);
                ASSERT_TRUE (zed.deleteFile());
                ASSERT_TRUE (zed.createDirectory());
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        browser.reset();
        // The previous case may have left nothing or a folder at this path, and a folder would
        // keep the file from being written.
        ASSERT_TRUE (zed.deleteRecursively());
        ASSERT_TRUE (zed.replaceWithData (zedBytes.getData(), zedBytes.getSize()));
        setCurrent ("Alpha", false);
        auto& box = openBox();
        c.prepare (box);
        // Taken after `prepare`, whose own changes to the folder must not be blamed on the
        // deletion.
        const auto filesBefore = listTree (presetFolder);
        const auto nameBefore = currentPresetName (*processor);
        const auto modifiedBefore = (bool) modifiedFlag (*processor);

        box.deleteSelectedPreset();

        EXPECT_EQ (listTree (presetFolder), filesBefore);
        EXPECT_EQ (currentPresetName (*processor), nameBefore);
        EXPECT_EQ ((bool) modifiedFlag (*processor), modifiedBefore);
    }
}

TEST_F (PresetBrowserTest, SaveListsAndSelectsTheNewPresetWithoutMarker)
{
    setCurrent ("Default", false);
    auto& box = openBox();
    setPlain (*processor, "driveKnob", 0.55f);
    // The flag has to be on before the save; otherwise finding it off afterwards would prove
    // nothing.
    ASSERT_TRUE (pumpUntil ([this]
        { return (bool) modifiedFlag (*processor); }));

    dialogs.answer = presetFolder.getChildFile ("Fresh.rcp");
    box.savePreset();

    ASSERT_EQ (dialogs.requests.size(), 1u);
    EXPECT_TRUE (presetFolder.getChildFile ("Fresh.rcp").existsAsFile());
    EXPECT_EQ (box.getText(), "Fresh");
    EXPECT_EQ (box.getItemText (box.getSelectedItemIndex()), "Fresh");
    EXPECT_FALSE ((bool) modifiedFlag (*processor));

    // The rebuild's queued notification reloads the file just written: nothing changes.
    pumpPastTreeTimer();
    EXPECT_EQ (currentPresetName (*processor), "Fresh");
    EXPECT_FALSE ((bool) modifiedFlag (*processor));
    EXPECT_NEAR (drive(), 0.55f, 1.0e-4f);
}

TEST_F (PresetBrowserTest, AFailedSaveSaysWhyAndKeepsThePresetThatWasThere)
{
    savePreset ("Precious.rcp", 0.3f);
    const auto precious = presetFolder.getChildFile ("Precious.rcp");
    const auto bytes = bytesOf (precious);
    ASSERT_TRUE (processor->getPresetManager().loadPresetFile (precious));
    auto& box = openBox();
    setPlain (*processor, "driveKnob", 0.9f);
    ASSERT_TRUE (pumpUntil ([&]
        { return box.getText() == "Precious*"; }));

    // The answer is the file that already exists, so the failing write is aimed at a preset that
    // has something to lose.
    dialogs.answer = precious;
    {
        // As on a full disk: no file grows past a few bytes.
        const ScopedFileSizeLimit limit (16);
        box.savePreset();
    }

    // An unchanged file means the part that was written never took the place of the old preset.
    EXPECT_EQ (bytesOf (precious), bytes);
    EXPECT_EQ (box.getMessage(), "Could not save \"Precious\": the disk took only part of it");
    EXPECT_EQ (box.getText(), "Precious*") << "the preset stays current and modified";

    // The message goes after a while; cancelling a save says nothing.
    ASSERT_TRUE (pumpUntil ([&]
        { return box.getMessage().isEmpty(); },
        PresetBrowser::messageMilliseconds + 2000));
    // An empty file stands for a cancelled chooser.
    dialogs.answer = juce::File();
    box.savePreset();
    EXPECT_TRUE (box.getMessage().isEmpty());
}

TEST_F (PresetBrowserTest, StateRestoredByTheHostStillGetsMarkedModified)
{
    juce::MemoryBlock project;
    // Puts "From Host" into the stored state and then switches back to Default, so that the name
    // seen after the restore can only come from the project.
    setCurrent ("From Host", false);
    processor->getStateInformation (project);
    setCurrent ("Default", false);

    openBox();
    // The state is restored while the box is open. Whatever watches for changes has to go on
    // working with it, or the knob turned below would leave the flag off.
    processor->setStateInformation (project.getData(), (int) project.getSize());
    ASSERT_EQ (currentPresetName (*processor), "From Host");

    setPlain (*processor, "driveKnob", 0.66f);
    EXPECT_TRUE (pumpUntil ([this]
        { return (bool) modifiedFlag (*processor); }));
}

TEST_F (PresetBrowserTest, LinkedFoldersNeverMakeTheMenuRecurse)
{
    struct Link
    {
        // `at` is where the link is made, relative to the preset folder. Five ".." lead from there
        // up to `home`, so "../../../../../Library/Back" lies inside Library. `target` is a
        // function because it is resolved only when the link is created, after the folders have
        // been rebuilt.
        const char* at;
        std::function<juce::File()> target;
    };

    struct Case
    {
        const char* name;
        std::vector<Link> links;
        // Names in sorted order with repeats kept, so a folder reached by two ways and listed
        // twice would make the comparison fail.
        juce::StringArray listed;
    };

    const auto library = home.getChildFile ("Library");
    const auto parent = [this]
    { return presetFolder.getParentDirectory(); };
    const auto self = [this]
    { return presetFolder; };
    const auto drums = [this]
    { return presetFolder.getChildFile ("Drums"); };
    const auto shared = [library]
    { return library; };
    const auto loopA = [this]
    { return home.getChildFile ("LoopA"); };

    const Case cases[]{
        { "link to the parent folder", { { "Up", parent } }, { "Default", "Kick" } },
        { "two links to parents and one to the folder itself",
            { { "Up", parent }, { "Drums/Home", [this]
                                    { return home; } },
                { "Drums/Again", self } },
            { "Default", "Kick" } },
        { "link to a sub-folder, listed in its own place", { { "Kicks", drums } }, { "Default", "Kick" } },
        { "two links to one folder elsewhere, listed once", { { "Shared", shared }, { "Shared Too", shared } }, { "Borrowed", "Default", "Kick" } },
        { "folder elsewhere that links back", { { "Shared", shared }, { "../../../../../Library/Back", self } }, { "Borrowed", "Default", "Kick" } },
        { "two folders elsewhere that link to each other",
            { { "A", loopA }, { "../../../../../LoopA/ToB", [this]
                                  { return home.getChildFile ("LoopB"); } },
                { "../../../../../LoopB/ToA", loopA } },
            { "Default", "InA", "InB", "Kick" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        browser.reset();
        // By default deleteRecursively() removes a link without following it, so clearing a folder
        // that links to its parent leaves the parent alone.
        ASSERT_TRUE (presetFolder.deleteRecursively());

        // Some links are made inside these folders, so they too have to be cleared before the next
        // case.
        for (const auto* folder : { "Library", "LoopA", "LoopB" })
            ASSERT_TRUE (home.getChildFile (folder).deleteRecursively());

        savePreset ("Default.rcp", 0.2f);
        savePreset ("Drums/Kick.rcp", 0.3f);
        writeText (library.getChildFile ("Borrowed.rcp"), "x");
        writeText (home.getChildFile ("LoopA/InA.rcp"), "x");
        writeText (home.getChildFile ("LoopB/InB.rcp"), "x");

        // Called on the target, with the place of the link as argument. The files above are
        // written first because the folder that will contain the link has to exist.
        for (const auto& link : c.links)
            ASSERT_TRUE (link.target().createSymbolicLink (presetFolder.getChildFile (link.at), false)) << link.at;

        // A walk that followed the links without keeping track of visited folders would go round
        // in circles here.
        openBox();

        // By name: which of two links to one folder is read first is the file system's choice.
        juce::StringArray listed;

        for (const auto& path : processor->getPresetManager().getPresetPaths())
            listed.add (juce::File (path).getFileNameWithoutExtension());

        listed.sort (true);
        EXPECT_EQ (listed, c.listed);
    }
}

TEST_F (PresetBrowserTest, HiddenFilesAndFoldersAreNeverListed)
{
    // Each hidden entry tests something different: a part file at the top and in a sub-folder, a
    // dot file with the right extension, and an ordinary preset name inside a hidden folder.
    const char* files[]{
        ".Default.rcp.part",
        ".Half Written.rcp",
        ".git/objects.rcp",
        "Drums/.Kick.rcp.part",
        "Drums/Kick.rcp",
    };

    for (const auto* file : files)
        writeText (presetFolder.getChildFile (file), "x");

    auto& box = openBox();

    // Default.rcp is the file written when the processor was created. Kick takes id 1, so Default
    // has 2, and the hidden files have used up no ids.
    EXPECT_EQ (entriesOf (*box.getRootMenu()), (std::vector<MenuEntry>{ { "Drums", 0, true }, { "Default", 2, false } }));
    EXPECT_EQ (processor->getPresetManager().getPresetPaths(),
        juce::StringArray (presetFolder.getChildFile ("Drums/Kick.rcp").getFullPathName(), presetFolder.getChildFile ("Default.rcp").getFullPathName()));
}

TEST_F (PresetBrowserTest, SavedPresetIsListedAtOnceWithTheExtensionAndSteppedThrough)
{
    struct Case
    {
        // `typed` is the chooser's answer without an extension. For "v1.2" the extension has to be
        // added after the ".2", giving "v1.2.rcp"; replacing what follows the dot would give
        // "v1.rcp".
        const char* typed;
        const char* listedAs;
    };

    const Case cases[]{
        { "Crunchy", "Crunchy.rcp" },
        { "Drums/Fill", "Drums/Fill.rcp" },
        { "v1.2", "v1.2.rcp" },
    };

    ASSERT_TRUE (presetFolder.getChildFile ("Drums").createDirectory());
    auto& box = openBox();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto listed = presetFolder.getChildFile (c.listedAs);
        // Going round the menu loads other presets, so the drive is turned again before each save.
        setPlain (*processor, "driveKnob", 0.77f);
        dialogs.answer = presetFolder.getChildFile (c.typed);

        box.savePreset();

        const auto& paths = processor->getPresetManager().getPresetPaths();
        const auto index = paths.indexOf (listed.getFullPathName());
        ASSERT_GE (index, 0) << "listed at once";
        EXPECT_EQ (box.getSelectedItemIndex(), index);
        EXPECT_EQ (box.getText(), listed.getFileNameWithoutExtension());

        // Once round the whole menu with Next: the new preset is one of its stops.
        juce::StringArray visited;

        // As many steps as there are presets end on the starting one. After the first save there
        // are two, Crunchy and Default, so Next visits Default and then Crunchy.
        for (int i = 0; i < paths.size(); ++i)
        {
            box.selectNextPreset();
            visited.add (paths[box.getSelectedItemIndex()]);
        }

        EXPECT_TRUE (visited.contains (listed.getFullPathName()));
        // A preset visited twice would shorten the list here, so an equal count means that none
        // was repeated or left out.
        visited.removeDuplicates (false);
        EXPECT_EQ (visited.size(), paths.size()) << "every preset once";
    }
}

TEST_F (PresetBrowserTest, WindowKeepsWorkingWhileADialogIsOpen)
{
    struct Case
    {
        const char* name;
        // `open` starts the dialog and returns while it waits. `answers` has one function per
        // dialog in the order they appear, so replacing a file needs two: one for the chooser and
        // one for the question.
        std::function<void()> open;
        std::vector<std::function<void()>> answers;
        std::function<void()> checkOutcome;
    };

    const auto kept = presetFolder.getChildFile ("Kept.rcp");
    const auto blocker = home.getChildFile ("blocker");

    const Case cases[]{
        { "save chooser, confirmed", [this]
            { browser->savePreset(); },
            { [this]
                { dialogs.answer = presetFolder.getChildFile ("Later"); } },
            [this]
            {
                EXPECT_TRUE (presetFolder.getChildFile ("Later.rcp").existsAsFile());
                EXPECT_EQ (browser->getText(), "Later");
            } },
        { "save chooser, cancelled", [this]
            { browser->savePreset(); },
            { [this]
                { dialogs.answer = juce::File(); } },
            [this]
            {
                EXPECT_EQ (listTree (presetFolder), juce::StringArray ("Default.rcp", "Kept.rcp"));
                EXPECT_EQ (browser->getText(), "Default*");
            } },
        { "replace question, confirmed", [this]
            { browser->savePreset(); },
            { [this]
                { dialogs.answer = presetFolder.getChildFile ("Kept"); },
                [this]
                { dialogs.confirm = true; } },
            [&]
            {
                // The file has to equal the state read now, so it holds the sound at the time of
                // the confirmation, including knobs turned while the dialogs were open, and not
                // the sound at the click.
                juce::MemoryBlock state;
                processor->getStateInformation (state);
                EXPECT_EQ (bytesOf (kept), state);
                EXPECT_EQ (browser->getText(), "Kept");
            } },
        { "window closed while the save chooser is open", [this]
            { browser->savePreset(); },
            { [this]
                {
                    // The box is destroyed before its dialog is answered, so the save has to
                    // finish without touching it. The outcome is then read from the processor, as
                    // there is no box left to ask.
                    browser.reset();
                    dialogs.answer = presetFolder.getChildFile ("Closed");
                } },
            [this]
            {
                EXPECT_TRUE (presetFolder.getChildFile ("Closed.rcp").existsAsFile());
                EXPECT_EQ (currentPresetName (*processor), "Closed");
            } },
        { "delete question without a trash, declined", [&]
            {
                // The data folder is set to a path below an ordinary file. It cannot be created
                // there, so no trash is available and the deletion has to ask first.
                writeText (blocker, "a file");
                setenv ("XDG_DATA_HOME", blocker.getChildFile ("share").getFullPathName().toRawUTF8(), 1);
                browser->deleteSelectedPreset(); },
            { [this]
                { dialogs.confirm = false; } },
            [this]
            {
                EXPECT_TRUE (presetFolder.getChildFile ("Default.rcp").existsAsFile());
                EXPECT_EQ (browser->getText(), "Default*");
            } },
        { "chooser for a preset that has gone, confirmed", [&]
            {
                // The file is moved after the box has listed it; in the order Default, Kept, index
                // 1 still stands for Kept. The selection is queued, so the chooser appears only
                // while the loop below pumps messages.
                ASSERT_TRUE (kept.moveFileTo (home.getChildFile ("Moved.rcp")));
                browser->setSelectedId (browser->getItemId (1), juce::sendNotificationAsync); },
            { [this]
                { dialogs.answer = home.getChildFile ("Moved.rcp"); } },
            [this]
            {
                // The preset keeps the name that was picked in the menu, although its sound comes
                // from Moved.rcp.
                EXPECT_EQ (currentPresetName (*processor), "Kept");
                EXPECT_NEAR (drive(), 0.4f, 1.0e-4f);
            } },
    };

    dialogs.holdAnswers = true;
    // Goes up by one for each answer and is never reset, so every turn really changes the
    // parameter, even from one case to the next.
    float trim = 0.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        browser.reset();
        ASSERT_TRUE (presetFolder.deleteRecursively());
        // The environment belongs to the whole process, so the path changed by the case without a
        // trash has to be put back before the next one.
        setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        // Declining is the starting point, so a case that needs a confirmation has to give it
        // itself.
        dialogs.confirm = false;
        savePreset ("Kept.rcp", 0.4f);
        savePreset ("Default.rcp", 0.2f);
        openBox();

        c.open();
        // Taken after `open`, because one case moves a file there as part of its setup.
        const auto filesWhileOpen = listTree (presetFolder);
        const auto nameWhileOpen = currentPresetName (*processor);

        for (const auto& answer : c.answers)
        {
            // The click has returned with the dialog still open, and the window goes on: a knob
            // turned now gets its preset marked as usual.
            setPlain (*processor, "outtrimKnob", trim += 1.0f);
            EXPECT_TRUE (pumpUntil ([this]
                { return (bool) modifiedFlag (*processor); }));
            ASSERT_TRUE (dialogs.held != nullptr) << "a dialog is waiting for the user";
            EXPECT_EQ (listTree (presetFolder), filesWhileOpen) << "nothing happens before the answer";
            EXPECT_EQ (currentPresetName (*processor), nameWhileOpen);

            // Only prepares the reply; answerHeld() then hands it to the waiting dialog, so the
            // order matters.
            answer();
            dialogs.answerHeld();
        }

        runMessagesFor (50);
        // After the last answer no further dialog may be waiting, which shows that the case listed
        // all of them.
        EXPECT_TRUE (dialogs.held == nullptr);
        c.checkOutcome();
    }
}
