/*
 * Drives one processor and its editor window through saving, loading, stepping, deleting and
 * restoring presets. The fixture builds the processor first and the window on top of it; its
 * helpers find the window's components, act on them and run the message loop briefly so that the
 * result can be read. File choosers take their answer from `dialogs`, which also records what was
 * asked. The single test is one long sequence, so later steps depend on the files and drive values
 * left by earlier ones.
 */
#include "PresetTestFixture.h"
#include "editor/VexoEditor.h"

using namespace vexo;

using namespace vexo::test;

namespace
{
    /** The preset browser used the way a user does, through the window's own components. */
    class PresetFlowTest : public PresetFolderTest
    {
    protected:
        void SetUp() override
        {
            PresetFolderTest::SetUp();
            // The window's settings go below the test's home folder, so this has to be set before
            // a window is opened.
            settingsOptions.folderName = home.getChildFile ("settings").getFullPathName();
            processor = makeProcessor();

            // The flow through the user's own folder; the factory group has tests of its own.
            processor->getPresetManager().factoryFolder = juce::File();
        }

        void TearDown() override
        {
            // The editor was built with references to the processor and its parts, so it has to go
            // first; the base fixture cleans up once both are gone.
            editor.reset();
            processor.reset();
            PresetFolderTest::TearDown();
        }

        void openWindow()
        {
            // `make_unique` builds the new editor before the assignment destroys an old one. Call
            // closeWindow() before reopening, or two editors briefly share the processor.
            editor = std::make_unique<VexoEditor> (*processor, processor->getParameterTree(), processor->getPresetManager(), processor->getMeters(), settingsOptions);
            runMessagesFor (50);
        }

        void closeWindow() { editor.reset(); }

        template <typename ComponentType>
        ComponentType& child (const juce::String& name)
        {
            // Searches direct children only, and both type and name must match. A miss ends in an
            // exception, which fails the test instead of returning a reference to nothing.
            for (auto* c : editor->getChildren())
                if (auto* typed = dynamic_cast<ComponentType*> (c); typed != nullptr && c->getName() == name)
                    return *typed;

            throw std::runtime_error (("no child named " + name).toStdString());
        }

        PresetBrowser& box()
        {
            for (auto* c : editor->getChildren())
                if (auto* presetBox = dynamic_cast<PresetBrowser*> (c))
                    return *presetBox;

            throw std::runtime_error ("no preset box");
        }

        void click (const char* button)
        {
            // JUCE delivers triggerClick() through the message queue, so the button's action has
            // not run until messages are dispatched.
            child<PresetButton> (button).triggerClick();
            runMessagesFor (50);
        }

        void turnDrive (double value)
        {
            child<juce::Slider> ("driveKnob").setValue (value, juce::sendNotificationSync);
            runMessagesFor (50);
        }

        /** Chooses a preset in the pop-up menu: the menu selects the item with the framework's
            default asynchronous notification. */
        void pick (const juce::File& preset)
        {
            const auto index = processor->getPresetManager().getPresetPaths().indexOf (preset.getFullPathName());
            // A failed assertion leaves only this helper, not the test. Preset paths and box items
            // share one order, so the index found here also picks the menu item.
            ASSERT_GE (index, 0) << preset.getFullPathName();
            box().setSelectedId (box().getItemId (index), juce::sendNotificationAsync);
            runMessagesFor (50);
        }

        juce::String shownPreset() { return box().getText(); }

        juce::File currentFile()
        {
            // With nothing selected the index is -1, and the result is an empty File.
            const auto index = box().getSelectedItemIndex();
            return index >= 0 ? juce::File (processor->getPresetManager().getPresetPaths()[index]) : juce::File();
        }

        float drive() { return plain (*processor, "driveKnob"); }

        juce::PropertiesFile::Options settingsOptions = VexoEditor::defaultWindowSettingsOptions();
        std::unique_ptr<VexoProcessor> processor;
        std::unique_ptr<VexoEditor> editor;
    };
} // namespace

