/*
 * Exercises the preset manager through a processor, without an editor: what a start writes to the
 * preset folder, what a save puts on disk, what a load changes, and what stays untouched when
 * either does not go through. Tests set parameters or state properties, save or load, then compare
 * the file's bytes with the processor's saved state. `dialogs` supplies the answers to choosers
 * and questions and records the requests. Saving takes a listener to skip, a target file and a
 * callback, and an empty target makes it ask for one. Loading goes by index, so a listing has to
 * be set first.
 */
#include "PresetTestFixture.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vexo;

using namespace vexo::test;

namespace
{
    // A value away from the default for every parameter, in host index order.
    const std::pair<const char*, float> changedValues[]{
        { "driveKnob", 0.5f },
        { "distruktSlider", 0.25f },
        { "intrimKnob", -3.0f },
        { "outtrimKnob", 4.5f },
        { "drymixKnob", 40.0f },
        { "lpKnob", 8000.0f },
        { "hpKnob", 120.0f },
        { "autoGainButton", 1.0f },
        { "monoButton", 0.0f },
    };

    void changeEveryParameter (VexoProcessor& processor)
    {
        // Setting a parameter does not put its value in the state tree at once, so the messages
        // are pumped until the tree has caught up. Without the wait, a state taken right
        // afterwards could still hold old values. A failed wait returns from this helper only; the
        // calling test goes on.
        for (const auto& [id, value] : changedValues)
            setPlain (processor, id, value);

        ASSERT_TRUE (pumpUntil ([&]
            { return treeHoldsParameterValues (processor); }));
    }

    /** Every parameter node of a preset names a parameter of `processor` and holds its default, if any value. */
    void expectDefaultValues (const juce::ValueTree& preset, VexoProcessor& processor)
    {
        for (const auto& child : preset)
        {
            const auto id = child["id"].toString();
            auto* p = processor.getParameterTree().getParameter (id);
            ASSERT_NE (p, nullptr) << id;

            // A node without a value is accepted, since it says nothing that contradicts the
            // default.
            if (child.hasProperty ("value"))
            {
                // The preset stores plain values while getDefaultValue() is normalised to 0..1, so
                // the default is converted before comparing.
                EXPECT_FLOAT_EQ ((float) child["value"], p->convertFrom0to1 (p->getDefaultValue())) << id;
            }
        }
    }

    void expectDefaults (VexoProcessor& processor)
    {
        for (auto* p : processor.getParameters())
        {
            // Both numbers compared here are normalised, so no conversion is needed. The cast
            // gives access to the parameter's ID for the message and relies on the processor's
            // parameters being ranged ones.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
        }
    }

    /** A listing of these presets alone, with no sub-folders. */
    PresetFolderListing listingOf (std::vector<juce::File> presets)
    {
        PresetFolderListing listing;
        listing.presets = std::move (presets);
        return listing;
    }

    /** Loads one file through the manager the way the browser does, as its only listed preset. */
    void loadFile (VexoProcessor& processor, const juce::File& file)
    {
        auto& manager = processor.getPresetManager();
        // This replaces the whole listing, so index 0 is sure to mean this file and whatever was
        // listed before is gone. If the file does not exist, loading asks for another one through
        // `dialogs`.
        manager.setPresetList (listingOf ({ file }));
        manager.loadPreset (0);
    }
} // namespace

