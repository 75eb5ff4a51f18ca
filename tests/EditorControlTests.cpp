/*
 * Checks which film-strip frame a value selects and that the controls paint that frame. The first
 * group calls the frame rules directly with chosen values. The second paints real components with
 * snapshotOf and compares them with the frame that frameOf cuts from the strip, exactly where the
 * sizes match and by average difference where the frame is stretched. Many painted tests first use
 * expectFramesDiffer, since a match means little if the wrong frame looks the same.
 */
#include "BinaryData.h"
#include "ImageComparison.h"
#include "ProcessorTestUtilities.h"
#include "editor/controls/BidirectionalKnobLook.h"
#include "editor/controls/DriveKnobLook.h"
#include "editor/controls/FilmStripKnobLook.h"
#include "editor/controls/FilmStripSwitch.h"
#include "editor/controls/LevelMeter.h"
#include "editor/controls/PresetButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace vexo;

using namespace vexo::test;

namespace
{
    // The image cache returns the already decoded picture when the same data is asked for again,
    // so repeated calls are cheap.
    juce::Image stripFrom (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    /** A drawn control must match its frame exactly: every blit here is at the frame's own size. */
    constexpr int exactTolerance = 0;

    /** Frames that a plausible wrong rule would pick must actually look different, or a painted
        comparison could not tell the rules apart. */
    void expectFramesDiffer (const juce::Image& strip, int numFrames, int frameA, int frameB)
    {
        // A failed ASSERT leaves only this helper: the calling test is marked as failed but
        // carries on.
        ASSERT_FALSE (compareImages (frameOf (strip, frameA, numFrames), frameOf (strip, frameB, numFrames), 0).within (0))
            << "frames " << frameA << " and " << frameB << " of the strip are identical";
    }
} // namespace

//==============================================================================
// Which frame a value picks

TEST (MeterFrames, EqualSlicesOfZeroToOneClampedAtBothEnds)
{
    struct Case
    {
        float value;
        int frame;
    };

    // With 38 frames the expected frame is value * 38 cut to a whole number: 0.999 gives 37.96, so
    // 37. A value of 1.0 would give 38, one past the last frame, and is held at 37. The pair
    // around 1/38 pins the first slice's edge from both sides.
    const Case cases[] = {
        { 0.0f, 0 },
        { 0.5f, 19 },
        { 0.999f, 37 },
        { 1.0f, 37 },
        { 3.0f, 37 },
        { -0.2f, 0 },
        { 1.0f / 38.0f - 1.0e-6f, 0 },
        { 1.0f / 38.0f + 1.0e-6f, 1 },
        { std::numeric_limits<float>::infinity(), 37 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LevelMeter::frameForValue (c.value, 38), c.frame) << "value " << c.value;

    EXPECT_EQ (LevelMeter::frameForValue (5.0f, 1), 0) << "a one-frame strip always shows its only frame";
}

TEST (KnobFrames, LinearRuleRoundsUpSoOnlyTheMinimumShowsFrameZero)
{
    struct Case
    {
        double proportion;
        int frame;
    };

    // The expected frames are p * 119 rounded up: 0.001 gives 0.119 and so 1, 0.5 gives 59.5 and
    // so 60.
    const Case cases[] = { { 0.0, 0 }, { 0.001, 1 }, { 0.5, 60 }, { 0.999, 119 }, { 1.0, 119 } };

    for (const auto& c : cases)
        EXPECT_EQ (FilmStripKnobLook::linearFrame (c.proportion, 120), c.frame) << "p = " << c.proportion;
}

TEST (KnobFrames, DriveRuleFollowsTheSkewedTravel)
{
    struct Case
    {
        double proportion;
        int frame;
    };

    // 0.5^0.3 is about 0.812: half the value range is far past the middle of the strip.
    const Case cases[] = { { 0.0, 0 }, { 0.5, 97 }, { 0.1, 60 }, { 1.0, 119 } };

    // Scaled to the last frame, 119, the 0.812 gives 96.7 and so frame 97. 0.1^0.3 is about 0.501,
    // which gives 59.6 and so 60.
    for (const auto& c : cases)
        EXPECT_EQ (DriveKnobLook::skewedFrame (c.proportion), c.frame) << "p = " << c.proportion;
}

TEST (KnobFrames, BidirectionalRuleCountsOutwardsFromTheCentreFrame)
{
    struct Case
    {
        double proportion;
        int frame;
    };

    // Frames 1 to 64 belong to the lower half and grow as the knob turns down: 0.25 is (0.5 -
    // 0.25) * 128 = 32. Frames 65 to 128 belong to the upper half and grow as it turns up: 0.75 *
    // 128 = 96. The centre alone shows frame 0.
    const Case cases[] = {
        { 0.5, 0 },
        { 0.25, 32 },
        { 0.75, 96 },
        { 0.0, 64 },
        { 1.0, 128 },
        { 0.5 + 0.5 / 128.0, 65 }, // just above the centre
        { 0.49, 1 },               // just below it
    };

    for (const auto& c : cases)
        EXPECT_EQ (BidirectionalKnobLook::bidirectionalFrame (c.proportion), c.frame) << "p = " << c.proportion;
}

TEST (KnobFrames, ProportionIsLinearInTheSliderRange)
{
    juce::Slider slider;
    slider.setRange (-12.0, 12.0, 0.0);
    // The skew is there to be ignored: 6 lies at 18/24 = 0.75 of the range, while a skewed
    // proportion would be about 0.917.
    slider.setSkewFactor (0.3);
    slider.setValue (6.0);

    EXPECT_DOUBLE_EQ (FilmStripKnobLook::proportionOf (slider), 0.75);
}

//==============================================================================
// What gets painted

TEST (FilmStripMeter, PaintsTheFrameOfTheCurrentValueOnceItHasAStrip)
{
    std::atomic<float> level{ 0.5f };
    // The meter is given the address of level, so level is declared first and outlives it.
    LevelMeter meter (&level);
    meter.setSize (128, 29);

    const auto blank = compareImages (juce::Image (juce::Image::ARGB, 128, 29, true), snapshotOf (meter), 0);
    EXPECT_TRUE (blank.within (0)) << "without a strip the meter draws nothing: " << blank.describe();

    const auto strip = stripFrom (BinaryData::VU_meter_single_207x29px_png, BinaryData::VU_meter_single_207x29px_pngSize);
    meter.setFilmstrip (strip, 38);

    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 33);

    struct Case
    {
        float value;
        int frame;
        int frameOfAPlausibleMistake;
    };

    // The strip repeats some frames, so the values are picked where the neighbours differ.
    const Case cases[] = {
        { 0.358f, 13, 14 }, // rounded instead of truncated
        { 2.0f, 37, 36 },
        { -1.0f, 0, 1 },
    };

    // 0.358 * 38 is 13.6, so cutting gives frame 13 where rounding would give 14. The other two
    // values lie outside 0 to 1 and must stay on the end frames.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("value " + std::to_string (c.value));
        expectFramesDiffer (strip, 38, c.frame, c.frameOfAPlausibleMistake);

        // The new value reaches the meter through the shared atomic only; the snapshot has to show
        // it without any call on the meter.
        level = c.value;
        const auto difference = compareImages (frameOf (strip, c.frame, 38), snapshotOf (meter), exactTolerance);
        EXPECT_TRUE (difference.within (exactTolerance)) << difference.describe();
    }
}

