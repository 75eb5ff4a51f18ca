#include "PluginEditor.h"

#include "BinaryData.h"
#include "editor/EditorLayout.h"
#include "engine/ParameterTable.h"
#include "presets/ProcessorPresetManager.h"

#include <cmath>
#include <functional>

namespace parameters = vexo::parameters;

ZuduzarezAudioProcessorEditor::ZuduzarezAudioProcessorEditor (juce::AudioProcessor& processorToUse,
    juce::AudioProcessorValueTreeState& parameterTree,
    ProcessorPresetManager& presets,
    const OutputMeters& meters,
    const juce::PropertiesFile::Options& settingsOptions)
    : juce::AudioProcessorEditor (processorToUse)
    , backgroundImage (juce::ImageCache::getFromMemory (BinaryData::SBack_999x848_png, BinaryData::SBack_999x848_pngSize))
    , presetBox (presets)
    , outputMeterLeft (&meters.left)
    , outputMeterRight (&meters.right)
{
    // Children are added in stacking order: later ones are drawn on top. Each knob is named after
    // its parameter.
    const auto addKnob = [this] (const vexo::ParameterInfo& parameter, juce::LookAndFeel& look)
    {
        auto knob = std::make_unique<juce::Slider> (parameter.id);
        addAndMakeVisible (*knob);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 150, 100);
        knob->setLookAndFeel (&look);
        return knob;
    };

    driveKnob = addKnob (parameters::drive, lookAndFeel2A);
    distruktSlider = addKnob (parameters::reduction, lookAndFeel2B);
    distruktSlider->setTextValueSuffix (" Hz ");

    distruktLabel = std::make_unique<SliderAttachedLabel> (*distruktSlider);
    addAndMakeVisible (*distruktLabel);

    intrimKnob = addKnob (parameters::inputTrim, lookAndFeel2D);
    outtrimKnob = addKnob (parameters::outputTrim, lookAndFeel2D);
    drymixKnob = addKnob (parameters::dryMix, lookAndFeel2D);

    // The small knobs show their value in a bubble while dragged, drawn by the editor so it is
    // not clipped to the knob.
    for (const auto& [knob, parameter] : { std::pair{ intrimKnob.get(), &parameters::inputTrim },
             std::pair{ outtrimKnob.get(), &parameters::outputTrim },
             std::pair{ drymixKnob.get(), &parameters::dryMix } })
    {
        knob->setTextValueSuffix (juce::String (" ") + parameter->unit);
        knob->setPopupDisplayEnabled (true, false, this);
    }

    lpKnob = addKnob (parameters::lowPass, lookAndFeel2F);
    hpKnob = addKnob (parameters::highPass, lookAndFeel2G);

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    const auto setUpPresetButton = [this] (RaruzArerezoSimpleButton& button, const char* data, int size, std::function<void()> action)
    {
        button.buttonImage = juce::ImageCache::getFromMemory (data, size);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = std::move (action);
        addAndMakeVisible (button);
    };

    setUpPresetButton (saveButton, BinaryData::Save_60x60_png, BinaryData::Save_60x60_pngSize, [this]
        { presetBox.savePreset(); });
    setUpPresetButton (deleteButton, BinaryData::Delete_60x60_png, BinaryData::Delete_60x60_pngSize, [this]
        { presetBox.deleteSelectedPreset(); });
    setUpPresetButton (previousButton, BinaryData::LeftPreset_60x60_png, BinaryData::LeftPreset_60x60_pngSize, [this]
        { presetBox.selectPreviousPreset(); });
    setUpPresetButton (nextButton, BinaryData::RightPreset_60x60_png, BinaryData::RightPreset_60x60_pngSize, [this]
        { presetBox.selectNextPreset(); });

    const auto meterStrip = juce::ImageCache::getFromMemory (BinaryData::VU_meter_single_207x29px_png, BinaryData::VU_meter_single_207x29px_pngSize);

    for (auto* meter : { &outputMeterLeft, &outputMeterRight })
    {
        meter->setFilmstrip (meterStrip, 38);
        addAndMakeVisible (*meter);
    }

    autoGainButton.buttonImage = juce::ImageCache::getFromMemory (BinaryData::autogain_sw_73x120_png, BinaryData::autogain_sw_73x120_pngSize);
    addAndMakeVisible (autoGainButton);
    monoButton.buttonImage = juce::ImageCache::getFromMemory (BinaryData::mono_st_sw_132x201_png, BinaryData::mono_st_sw_132x201_pngSize);
    addAndMakeVisible (monoButton);

    versionLabel.setText ("Version 1.0", juce::dontSendNotification);
    addAndMakeVisible (versionLabel);

    // Each attachment sets its control from the parameter at once.
    autoGainAttachment = std::make_unique<ButtonAttachment> (parameterTree, parameters::autoGain.id, autoGainButton);
    monoAttachment = std::make_unique<ButtonAttachment> (parameterTree, parameters::stereo.id, monoButton);
    driveAttachment = std::make_unique<SliderAttachment> (parameterTree, parameters::drive.id, *driveKnob);
    distruktAttachment = std::make_unique<SliderAttachment> (parameterTree, parameters::reduction.id, *distruktSlider);
    intrimAttachment = std::make_unique<SliderAttachment> (parameterTree, parameters::inputTrim.id, *intrimKnob);
    outtrimAttachment = std::make_unique<SliderAttachment> (parameterTree, parameters::outputTrim.id, *outtrimKnob);
    drymixAttachment = std::make_unique<SliderAttachment> (parameterTree, parameters::dryMix.id, *drymixKnob);
    lpAttachment = std::make_unique<SliderAttachment> (parameterTree, parameters::lowPass.id, *lpKnob);
    hpAttachment = std::make_unique<SliderAttachment> (parameterTree, parameters::highPass.id, *hpKnob);

    // The attachment gives the slider its rate text but, at the slider's starting value (the
    // rate's minimum), no value change to show it with: the read-out asks for it here.
    distruktLabel->showSliderText();

    windowSettings.setStorageParameters (settingsOptions);

    // Read before any size change: every resize stores the scale it lands on.
    auto sizeRatio = defaultSizeRatio;

    if (auto* settings = windowSettingsFile())
        sizeRatio = settings->getDoubleValue (sizeRatioKey, defaultSizeRatio);

    // A damaged file must not open an empty or absurd window.
    if (! (sizeRatio > 0.0 && std::isfinite (sizeRatio)))
        sizeRatio = defaultSizeRatio;

    // The limits shape later resizing only; the stored scale is used as found.
    auto* boundsConstrainer = getConstrainer();
    boundsConstrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    boundsConstrainer->setSizeLimits (minimumWidth, minimumHeight, designWidth, designHeight);
    setResizable (true, true);

    // Rounded, not truncated: the scale is stored in single precision, and truncating 999 × r
    // would give back one pixel less than was stored, shrinking the window at every reopen.
    setSize (juce::roundToInt (designWidth * sizeRatio), juce::roundToInt (designHeight * sizeRatio));
}