TEST_F (PresetFolderTest, FirstStartWritesOnlyADefaultPresetThatRestoresEveryDefault)
{
    // Proves that this really is a first start: a configuration folder already there would make
    // the checks on what gets written meaningless.
    ASSERT_FALSE (home.getChildFile (".config").exists());
    auto processor = makeProcessor();

    EXPECT_EQ (processor->getPresetManager().presetFolder, presetFolder);
    EXPECT_EQ (listTree (presetFolder), juce::StringArray ("Default.rcp"));
    EXPECT_FALSE (legacyFolder.exists());

    const auto preset = readPresetTree (presetFolder.getChildFile ("Default.rcp"));
    EXPECT_EQ (preset.getType().toString(), "Vexo");
    // The position of the two properties is checked as well as their values: the name comes first,
    // then the flag.
    EXPECT_EQ (preset.getPropertyName (0).toString(), "Current_Selected_Preset");
    EXPECT_EQ (preset.getPropertyName (1).toString(), "Preset_Has_Been_Modified");
    EXPECT_EQ (preset["Current_Selected_Preset"].toString(), "Default");
    EXPECT_TRUE (preset["Preset_Has_Been_Modified"].isBool());
    EXPECT_FALSE ((bool) preset["Preset_Has_Been_Modified"]);
    // One node for each of the nine parameters in `changedValues`. The count matters because
    // expectDefaultValues() only looks at nodes that exist and would pass on a preset with none.
    ASSERT_EQ (preset.getNumChildren(), 9);
    expectDefaultValues (preset, *processor);

    EXPECT_EQ (currentPresetName (*processor), "Default");
    EXPECT_FALSE ((bool) modifiedFlag (*processor));
    // Creating the processor leaves the listing empty even though Default.rcp now exists, which is
    // why loadFile() sets a listing of its own.
    EXPECT_TRUE (processor->getPresetManager().getPresetPaths().isEmpty());

    // Moves the parameters off their defaults first; otherwise a load that did nothing would pass
    // the check below.
    changeEveryParameter (*processor);
    loadFile (*processor, presetFolder.getChildFile ("Default.rcp"));
    expectDefaults (*processor);
    EXPECT_TRUE (dialogs.requests.empty());
}

TEST_F (PresetFolderTest, LegacyPresetsAreCopiedOnceWithTheirSubFolders)
{
    // The contents are plain words, not valid presets, and one file is not a preset by its
    // extension either. The copy therefore has to carry files over as they are, at two levels of
    // sub-folders, without reading them as presets.
    const std::pair<const char*, const char*> legacyFiles[]{
        { "Warm.rcp", "warm" },
        { "Drums/Kick.rcp", "kick" },
        { "Drums/Snares/Crack.rcp", "crack" },
        { "Notes.txt", "notes" },
    };

    for (const auto& [path, content] : legacyFiles)
        writeText (legacyFolder.getChildFile (path), content);

    ASSERT_TRUE (legacyFolder.getChildFile ("Empty").createDirectory());

    {
        // Construction alone does the copying, so the processor can go again at once. The second
        // block further down stands for the next start.
        auto processor = makeProcessor();
    }

    for (const auto& [path, content] : legacyFiles)
    {
        EXPECT_EQ (presetFolder.getChildFile (path).loadFileAsString(), content) << path;
        EXPECT_EQ (legacyFolder.getChildFile (path).loadFileAsString(), content) << path;
    }

    EXPECT_TRUE (presetFolder.getChildFile ("Empty").isDirectory());
    EXPECT_TRUE (presetFolder.getChildFile ("Default.rcp").existsAsFile());
    // The default preset is written to the new folder only; the legacy folder is read and gains
    // nothing.
    EXPECT_FALSE (legacyFolder.getChildFile ("Default.rcp").exists());

    // Later changes on either side are never carried over again.
    writeText (legacyFolder.getChildFile ("Late.rcp"), "late");
    // Two changes would show a second copy: Late.rcp would appear in the new folder, and the
    // deleted Warm.rcp would come back. The listing taken after both must still match after
    // another start.
    ASSERT_TRUE (presetFolder.getChildFile ("Warm.rcp").deleteFile());
    const auto before = listTree (presetFolder);

    {
        auto processor = makeProcessor();
    }

    EXPECT_EQ (listTree (presetFolder), before);
}

