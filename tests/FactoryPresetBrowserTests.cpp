/*
 * Drives a PresetBrowser on a real processor's preset manager and checks how the factory bank sits
 * beside the user's presets: listed first in bank order, stepped through with wrap-round, and
 * unchanged byte for byte after a delete, an overwrite or an outside change to its files. The
 * fixture makes the processor before each test, and openBox then builds the browser on it. After a
 * step the tests pump messages until the expected preset name appears. For saving, a test sets the
 * dialog's answer beforehand and reads the recorded requests afterwards.
 */
#include "PresetTestFixture.h"
#include "editor/presets/PresetBrowser.h"
#include "presets/FactoryPresets.h"

#include <filesystem>

using namespace vexo;
using namespace vexo::test;

namespace
{
    /** The browser with the factory bank, as every window has it. */
    class FactoryPresetBrowserTest : public PresetFolderTest
    {
    protected:
        void SetUp() override
        {
            PresetFolderTest::SetUp();
            processor = makeProcessor();
            factoryFolder = PresetManager::getFactoryFolderLocation();
        }

        void TearDown() override
        {
            // The browser was built on the processor's preset manager, so it has to go before the
            // processor does.
            browser.reset();
            processor.reset();
            PresetFolderTest::TearDown();
        }

        // Builds a new browser and lets messages run before handing it out, so that work it posts
        // while opening can be done. The reference stays valid until the next openBox call or
        // TearDown, as the fixture owns the browser.
        PresetBrowser& openBox()
        {
            browser = std::make_unique<PresetBrowser> (processor->getPresetManager());
            runMessagesFor (50);
            return *browser;
        }

        // The index is the position in the bank, and the file name is the preset's name plus
        // ".rcp".
        juce::File factoryFile (int index) const
        {
            return factoryFolder.getChildFile (juce::String (factory::presets()[(size_t) index].name) + ".rcp");
        }

        std::unique_ptr<VexoProcessor> processor;
        std::unique_ptr<PresetBrowser> browser;
        juce::File factoryFolder;
    };

    // True if the owner, the group or others may write. It reads the permission bits themselves,
    // so on POSIX systems the answer is the same for a user such as root, who can write regardless
    // of them.
    bool isWritable (const juce::File& file)
    {
        using std::filesystem::perms;
        const auto permissions = std::filesystem::status (file.getFullPathName().toStdString()).permissions();
        return (permissions & (perms::owner_write | perms::group_write | perms::others_write)) != perms::none;
    }
} // namespace

TEST_F (FactoryPresetBrowserTest, TheBankComesFirstInAReadOnlyFactoryGroupBeforeTheUsersPresets)
{
    const auto& bank = factory::presets();
    auto& box = openBox();

    ASSERT_FALSE (factoryFolder.isAChildOf (presetFolder)) << "the user's folder holds only the user's presets";
    EXPECT_EQ (presetFolder.findChildFiles (juce::File::findFiles, true, "*.rcp").size(), 1) << "Default alone";

    juce::PopupMenu::MenuItemIterator items (*box.getRootMenu());
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Factory");
    ASSERT_NE (items.getItem().subMenu, nullptr);
    EXPECT_EQ (items.getItem().subMenu->getNumItems(), (int) bank.size());

    const auto paths = processor->getPresetManager().getPresetPaths();
    // One path more than the bank holds: the user's Default, which the end of this test expects at
    // index bank.size().
    ASSERT_EQ (paths.size(), (int) bank.size() + 1);

    for (int i = 0; i < (int) bank.size(); ++i)
    {
        EXPECT_EQ (paths[i], factoryFile (i).getFullPathName()) << "bank order";
        EXPECT_EQ (box.getItemText (i), bank[(size_t) i].name);
        EXPECT_FALSE (isWritable (factoryFile (i))) << bank[(size_t) i].name;
        EXPECT_TRUE (processor->getPresetManager().isFactoryPreset (factoryFile (i)));
    }

    EXPECT_EQ (paths[(int) bank.size()], presetFolder.getChildFile ("Default.rcp").getFullPathName());
    EXPECT_FALSE (processor->getPresetManager().isFactoryPreset (presetFolder.getChildFile ("Default.rcp")));
}