TEST (FilmStripKnobs, EachLookPaintsTheFrameItsRuleChooses)
{
    struct Case
    {
        const char* look;
        // A factory, so each case builds its own look only when its turn comes.
        std::function<std::unique_ptr<FilmStripKnobLook>()> make;
        juce::Image strip;
        int numFrames;
        double proportion;
        int expectedFrame;
        int frameOfAPlausibleMistake;
    };

    const auto hpStrip = stripFrom (BinaryData::Hp_Knob_121x144_png, BinaryData::Hp_Knob_121x144_pngSize);

    // Each wrong frame stands for a specific slip: 60 is the linear rule applied to the drive
    // knob, 96 is the mirrored side of the bidirectional knob, and 59, 0 and 89 come from rounding
    // down instead of up (0.75 * 119 = 89.25 must give 90).
    const Case cases[] = {
        { "drive", []
            { return std::make_unique<DriveKnobLook>(); },
            stripFrom (BinaryData::PreAmp_Knob_287x276_png, BinaryData::PreAmp_Knob_287x276_pngSize), 120, 0.5, 97, 60 },
        { "reduction", []
            { return std::make_unique<FilmStripKnobLook> (filmStrips::reductionKnob); },
            stripFrom (BinaryData::SR_Knob_266x274_png, BinaryData::SR_Knob_266x274_pngSize), 120, 0.5, 60, 59 },
        { "bidirectional", []
            { return std::make_unique<BidirectionalKnobLook>(); },
            stripFrom (BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize), 130, 0.25, 32, 96 },
        { "low-pass", []
            { return std::make_unique<FilmStripKnobLook> (filmStrips::filterKnob); },
            hpStrip, 120, 0.001, 1, 0 },
        { "high-pass", []
            { return std::make_unique<FilmStripKnobLook> (filmStrips::filterKnob); },
            hpStrip, 120, 0.75, 90, 89 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("look of the ") + c.look + " knob");
        expectFramesDiffer (c.strip, c.numFrames, c.expectedFrame, c.frameOfAPlausibleMistake);

        const auto expected = frameOf (c.strip, c.expectedFrame, c.numFrames);
        auto look = c.make();

        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (look.get());
        knob.setRange (10.0, 30.0, 0.0);
        // The range starts at 10, not 0, so a look that used the raw value instead of its
        // proportion would pick another frame.
        knob.setValue (10.0 + 20.0 * c.proportion);
        // At the frame's own size nothing is rescaled, which is what allows an exact comparison.
        knob.setSize (expected.getWidth(), expected.getHeight());

        const auto difference = compareImages (expected, snapshotOf (knob), exactTolerance);
        EXPECT_TRUE (difference.within (exactTolerance)) << difference.describe();

        // The slider does not own its look, so it is detached while both still exist.
        knob.setLookAndFeel (nullptr);
    }
}