TEST_F (PresetFolderTest, DefaultPresetIsWrittenOnlyWhenNoFileHasThatName)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> prepare;
        std::function<void (const juce::File&, VexoProcessor&)> check;
    };

    // Shared check for a default preset that was just written; it reads the file back instead of
    // trusting the processor's state.
    const auto freshDefault = [] (const juce::File& file, VexoProcessor& processor)
    {
        const auto preset = readPresetTree (file);
        ASSERT_TRUE (preset.isValid());
        EXPECT_EQ (preset["Current_Selected_Preset"].toString(), "Default");
        EXPECT_EQ (preset.getNumChildren(), 9);
        expectDefaultValues (preset, processor);
    };

    const Case cases[]{
        { "missing", [] (const juce::File&) {}, freshDefault },
        { "existing file", [] (const juce::File& file)
            { writeText (file, "kept"); },
            [] (const juce::File& file, VexoProcessor&)
            { EXPECT_EQ (file.loadFileAsString(), "kept"); } },
        { "empty folder of that name", [] (const juce::File& file)
            { ASSERT_TRUE (file.createDirectory()); },
            [this] (const juce::File& file, VexoProcessor&)
            {
                EXPECT_TRUE (file.isDirectory());
                // The listing shows the folder itself as its single entry, so nothing was written
                // inside it or next to it under another name.
                EXPECT_EQ (listTree (presetFolder), juce::StringArray ("Default.rcp"));
            } },
    };

    const auto defaultFile = presetFolder.getChildFile ("Default.rcp");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty preset folder, and the obstacle is put in place before
        // the processor is created, because the default preset is dealt with during construction.
        ASSERT_TRUE (presetFolder.deleteRecursively());
        ASSERT_TRUE (presetFolder.createDirectory());
        c.prepare (defaultFile);

        auto processor = makeProcessor();
        c.check (defaultFile, *processor);
        // Holds in all three cases, even where the file says "kept" or is a folder: the
        // processor's starting name does not depend on what is on disk.
        EXPECT_EQ (currentPresetName (*processor), "Default");
        EXPECT_FALSE ((bool) modifiedFlag (*processor));
    }
}

TEST_F (PresetFolderTest, DeletedDefaultPresetComesBackWithDefaultsDespiteARestoredProject)
{
    juce::MemoryBlock project;

    {
        auto processor = makeProcessor();
        changeEveryParameter (*processor);
        project = savedState (*processor);
    }

    // With the file gone, the next processor writes a new one while its parameters are still at
    // their defaults. Only then is the old project restored, so its changed values must not have
    // reached the file that is loaded below.
    ASSERT_TRUE (presetFolder.getChildFile ("Default.rcp").deleteFile());

    auto processor = makeProcessor();
    processor->setStateInformation (project.getData(), (int) project.getSize());

    loadFile (*processor, presetFolder.getChildFile ("Default.rcp"));
    expectDefaults (*processor);
}

TEST_F (PresetFolderTest, SaveDialogProposesTheFirstFreeNewPresetName)
{
    struct Case
    {
        juce::StringArray existing;
        const char* proposed;
    };

    // The number is the first free one, not one past the highest: with only "New Preset (2)"
    // present, the plain name is free and is proposed. With the plain name and (2) both taken, the
    // result is (3).
    const Case cases[]{
        { {}, "New Preset.rcp" },
        { { "New Preset.rcp" }, "New Preset (2).rcp" },
        { { "New Preset.rcp", "New Preset (2).rcp" }, "New Preset (3).rcp" },
        { { "New Preset (2).rcp" }, "New Preset.rcp" },
    };

    auto processor = makeProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proposed);
        ASSERT_TRUE (presetFolder.deleteRecursively());
        ASSERT_TRUE (presetFolder.createDirectory());

        for (const auto& name : c.existing)
            writeText (presetFolder.getChildFile (name), "x");

        // Requests pile up across cases, so they are cleared to let the count of one and front()
        // refer to this case alone.
        dialogs.requests.clear();
        processor->getPresetManager().savePresetInternal (nullptr, {});

        ASSERT_EQ (dialogs.requests.size(), 1u);
        const auto& request = dialogs.requests.front();
        EXPECT_EQ (request.title, "Save Preset");
        EXPECT_EQ (request.initialFile, presetFolder.getChildFile (c.proposed));
        EXPECT_EQ (request.pattern, "*.rcp");
        EXPECT_EQ (request.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting);
    }
}

