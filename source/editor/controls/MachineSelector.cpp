/*
 * Draws a clickable line of text and turns a click into an asynchronous menu, whose item IDs come
 * back to chooseMenuItem, which calls the processor or opens a file chooser. News from the
 * processor arrives through the listener callback machineChanged, which takes a fresh copy of its
 * message and repaints. While that copy is non-empty it replaces the machine's name and picks the
 * warning colour, until the timer clears it. The recent models are kept only in the settings file
 * and are read again at each use.
 */
#include "MachineSelector.h"

namespace vexo
{
    namespace
    {
        const juce::Colour engraving (0xffe8dcc0);
        const juce::Colour warning (0xffffb347);
    } // namespace

    MachineSelector::MachineSelector (VexoProcessor& processorToShow, juce::PropertiesFile* settingsFile)
        : processor (processorToShow)
        , settings (settingsFile)
    {
        setTooltip ("The machine playing. Click to load your own model document (.json), "
                    "or to go back to the built-in machine.");
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        processor.addMachineListener (this);

        // A message from before the window opened (a project whose model could not be read).
        message = processor.getMachineMessage();

        if (message.isNotEmpty())
            startTimer (messageMilliseconds);
    }

    MachineSelector::~MachineSelector()
    {
        // The processor outlives this component, so a listener left registered would be called
        // after its destruction.
        processor.removeMachineListener (this);
    }

    juce::String MachineSelector::getText() const
    {
        return message.isNotEmpty() ? message : "MACHINE   " + processor.getMachineName();
    }

    void MachineSelector::paint (juce::Graphics& g)
    {
        g.setColour (message.isNotEmpty() ? warning : engraving);

        if (message.isNotEmpty())
        {
            g.setFont (juce::Font (12.0f, juce::Font::bold));
            g.drawFittedText (message, getLocalBounds(), juce::Justification::centred, 2, 0.8f);
            return;
        }

        // The name, and a small triangle after it that says a menu opens here.
        constexpr float arrowRoom = 16.0f;
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawFittedText (getText(), getLocalBounds().withTrimmedRight ((int) arrowRoom), juce::Justification::centred, 1, 0.8f);

        // An 8 by 5 pixel box centred in the 16 pixel strip that the name's area leaves free, so
        // text and arrow cannot overlap.
        const auto box = getLocalBounds().toFloat().removeFromRight (arrowRoom).withSizeKeepingCentre (8.0f, 5.0f);
        juce::Path arrow;
        arrow.addTriangle (box.getTopLeft(), box.getTopRight(), { box.getCentreX(), box.getBottom() });
        g.fillPath (arrow);
    }

    void MachineSelector::mouseUp (const juce::MouseEvent& event)
    {
        // A press that turned into a drag opens nothing.
        if (! event.mouseWasClicked())
            return;

        // The menu returns at once and answers later, when the editor may already be closed; the
        // safe pointer is null then. An ID of 0 means the menu was dismissed without a choice.
        buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
            [safe = juce::Component::SafePointer<MachineSelector> (this)] (int itemId)
            {
                if (safe != nullptr && itemId != 0)
                    safe->chooseMenuItem (itemId);
            });
    }

    juce::PopupMenu MachineSelector::buildMenu() const
    {
        juce::PopupMenu menu;
        const auto builtIn = ! processor.isPlayingUserModel();
        menu.addItem (builtInItem, "Built-in machine", true, builtIn);

        const auto recent = getRecentModels();

        if (! recent.isEmpty())
        {
            menu.addSectionHeader ("Loaded lately");

            // The ID carries the position in the list: the third path gets 102, and chooseMenuItem
            // subtracts 100 to find it again.
            for (int i = 0; i < recent.size(); ++i)
                menu.addItem (firstRecentItem + i, juce::File (recent[i]).getFileName());
        }

        menu.addSeparator();
        menu.addItem (loadItem, "Load a model document...");
        return menu;
    }

    void MachineSelector::chooseMenuItem (int itemId)
    {
        if (itemId == builtInItem)
        {
            processor.useBuiltInMachine();
            return;
        }

        if (itemId >= firstRecentItem && itemId < firstRecentItem + numRecentModels)
        {
            const auto recent = getRecentModels();

            // The list is read anew and may have shrunk while the menu was open: with two models
            // left, ID 102 gives index 2 and is ignored.
            if (itemId - firstRecentItem < recent.size())
                loadDocument (juce::File (recent[itemId - firstRecentItem]));

            return;
        }

        if (itemId != loadItem)
            return;

#if JUCE_LINUX || JUCE_BSD
        // The framework's own chooser: the desktop's ones run as separate programs, which many
        // hosts' environments break.
        constexpr auto usePlatformChooser = false;
#else
        constexpr auto usePlatformChooser = true;
#endif

        const auto recent = getRecentModels();
        const auto startIn = recent.isEmpty() ? juce::File::getSpecialLocation (juce::File::userHomeDirectory) : juce::File (recent[0]).getParentDirectory();
        // Held in a member because launchAsync returns immediately and the chooser must stay alive
        // until its callback has run.
        chooser = std::make_unique<juce::FileChooser> ("Load a model document", startIn, "*.json", usePlatformChooser);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [safe = juce::Component::SafePointer<MachineSelector> (this)] (const juce::FileChooser& finished)
            {
                // A cancelled chooser gives an empty File.
                if (safe != nullptr && finished.getResult() != juce::File())
                    safe->loadDocument (finished.getResult());
            });
    }

    void MachineSelector::loadDocument (const juce::File& document)
    {
        // A refused document never enters the list. Without a settings file the model still loads
        // but is not remembered.
        if (! processor.loadUserModel (document) || settings == nullptr)
            return;

        // The list comes back already filtered, so paths whose file has gone also drop out of the
        // settings on this save.
        auto recent = getRecentModels();
        // Removed before it is inserted, so loading a listed model again moves it to the front
        // instead of listing it twice.
        recent.removeString (document.getFullPathName());
        recent.insert (0, document.getFullPathName());
        // Drops what lies beyond the fifth entry: a sixth path, at index 5, goes, while a shorter
        // list is left alone.
        recent.removeRange (numRecentModels, recent.size());
        settings->setValue (recentModelsKey, recent.joinIntoString ("\n"));
        settings->saveIfNeeded();
    }

    juce::StringArray MachineSelector::getRecentModels() const
    {
        juce::StringArray recent;

        if (settings == nullptr)
            return recent;

        // The absolute path test comes first because juce::File expects one; it also skips blank
        // lines. The limit counts accepted paths, so a missing file does not use up a place.
        for (const auto& path : juce::StringArray::fromLines (settings->getValue (recentModelsKey)))
            if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile() && recent.size() < numRecentModels)
                recent.add (path);

        return recent;
    }

    void MachineSelector::machineChanged()
    {
        // Copied even when empty, so a change without a message removes an old warning at once.
        message = processor.getMachineMessage();

        // Starting a running timer restarts its countdown, so a newer message gets its full 6
        // seconds.
        if (message.isNotEmpty())
            startTimer (messageMilliseconds);

        repaint();
    }

    void MachineSelector::timerCallback()
    {
        // JUCE timers repeat until stopped, and one call is enough here.
        stopTimer();
        message.clear();
        repaint();
    }
} // namespace vexo
