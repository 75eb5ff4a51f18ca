#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class ZuduzarezAudioProcessor;

/** Knows the preset folder, the preset extension and the list of preset paths the browser shows;
    writes presets and applies them. Owned by the processor and created right after its parameter
    tree, which must outlive it. [message thread] throughout.
*/
class ProcessorPresetManager
{
public:
    /** What a file chooser is asked to show. `flags` are juce::FileBrowserComponent flags. */
    struct FileRequest
    {
        juce::String title;
        juce::File initialFile;
        juce::String pattern;
        int flags = 0;
    };

    /** Shows a chooser and returns the confirmed file, or an empty juce::File when cancelled. */
    using FileChooserFunction = std::function<juce::File (const FileRequest&)>;

    ProcessorPresetManager (ZuduzarezAudioProcessor& processorToUse, const juce::File& folder);

    /** The preset set-up of the processor's constructor: copies the older Documents-based folder
        over once, creates the manager and the preset folder, marks the state as the unmodified
        preset "Default" and writes "Default.rcp" when it is missing.
        Call once, right after the processor's parameter tree exists.
    */
    static std::unique_ptr<ProcessorPresetManager> setUp (ZuduzarezAudioProcessor& processor);

    /** The per-user preset folder. */
    static juce::File getPresetFolderLocation();

    /** Where earlier versions kept presets; only ever read, by the one-time migration. */
    static juce::File getLegacyPresetFolderLocation();

    /** Writes the current state to `file` as a preset; an empty file asks the user for one.
        `listenerToExclude` is not told about the name and flag changes that saving makes.
    */
    void savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file);

    /** Applies the preset listed at a menu item index through the processor's state restoring,
        asking for a file when the listed one has gone. A file that cannot be read or is not a
        saved state changes nothing.
    */
    void loadPreset (int itemIndex);

    /** The modal native chooser that `chooseFile` starts with. */
    static juce::File showNativeChooser (const FileRequest& request);

    ZuduzarezAudioProcessor& processor;
    juce::AudioProcessorValueTreeState* parameterTree;
    const juce::Identifier modifiedPropertyId{ "Preset_Has_Been_Modified" };
    const juce::Identifier currentPresetPropertyId{ "Current_Selected_Preset" };
    juce::StringArray presetPaths;
    juce::File presetFolder;
    juce::String presetExtension{ ".rcp" };

    /** Asks the user for a file; replaceable so that saving and loading can run without a dialog. */
    FileChooserFunction chooseFile{ showNativeChooser };

private:
    static void writeReplacing (const juce::File& file, const juce::MemoryBlock& data);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