TEST_F (PresetFolderTest, SavingWritesExactlyTheStateWithItsOwnNameAndACleanFlag)
{
    auto processor = makeProcessor();
    auto& state = processor->getParameterTree().state;
    const auto target = presetFolder.getChildFile ("My Sound.rcp");

    // A wrong name and a set flag are planted before saving. The file must hold the new name and a
    // cleared flag, so these have to be updated before the state is written, not after.
    state.setProperty ("Current_Selected_Preset", "Something Else", nullptr);
    state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    changeEveryParameter (*processor);

    dialogs.answer = target;
    processor->getPresetManager().savePresetInternal (nullptr, {});

    EXPECT_EQ (currentPresetName (*processor), "My Sound");
    EXPECT_FALSE ((bool) modifiedFlag (*processor));

    // The state is read after the save, so equality also shows that the live state and the file
    // agree on name and flag, not just on parameter values.
    EXPECT_EQ (bytesOf (target), savedState (*processor));

    const auto preset = readPresetTree (target);
    EXPECT_EQ (preset["Current_Selected_Preset"].toString(), "My Sound");
    EXPECT_TRUE (preset["Preset_Has_Been_Modified"].isBool());
    EXPECT_FALSE ((bool) preset["Preset_Has_Been_Modified"]);
}

TEST_F (PresetFolderTest, SavingOntoAPresetReplacesItWithoutGrowingOrLeavingFilesBehind)
{
    auto processor = makeProcessor();
    const auto target = presetFolder.getChildFile ("Keeper.rcp");
    // The old content is 2000 bytes of text. Leftovers from it, or a new state appended behind it,
    // would make the byte comparison below fail.
    writeText (target, juce::String::repeatedString ("old bytes ", 200));

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        // The rounds use 0.2, 0.3 and 0.4, so each save has something new to write and a save that
        // was skipped would be noticed.
        setPlain (*processor, "driveKnob", 0.2f + 0.1f * (float) round);
        ASSERT_TRUE (pumpUntil ([&]
            { return treeHoldsParameterValues (*processor); }));
        processor->getPresetManager().savePresetInternal (nullptr, target);

        EXPECT_EQ (bytesOf (target), savedState (*processor));
    }

    EXPECT_EQ (listTree (presetFolder), juce::StringArray ("Default.rcp", "Keeper.rcp"));
}

TEST_F (PresetFolderTest, SaveThatDoesNotHappenChangesNothing)
{
    struct Case
    {
        const char* name;
        const char* typed;
        bool replace;
    };

    // "Kept" exists; a name typed without the extension meets it only after the chooser closed.
    const Case cases[]{
        { "chooser cancelled", nullptr, false },
        { "replacing declined", "Kept", false },
    };

    auto processor = makeProcessor();
    const auto kept = presetFolder.getChildFile ("Kept.rcp");
    // The text is not a valid preset, so even one byte written to this file would show. The name,
    // flag and drive value set next are equally distinctive and must survive both cases.
    writeText (kept, "the user's preset");
    setPlain (*processor, "driveKnob", 0.7f);
    processor->getParameterTree().state.setProperty ("Current_Selected_Preset", "Working", nullptr);
    processor->getParameterTree().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    const auto before = listTree (presetFolder);
    const auto fileBefore = processor->getPresetManager().currentPresetFile;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An empty File stands for a cancelled chooser. "Kept" becomes Kept.rcp after the chooser
        // has closed, meets the existing file and leads to the question that `confirm` answers
        // with no.
        dialogs.answer = c.typed != nullptr ? presetFolder.getChildFile (c.typed) : juce::File();
        dialogs.confirm = c.replace;
        bool finished = false;

        // The callback must run even when nothing is saved, with an empty File as the sign of
        // that. `finished` catches a callback that was never called, which the comparison inside
        // it could not do.
        processor->getPresetManager().savePresetInternal (nullptr, {}, [&] (const juce::File& saved)
            {
                finished = true;
                EXPECT_EQ (saved, juce::File()); });

        EXPECT_TRUE (finished);
        EXPECT_EQ (listTree (presetFolder), before);
        EXPECT_EQ (kept.loadFileAsString(), "the user's preset");
        EXPECT_EQ (currentPresetName (*processor), "Working");
        EXPECT_TRUE ((bool) modifiedFlag (*processor));
        EXPECT_EQ (processor->getPresetManager().currentPresetFile, fileBefore);
        EXPECT_NEAR (plain (*processor, "driveKnob"), 0.7f, 1.0e-4f);
    }
}

