#include "PresetBrowser.h"

#include "presets/PresetManager.h"

namespace vexo
{
    PresetBrowser::PresetBrowser (PresetManager& managerToUse)
        : juce::ComboBox (juce::String())
        , manager (managerToUse)
    {
        messageLabel.setInterceptsMouseClicks (false, false);
        messageLabel.setJustificationType (juce::Justification::centredLeft);
        messageLabel.setMinimumHorizontalScale (0.5f);
        addChildComponent (messageLabel);

        setTextWhenNothingSelected ("No Preset Selected");
        setTextWhenNoChoicesAvailable ("No Presets In Directory");
        onChange = [this]
        { loadSelectedPreset(); };
        updateValueRefs();
        manager.parameterTree.state.addListener (this);
        refreshMenu();
    }

    PresetBrowser::~PresetBrowser()
    {
        manager.parameterTree.state.removeListener (this);
    }

    void PresetBrowser::refreshMenu()
    {
        manager.refreshPresetList();

        // Without a notification: a rebuild must never load a preset over the sound being worked on.
        clear (juce::dontSendNotification);
        addToMenu (*getRootMenu(), manager.getPresetList());
        nextItemId = 1;

        showCurrentPreset();
    }

    void PresetBrowser::addToMenu (juce::PopupMenu& menu, const PresetFolderListing& folder)
    {
        for (const auto& subFolder : folder.subFolders)
        {
            juce::PopupMenu subMenu;
            addToMenu (subMenu, subFolder);
            menu.addSubMenu (subFolder.name, subMenu, true);
        }

        for (const auto& file : folder.presets)
            menu.addItem (nextItemId++, file.getFileNameWithoutExtension(), true, false);
    }

    void PresetBrowser::updateValueRefs()
    {
        auto& state = manager.parameterTree.state;
        currentPresetValue.referTo (state.getPropertyAsValue (manager.currentPresetPropertyId, nullptr));
        modifiedValue.referTo (state.getPropertyAsValue (manager.modifiedPropertyId, nullptr));
    }

    void PresetBrowser::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
    {
        if (property == manager.currentPresetPropertyId || property == manager.modifiedPropertyId)
            showCurrentPresetSoon();
    }

    void PresetBrowser::valueTreeRedirected (juce::ValueTree&)
    {
        updateValueRefs();
        showCurrentPresetSoon();
    }

    void PresetBrowser::showCurrentPresetSoon()
    {
        // One message later: the tree tells its listeners the newest first, so the manager, which
        // learns about the same change, has not been told yet.
        juce::MessageManager::callAsync ([safeThis = SafePointer<PresetBrowser> (this)]
            {
            if (safeThis == nullptr)
                return;

            // A preset picked from the menu is selected before its queued load runs; the load
            // shows the outcome, and showing the old preset now would make it load that one instead.
            const auto selected = safeThis->getSelectedItemIndex();

            if (selected >= 0 && selected != safeThis->shownIndex)
                return;

            safeThis->showCurrentPreset(); });
    }

    int PresetBrowser::findCurrentPreset()
    {
        return manager.findCurrentPreset (currentPresetValue.toString());
    }

    void PresetBrowser::showCurrentPreset()
    {
        const auto index = findCurrentPreset();
        const juce::String marker ((bool) modifiedValue.getValue() ? "*" : "");
        markedIndex = -1;
        markedText = {};
        shownIndex = -1;

        if (index < 0)
        {
            showUnlistedText (currentPresetValue.toString() + marker);
            return;
        }

        setSelectedItemIndex (index, juce::dontSendNotification);
        shownIndex = index;

        if (marker.isNotEmpty())
        {
            // No item has this text, so nothing is selected while it shows; the marked index keeps
            // the preset it stands for, for Delete, Previous and Next.
            markedIndex = index;
            markedText = getItemText (index) + marker;
            showUnlistedText (markedText);
            shownIndex = -1;
        }
    }

    void PresetBrowser::showUnlistedText (const juce::String& text)
    {
        setSelectedId (0, juce::dontSendNotification);

        // Straight into the box's label: setText would select any item that merely has the same
        // name, which may be another folder's preset.
        if (auto* textLabel = nameLabel())
        {
            textLabel->setText (text, juce::dontSendNotification);
            repaint();
        }
    }

