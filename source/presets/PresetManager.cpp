#include "PresetManager.h"

#include "state/StateRestorer.h"

#include "AtomicFileWriter.h"
#include "FactoryPresets.h"
#include "UserTrash.h"

namespace vexo
{
    namespace
    {
        /** Until a window gives the manager its dialogs, every question is answered with "cancel". */
        struct UnansweredPresetDialogs : PresetDialogs
        {
            void chooseFile (const FileRequest&, FileCallback onChosen) override { onChosen ({}); }
            void ask (const Question&, AnswerCallback onAnswer) override { onAnswer (false); }
        };

        /** "New Preset.rcp", else "New Preset (2).rcp", "New Preset (3).rcp"... whichever is free first.
            Written out because the framework's own helper leaves out the space before the bracket.
        */
        juce::File firstFreePresetName (const juce::File& folder, const juce::String& extension)
        {
            const juce::String prefix ("New Preset");
            auto file = folder.getChildFile (prefix + extension);

            for (int number = 2; file.exists(); ++number)
                file = folder.getChildFile (prefix + " (" + juce::String (number) + ")" + extension);

            return file;
        }
    } // namespace

    PresetManager::PresetManager (juce::AudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& parameterTreeToUse, const juce::File& folder)
        : processor (processorToUse)
        , parameterTree (parameterTreeToUse)
        , presetFolder (folder)
        , dialogs (std::make_unique<UnansweredPresetDialogs>())
        , changeTracker (parameterTreeToUse, modifiedPropertyId)
    {
        parameterTree.state.addListener (this);
    }

    PresetManager::~PresetManager()
    {
        parameterTree.state.removeListener (this);
    }

    namespace
    {
        /** Why a preset of `size` bytes did not reach `file`, in words for the window. */
        juce::String whyNotWritten (const juce::File& file, size_t size)
        {
            const auto folder = file.getParentDirectory();

            if (! folder.isDirectory())
                return "its folder is gone";

            if (! folder.hasWriteAccess() || (file.exists() && ! file.hasWriteAccess()))
                return "the folder is read-only";

            if (folder.getBytesFreeOnVolume() < (juce::int64) size + 4096)
                return "the disk is full";

            return "the disk took only part of it";
        }

        /** "Marrowtone/Presets/Vexo": the maker's folder, then the product's. */
        juce::String presetSubfolder()
        {
            return juce::String (JucePlugin_Manufacturer) + "/Presets/" + JucePlugin_Name;
        }
    } // namespace