TEST_F (PresetFolderTest, SavedPresetAlwaysGetsThePresetExtension)
{
    struct Case
    {
        const char* typed;
        const char* written;
        bool existsAlready;
        bool replace;
        const char* kept;
    };

    // The extension is matched without regard to case, so "Loud.RCP" stays as typed. Another
    // ending is kept and extended: "Take 2.final" becomes "Take 2.final.rcp", not "Take 2.rcp".
    // The last two cases type the same name and differ only in the answer to the question.
    const Case cases[]{
        { "Crunchy", "Crunchy.rcp", false, false, nullptr },
        { "Crunchy.rcp", "Crunchy.rcp", false, false, nullptr },
        { "Loud.RCP", "Loud.RCP", false, false, nullptr },
        { "Take 2.final", "Take 2.final.rcp", false, false, nullptr },
        { "Drums/Snare", "Drums/Snare.rcp", false, false, nullptr },
        { "Kept", "Kept.rcp", true, true, nullptr },
        { "Kept", nullptr, true, false, "Kept.rcp" },
    };

    auto processor = makeProcessor();
    ASSERT_TRUE (presetFolder.getChildFile ("Drums").createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto kept = presetFolder.getChildFile ("Kept.rcp");
        // Removed before each case, so Kept.rcp exists only where the case asks for it.
        kept.deleteFile();

        if (c.existsAlready)
            writeText (kept, "the user's preset");

        dialogs.questions.clear();
        dialogs.answer = presetFolder.getChildFile (c.typed);
        dialogs.confirm = c.replace;
        juce::File saved;
        processor->getPresetManager().savePresetInternal (nullptr, {}, [&] (const juce::File& file)
            { saved = file; });

        // hasFileExtension() ignores case, so this skips "Crunchy.rcp" and "Loud.RCP", where the
        // typed name is itself the file to be written.
        if (! presetFolder.getChildFile (c.typed).hasFileExtension (".rcp"))
        {
            EXPECT_FALSE (presetFolder.getChildFile (c.typed).exists()) << "no file without the extension";
        }

        EXPECT_EQ (dialogs.questions.size(), c.existsAlready ? 1u : 0u) << "asked before replacing only what the chooser did not warn about";

        if (c.written != nullptr)
        {
            const auto written = presetFolder.getChildFile (c.written);
            EXPECT_EQ (saved, written);
            EXPECT_EQ (bytesOf (written), savedState (*processor));
            EXPECT_EQ (currentPresetName (*processor), written.getFileNameWithoutExtension());
            EXPECT_EQ (processor->getPresetManager().currentPresetFile, written);
            // The first two cases both write Crunchy.rcp; deleting it here lets the second one
            // also start without an existing file.
            written.deleteFile();
        }
        else
        {
            EXPECT_EQ (saved, juce::File());
            EXPECT_EQ (presetFolder.getChildFile (c.kept).loadFileAsString(), "the user's preset");
        }
    }
}

TEST_F (PresetFolderTest, SaveSkipsTheListenerItWasGiven)
{
    struct CountingListener : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override { changes.add (property.toString()); }
        juce::StringArray changes;
    };

    auto processor = makeProcessor();
    CountingListener excluded, other;
    // Has to be a reference: JUCE keeps listeners with the ValueTree object they were added to, so
    // listeners on a copy would not be those of the processor's state.
    auto& state = processor->getParameterTree().state;
    state.addListener (&excluded);
    state.addListener (&other);
    // The flag is set so that the save has to change it back; a property set to the value it
    // already has sends no notification. Both records are then cleared, leaving just the changes
    // made by the save.
    state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    excluded.changes.clear();
    other.changes.clear();

    processor->getPresetManager().savePresetInternal (&excluded, presetFolder.getChildFile ("Quiet.rcp"));

    EXPECT_TRUE (excluded.changes.isEmpty());
    // The order is part of the check: the name changes first, then the flag.
    EXPECT_EQ (other.changes, juce::StringArray ("Current_Selected_Preset", "Preset_Has_Been_Modified"));
    // The listeners are locals and are destroyed before the processor, so they must be taken off
    // its state first.
    state.removeListener (&excluded);
    state.removeListener (&other);
}