TEST_F (PresetFlowTest, SaveLoadStepDeleteAndRestoreFromTheTrash)
{
    const auto kick = presetFolder.getChildFile ("Drums/Kick.rcp");
    const auto snare = presetFolder.getChildFile ("Drums/Snare.rcp");
    const auto crunchy = presetFolder.getChildFile ("Crunchy.rcp");
    const auto defaultPreset = presetFolder.getChildFile ("Default.rcp");

    ASSERT_TRUE (kick.getParentDirectory().createDirectory());

    for (const auto& [file, value] : { std::pair{ kick, 0.25f }, std::pair{ snare, 0.35f } })
    {
        setPlain (*processor, "driveKnob", value);
        processor->getPresetManager().savePresetInternal (nullptr, file);
    }

    // The last save was Snare, so Default is loaded to give the window a known, unmodified start.
    ASSERT_TRUE (processor->getPresetManager().loadPresetFile (defaultPreset));
    openWindow();
    ASSERT_EQ (shownPreset(), "Default");

    // Save new: the name is typed without its extension.
    turnDrive (0.8);
    EXPECT_EQ (shownPreset(), "Default*");
    dialogs.answer = presetFolder.getChildFile ("Crunchy");
    click ("Save Button");
    EXPECT_EQ (bytesOf (crunchy), savedState (*processor));
    EXPECT_FALSE (presetFolder.getChildFile ("Crunchy").exists());
    EXPECT_EQ (currentFile(), crunchy);
    EXPECT_EQ (shownPreset(), "Crunchy");

    // Save over: the chooser warned about the existing file, so nothing more is asked.
    turnDrive (0.7);
    EXPECT_EQ (shownPreset(), "Crunchy*");
    dialogs.answer = crunchy;
    click ("Save Button");
    EXPECT_EQ (bytesOf (crunchy), savedState (*processor));
    EXPECT_EQ (shownPreset(), "Crunchy");
    EXPECT_TRUE (dialogs.questions.empty());

    // Load from a sub-folder.
    pick (snare);
    EXPECT_EQ (currentFile(), snare);
    EXPECT_EQ (shownPreset(), "Snare");
    EXPECT_NEAR (drive(), 0.35f, 1.0e-4f);

    // Previous and Next across folders; menu order is Drums/Kick, Drums/Snare, Crunchy, Default.
    struct Step
    {
        const char* button;
        juce::File lands;
        float drive;
    };

    // Starts at Snare, index 1 of 4: Next goes to 2, to 3 and wraps to 0, then Previous wraps back
    // to 3 and goes to 2. Crunchy holds 0.7 because the second save replaced the 0.8 of the first.
    const Step steps[]{
        { "Next Preset Button", crunchy, 0.7f },
        { "Next Preset Button", defaultPreset, 0.1507f },
        { "Next Preset Button", kick, 0.25f },
        { "Previous Preset Button", defaultPreset, 0.1507f },
        { "Previous Preset Button", crunchy, 0.7f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.lands.getFileName());
        click (step.button);
        EXPECT_EQ (currentFile(), step.lands);
        EXPECT_NEAR (drive(), step.drive, 1.0e-4f);
        EXPECT_EQ (shownPreset(), step.lands.getFileNameWithoutExtension());
    }

    // Delete: Crunchy goes to the trash and Default, which takes its place, is loaded.
    const auto crunchyBytes = bytesOf (crunchy);
    // The bytes are read beforehand because the file is gone after the click. Crunchy was index 2
    // of 4; once it is removed, Default moves up from 3 to 2.
    click ("Delete Button");
    EXPECT_FALSE (crunchy.exists());
    EXPECT_EQ (currentFile(), defaultPreset);
    EXPECT_NEAR (drive(), 0.1507f, 1.0e-4f);
    const auto trashed = trashEntries (trashFolder);
    ASSERT_EQ (trashed.size(), 1u);
    EXPECT_EQ (bytesOf (trashed.front().file), crunchyBytes);

    // Undo the delete from the desktop's trash; the reopened window lists the preset again.
    ASSERT_TRUE (restoreFromTrash (trashed.front()));
    closeWindow();
    openWindow();
    EXPECT_EQ (shownPreset(), "Default");
    pick (crunchy);
    EXPECT_EQ (shownPreset(), "Crunchy");
    EXPECT_NEAR (drive(), 0.7f, 1.0e-4f);
    EXPECT_EQ (bytesOf (crunchy), crunchyBytes);

    EXPECT_EQ (dialogs.requests.size(), 2u) << "one save dialog per save, none for anything else";
}
