/*
 * Fills a combo box from a folder tree and loads whatever gets selected in it. One pass builds
 * both the menu and the manager's path list, so an item's index is also the index of its path,
 * which loading and deleting rely on. A selection, by hand or by stepping, reaches the manager
 * through onChange. The preset's name and modified flag live in the parameter tree's state, so the
 * box holds only references that must be rebound when that state is replaced.
 */
#include "PresetBox.h"

#include "ProcessorPresetManager.h"

#include <algorithm>
#include <vector>

PresetBox::PresetBox (ProcessorPresetManager& managerToUse)
    : juce::ComboBox (juce::String())
    , manager (managerToUse)
    , presetFolder (managerToUse.presetFolder)
    , presetExtension (managerToUse.presetExtension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");
    onChange = [this]
    { loadSelectedPreset(); };
    // Bound before the first refresh, which reads both values.
    updateValueRefs();
    manager.parameterTree->state.addListener (this);
    refreshMenu();
}

PresetBox::~PresetBox()
{
    manager.parameterTree->state.removeListener (this);
}

void PresetBox::refreshMenu()
{
    manager.presetPaths.clear();
    clear();
    populateMenu (*getRootMenu(), presetFolder);
    nextItemId = 1;

    // Selects the item whose text equals the name; if two folders hold that name, the first in
    // menu order wins.
    setText (currentPresetValue.toString(), juce::dontSendNotification);

    // No item carries the marker, so a modified preset shows as text with nothing selected.
    if ((bool) modifiedValue.getValue())
    {
        const auto index = getSelectedItemIndex();
        setText ((index >= 0 ? getItemText (index) : juce::String()) + "*", juce::dontSendNotification);
    }
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    const auto comesBefore = [] (const juce::File& a, const juce::File& b)
    { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; };

    std::vector<juce::File> presets;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::yes))
    {
        const auto file = entry.getFile();

        if (file.hasFileExtension (presetExtension))
        {
            presets.insert (std::upper_bound (presets.begin(), presets.end(), file, comesBefore), file);
        }
        else if (entry.isDirectory())
        {
            // Filled before this folder's own presets, so IDs, indices and paths stay depth first.
            juce::PopupMenu subMenu;
            populateMenu (subMenu, file);
            menu.addSubMenu (file.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    for (const auto& file : presets)
    {
        // IDs start at 1 because a combo box takes 0 as no selection. With A and B in a sub-folder
        // and C beside it, the IDs are 1, 2, 3 and the paths 0, 1, 2.
        menu.addItem (nextItemId++, file.getFileNameWithoutExtension(), true, false);
        manager.presetPaths.add (file.getFullPathName());
    }
}

void PresetBox::updateValueRefs()
{
    auto& state = manager.parameterTree->state;
    currentPresetValue.referTo (state.getPropertyAsValue (manager.currentPresetPropertyId, nullptr));
    modifiedValue.referTo (state.getPropertyAsValue (manager.modifiedPropertyId, nullptr));
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Loading rewrites parameter values, which is no edit by the user. Without the two property
    // checks, clearing the flag would set it again at once.
    if (isLoading || property == manager.currentPresetPropertyId || property == manager.modifiedPropertyId)
        return;

    if (! (bool) modifiedValue.getValue())
        modifiedValue = true;
}

void PresetBox::valueTreeRedirected (juce::ValueTree&)
{
    updateValueRefs();
}

void PresetBox::loadSelectedPreset()
{
    const juce::ScopedValueSetter<bool> loading (isLoading, true);
    const auto index = getSelectedItemIndex();

    if (index == -1)
        return;

    manager.loadPreset (index);
    updateValueRefs();
}

void PresetBox::savePreset()
{
    manager.savePresetInternal (this, juce::File());
    refreshMenu();
}

void PresetBox::deleteSelectedPreset()
{
    const auto index = getSelectedItemIndex();

    // The cast turns -1 into a huge number, so one comparison rejects both no selection and an
    // index past the end.
    if ((unsigned int) index >= (unsigned int) manager.presetPaths.size())
        return;

    const juce::File file (manager.presetPaths[index]);

    if (! file.existsAsFile())
        return;

    file.deleteFile();
    // Cleared before the refresh, which would otherwise show the deleted preset's name again.
    modifiedValue = false;
    currentPresetValue = juce::String();
    refreshMenu();
    setSelectedId (0, juce::sendNotificationSync);
}

void PresetBox::selectPreviousPreset()
{
    auto index = getSelectedItemIndex();

    // Covers the first item and no selection: with 5 items, both go to index 4.
    if (index < 1)
        index = getNumItems();

    selectItemAt (index - 1);
}

void PresetBox::selectNextPreset()
{
    const auto numItems = getNumItems();
    // Avoids a remainder by zero on an empty menu. With no selection, -1 + 1 gives the first item.
    selectItemAt (numItems == 0 ? -1 : (getSelectedItemIndex() + 1) % numItems);
}

void PresetBox::selectItemAt (int index)
{
    // An index without an item gives ID 0, which selects nothing.
    setSelectedId (getItemId (index), juce::sendNotificationAsync);
}
