#pragma once

#include "PresetChangeTracker.h"
#include "PresetDialogs.h"
#include "PresetFolderListing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vexo
{
    /** Knows the preset folder, the preset extension, the presets it holds and the file of the
        current preset; writes, applies and deletes presets through the processor's own state saving
        and restoring. Owned by the processor and created right after its parameter tree; both must
        outlive it. [message thread] throughout.

        Questions to the user (which file, replace, delete for good) go through `dialogs` and are
        answered asynchronously; the operations that may ask report their outcome through a callback.
    */
    class PresetManager : private juce::ValueTree::Listener
    {
    public:
        /** Told the preset file that was written or applied; an empty file when nothing was. */
        using FileCallback = std::function<void (const juce::File&)>;

        PresetManager (juce::AudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& parameterTreeToUse, const juce::File& folder);
        ~PresetManager() override;

        /** The preset set-up of the processor's constructor: copies the older Documents-based folder
            over once, creates the manager and the preset folder, marks the state as the unmodified
            preset "Default" and writes "Default.rcp" when it is missing.
            Call once, right after the processor's parameter tree exists.
        */
        static std::unique_ptr<PresetManager> setUp (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameterTree);

        /** The per-user preset folder. */
        static juce::File getPresetFolderLocation();

        /** Where the factory bank is kept as preset files, read-only, beside the user's folder. */
        static juce::File getFactoryFolderLocation();

        /** Where earlier versions kept presets; only ever read, by the one-time migration. */
        static juce::File getLegacyPresetFolderLocation();

        /** Writes the current state to `file` as a preset; an empty file asks the user for one. A name
            without the preset extension gets it, and asks before replacing a preset the chooser did
            not warn about. A cancelled choice or a failed write changes nothing; a factory preset is
            never written over, and the outcome says to choose a new name. `listenerToExclude`
            is not told about the name and flag changes that saving makes.
        */
        void savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file, FileCallback onFinished = {});

        /** The menu index of the current preset, or -1 when it is not listed. When only its `name`
            is known (a restored project names no file), the listed preset of that name becomes the
            current file: the one in the top folder, else the first in menu order. */
        int findCurrentPreset (const juce::String& name);

        /** Reads the preset folder again, after putting back any factory preset that is missing or
            changed; the list stays as it is until the next refresh. */
        void refreshPresetList();

        /** Writes the factory bank into `factoryFolder`, as preset files made read-only; a file that
            already holds its preset is left alone. Every refresh of the list does this first. */
        void writeFactoryPresets();

        /** True for a preset of the factory bank, which is never deleted or overwritten. */
        bool isFactoryPreset (const juce::File& file) const;

        /** The presets found by the last refresh, folder by folder: the factory bank first, as the
            sub-folder "Factory" in bank order, then the user's folder. */
        const PresetFolderListing& getPresetList() const noexcept { return presetList; }

        /** The paths of the listed presets in menu order; loadPreset takes an index into them. */
        juce::StringArray getPresetPaths() const { return presetList.allPaths(); }

        /** Lists these presets in place of the folder's own, until the next refresh. */
        void setPresetList (PresetFolderListing listing);

        /** Applies the preset listed at a menu item index through the processor's state restoring,
            asking for a file when the listed one has gone. A file that cannot be read or is not a
            saved state changes nothing.
        */
        void loadPreset (int itemIndex, FileCallback onFinished = {});

        /** Applies one preset file at once; false, with nothing changed, when it is not a saved state. */
        bool loadPresetFile (const juce::File& file);

        /** Moves a preset file to the user's trash, or, where there is none, asks whether to delete it
            for good. `onFinished` is told whether the file has gone. A factory preset stays, and the
            outcome says why.
        */
        void deletePreset (const juce::File& file, std::function<void (bool deleted)> onFinished);

        /** What the last save or delete did, in words for the window: "Moved "Bass" to the trash",
            "Could not save "Bass": the disk is full". Empty until one of them has finished. */
        const juce::String& getLastOutcome() const noexcept { return lastOutcome; }

        /** `file` with the preset extension added when it has another or none. */
        juce::File withPresetExtension (const juce::File& file) const;

        juce::AudioProcessor& processor;
        juce::AudioProcessorValueTreeState& parameterTree;
        const juce::Identifier modifiedPropertyId{ "Preset_Has_Been_Modified" };
        const juce::Identifier currentPresetPropertyId{ "Current_Selected_Preset" };

        juce::File presetFolder;
        juce::String presetExtension{ ".rcp" };

        /** The factory bank's folder; none lists no factory presets. */
        juce::File factoryFolder;

        /** The file the current preset was last loaded from or saved to. Empty when that is not known,
            as after the host restores a project, which carries only the preset's name.
        */
        juce::File currentPresetFile;

        /** Asks the user; replaceable so that saving, loading and deleting can run without a dialog. */
        std::unique_ptr<PresetDialogs> dialogs;

    private:
        bool writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& file);
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void valueTreeRedirected (juce::ValueTree&) override;

        PresetChangeTracker changeTracker;
        PresetFolderListing presetList;
        juce::File fileBeingApplied;
        juce::String lastOutcome;
        bool isNamingPreset = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
    };
} // namespace vexo
