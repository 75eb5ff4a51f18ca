#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vexo
{
    class PresetManager;
    struct PresetFolderListing;

    /** The preset browser: shows the manager's presets as a menu with one sub-menu per sub-folder,
        loads the preset the user picks, shows the current preset with a trailing "*" from the moment
        it is modified, and carries the Save, Delete, Previous and Next operations of the editor's
        buttons. Every operation acts on a preset's file, never on a name that two files may share.
        The manager (and so the processor) must outlive the box. [message thread] throughout.
    */
    class PresetBrowser : public juce::ComboBox, public juce::ValueTree::Listener, private juce::Timer
    {
    public:
        explicit PresetBrowser (PresetManager& managerToUse);
        ~PresetBrowser() override;

        /** Has the manager read the preset folder again, rebuilds the menu from its list and shows
            the current preset. A rebuild loads nothing. */
        void refreshMenu();

        /** Binds the two preset values to the parameter tree's current state node. */
        void updateValueRefs();

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

        /** A restored state (a loaded preset, or the host's) is a new state node: follow it. */
        void valueTreeRedirected (juce::ValueTree& tree) override;

        /** Saves through the save dialog, then lists and selects the new or overwritten preset. */
        void savePreset();

        /** Moves the current preset's file to the trash (or deletes it after asking, where there is
            no trash) and loads the preset that took its place in the menu, or the new last one.
            Does nothing when no listed file is current.
        */
        void deleteSelectedPreset();

        /** Selects the preset before the current one in menu order, wrapping to the last, and loads
            it. With no current preset listed it selects the last.
        */
        void selectPreviousPreset();

        /** Selects the preset after the current one in menu order, wrapping to the first, and loads
            it. With no current preset listed it selects the first.
        */
        void selectNextPreset();

        /** Shows a short message over the preset's name for a few seconds (what a save or delete
            did), leaving the current preset as it is. */
        void showMessage (const juce::String& text);

        /** The message shown, or empty when none is. */
        juce::String getMessage() const { return messageLabel.isVisible() ? messageLabel.getText() : juce::String(); }

        void resized() override;

        static constexpr int messageMilliseconds = 4000;

    private:
        /** Adds a folder's sub-folders as sub-menus, then its presets, numbering items depth first
            as the manager's paths are. */
        void addToMenu (juce::PopupMenu& menu, const PresetFolderListing& folder);
        void loadSelectedPreset();
        void loadItem (int index);
        void selectItemAt (int index);
        void showCurrentPreset();
        void showCurrentPresetSoon();
        void showUnlistedText (const juce::String& text);
        int findCurrentPreset();
        void timerCallback() override;
        void hideMessage();
        juce::Label* nameLabel();
        int currentIndex() const;
        void stepAfterDeleting (int deletedIndex);

        PresetManager& manager;
        int nextItemId = 1;
        juce::Value modifiedValue;
        juce::Value currentPresetValue;

        /** The listed index of the current preset while the "*" marker hides the selection, and the
            text it shows; -1 when there is none.
        */
        int markedIndex = -1;
        juce::String markedText;

        /** The item selected the last time the current preset was shown; -1 when none was. */
        int shownIndex = -1;

        /** Drawn over the box's own text, which it hides while it shows; clicks go to the box. */
        juce::Label messageLabel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
    };
} // namespace vexo