TEST_F (FactoryPresetBrowserTest, StepsFromTheUsersPresetsIntoTheBankAndLoadsEachPresetsSound)
{
    const auto& bank = factory::presets();
    auto& box = openBox();
    ASSERT_EQ (box.getText(), "Default");

    // Waits for the preset at this bank index, then checks the modified flag, the box's text and
    // each stored value. A failed ASSERT leaves only this lambda, so the steps after the call
    // still run.
    const auto expectPreset = [&] (int index)
    {
        const auto& preset = bank[(size_t) index];
        ASSERT_TRUE (pumpUntil ([&]
            { return currentPresetName (*processor) == preset.name; }))
            << preset.name;
        EXPECT_FALSE ((bool) modifiedFlag (*processor));
        EXPECT_EQ (box.getText(), preset.name);

        for (const auto& [id, value] : preset.values)
            EXPECT_NEAR (plain (*processor, id), value, 1.0e-3f) << preset.name << ": " << id;
    };

    // Default is the last item: Next wraps round to the bank's first preset.
    box.selectNextPreset();
    expectPreset (0);
    box.selectNextPreset();
    expectPreset (1);
    box.selectPreviousPreset();
    expectPreset (0);

    // Stepping back from index 0 wraps the other way, to the last item.
    box.selectPreviousPreset();
    ASSERT_TRUE (pumpUntil ([this]
        { return currentPresetName (*processor) == "Default"; }));
    // The name alone would not show that the sound came back too, so one of Default's values is
    // checked as well.
    EXPECT_NEAR (plain (*processor, "driveKnob"), 0.1507f, 1.0e-3f);
}

TEST_F (FactoryPresetBrowserTest, AFactoryPresetCannotBeDeletedOrOverwrittenFromTheBrowser)
{
    auto& box = openBox();
    // From Default, the last item, Next selects bank index 0, which is the file taken as punchy
    // below.
    box.selectNextPreset();
    const auto punchy = factoryFile (0);
    // The contents before anything is tried; each later attempt is compared with these bytes.
    const auto bytes = bytesOf (punchy);
    // Waits until the preset has loaded, since the delete below acts on the selected one.
    ASSERT_TRUE (pumpUntil ([this]
        { return currentPresetName (*processor) == factory::presets()[0].name; }));

    box.deleteSelectedPreset();

    EXPECT_TRUE (punchy.existsAsFile());
    EXPECT_EQ (bytesOf (punchy), bytes);
    EXPECT_TRUE (dialogs.questions.empty()) << "nothing to confirm: it is never deleted";
    EXPECT_TRUE (trashEntries (trashFolder).empty());
    EXPECT_EQ (box.getMessage(), "\"" + punchy.getFileNameWithoutExtension() + "\" is a factory preset and stays");
    EXPECT_EQ (processor->getPresetManager().getPresetPaths()[0], punchy.getFullPathName());

    // Changed, then saved: the chooser offers a name in the user's folder, and a factory preset
    // chosen there is refused.
    setPlain (*processor, "driveKnob", 0.33f);
    ASSERT_TRUE (pumpUntil ([this]
        { return (bool) modifiedFlag (*processor); }));

    // The answer must be set before savePreset, which asks the chooser. It stands for a user who
    // picks the factory file despite the folder offered.
    dialogs.answer = punchy;
    box.savePreset();

    ASSERT_EQ (dialogs.requests.size(), 1u);
    EXPECT_TRUE (dialogs.requests[0].initialFile.isAChildOf (presetFolder)) << dialogs.requests[0].initialFile.getFullPathName();
    EXPECT_EQ (bytesOf (punchy), bytes);
    EXPECT_EQ (box.getMessage(), "Could not save \"" + punchy.getFileNameWithoutExtension() + "\": factory presets are read-only, save under a new name");
    EXPECT_EQ (currentPresetName (*processor), factory::presets()[0].name);
    EXPECT_TRUE ((bool) modifiedFlag (*processor)) << "the change is still unsaved";

    // The refused save kept the change, so saving again under a new name in the user's folder
    // succeeds and makes that file the current preset.
    const auto mine = presetFolder.getChildFile ("My Punch.rcp");
    dialogs.answer = mine;
    box.savePreset();

    EXPECT_TRUE (mine.existsAsFile());
    EXPECT_EQ (bytesOf (punchy), bytes);
    EXPECT_EQ (box.getText(), "My Punch");
    EXPECT_EQ (currentPresetName (*processor), "My Punch");
}

TEST_F (FactoryPresetBrowserTest, AChangedOrMissingFactoryFileIsPutRightWhenThePresetsAreListed)
{
    openBox();
    const auto tampered = factoryFile (2);
    const auto missing = factoryFile (5);
    // Read after openBox and before the damage, so these are the contents the repair has to bring
    // back.
    const auto bytes = bytesOf (tampered);
    const auto missingBytes = bytesOf (missing);
    ASSERT_FALSE (bytes.isEmpty());

    // Factory files are read-only, so the protection has to come off before the test can damage or
    // delete them.
    tampered.setReadOnly (false);
    ASSERT_TRUE (tampered.replaceWithText ("not a preset"));
    ASSERT_TRUE (missing.setReadOnly (false) && missing.deleteFile());

    browser->refreshMenu();

    EXPECT_EQ (bytesOf (tampered), bytes);
    EXPECT_EQ (bytesOf (missing), missingBytes);
    EXPECT_FALSE (isWritable (tampered));
    // The restored file is back at its bank position, index 5, not added at the end.
    EXPECT_EQ (processor->getPresetManager().getPresetPaths()[5], missing.getFullPathName());
}