TEST_F (PresetFolderTest, RenamedPresetKeepsTheNameItWasSavedUnder)
{
    auto processor = makeProcessor();
    const auto original = presetFolder.getChildFile ("Original.rcp");
    const auto renamed = presetFolder.getChildFile ("Renamed.rcp");
    processor->getPresetManager().savePresetInternal (nullptr, original);
    ASSERT_TRUE (original.moveFileTo (renamed));

    // Replaces the name left by the save; otherwise "Original" could simply be the old value and
    // not the one read from the file.
    processor->getParameterTree().state.setProperty ("Current_Selected_Preset", "Other", nullptr);
    loadFile (*processor, renamed);

    EXPECT_EQ (currentPresetName (*processor), "Original");
}

TEST_F (PresetFolderTest, PresetSavedByOneInstanceRestoresEveryParameterInAnother)
{
    const auto target = presetFolder.getChildFile ("Everything.rcp");
    auto source = makeProcessor();
    changeEveryParameter (*source);
    source->getPresetManager().savePresetInternal (nullptr, target);

    // Both processors are alive at once, so the values can be compared directly. The flag is set
    // on the second one to show that loading clears it.
    auto other = makeProcessor();
    other->getParameterTree().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    loadFile (*other, target);

    for (const auto& [id, value] : changedValues)
    {
        EXPECT_NEAR (plain (*other, id), value, 1.0e-4f) << id;
        // The first check allows for rounding against the table; this one demands the same value
        // in both processors, so the file must not lose precision of its own.
        EXPECT_FLOAT_EQ (plain (*other, id), plain (*source, id)) << id;
    }

    EXPECT_EQ (currentPresetName (*other), "Everything");
    EXPECT_FALSE ((bool) modifiedFlag (*other));
    EXPECT_TRUE (dialogs.requests.empty());
}

TEST_F (PresetFolderTest, FilesThatAreNotPresetsChangeNothing)
{
    auto processor = makeProcessor();
    changeEveryParameter (*processor);
    processor->getParameterTree().state.setProperty ("Current_Selected_Preset", "Mine", nullptr);
    processor->getParameterTree().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    // Taken once, before the loop. Later cases compare with the same bytes, so a change caused by
    // one case would also show in those after it. The truncated case uses the first half of this
    // very state, which begins like a real preset but stops early.
    const auto before = savedState (*processor);
    const std::pair<const char*, std::function<void (const juce::File&)>> cases[]{
        { "text", [] (const juce::File& f)
            { writeText (f, "these are my notes"); } },
        { "empty", [] (const juce::File& f)
            { ASSERT_TRUE (f.create()); } },
        { "truncated", [&] (const juce::File& f)
            { ASSERT_TRUE (f.replaceWithData (before.getData(), before.getSize() / 2)); } },
        { "folder", [] (const juce::File& f)
            { ASSERT_TRUE (f.createDirectory()); } },
    };

    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE (name);
        const auto file = presetFolder.getChildFile (juce::String (name) + ".rcp");
        make (file);

        loadFile (*processor, file);
        EXPECT_EQ (savedState (*processor), before);
    }

    EXPECT_TRUE (dialogs.requests.empty());
}

