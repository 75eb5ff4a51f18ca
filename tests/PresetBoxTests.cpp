/*
 * Runs the preset menu against files in a test folder and a real processor, checking what it
 * lists, selects, loads, deletes and saves. A typical test writes preset files, sets the current
 * name and modified flag in the processor's tree, opens the box, acts on it, and compares the box,
 * the tree and the folder. Item IDs count from 1 in menu order, and the manager's path list
 * follows the same order from 0. Loads and the modified flag can depend on queued messages or
 * timers, so tests run the message loop before checking them.
 */
#include "PresetTestFixture.h"
#include "presets/PresetBox.h"

using namespace vexo::test;

namespace
{
    class PresetBoxTest : public PresetFolderTest
    {
    protected:
        void SetUp() override
        {
            // The base class goes first. Creating the processor then writes "Default.rcp" into the
            // preset folder, which is why tests that need an exact listing begin by deleting that
            // file.
            PresetFolderTest::SetUp();
            processor = makeProcessor();
        }

        void TearDown() override
        {
            // Reverse order of creation: the browser was built on a reference to the processor's
            // preset manager, so it has to go before the processor does.
            browser.reset();
            processor.reset();
            PresetFolderTest::TearDown();
        }

        /** Writes a preset whose drive is `drive`, every value in place. */
        void savePreset (const juce::String& relativePath, float drive)
        {
            // This moves the processor's own drive, which stays at the new value afterwards. The
            // wait is needed because the tree takes over parameter changes with a delay. A failed
            // assertion here leaves this helper, not the calling test.
            setPlain (*processor, "driveKnob", drive);
            ASSERT_TRUE (pumpUntil ([this]
                { return treeHoldsParameterValues (*processor); }));
            processor->presetManager->savePresetInternal (nullptr, presetFolder.getChildFile (relativePath));
        }

        void setCurrent (const juce::String& name, bool modified)
        {
            processor->parameterTree->state.setProperty ("Current_Selected_Preset", name, nullptr);
            processor->parameterTree->state.setProperty ("Preset_Has_Been_Modified", modified, nullptr);
        }

        /** Opens the browser as the editor does and lets its first queued notification run. */
        PresetBox& openBox()
        {
            // The new box is built before the assignment destroys an old one, so tests that reopen
            // reset the browser first to avoid two boxes on one manager. References returned
            // earlier end with the old box.
            browser = std::make_unique<PresetBox> (*processor->presetManager);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            return *browser;
        }

        float drive() { return plain (*processor, "driveKnob"); }

        std::unique_ptr<ZuduzarezAudioProcessor> processor;
        std::unique_ptr<PresetBox> browser;
    };

    // One menu line reduced to what the tests compare. Sub-menus have ID 0, as the IDs from 1 up
    // belong to presets. PrintTo makes a mismatch readable in Google Test's output.
    struct MenuEntry
    {
        juce::String text;
        int id;
        bool isSubMenu;

        bool operator== (const MenuEntry& other) const { return text == other.text && id == other.id && isSubMenu == other.isSubMenu; }
    };

    void PrintTo (const MenuEntry& e, std::ostream* os)
    {
        *os << "{" << e.text << ", " << e.id << (e.isSubMenu ? ", sub-menu}" : "}");
    }

    // Reads a single level, because the iterator does not go down into sub-menus; callers fetch
    // those through subMenuAt. Each call also checks the enabled and ticked state of the items it
    // passes.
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

    // The iterator starts before the first item, so position 0 already takes one step, hence the
    // <= in the loop. The item must exist and have a sub-menu, which callers establish first with
    // a fatal check of the entries. The reference points into the given menu and must not outlive
    // its items.
    const juce::PopupMenu& subMenuAt (const juce::PopupMenu& menu, int position)
    {
        juce::PopupMenu::MenuItemIterator it (menu);

        for (int i = 0; i <= position; ++i)
            it.next();

        return *it.getItem().subMenu;
    }
} // namespace

