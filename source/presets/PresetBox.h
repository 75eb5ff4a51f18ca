#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ProcessorPresetManager;

/** The preset browser: lists the preset folder as a menu with one sub-menu per sub-folder,
    loads the preset the user picks, marks the current preset as modified when a parameter
    changes, and carries the Save, Delete, Previous and Next operations of the editor's buttons.
    The manager (and so the processor) must outlive the box. [message thread] throughout.
*/
class PresetBox : public juce::ComboBox, public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& managerToUse);
    ~PresetBox() override;

    /** Rebuilds the menu from the folder and shows the current preset, with a trailing "*" when
        it has been modified. The queued change notification of the rebuild reloads whatever
        ends up selected.
    */
    void refreshMenu();

    /** Adds the presets and sub-folders of `folder` to `menu`, depth first, and their paths to
        the manager's list in the same order.
    */
    void populateMenu (juce::PopupMenu& menu, const juce::File& folder);

    /** Binds the two preset values to the parameter tree's current state node. */
    void updateValueRefs();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** A restored state (a loaded preset, or the host's) is a new state node: follow it. */
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** Saves through the save dialog, then lists and selects the new or overwritten preset. */
    void savePreset();

    /** Deletes the selected preset's file without asking, clears the current name and the
        modified flag and leaves nothing selected. Does nothing when no file is selected.
    */
    void deleteSelectedPreset();

    /** Selects the previous preset in menu order, wrapping to the last; loads it asynchronously. */
    void selectPreviousPreset();

    /** Selects the next preset in menu order, wrapping to the first; loads it asynchronously. */
    void selectNextPreset();

private:
    void loadSelectedPreset();
    void selectItemAt (int index);

    ProcessorPresetManager& manager;
    bool isLoading = false;
    int nextItemId = 1;
    juce::File presetFolder;
    juce::String presetExtension;
    juce::Value modifiedValue;
    juce::Value currentPresetValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