TEST_F (PresetFolderTest, MissingListedPresetAsksForAFileToLoad)
{
    auto processor = makeProcessor();
    auto& manager = processor->getPresetManager();
    const auto elsewhere = home.getChildFile ("Elsewhere.rcp");
    changeEveryParameter (*processor);
    // Saved outside the preset folder, to show that a preset chosen in the dialog need not lie in
    // it. The save also changes the current name, which is why it is set to "Before" afterwards.
    manager.savePresetInternal (nullptr, elsewhere);
    processor->getParameterTree().state.setProperty ("Current_Selected_Preset", "Before", nullptr);

    struct Case
    {
        const char* name;
        std::vector<juce::File> listed;
        int index;
        juce::File answer;
        const char* expectedName;
    };

    // A listed file that is gone and an index with no entry, here 3 in an empty list, lead to the
    // same dialog. Cancelling leaves "Before"; choosing a file loads it and brings in the name
    // stored there.
    const Case cases[]{
        { "gone, cancelled", { presetFolder.getChildFile ("Gone.rcp") }, 0, {}, "Before" },
        { "gone, chosen", { presetFolder.getChildFile ("Gone.rcp") }, 0, elsewhere, "Elsewhere" },
        { "index past the list", {}, 3, elsewhere, "Elsewhere" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset for each case, since the second one leaves "Elsewhere" behind and the third would
        // otherwise pass without loading.
        processor->getParameterTree().state.setProperty ("Current_Selected_Preset", "Before", nullptr);
        dialogs.requests.clear();
        dialogs.answer = c.answer;
        manager.setPresetList (listingOf (c.listed));

        manager.loadPreset (c.index);

        ASSERT_EQ (dialogs.requests.size(), 1u);
        const auto& request = dialogs.requests.front();
        EXPECT_EQ (request.title, "Load Preset");
        EXPECT_EQ (request.initialFile, presetFolder);
        EXPECT_EQ (request.pattern, "*.rcp");
        EXPECT_EQ (request.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
        EXPECT_EQ (currentPresetName (*processor), c.expectedName);
    }
}

TEST_F (PresetFolderTest, FailedSaveLeavesTheOldPresetUntouched)
{
    auto processor = makeProcessor();
    const auto target = presetFolder.getChildFile ("Precious.rcp");
    processor->getPresetManager().savePresetInternal (nullptr, target);
    const auto original = bytesOf (target);
    // The size limit below is 16, so the preset has to be larger than that for the write to fail.
    ASSERT_GT (original.getSize(), 16u);

    setPlain (*processor, "driveKnob", 0.9f);
    ASSERT_TRUE (pumpUntil ([&]
        { return treeHoldsParameterValues (*processor); }));
    // If the new state equalled the old one, a save that went through would look the same as one
    // that failed.
    ASSERT_NE (savedState (*processor), original);

    {
        // The limit is tied to this block, so the saves further down are not held back by it.
        const ScopedFileSizeLimit limit (16);
        processor->getPresetManager().savePresetInternal (nullptr, target);
    }

    EXPECT_EQ (bytesOf (target), original);
    // Apart from the intact preset, the failed write must leave no partial file in the folder.
    EXPECT_EQ (listTree (presetFolder), juce::StringArray ("Default.rcp", "Precious.rcp"));

    // Root ignores permissions, so a read-only folder only makes the write fail for other users.
    if (geteuid() != 0)
    {
        ASSERT_TRUE (presetFolder.setReadOnly (true));
        processor->getPresetManager().savePresetInternal (nullptr, target);
        // Write access has to return before the last save, which is meant to succeed.
        ASSERT_TRUE (presetFolder.setReadOnly (false));

        EXPECT_EQ (bytesOf (target), original);
        EXPECT_EQ (listTree (presetFolder), juce::StringArray ("Default.rcp", "Precious.rcp"));
    }

    // An earlier failure must not block later saves: the same target is now replaced with the
    // state that could not be written before.
    processor->getPresetManager().savePresetInternal (nullptr, target);
    EXPECT_EQ (bytesOf (target), savedState (*processor));
}

namespace
{
    mode_t permissionsOf (const juce::File& file)
    {
        struct stat info;
        // stat() follows links, so for a link this gives the target's mode. The mask removes the
        // file type bits, and 0 stands for a file that could not be examined.
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    void setPermissions (const juce::File& file, mode_t mode)
    {
        // chmod() follows links too. The assertion leaves only this helper.
        ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), mode), 0) << file.getFullPathName();
    }

    /** Everything below `folder` whose name says it is a half-written save. */
    juce::StringArray partialFilesBelow (const juce::File& folder)
    {
        juce::StringArray found;

        // Paths come back relative to what listTree() reports and are judged by their ending, so a
        // hidden name such as ".Stale.rcp.part" counts as well.
        for (const auto& path : listTree (folder))
            if (path.endsWith (".part"))
                found.add (path);

        return found;
    }
} // namespace