TEST_F (PresetBoxTest, MenuListsSubFoldersFirstThenThisFoldersPresetsInCaseInsensitiveOrder)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());

    for (const auto* name : { "b.rcp", "A.rcp", "c.RCP", "notes.txt", "Drums/kick.rcp" })
        writeText (presetFolder.getChildFile (name), "x");

    auto& box = openBox();
    const auto& menu = *box.getRootMenu();

    // IDs are given depth first: kick in the sub-folder gets 1, then A, b and c get 2, 3 and 4.
    // The folder line uses up none.
    const std::vector<MenuEntry> top{ { "Drums", 0, true }, { "A", 2, false }, { "b", 3, false }, { "c", 4, false } };
    ASSERT_EQ (entriesOf (menu), top);
    EXPECT_EQ (entriesOf (subMenuAt (menu, 0)), (std::vector<MenuEntry>{ { "kick", 1, false } }));

    EXPECT_EQ (processor->presetManager->presetPaths,
        juce::StringArray (presetFolder.getChildFile ("Drums/kick.rcp").getFullPathName(),
            presetFolder.getChildFile ("A.rcp").getFullPathName(),
            presetFolder.getChildFile ("b.rcp").getFullPathName(),
            presetFolder.getChildFile ("c.RCP").getFullPathName()));

    EXPECT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getItemText (0), "kick");
    EXPECT_EQ (box.getItemId (3), 4);
}

TEST_F (PresetBoxTest, SubFoldersAreNamedWithoutExtensionAndShownEvenWhenEmpty)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());
    // The dot makes "Sets" count as an extension, so the folder is shown as "Old".
    writeText (presetFolder.getChildFile ("Old.Sets/Vintage.rcp"), "x");
    ASSERT_TRUE (presetFolder.getChildFile ("Old.Sets/Nothing Yet").createDirectory());

    auto& box = openBox();
    const auto& menu = *box.getRootMenu();

    ASSERT_EQ (entriesOf (menu), (std::vector<MenuEntry>{ { "Old", 0, true } }));
    const auto& oldSets = subMenuAt (menu, 0);
    ASSERT_EQ (entriesOf (oldSets), (std::vector<MenuEntry>{ { "Nothing Yet", 0, true }, { "Vintage", 1, false } }));
    EXPECT_TRUE (entriesOf (subMenuAt (oldSets, 0)).empty());
}

TEST_F (PresetBoxTest, PresetsSortByPlainCharactersIgnoringCase)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());

    for (const auto* name : { "Preset 2.rcp", "preset 10.rcp", "Preset 1.rcp", "PRESET 1a.rcp" })
        writeText (presetFolder.getChildFile (name), "x");

    auto& box = openBox();
    // Characters are compared one by one: in "preset 10" and "PRESET 1a" the 0 comes before the a,
    // and both precede "Preset 2" because 1 comes before 2. An order that read the digits as
    // numbers would put 10 last.
    const juce::StringArray expected ("Preset 1", "preset 10", "PRESET 1a", "Preset 2");

    ASSERT_EQ (box.getNumItems(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (box.getItemText (i), expected[i]);
}

TEST_F (PresetBoxTest, CurrentNameSelectsTheFirstMatchInMenuOrder)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Drums").createDirectory());
    savePreset ("Kick.rcp", 0.3f);
    savePreset ("Drums/Kick.rcp", 0.5f);
    setCurrent ("Kick", false);

    auto& box = openBox();

    // Two presets are called Kick. Sub-folders are listed first, so the one in Drums has ID 1 and
    // the one beside Default has ID 3; the lower one is selected.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (processor->presetManager->presetPaths[0], presetFolder.getChildFile ("Drums/Kick.rcp").getFullPathName());
    EXPECT_EQ (box.getText(), "Kick");
}

TEST_F (PresetBoxTest, StepsWrapAroundAndLoadWhatTheySelect)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());
    const float drives[]{ 0.2f, 0.4f, 0.6f };
    savePreset ("1.rcp", drives[0]);
    savePreset ("2.rcp", drives[1]);
    savePreset ("3.rcp", drives[2]);

    // Positions are item indices. With three presets, next from 2 wraps to 0 and previous from 0
    // wraps to 2. With nothing selected (-1), next starts at the first item and previous at the
    // last.
    struct Case
    {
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
        // Set silently, so that the starting position requests no load. The drive then goes to
        // 0.9, which no preset here holds, so reaching the expected drive shows that a load took
        // place.
        box.setSelectedItemIndex (c.selectedBefore, juce::dontSendNotification);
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
        EXPECT_EQ (currentPresetName (*processor), juce::String (c.selectedAfter + 1));
    }
}