ZuduzarezAudioProcessorEditor::~ZuduzarezAudioProcessorEditor()
{
    // presetBox is declared before its look and would otherwise outlive it; the knobs let go of
    // theirs here too, so no look-and-feel is ever destroyed while a control still points to it.
    presetBox.setLookAndFeel (nullptr);

    for (auto* knob : { driveKnob.get(), distruktSlider.get(), intrimKnob.get(), outtrimKnob.get(), drymixKnob.get(), lpKnob.get(), hpKnob.get() })
        knob->setLookAndFeel (nullptr);
}

juce::PropertiesFile::Options ZuduzarezAudioProcessorEditor::defaultWindowSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vexo";
    options.filenameSuffix = "settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    return options;
}

juce::PropertiesFile* ZuduzarezAudioProcessorEditor::windowSettingsFile()
{
    // The all-users file, or the user's own when the all-users one cannot be written. The file
    // system is asked, once: the framework's own check saves the file to find out, which would
    // rewrite it at every opening of the window.
    if (settingsFile == nullptr)
    {
        auto* common = windowSettings.getCommonSettings (false);
        settingsFile = common != nullptr && common->getFile().hasWriteAccess() ? common : windowSettings.getUserSettings();
    }

    return settingsFile;
}

void ZuduzarezAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, designWidth, designHeight);
}

void ZuduzarezAudioProcessorEditor::resized()
{
    const auto ratio = (float) getWidth() / (float) designWidth;

    if (auto* settings = windowSettingsFile())
        settings->setValue (sizeRatioKey, (double) ratio);

    // Children lay out and paint in design pixels; the transform scales them with the window.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { driveKnob.get(), EditorLayout::driveKnob },
        { distruktSlider.get(), EditorLayout::distruktSlider },
        { distruktLabel.get(), EditorLayout::distruktLabel },
        { intrimKnob.get(), EditorLayout::intrimKnob },
        { outtrimKnob.get(), EditorLayout::outtrimKnob },
        { drymixKnob.get(), EditorLayout::drymixKnob },
        { lpKnob.get(), EditorLayout::lpKnob },
        { hpKnob.get(), EditorLayout::hpKnob },
        { &autoGainButton, EditorLayout::autoGainButton },
        { &monoButton, EditorLayout::monoButton },
        { &presetBox, EditorLayout::presetBox },
        { &saveButton, EditorLayout::saveButton },
        { &deleteButton, EditorLayout::deleteButton },
        { &previousButton, EditorLayout::previousButton },
        { &nextButton, EditorLayout::nextButton },
        { &outputMeterLeft, EditorLayout::outputMeterLeft },
        { &outputMeterRight, EditorLayout::outputMeterRight },
        { &versionLabel, EditorLayout::versionLabel },
    };

    const auto scale = juce::AffineTransform::scale (ratio);

    for (const auto& [component, designBounds] : layout)
    {
        component->setBounds (designBounds);
        component->setTransform (scale);
    }
}