TEST_F (PresetFolderTest, SavingOverAPresetKeepsItsLinkAndPermissionsAndLeavesNoTemporaryFile)
{
    const auto library = home.getChildFile ("Library");

    struct Case
    {
        const char* name;
        const char* savedAs;
        mode_t permissions;
        // Sets the preset up and returns the file that must end up holding the bytes.
        std::function<juce::File()> prepare;
    };

    const Case cases[]{
        { "plain file", "Plain.rcp", 0640, [&]
            {
                writeText (presetFolder.getChildFile ("Plain.rcp"), "old");
                return presetFolder.getChildFile ("Plain.rcp");
            } },
        { "read-only file", "Locked.rcp", 0444, [&]
            {
                writeText (presetFolder.getChildFile ("Locked.rcp"), "old");
                return presetFolder.getChildFile ("Locked.rcp");
            } },
        { "link to a preset in another folder", "Shared.rcp", 0600, [&]
            {
                const auto target = library.getChildFile ("Shared.rcp");
                writeText (target, "old");
                // EXPECT is used because this lambda returns a file, and googletest's ASSERT
                // macros need a function that returns void.
                EXPECT_TRUE (target.createSymbolicLink (presetFolder.getChildFile ("Shared.rcp"), false));
                return target;
            } },
        { "relative links, one to another", "Chain.rcp", 0644, [&]
            {
                const auto target = presetFolder.getChildFile ("Real/Deep.rcp");
                writeText (target, "old");
                // Relative targets count from the folder the link is in. Saving to Chain.rcp leads
                // to Middle.rcp and from there to Real/Deep.rcp, so both links have to be followed
                // before the file to replace is known.
                EXPECT_TRUE (juce::File::createSymbolicLink (presetFolder.getChildFile ("Middle.rcp"), "Real/Deep.rcp", false));
                EXPECT_TRUE (juce::File::createSymbolicLink (presetFolder.getChildFile ("Chain.rcp"), "Middle.rcp", false));
                return target;
            } },
        { "temporary file left by a crash", "Stale.rcp", 0644, [&]
            {
                // The leftover has the name a save to Stale.rcp would use for its temporary file,
                // so it must neither stop the save nor remain afterwards.
                writeText (presetFolder.getChildFile (".Stale.rcp.part"), "half a preset from a crash");
                writeText (presetFolder.getChildFile ("Stale.rcp"), "old");
                return presetFolder.getChildFile ("Stale.rcp");
            } },
    };

    auto processor = makeProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = c.prepare();
        // Permissions come after the file is written, because with 0444 the setup itself could not
        // write its text for an ordinary user.
        setPermissions (target, c.permissions);
        const auto saved = presetFolder.getChildFile (c.savedAs);
        // Noted after the setup and before the save, so the later comparison tells whether a link
        // was replaced by a plain file.
        const auto wasLink = saved.isSymbolicLink();

        setPlain (*processor, "driveKnob", 0.6f);
        dialogs.answer = saved;
        processor->getPresetManager().savePresetInternal (nullptr, {});

        EXPECT_EQ (bytesOf (target), savedState (*processor));
        EXPECT_EQ (saved.isSymbolicLink(), wasLink) << "a link stays a link";
        EXPECT_EQ (permissionsOf (target), c.permissions);
        // The search covers the whole home folder, since for the shared preset a temporary file
        // could also be left in Library.
        EXPECT_EQ (partialFilesBelow (home), juce::StringArray());
        // The manager remembers the path the user chose, which for a link is the link and not the
        // file behind it.
        EXPECT_EQ (processor->getPresetManager().currentPresetFile, saved);
    }
}

TEST_F (PresetFolderTest, SaveIntoAPathBelowAFileCreatesNothing)
{
    auto processor = makeProcessor();
    const auto blocker = presetFolder.getChildFile ("Blocker");
    writeText (blocker, "a file, not a folder");
    const auto before = listTree (presetFolder);

    // A folder named Blocker would be needed for this path, but a file has that name. The save has
    // to fail without removing or replacing that file.
    dialogs.answer = blocker.getChildFile ("Inside.rcp");
    processor->getPresetManager().savePresetInternal (nullptr, {});

    EXPECT_EQ (listTree (presetFolder), before);
    EXPECT_EQ (blocker.loadFileAsString(), "a file, not a folder");
    EXPECT_EQ (currentPresetName (*processor), "Default") << "nothing was saved, so the current preset stays";
}