TEST_F (PresetBoxTest, SteppingWithOnePresetReloadsNothing)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());
    savePreset ("Solo.rcp", 0.3f);
    setCurrent ("Solo", false);
    auto& box = openBox();
    ASSERT_EQ (box.getSelectedItemIndex(), 0);

    // Both steps wrap from index 0 to index 0. The drive now differs from the 0.3 in the file, so
    // a reload would be visible.
    setPlain (*processor, "driveKnob", 0.8f);
    box.selectNextPreset();
    box.selectPreviousPreset();
    pumpPastTreeTimer();

    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    EXPECT_NEAR (drive(), 0.8f, 1.0e-4f);
    EXPECT_TRUE (chooser.requests.empty());
}

TEST_F (PresetBoxTest, EmptyFolderListsNothingAndStepsSelectNothing)
{
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());
    auto& box = openBox();
    ASSERT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getText(), "Default");

    juce::MemoryBlock before;
    processor->getStateInformation (before);

    box.selectNextPreset();
    box.selectPreviousPreset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (box.getSelectedId(), 0);
    juce::MemoryBlock after;
    processor->getStateInformation (after);
    EXPECT_EQ (after, before);
    EXPECT_TRUE (chooser.requests.empty());
}

TEST_F (PresetBoxTest, ChangeMarksThePresetModifiedAndTheNextRebuildShowsTheMarker)
{
    savePreset ("Alpha.rcp", 0.3f);
    savePreset ("Zed.rcp", 0.6f);

    struct Case
    {
        bool next;
        const char* selected;
        float drive;
    };

    // The marker leaves nothing selected, so next goes to the first item, Alpha, and previous to
    // the last, Zed. Counted from Default at index 1, the two steps would land the other way
    // round.
    const Case cases[]{ { true, "Alpha", 0.3f }, { false, "Zed", 0.6f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selected);
        browser.reset();
        setCurrent ("Default", false);
        auto& box = openBox();
        ASSERT_EQ (box.getText(), "Default");
        ASSERT_EQ (box.getSelectedItemIndex(), 1);

        setPlain (*processor, "driveKnob", 0.9f);
        ASSERT_TRUE (pumpUntil ([this]
            { return (bool) modifiedFlag (*processor); }));
        EXPECT_EQ (box.getText(), "Default");

        // The flag changes first and the text follows at the rebuild. "Default*" matches no item,
        // so the selected index becomes -1.
        box.refreshMenu();
        EXPECT_EQ (box.getText(), "Default*");
        EXPECT_EQ (box.getSelectedItemIndex(), -1);

        if (c.next)
            box.selectNextPreset();
        else
            box.selectPreviousPreset();

        EXPECT_EQ (box.getText(), c.selected);
        EXPECT_TRUE (pumpUntil ([&]
            { return currentPresetName (*processor) == c.selected; }));
        EXPECT_NEAR (drive(), c.drive, 1.0e-4f);
        EXPECT_FALSE ((bool) modifiedFlag (*processor));
    }
}

TEST_F (PresetBoxTest, LoadingAPresetDoesNotMarkItModified)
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
        // Changed while the browser is closed and waited out before the flag is cleared, so this
        // change cannot be what sets the flag later. Neither preset holds 0.3, so the load is
        // visible.
        setPlain (*processor, "driveKnob", 0.3f);
        ASSERT_TRUE (pumpUntil ([this]
            { return treeHoldsParameterValues (*processor); }));
        setCurrent ("Elsewhere", false);
        auto& box = openBox();

        box.setText (c.preset, juce::sendNotificationAsync);
        ASSERT_TRUE (pumpUntil ([&]
            { return currentPresetName (*processor) == c.preset; }));
        // Loaded values reach the tree with a delay; waiting past its timer gives a late change of
        // the flag time to show.
        pumpPastTreeTimer();

        EXPECT_NEAR (drive(), c.drive, 1.0e-4f);
        EXPECT_FALSE ((bool) modifiedFlag (*processor));
    }
}

