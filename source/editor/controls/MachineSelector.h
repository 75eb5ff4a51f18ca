#pragma once

#include "engine/VexoProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vexo
{
    /** The line under the sample-rate read-out that names the machine playing ("MACHINE  S950,
        44.1 kHz"). A click opens its menu: the built-in machine, the models loaded lately, and
        loading a model document from a file. What went wrong (a document refused, a saved model
        that could not be read) shows in its place for a few seconds, never in a box that waits.
        The processor and the settings file (which keeps the recent models; may be null) must
        outlive it. [message thread] */
    class MachineSelector : public juce::Component, public juce::SettableTooltipClient, private juce::Timer, private VexoProcessor::MachineListener
    {
    public:
        MachineSelector (VexoProcessor& processorToShow, juce::PropertiesFile* settingsFile);
        ~MachineSelector() override;

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& event) override;

        /** The text shown now. */
        juce::String getText() const;

        /** The menu a click opens, its items' IDs as chooseMenuItem takes them. */
        juce::PopupMenu buildMenu() const;

        /** Acts on a menu item: the built-in machine, a recent model, or a file to choose. */
        void chooseMenuItem (int itemId);

        /** Loads a document as the chooser would, and remembers it among the recent models. */
        void loadDocument (const juce::File& document);

        /** The models loaded lately that are still there, newest first. */
        juce::StringArray getRecentModels() const;

        static constexpr int builtInItem = 1;
        static constexpr int loadItem = 2;
        static constexpr int firstRecentItem = 100;
        static constexpr int numRecentModels = 5;
        static constexpr int messageMilliseconds = 6000;
        static constexpr const char* recentModelsKey = "recentModels";

    private:
        void machineChanged() override;
        void timerCallback() override;

        VexoProcessor& processor;
        juce::PropertiesFile* settings;
        std::unique_ptr<juce::FileChooser> chooser;
        juce::String message;
    };
} // namespace vexo