TEST (FilmStripKnobs, BidirectionalKnobStretchesItsFrameOverTheKnob)
{
    BidirectionalKnobLook look;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&look);
    knob.setRange (-12.0, 12.0, 0.0);
    knob.setValue (12.0);
    knob.setSize (128, 128);

    // Scaled back down, the drawing must resemble the maximum's frame far more than the
    // minimum's; drawn at frame size instead, three quarters of the knob would stay empty.
    const auto shrunk = snapshotOf (knob).rescaled (64, 64, juce::Graphics::highResamplingQuality);
    // Resampling alters single pixels, so only the mean difference is judged. Frame 128 belongs to
    // proportion 1.0, the value set above, and frame 64 to proportion 0.0.
    const auto toMaximum = compareImages (frameOf (look.knobStrip, 128, 130), shrunk, 255);
    const auto toMinimum = compareImages (frameOf (look.knobStrip, 64, 130), shrunk, 255);

    EXPECT_LT (toMaximum.meanChannelDelta, 6.0) << toMaximum.describe();
    EXPECT_LT (toMaximum.meanChannelDelta * 4.0, toMinimum.meanChannelDelta);

    knob.setLookAndFeel (nullptr);
}

TEST (PictureButtons, PresetButtonShowsPressedPictureInItsUpperHalfAndIgnoresHover)
{
    PresetButton button ("Save Button");
    button.buttonImage = stripFrom (BinaryData::Save_60x60_png, BinaryData::Save_60x60_pngSize);
    // As tall as both frames together, so a button that painted the whole strip would fill the
    // lower half and fail the transparency check below.
    button.setSize (60, 120);
    expectFramesDiffer (button.buttonImage, 2, 0, 1);

    const juce::Image transparent (juce::Image::ARGB, 60, 60, true);

    struct Case
    {
        juce::Button::ButtonState state;
        int frame;
    };

    for (const auto& c : { Case{ juce::Button::buttonNormal, 0 }, Case{ juce::Button::buttonOver, 0 }, Case{ juce::Button::buttonDown, 1 } })
    {
        SCOPED_TRACE ("button state " + std::to_string ((int) c.state));
        button.setState (c.state);
        const auto shot = snapshotOf (button);

        const auto upper = compareImages (frameOf (button.buttonImage, c.frame, 2), shot.getClippedImage ({ 0, 0, 60, 60 }), exactTolerance);
        EXPECT_TRUE (upper.within (exactTolerance)) << upper.describe();

        const auto lower = compareImages (transparent, shot.getClippedImage ({ 0, 60, 60, 60 }), 0);
        EXPECT_TRUE (lower.within (0)) << "the lower half stays empty: " << lower.describe();
    }
}

TEST (PictureButtons, SwitchShowsUpperPictureWhenOnAndLowerWhenOff)
{
    FilmStripSwitch toggle ("autoGainButton");
    toggle.buttonImage = stripFrom (BinaryData::autogain_sw_73x120_png, BinaryData::autogain_sw_73x120_pngSize);
    toggle.setSize (73, 120);
    expectFramesDiffer (toggle.buttonImage, 2, 0, 1);

    for (const auto& [on, frame] : { std::pair{ true, 0 }, std::pair{ false, 1 } })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        // Held down on purpose: the picture must follow the toggle state and not the press.
        toggle.setState (juce::Button::buttonDown);
        const auto difference = compareImages (frameOf (toggle.buttonImage, frame, 2), snapshotOf (toggle), exactTolerance);
        EXPECT_TRUE (difference.within (exactTolerance)) << (on ? "on: " : "off: ") << difference.describe();
    }
}

TEST (PictureButtons, ClickingASwitchTogglesIt)
{
    FilmStripSwitch toggle ("monoButton");
    // The click proves a change only if the switch starts off.
    ASSERT_FALSE (toggle.getToggleState());

    toggle.triggerClick();
    // triggerClick() posts the click as a message, so the message loop has to run before the state
    // can change.
    runMessagesFor (50);

    EXPECT_TRUE (toggle.getToggleState());
}
