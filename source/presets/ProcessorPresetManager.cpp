#include "ProcessorPresetManager.h"

#include "engine/PluginProcessor.h"

namespace
{
    constexpr int outputBufferBytes = 16384;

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

ProcessorPresetManager::ProcessorPresetManager (ZuduzarezAudioProcessor& processorToUse, const juce::File& folder)
    : processor (processorToUse)
    , parameterTree (processorToUse.parameterTree.get())
    , presetFolder (folder)
{
}

juce::File ProcessorPresetManager::getPresetFolderLocation()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Marrowtone/Presets/Vexo");
}

juce::File ProcessorPresetManager::getLegacyPresetFolderLocation()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Marrowtone/Presets/Vexo");
}

std::unique_ptr<ProcessorPresetManager> ProcessorPresetManager::setUp (ZuduzarezAudioProcessor& processor)
{
    const auto folder = getPresetFolderLocation();
    const auto legacyFolder = getLegacyPresetFolderLocation();

    // Once the new folder exists the old one is never read again, so presets are copied only once.
    if (legacyFolder.getFullPathName().isNotEmpty() && legacyFolder.isDirectory() && ! folder.isDirectory())
    {
        folder.createDirectory();
        legacyFolder.copyDirectoryTo (folder);
    }

    auto manager = std::make_unique<ProcessorPresetManager> (processor, folder);

    if (! folder.exists())
        folder.createDirectory();

    auto& state = manager->parameterTree->state;
    state.setProperty (manager->currentPresetPropertyId, "Default", nullptr);
    state.setProperty (manager->modifiedPropertyId, false, nullptr);

    // The tree has not written any parameter value yet, so this preset restores every default.
    const auto defaultPreset = folder.getChildFile ("Default" + manager->presetExtension);

    if (! defaultPreset.existsAsFile())
        manager->savePresetInternal (nullptr, defaultPreset);

    return manager;
}

void ProcessorPresetManager::savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file == juce::File())
    {
        file = chooseFile ({ "Choose output file location...",
            firstFreePresetName (presetFolder, presetExtension),
            "*" + presetExtension,
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting });
    }

    // The parameters' latest values go into the tree first: taking them with the state below
    // would otherwise mark the new preset as modified again.
    parameterTree->copyState();

    // Changed before the state is taken, so the file carries its own name and a cleared flag.
    auto& state = parameterTree->state;
    state.setPropertyExcludingListener (listenerToExclude, currentPresetPropertyId, file.getFileNameWithoutExtension(), nullptr);
    state.setPropertyExcludingListener (listenerToExclude, modifiedPropertyId, false, nullptr);

    juce::MemoryBlock stateData;
    processor.getStateInformation (stateData);

    if (file != juce::File() && ! file.isDirectory() && ! stateData.isEmpty())
        writeReplacing (file, stateData);
}

void ProcessorPresetManager::writeReplacing (const juce::File& file, const juce::MemoryBlock& data)
{
    // The bytes go to a hidden sibling first and replace the old preset only once they are all on
    // disk, so a failed write (full disk, no permission) never costs the user the preset they had.
    const auto partial = file.getSiblingFile ("." + file.getFileName() + ".part").getNonexistentSibling (false);
    bool written = false;

    {
        juce::FileOutputStream stream (partial, outputBufferBytes);

        if (stream.openedOk())
        {
            written = stream.write (data.getData(), data.getSize());
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }
    }

    // A short write is not reported by the stream, so the size on disk is the final word.
    if (! (written && partial.getSize() == (juce::int64) data.getSize() && partial.replaceFileIn (file)))
        partial.deleteFile();
}

void ProcessorPresetManager::loadPreset (int itemIndex)
{
    auto file = juce::isPositiveAndBelow (itemIndex, presetPaths.size()) ? juce::File (presetPaths[itemIndex]) : juce::File();

    if (! file.exists())
    {
        const auto chosen = chooseFile ({ "Choose preset...",
            presetFolder,
            "*" + presetExtension,
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles });

        if (chosen != juce::File())
            file = chosen;
    }

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return;

    // A path that opens but cannot be read (a folder) ends the loop with what was read so far.
    juce::MemoryBlock stateData;

    while (stream.getPosition() < stream.getTotalLength())
        if (stream.readIntoMemoryBlock (stateData) == 0)
            break;

    processor.setStateInformation (stateData.getData(), (int) stateData.getSize());
}

juce::File ProcessorPresetManager::showNativeChooser (const FileRequest& request)
{
    juce::FileChooser chooser (request.title, request.initialFile, request.pattern);

    if (chooser.showDialog (request.flags, nullptr))
        return chooser.getResult();

    return {};
}
