#include "VexoEditor.h"

#include "editor/EditorLayout.h"
#include "presets/PresetManager.h"
#include "state/ParameterTable.h"

#include <cmath>
#include <functional>

namespace vexo
{
    namespace
    {
        enum class KnobLook
        {
            drive,
            reduction,
            bidirectional,
            filter
        };

        /** A rotary knob of the window: its parameter, its look, where it sits, and whether it shows
            its value in a bubble while dragged. */
        struct KnobEntry
        {
            const ParameterInfo& parameter;
            KnobLook look;
            const juce::Rectangle<int>& bounds;
            bool showsValueBubble;
        };

        // In stacking order: later knobs are drawn over earlier ones.
        const KnobEntry knobTable[]{
            { parameters::drive, KnobLook::drive, EditorLayout::driveKnob, false },
            { parameters::reduction, KnobLook::reduction, EditorLayout::reductionKnob, false },
            { parameters::inputTrim, KnobLook::bidirectional, EditorLayout::inputTrimKnob, true },
            { parameters::outputTrim, KnobLook::bidirectional, EditorLayout::outputTrimKnob, true },
            { parameters::dryMix, KnobLook::bidirectional, EditorLayout::dryMixKnob, true },
            { parameters::lowPass, KnobLook::filter, EditorLayout::lowPassKnob, false },
            { parameters::highPass, KnobLook::filter, EditorLayout::highPassKnob, false },
        };

        constexpr size_t reductionKnobIndex = 1;

        /** "Version 1.0" for the product version 1.0.x. */
        juce::String versionText()
        {
            return "Version " + juce::String (JucePlugin_VersionString).upToLastOccurrenceOf (".", false, false);
        }
    } // namespace

    VexoEditor::VexoEditor (VexoProcessor& processorToUse,
        juce::AudioProcessorValueTreeState& parameterTree,
        PresetManager& presets,
        const OutputMeters& meters,
        const juce::PropertiesFile::Options& settingsOptions)
        : juce::AudioProcessorEditor (processorToUse)
        , backgroundImage (filmStrips::background.image())
        , backgroundImage2x (filmStrips::background.image2x())
        , presetBrowser (presets)
        , outputMeterLeft (&meters.left)
        , outputMeterRight (&meters.right)
    {
        static_assert (std::size (knobTable) == numKnobs);

        const auto lookFor = [this] (KnobLook look) -> juce::LookAndFeel&
        {
            switch (look)
            {
                case KnobLook::drive:
                    return driveLook;
                case KnobLook::reduction:
                    return reductionLook;
                case KnobLook::bidirectional:
                    return bidirectionalLook;
                case KnobLook::filter:
                    break;
            }

            return filterLook;
        };

        // Children are added in stacking order: later ones are drawn on top. Each knob is named after
        // its parameter; the rate's read-out sits right above the rate knob.
        for (size_t i = 0; i < numKnobs; ++i)
        {
            const auto& entry = knobTable[i];
            auto& knob = knobs[i];
            knob = std::make_unique<juce::Slider> (entry.parameter.id);
            addAndMakeVisible (*knob);
            knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
            knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            knob->setLookAndFeel (&lookFor (entry.look));

            // The bubble is drawn by the editor, so it is not clipped to the small knob.
            if (entry.showsValueBubble)
            {
                knob->setTextValueSuffix (juce::String (" ") + entry.parameter.unit);
                knob->setPopupDisplayEnabled (true, false, this);
            }

            if (i == reductionKnobIndex)
            {
                knob->setTextValueSuffix (" Hz ");
                reductionLabel = std::make_unique<SliderAttachedLabel> (*knob);
                addAndMakeVisible (*reductionLabel);
            }
        }

        addAndMakeVisible (presetBrowser);
        presetBrowser.setLookAndFeel (&presetLookAndFeel);

        const auto setUpPresetButton = [this] (PresetButton& button, const FilmStrip& strip, std::function<void()> action)
        {
            button.buttonImage = strip.image();
            button.buttonImage2x = strip.image2x();
            button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
            button.onClick = std::move (action);
            addAndMakeVisible (button);
        };

        setUpPresetButton (saveButton, filmStrips::saveButton, [this]
            { presetBrowser.savePreset(); });
        setUpPresetButton (deleteButton, filmStrips::deleteButton, [this]
            { presetBrowser.deleteSelectedPreset(); });
        setUpPresetButton (previousButton, filmStrips::previousButton, [this]
            { presetBrowser.selectPreviousPreset(); });
        setUpPresetButton (nextButton, filmStrips::nextButton, [this]
            { presetBrowser.selectNextPreset(); });

        for (auto* meter : { &outputMeterLeft, &outputMeterRight })
        {
            meter->setFilmstrip (filmStrips::meter.image(), (size_t) filmStrips::meter.numFrames, filmStrips::meter.image2x());
            addAndMakeVisible (*meter);
        }

        autoGainSwitch.buttonImage = filmStrips::autoGainSwitch.image();
        autoGainSwitch.buttonImage2x = filmStrips::autoGainSwitch.image2x();
        addAndMakeVisible (autoGainSwitch);
        stereoSwitch.buttonImage = filmStrips::stereoSwitch.image();
        stereoSwitch.buttonImage2x = filmStrips::stereoSwitch.image2x();
        addAndMakeVisible (stereoSwitch);

        versionLabel.setText (versionText(), juce::dontSendNotification);
        addAndMakeVisible (versionLabel);

        // Each attachment sets its control from the parameter at once.
        autoGainAttachment = std::make_unique<ButtonAttachment> (parameterTree, parameters::autoGain.id, autoGainSwitch);
        stereoAttachment = std::make_unique<ButtonAttachment> (parameterTree, parameters::stereo.id, stereoSwitch);

        for (size_t i = 0; i < numKnobs; ++i)
            knobAttachments[i] = std::make_unique<SliderAttachment> (parameterTree, knobTable[i].parameter.id, *knobs[i]);

        // The attachment gives the slider its rate text but, at the slider's starting value (the
        // rate's minimum), no value change to show it with: the read-out asks for it here.
        reductionLabel->showSliderText();

        windowSettings.setStorageParameters (settingsOptions);

        machineSelector = std::make_unique<MachineSelector> (processorToUse, windowSettingsFile());
        addAndMakeVisible (*machineSelector);

        // Read before any size change: every resize stores the scale it lands on.
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto defaultSizeRatio = defaultSizeRatioFor (display != nullptr ? display->userArea : juce::Rectangle<int>());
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

    VexoEditor::~VexoEditor()
    {
        // presetBrowser is declared before its look and would otherwise outlive it; the knobs let go of
        // theirs here too, so no look-and-feel is ever destroyed while a control still points to it.
        presetBrowser.setLookAndFeel (nullptr);

        for (auto& knob : knobs)
            knob->setLookAndFeel (nullptr);
    }

    juce::PropertiesFile::Options VexoEditor::defaultWindowSettingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = "settings";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;

#if JUCE_LINUX || JUCE_BSD
        // The framework's own choice on Linux is a dot folder in the home folder: the user's
        // configuration folder is where desktop users look for, and back up, settings.
        options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                 .getChildFile (JucePlugin_Manufacturer)
                                 .getChildFile (JucePlugin_Name)
                                 .getFullPathName();
#else
        options.folderName = juce::String (JucePlugin_Manufacturer) + "/" + JucePlugin_Name;
#endif
        return options;
    }

