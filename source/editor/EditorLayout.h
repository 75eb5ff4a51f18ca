#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vexo
{
    /** Where each control of the window sits, in pixels of the 999 x 848 design. The background
        picture carries the scales and labels around the controls, and tools/assets/make_pictures.py
        draws them from these lines: keep one control a line, as `name{ x, y, width, height }`.
    */
    namespace EditorLayout
    {
        inline const juce::Rectangle<int> driveKnob{ 93, 452, 287, 276 };
        inline const juce::Rectangle<int> reductionKnob{ 630, 452, 266, 274 };
        inline const juce::Rectangle<int> reductionLabel{ 617, 257, 250, 50 };
        inline const juce::Rectangle<int> inputTrimKnob{ 33, 22, 55, 55 };
        inline const juce::Rectangle<int> outputTrimKnob{ 101, 22, 55, 55 };
        inline const juce::Rectangle<int> dryMixKnob{ 170, 22, 55, 55 };
        inline const juce::Rectangle<int> lowPassKnob{ 248, 158, 121, 144 };
        inline const juce::Rectangle<int> highPassKnob{ 87, 158, 121, 144 };
        inline const juce::Rectangle<int> autoGainSwitch{ 376, 325, 73, 120 };
        inline const juce::Rectangle<int> stereoSwitch{ 432, 472, 132, 201 };
        inline const juce::Rectangle<int> presetBrowser{ 319, 35, 230, 55 };
        inline const juce::Rectangle<int> saveButton{ 655, 31, 45, 90 };
        inline const juce::Rectangle<int> deleteButton{ 696, 31, 45, 90 };
        inline const juce::Rectangle<int> previousButton{ 568, 32, 45, 90 };
        inline const juce::Rectangle<int> nextButton{ 601, 32, 45, 90 };
        inline const juce::Rectangle<int> outputMeterLeft{ 756, 31, 128, 29 };
        inline const juce::Rectangle<int> outputMeterRight{ 756, 48, 128, 29 };
        inline const juce::Rectangle<int> versionLabel{ 894, 5, 100, 30 };
        inline const juce::Rectangle<int> machineSelector{ 608, 322, 268, 24 };
    } // namespace EditorLayout
} // namespace vexo