    int PresetBrowser::currentIndex() const
    {
        if (const auto selected = getSelectedItemIndex(); selected >= 0)
            return selected;

        return getText() == markedText ? markedIndex : -1;
    }

    void PresetBrowser::loadSelectedPreset()
    {
        if (const auto index = getSelectedItemIndex(); index != -1)
            loadItem (index);
    }

    void PresetBrowser::loadItem (int index)
    {
        // A file that could not be applied leaves the previous preset current, and shown again.
        manager.loadPreset (index, [safeThis = SafePointer<PresetBrowser> (this)] (const juce::File&)
            {
            if (safeThis != nullptr)
                safeThis->showCurrentPreset(); });
    }

    void PresetBrowser::savePreset()
    {
        manager.savePresetInternal (this, juce::File(), [safeThis = SafePointer<PresetBrowser> (this)] (const juce::File& saved)
            {
            if (safeThis == nullptr)
                return;

            // A cancelled choice says nothing; a failed save says why, once.
            if (saved != juce::File())
                safeThis->refreshMenu();
            else if (safeThis->manager.getLastOutcome().startsWith ("Could not save"))
                safeThis->showMessage (safeThis->manager.getLastOutcome()); });
    }

    void PresetBrowser::deleteSelectedPreset()
    {
        const auto index = currentIndex();
        const auto paths = manager.getPresetPaths();

        if (! juce::isPositiveAndBelow (index, paths.size()))
            return;

        manager.deletePreset (juce::File (paths[index]), [safeThis = SafePointer<PresetBrowser> (this), index] (bool deleted)
            {
            if (safeThis == nullptr)
                return;

            if (deleted)
                safeThis->stepAfterDeleting (index);

            // A cancelled question says nothing; a preset that stays says why.
            if (deleted || safeThis->manager.getLastOutcome().isNotEmpty())
                safeThis->showMessage (safeThis->manager.getLastOutcome()); });
    }

    void PresetBrowser::stepAfterDeleting (int deletedIndex)
    {
        // The name goes first: with no file current, a name left behind would be looked up again.
        currentPresetValue = juce::String();
        modifiedValue = false;
        refreshMenu();

        // The preset that moved up into the deleted one's place, or the new last one.
        if (const auto numItems = getNumItems(); numItems > 0)
            selectItemAt (juce::jmin (deletedIndex, numItems - 1));
    }

    void PresetBrowser::selectPreviousPreset()
    {
        const auto numItems = getNumItems();
        const auto index = currentIndex();

        if (numItems == 0)
            return;

        const auto target = index < 1 ? numItems - 1 : index - 1;

        if (target != index)
            selectItemAt (target);
    }

    void PresetBrowser::selectNextPreset()
    {
        const auto numItems = getNumItems();
        const auto index = currentIndex();

        if (numItems == 0)
            return;

        const auto target = (index + 1) % numItems;

        if (target != index)
            selectItemAt (target);
    }

    juce::Label* PresetBrowser::nameLabel()
    {
        // The box makes its label anew whenever its look changes, so it is looked up each time.
        for (auto* child : getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label != &messageLabel)
                return label;

        return nullptr;
    }

    void PresetBrowser::showMessage (const juce::String& text)
    {
        messageLabel.setFont (getLookAndFeel().getComboBoxFont (*this));
        messageLabel.setColour (juce::Label::textColourId, findColour (juce::ComboBox::textColourId));
        messageLabel.setText (text, juce::dontSendNotification);
        messageLabel.setVisible (true);

        if (auto* label = nameLabel())
            label->setAlpha (0.0f);

        startTimer (messageMilliseconds);
    }

    void PresetBrowser::hideMessage()
    {
        stopTimer();
        messageLabel.setVisible (false);

        if (auto* label = nameLabel())
            label->setAlpha (1.0f);
    }

    void PresetBrowser::timerCallback()
    {
        hideMessage();
    }

    void PresetBrowser::resized()
    {
        juce::ComboBox::resized();

        if (auto* label = nameLabel())
            messageLabel.setBounds (label->getBounds());
    }

    void PresetBrowser::selectItemAt (int index)
    {
        // Loaded at once and by index, not through the box's queued change message, which would
        // load whatever happened to be selected by the time it arrived.
        setSelectedItemIndex (index, juce::dontSendNotification);
        loadItem (index);
    }
} // namespace vexo