    juce::File PresetManager::getPresetFolderLocation()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Application Support")
            .getChildFile (presetSubfolder());
    }

    juce::File PresetManager::getFactoryFolderLocation()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Application Support")
            .getChildFile (juce::String (JucePlugin_Manufacturer) + "/Factory Presets/" + JucePlugin_Name);
    }

    juce::File PresetManager::getLegacyPresetFolderLocation()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (presetSubfolder());
    }

    std::unique_ptr<PresetManager> PresetManager::setUp (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameterTree)
    {
        const auto folder = getPresetFolderLocation();
        const auto legacyFolder = getLegacyPresetFolderLocation();

        // Once the new folder exists the old one is never read again, so presets are copied only once.
        if (legacyFolder.getFullPathName().isNotEmpty() && legacyFolder.isDirectory() && ! folder.isDirectory())
        {
            folder.createDirectory();
            legacyFolder.copyDirectoryTo (folder);
        }

        auto manager = std::make_unique<PresetManager> (processor, parameterTree, folder);

        if (! folder.exists())
            folder.createDirectory();

        manager->factoryFolder = getFactoryFolderLocation();

        auto& state = parameterTree.state;
        state.setProperty (manager->currentPresetPropertyId, "Default", nullptr);
        state.setProperty (manager->modifiedPropertyId, false, nullptr);

        // Every parameter still holds its default, so this preset restores every default.
        const auto defaultPreset = folder.getChildFile ("Default" + manager->presetExtension);
        manager->currentPresetFile = defaultPreset;

        if (! defaultPreset.existsAsFile())
            manager->savePresetInternal (nullptr, defaultPreset);

        return manager;
    }

    void PresetManager::writeFactoryPresets()
    {
        factoryFolder.createDirectory();

        for (const auto& preset : factory::presets())
        {
            const auto file = factoryFolder.getChildFile (juce::String (preset.name) + presetExtension);
            const auto state = factory::stateOf (preset, parameterTree);
            juce::MemoryBlock present;

            if (file.loadFileAsData (present) && present == state)
                continue;

            // Made writable only for as long as the product itself brings it up to date.
            file.setReadOnly (false);

            if (AtomicFileWriter::replaceContent (file, state))
                file.setReadOnly (true);
        }
    }

    bool PresetManager::isFactoryPreset (const juce::File& file) const
    {
        return factoryFolder != juce::File() && file.isAChildOf (factoryFolder);
    }

    juce::File PresetManager::withPresetExtension (const juce::File& file) const
    {
        if (file == juce::File() || file.hasFileExtension (presetExtension))
            return file;

        // Appended rather than swapped, so "Take 2.final" keeps every part of its name.
        return file.getSiblingFile (file.getFileName() + presetExtension);
    }

    void PresetManager::savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file, FileCallback onFinished)
    {
        // A cancelled save has nothing to tell; an earlier one's outcome is not this one's.
        lastOutcome = {};

        const auto finish = [onFinished] (const juce::File& written)
        {
            if (onFinished)
                onFinished (written);
        };

        const auto writeAndFinish = [this, listenerToExclude, finish] (const juce::File& target)
        { finish (writePreset (listenerToExclude, target) ? target : juce::File()); };

        if (file != juce::File())
        {
            writeAndFinish (withPresetExtension (file));
            return;
        }

        dialogs->chooseFile ({ "Save Preset",
                                 firstFreePresetName (presetFolder, presetExtension),
                                 "*" + presetExtension,
                                 juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting },
            [this, finish, writeAndFinish] (const juce::File& chosen)
            {
                if (chosen == juce::File())
                {
                    finish ({});
                    return;
                }

                const auto target = withPresetExtension (chosen);

                // The chooser warned only about the name as typed, not about the one with the extension.
                if (target != chosen && target.exists())
                {
                    dialogs->ask ({ "Replace Preset",
                                      "A preset named \"" + target.getFileNameWithoutExtension() + "\" already exists. Do you want to replace it?",
                                      "Replace",
                                      "Cancel" },
                        [target, finish, writeAndFinish] (bool replace)
                        {
                            if (replace)
                                writeAndFinish (target);
                            else
                                finish ({});
                        });
                    return;
                }

                writeAndFinish (target);
            });
    }

    bool PresetManager::writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& file)
    {
        if (isFactoryPreset (file))
        {
            lastOutcome = "Could not save \"" + file.getFileNameWithoutExtension() + "\": factory presets are read-only, save under a new name";
            return false;
        }

        auto& state = parameterTree.state;
        const auto previousName = state[currentPresetPropertyId];
        const auto previousFlag = state[modifiedPropertyId];
        const juce::ScopedValueSetter<bool> naming (isNamingPreset, true);

        // Changed before the state is taken, so the file carries its own name and a cleared flag.
        state.setPropertyExcludingListener (listenerToExclude, currentPresetPropertyId, file.getFileNameWithoutExtension(), nullptr);
        state.setPropertyExcludingListener (listenerToExclude, modifiedPropertyId, false, nullptr);

        juce::MemoryBlock stateData;
        processor.getStateInformation (stateData);

        if (! stateData.isEmpty() && AtomicFileWriter::replaceContent (file, stateData))
        {
            currentPresetFile = file;
            changeTracker.rememberCurrentValues();
            lastOutcome = "Saved \"" + file.getFileNameWithoutExtension() + "\"";
            return true;
        }

        lastOutcome = "Could not save \"" + file.getFileNameWithoutExtension() + "\": " + whyNotWritten (file, stateData.getSize());

        // Nothing was saved, so the state goes on naming the preset it named before.
        state.setPropertyExcludingListener (listenerToExclude, currentPresetPropertyId, previousName, nullptr);
        state.setPropertyExcludingListener (listenerToExclude, modifiedPropertyId, previousFlag, nullptr);
        return false;
    }

    int PresetManager::findCurrentPreset (const juce::String& name)
    {
        const auto paths = getPresetPaths();

        if (currentPresetFile != juce::File())
            return paths.indexOf (currentPresetFile.getFullPathName());

        // Only the name is known, as after the host restored a project: the preset of that name in
        // the top folder, else the first in menu order. From then on that file is the current one.
        if (name.isEmpty())
            return -1;

        auto index = paths.indexOf (presetFolder.getChildFile (name + presetExtension).getFullPathName());

        for (int i = 0; index < 0 && i < paths.size(); ++i)
            if (juce::File (paths[i]).getFileNameWithoutExtension() == name)
                index = i;

        if (index >= 0)
            currentPresetFile = juce::File (paths[index]);

        return index;
    }

    void PresetManager::refreshPresetList()
    {
        auto listing = PresetFolderListing::scan (presetFolder, presetExtension);
        PresetFolderListing bank{ factory::groupName, {}, {} };

        // Here rather than at construction, which a host pays for every instance it makes.
        if (factoryFolder != juce::File())
            writeFactoryPresets();

        if (factoryFolder != juce::File())
            for (const auto& preset : factory::presets())
                if (const auto file = factoryFolder.getChildFile (juce::String (preset.name) + presetExtension); file.existsAsFile())
                    bank.presets.push_back (file);

        if (! bank.presets.empty())
            listing.subFolders.insert (listing.subFolders.begin(), std::move (bank));

        setPresetList (std::move (listing));
    }

    void PresetManager::setPresetList (PresetFolderListing listing)
    {
        presetList = std::move (listing);
    }

    void PresetManager::loadPreset (int itemIndex, FileCallback onFinished)
    {
        const auto finish = [this, onFinished] (const juce::File& file)
        {
            const auto applied = loadPresetFile (file);

            if (onFinished)
                onFinished (applied ? file : juce::File());
        };

        const auto paths = getPresetPaths();
        const auto listed = juce::isPositiveAndBelow (itemIndex, paths.size()) ? juce::File (paths[itemIndex]) : juce::File();

        if (listed.exists())
        {
            finish (listed);
            return;
        }

        dialogs->chooseFile ({ "Load Preset",
                                 presetFolder,
                                 "*" + presetExtension,
                                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
            finish);
    }

    bool PresetManager::loadPresetFile (const juce::File& file)
    {
        juce::FileInputStream stream (file);

        if (file == juce::File() || ! stream.openedOk())
            return false;

        // A path that opens but cannot be read (a folder) ends the loop with what was read so far.
        juce::MemoryBlock stateData;

        while (stream.getPosition() < stream.getTotalLength())
            if (stream.readIntoMemoryBlock (stateData) == 0)
                break;

        const juce::ScopedValueSetter<juce::File> applying (fileBeingApplied, file);
        return restoreState (parameterTree, stateData.getData(), stateData.getSize());
    }

    void PresetManager::deletePreset (const juce::File& file, std::function<void (bool)> onFinished)
    {
        const auto forget = [this, file, onFinished] (bool deleted)
        {
            if (deleted && file == currentPresetFile)
                currentPresetFile = juce::File();

            onFinished (deleted);
        };

        lastOutcome = {};

        if (! file.existsAsFile())
        {
            onFinished (false);
            return;
        }

        if (isFactoryPreset (file))
        {
            lastOutcome = "\"" + file.getFileNameWithoutExtension() + "\" is a factory preset and stays";
            onFinished (false);
            return;
        }

        if (UserTrash::moveToTrash (file))
        {
            lastOutcome = "Moved \"" + file.getFileNameWithoutExtension() + "\" to the trash";
            forget (true);
            return;
        }

        // Without a trash a mis-click would cost the preset for good, so the user decides.
        dialogs->ask ({ "Delete Preset",
                          "\"" + file.getFileNameWithoutExtension() + "\" cannot be moved to the trash. Do you want to delete it permanently?",
                          "Delete",
                          "Cancel" },
            [this, file, forget] (bool confirmed)
            {
                const auto deleted = confirmed && file.deleteFile();

                if (deleted)
                    lastOutcome = "Deleted \"" + file.getFileNameWithoutExtension() + "\" for good";

                forget (deleted);
            });
    }

    void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
    {
        // A name given from elsewhere names no file this manager knows of.
        if (property == currentPresetPropertyId && ! isNamingPreset && tree[currentPresetPropertyId].toString() != currentPresetFile.getFileNameWithoutExtension())
            currentPresetFile = juce::File();
    }

    void PresetManager::valueTreeRedirected (juce::ValueTree&)
    {
        // Every restore passes here: one this manager applies has a file, the host's only a name.
        currentPresetFile = fileBeingApplied;
    }
} // namespace vexo