    double VexoEditor::defaultSizeRatioFor (juce::Rectangle<int> screenArea)
    {
        if (screenArea.isEmpty())
            return 1.0;

        const auto fit = juce::jmin (0.9 * screenArea.getWidth() / designWidth, 0.9 * screenArea.getHeight() / designHeight);
        return juce::jlimit ((double) minimumWidth / designWidth, 1.0, fit);
    }

    juce::PropertiesFile* VexoEditor::windowSettingsFile()
    {
        return windowSettings.getUserSettings();
    }

    void VexoEditor::paint (juce::Graphics& g)
    {
        drawPicture (g, backgroundImage, backgroundImage2x, getLocalBounds(), { 0, 0, designWidth, designHeight });
    }

    void VexoEditor::resized()
    {
        const auto ratio = (float) getWidth() / (float) designWidth;

        if (auto* settings = windowSettingsFile())
            settings->setValue (sizeRatioKey, (double) ratio);

        // Children lay out and paint in design pixels; the transform scales them with the window.
        const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
            { reductionLabel.get(), EditorLayout::reductionLabel },
            { &autoGainSwitch, EditorLayout::autoGainSwitch },
            { &stereoSwitch, EditorLayout::stereoSwitch },
            { &presetBrowser, EditorLayout::presetBrowser },
            { &saveButton, EditorLayout::saveButton },
            { &deleteButton, EditorLayout::deleteButton },
            { &previousButton, EditorLayout::previousButton },
            { &nextButton, EditorLayout::nextButton },
            { &outputMeterLeft, EditorLayout::outputMeterLeft },
            { &outputMeterRight, EditorLayout::outputMeterRight },
            { &versionLabel, EditorLayout::versionLabel },
            { machineSelector.get(), EditorLayout::machineSelector },
        };

        const auto scale = juce::AffineTransform::scale (ratio);

        for (size_t i = 0; i < numKnobs; ++i)
        {
            knobs[i]->setBounds (knobTable[i].bounds);
            knobs[i]->setTransform (scale);
        }

        for (const auto& [component, designBounds] : layout)
        {
            component->setBounds (designBounds);
            component->setTransform (scale);
        }
    }
} // namespace vexo