TEST_F (PresetBoxTest, DeleteRemovesTheSelectedFileAndClearsTheCurrentPreset)
{
    savePreset ("Alpha.rcp", 0.3f);
    savePreset ("Zed.rcp", 0.6f);
    setCurrent ("Zed", true);
    auto& box = openBox();
    // The flag makes the box open with the marked text, which selects no item, so Zed is selected
    // here. The order is Alpha, Default, Zed, hence index 2.
    box.setText ("Zed", juce::sendNotificationSync);
    ASSERT_EQ (box.getSelectedItemIndex(), 2);

    box.deleteSelectedPreset();

    EXPECT_FALSE (presetFolder.getChildFile ("Zed.rcp").exists());
    EXPECT_EQ (currentPresetName (*processor), "");
    EXPECT_FALSE ((bool) modifiedFlag (*processor));
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (processor->presetManager->presetPaths.size(), 2);

    // Notifications still queued get to run here; they must not select or load another preset
    // after the deletion.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (currentPresetName (*processor), "");
}

TEST_F (PresetBoxTest, DeleteDoesNothingWithoutASelectedFile)
{
    savePreset ("Alpha.rcp", 0.3f);
    savePreset ("Zed.rcp", 0.6f);
    const auto zed = presetFolder.getChildFile ("Zed.rcp");
    const auto zedBytes = bytesOf (zed);

    struct Case
    {
        const char* name;
        std::function<void (PresetBox&)> prepare;
    };

    const Case cases[]{
        { "nothing selected", [] (PresetBox& b)
            { b.setSelectedId (0, juce::dontSendNotification); } },
        { "marker shown", [this] (PresetBox& b)
            {
                setCurrent ("Zed", true);
                b.refreshMenu();
            } },
        { "file gone", [&] (PresetBox& b)
            {
                b.setText ("Zed", juce::dontSendNotification);
                ASSERT_TRUE (zed.deleteFile());
            } },
        { "folder in its place", [&] (PresetBox& b)
            {
                // The box still shows Zed, and its path exists again, but as a folder. Testing for
                // existence alone would not be enough to spare it.
                b.setText ("Zed", juce::dontSendNotification);
                ASSERT_TRUE (zed.deleteFile());
                ASSERT_TRUE (zed.createDirectory());
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        browser.reset();
        // Clears what an earlier case may have left, be it a file, nothing or a folder, before the
        // original bytes are written back.
        ASSERT_TRUE (zed.deleteRecursively());
        ASSERT_TRUE (zed.replaceWithData (zedBytes.getData(), zedBytes.getSize()));
        setCurrent ("Alpha", false);
        auto& box = openBox();
        c.prepare (box);
        const auto filesBefore = listTree (presetFolder);
        const auto nameBefore = currentPresetName (*processor);
        const auto modifiedBefore = (bool) modifiedFlag (*processor);

        box.deleteSelectedPreset();

        EXPECT_EQ (listTree (presetFolder), filesBefore);
        EXPECT_EQ (currentPresetName (*processor), nameBefore);
        EXPECT_EQ ((bool) modifiedFlag (*processor), modifiedBefore);
    }
}

TEST_F (PresetBoxTest, SaveListsAndSelectsTheNewPresetWithoutMarker)
{
    setCurrent ("Default", false);
    auto& box = openBox();
    setPlain (*processor, "driveKnob", 0.55f);
    ASSERT_TRUE (pumpUntil ([this]
        { return (bool) modifiedFlag (*processor); }));

    // The answer has to be in place before the call, because the request, the written file and the
    // new selection are all checked without running the message loop in between.
    chooser.answer = presetFolder.getChildFile ("Fresh.rcp");
    box.savePreset();

    ASSERT_EQ (chooser.requests.size(), 1u);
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

TEST_F (PresetBoxTest, StateRestoredByTheHostStillGetsMarkedModified)
{
    juce::MemoryBlock project;
    setCurrent ("From Host", false);
    processor->getStateInformation (project);
    setCurrent ("Default", false);

    // Opened before the restore, so noticing changes has to keep working after the state the box
    // started with has been replaced.
    openBox();
    processor->setStateInformation (project.getData(), (int) project.getSize());
    ASSERT_EQ (currentPresetName (*processor), "From Host");

    setPlain (*processor, "driveKnob", 0.66f);
    EXPECT_TRUE (pumpUntil ([this]
        { return (bool) modifiedFlag (*processor); }));
}
