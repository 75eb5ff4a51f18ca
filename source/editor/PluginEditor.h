#pragma once

#include "editor/controls/CustomLookAndFeel2A.h"
#include "editor/controls/CustomLookAndFeel2B.h"
#include "editor/controls/CustomLookAndFeel2D.h"
#include "editor/controls/CustomLookAndFeel2F.h"
#include "editor/controls/CustomLookAndFeel2G.h"
#include "editor/controls/FilmStripComponent.h"
#include "editor/controls/RaruzArerezoSimpleButton.h"
#include "editor/controls/Retrotogglebutton.h"
#include "editor/controls/SliderAttachedLabel.h"
#include "engine/OutputMeters.h"
#include "engine/ParameterTable.h"
#include "presets/PresetBox.h"
#include "presets/PresetLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in window: a bitmap design of 999 × 848 pixels whose controls sit at fixed design
    bounds (EditorLayout.h) and are scaled uniformly with the window, which keeps the design's
    aspect ratio. The last scale is kept in a settings file shared by every instance on the machine.

    The processor and its parts must outlive the editor: the meters read its output levels, the
    attachments its parameters and the preset box its presets. [message thread] throughout.
*/
class ZuduzarezAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    /** `settingsOptions` says where the window scale is kept; the product keeps it in the
        all-users settings file, or the user's when that cannot be written.
    */
    ZuduzarezAudioProcessorEditor (juce::AudioProcessor& processorToUse,
        juce::AudioProcessorValueTreeState& parameterTree,
        ProcessorPresetManager& presets,
        const OutputMeters& meters,
        const juce::PropertiesFile::Options& settingsOptions = defaultWindowSettingsOptions());
    ~ZuduzarezAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    /** Lays every control out at its design bounds scaled by width / 999 and stores that scale. */
    void resized() override;

    /** The settings file "Vexo.settings", common to all users, with no folder of its own. */
    static juce::PropertiesFile::Options defaultWindowSettingsOptions();

    static constexpr int designWidth = 999;
    static constexpr int designHeight = 848;
    static constexpr int minimumWidth = 249;
    static constexpr int minimumHeight = 212;
    static constexpr double defaultSizeRatio = 0.55;
    static constexpr const char* sizeRatioKey = "sizeRatio";

private:
    /** The file the scale is kept in, or nullptr when there is none. */
    juce::PropertiesFile* windowSettingsFile();

    // Declaration order is destruction order in reverse: attachments go before the controls they
    // drive, and the look-and-feels outlive every control that uses them, except presetBox,
    // which lets go of its look in the destructor.
    juce::Image backgroundImage;

    juce::Label versionLabel;
    PresetBox presetBox;

    CustomLookAndFeel2A lookAndFeel2A;
    CustomLookAndFeel2B lookAndFeel2B;
    CustomLookAndFeel2D lookAndFeel2D;
    CustomLookAndFeel2F lookAndFeel2F;
    CustomLookAndFeel2G lookAndFeel2G;
    PresetLookAndFeel presetLookAndFeel;

    RaruzArerezoSimpleButton saveButton{ "Save Button" };
    RaruzArerezoSimpleButton deleteButton{ "Delete Button" };
    RaruzArerezoSimpleButton previousButton{ "Previous Preset Button" };
    RaruzArerezoSimpleButton nextButton{ "Next Preset Button" };
    Retrotogglebutton autoGainButton{ vexo::parameters::autoGain.id };
    Retrotogglebutton monoButton{ vexo::parameters::stereo.id };

    std::unique_ptr<juce::Slider> lpKnob;
    std::unique_ptr<juce::Slider> hpKnob;
    std::unique_ptr<juce::Slider> driveKnob;
    std::unique_ptr<juce::Slider> distruktSlider;
    std::unique_ptr<SliderAttachedLabel> distruktLabel;
    std::unique_ptr<juce::Slider> intrimKnob;
    std::unique_ptr<juce::Slider> outtrimKnob;
    std::unique_ptr<juce::Slider> drymixKnob;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    std::unique_ptr<ButtonAttachment> autoGainAttachment;
    std::unique_ptr<ButtonAttachment> monoAttachment;
    std::unique_ptr<SliderAttachment> driveAttachment;
    std::unique_ptr<SliderAttachment> distruktAttachment;
    std::unique_ptr<SliderAttachment> intrimAttachment;
    std::unique_ptr<SliderAttachment> outtrimAttachment;
    std::unique_ptr<SliderAttachment> drymixAttachment;
    std::unique_ptr<SliderAttachment> lpAttachment;
    std::unique_ptr<SliderAttachment> hpAttachment;

    FilmStripComponent outputMeterLeft;
    FilmStripComponent outputMeterRight;

    juce::ApplicationProperties windowSettings;
    juce::PropertiesFile* settingsFile = nullptr; // owned by windowSettings

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZuduzarezAudioProcessorEditor)
};
