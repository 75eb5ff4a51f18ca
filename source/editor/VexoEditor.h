#pragma once

#include "editor/controls/BidirectionalKnobLook.h"
#include "editor/controls/DriveKnobLook.h"
#include "editor/controls/FilmStripKnobLook.h"
#include "editor/controls/FilmStripSwitch.h"
#include "editor/controls/LevelMeter.h"
#include "editor/controls/PresetButton.h"
#include "editor/controls/MachineSelector.h"
#include "editor/controls/SliderAttachedLabel.h"
#include "editor/presets/PresetBrowser.h"
#include "editor/presets/PresetLookAndFeel.h"
#include "engine/OutputMeters.h"
#include "state/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace vexo
{
    /** The plug-in window: a bitmap design of 999 × 848 pixels whose controls sit at fixed design
        bounds (EditorLayout.h) and are scaled uniformly with the window, which keeps the design's
        aspect ratio. The last scale is kept in the user's own settings file, shared by the user's
        instances in every host. On a high-density screen every picture is drawn from its 2x
        version (FilmStrips.h).

        The processor and its parts must outlive the editor: the meters read its output levels, the
        attachments its parameters and the preset browser its presets. [message thread] throughout.
    */
    class VexoEditor : public juce::AudioProcessorEditor
    {
    public:
        /** `settingsOptions` says where the window scale is kept; the product keeps it in the
            user's configuration folder. */
        VexoEditor (VexoProcessor& processorToUse,
            juce::AudioProcessorValueTreeState& parameterTree,
            PresetManager& presets,
            const OutputMeters& meters,
            const juce::PropertiesFile::Options& settingsOptions = defaultWindowSettingsOptions());
        ~VexoEditor() override;

        void paint (juce::Graphics& g) override;

        /** Lays every control out at its design bounds scaled by width / 999 and stores that scale. */
        void resized() override;

        /** The user's settings file "Vexo.settings": on Linux in $XDG_CONFIG_HOME (by default
            ~/.config) under Marrowtone/Vexo, elsewhere where the platform keeps a user's settings. */
        static juce::PropertiesFile::Options defaultWindowSettingsOptions();

        /** The scale a first window opens at: the full design, where its smallest captions are
            about 9 pixels tall, shrunk to fit 90 % of the screen's usable area when that is smaller.
            An empty area (no display known) gives the full design. */
        static double defaultSizeRatioFor (juce::Rectangle<int> screenArea);

        static constexpr int designWidth = 999;
        static constexpr int designHeight = 848;
        static constexpr int minimumWidth = 249;
        static constexpr int minimumHeight = 212;
        static constexpr const char* sizeRatioKey = "sizeRatio";

    private:
        /** The file the scale is kept in, or nullptr when there is none. */
        juce::PropertiesFile* windowSettingsFile();

        // Declaration order is destruction order in reverse: attachments go before the controls they
        // drive, and the looks outlive every control that uses them, except presetBrowser, which
        // lets go of its look in the destructor.
        juce::Image backgroundImage;
        LazyImage backgroundImage2x;

        juce::Label versionLabel;
        PresetBrowser presetBrowser;

        DriveKnobLook driveLook;
        FilmStripKnobLook reductionLook{ filmStrips::reductionKnob };
        BidirectionalKnobLook bidirectionalLook;
        FilmStripKnobLook filterLook{ filmStrips::filterKnob };
        PresetLookAndFeel presetLookAndFeel;

        PresetButton saveButton{ "Save Button" };
        PresetButton deleteButton{ "Delete Button" };
        PresetButton previousButton{ "Previous Preset Button" };
        PresetButton nextButton{ "Next Preset Button" };
        FilmStripSwitch autoGainSwitch{ parameters::autoGain.id };
        FilmStripSwitch stereoSwitch{ parameters::stereo.id };

        /** One rotary knob per entry of the knob table in the .cpp, in its order. */
        static constexpr size_t numKnobs = 7;
        std::array<std::unique_ptr<juce::Slider>, numKnobs> knobs;
        std::unique_ptr<SliderAttachedLabel> reductionLabel;
        std::unique_ptr<MachineSelector> machineSelector;
        juce::TooltipWindow tooltipWindow{ this };

        using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
        using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

        std::unique_ptr<ButtonAttachment> autoGainAttachment;
        std::unique_ptr<ButtonAttachment> stereoAttachment;
        std::array<std::unique_ptr<SliderAttachment>, numKnobs> knobAttachments;

        LevelMeter outputMeterLeft;
        LevelMeter outputMeterRight;

        juce::ApplicationProperties windowSettings;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VexoEditor)
    };
} // namespace vexo
