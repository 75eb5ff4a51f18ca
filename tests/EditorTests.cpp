/*
 * Tests the plug-in window end to end: its size and stored scale, the layout and stacking of its
 * controls, their link to parameters and presets, its pictures, and the machine line. Most tests
 * go through a fixture that owns a processor, a scratch folder and settings options, and that
 * opens editors over them. A test prepares the processor or the settings file first, then opens a
 * window, acts on its child components, and checks the components, the processor or the files on
 * disk. Work that arrives as a message shows up after the message loop has run, so button clicks
 * are followed by a short wait. State that must survive a window is checked by destroying one
 * editor and opening another on the same processor.
 */
#include "BinaryData.h"
#include "ImageComparison.h"
#include "PresetTestFixture.h"
#include "UserModelDocuments.h"
#include "editor/VexoEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace vexo;

using namespace vexo::test;

namespace
{
    /** The reference picture of the window and the README's copy of it are rewritten, instead of
        compared, only when this is set to 1. */
    bool updatingReferenceImages()
    {
        return juce::SystemStats::getEnvironmentVariable ("VEXO_UPDATE_REFERENCE_IMAGES", {}) == "1";
    }

    // Resolves a path relative to the data folder that the build passes in as a macro, so the
    // tests do not depend on the working directory.
    juce::File testData (const char* path)
    {
        return juce::File (VEXO_TEST_DATA_DIR).getChildFile (path);
    }

    // Members are built in declaration order and destroyed in reverse, so reordering them changes
    // which folders and dialogs the processor can still reach. Editors are locals of the tests, so
    // they are gone before the processor they refer to.
    class EditorTest : public ::testing::Test
    {
    protected:
        // The processor already exists when this body runs, because member initialisers come
        // first. The redirections below therefore have to be in place before a test opens its
        // first editor, not before the processor is made.
        EditorTest()
        {
            // Presets and the window scale stay in this test's folder, whatever the product defaults.
            processor->getPresetManager().presetFolder = presetFolder();
            presetFolder().createDirectory();
            // The folder name is given as an absolute path. JUCE resolves it with getChildFile,
            // which returns an absolute path unchanged, so the usual base folder for settings
            // drops out and the file lands in the scratch folder.
            settingsOptions.folderName = scratch.folder.getChildFile ("settings").getFullPathName();
        }

        juce::File presetFolder() const { return scratch.folder.getChildFile ("presets"); }
        juce::File settingsFile() const { return settingsOptions.getDefaultFile(); }

        // Builds a new window over the fixture's one processor and the same settings file, so
        // successive calls act like closing and reopening, and two live results act like two
        // windows on one instance. The caller owns the window, and destroying it is what closes
        // it.
        std::unique_ptr<VexoEditor> openEditor()
        {
            return std::make_unique<VexoEditor> (*processor, processor->getParameterTree(), processor->getPresetManager(), processor->getMeters(), settingsOptions);
        }

        // Looks at direct children only and needs both the type and the name to match. It throws
        // instead of returning null, so a missing control ends the test with its name in the
        // message rather than with a crash at the first use.
        template <typename ComponentType>
        static ComponentType& child (juce::Component& editor, const juce::String& name)
        {
            for (auto* c : editor.getChildren())
                if (auto* typed = dynamic_cast<ComponentType*> (c); typed != nullptr && c->getName() == name)
                    return *typed;

            throw std::runtime_error (("no child named " + name).toStdString());
        }

        /** The n-th child of a type, counted in stacking order. */
        template <typename ComponentType>
        static ComponentType& childOfType (juce::Component& editor, int n = 0)
        {
            // The count goes down only for children of the right type, because the decrement is
            // last in the chain of conditions. With n = 1 the first match lowers it to 0 and the
            // second match is returned.
            for (auto* c : editor.getChildren())
                if (auto* typed = dynamic_cast<ComponentType*> (c); typed != nullptr && n-- == 0)
                    return *typed;

            throw std::runtime_error ("no such child");
        }

        // Needed after triggerClick, which posts the click as a message instead of running it.
        // Checks made before the loop has run would still see the old state.
        static void settle() { runMessagesFor (100); }

        // Declared before the processor, whose preset set-up then writes into this home folder.
        ScratchHome scratch;
        // Starts from the product's own options, so the file name and format are the real ones;
        // the constructor replaces just the folder.
        juce::PropertiesFile::Options settingsOptions = VexoEditor::defaultWindowSettingsOptions();

        // Answers for dialogs the test scripts; declared before the processor, whose scripted
        // dialogs still reach it when they are destroyed.
        DialogScript script;
        std::unique_ptr<VexoProcessor> processor = std::make_unique<VexoProcessor>();
    };

    // Accepts the given look and anything derived from it. A slider without a look of its own
    // reports the one it inherits, so a knob that was never given its look fails here.
    template <typename LookType>
    bool usesLook (juce::Slider& slider)
    {
        return dynamic_cast<LookType*> (&slider.getLookAndFeel()) != nullptr;
    }

    /** A plain film-strip look (not one of its kinds) drawing the given strip. */
    template <const FilmStrip& strip>
    bool usesPlainLook (juce::Slider& slider)
    {
        auto& look = slider.getLookAndFeel();
        auto* plain = dynamic_cast<FilmStripKnobLook*> (&look);
        // The cast alone would also accept subclasses, so the typeid comparison narrows it to
        // exactly this class. The strip is compared as well, since several knobs share the class
        // and differ in the picture they draw.
        return plain != nullptr && typeid (look) == typeid (FilmStripKnobLook) && plain->knobStrip == strip.image();
    }

    // Reads the file afresh from disk through its own PropertiesFile, so it sees what was really
    // saved. A missing key gives -1.0, which cannot be mistaken for a stored scale.
    double storedSizeRatio (const juce::PropertiesFile::Options& options)
    {
        juce::PropertiesFile file (options);
        return file.getDoubleValue ("sizeRatio", -1.0);
    }
} // namespace

//==============================================================================
// Window size and its settings file

TEST_F (EditorTest, FirstOpenIsAtTheFullDesignWhereTheScreenAllowsAndStoresThatScale)
{
    // The test is about a first open, so a settings file left in place would make the checks below
    // meaningless.
    ASSERT_FALSE (settingsFile().exists());

    {
        // No display here: nothing to fit, so the design's own size, where captions are readable.
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), 999);
        EXPECT_EQ (editor->getHeight(), 848);
    }

    EXPECT_EQ (settingsFile().getFileName(), "Vexo.settings");
    // Read after the inner block has closed the window, so a scale written as late as the editor's
    // destruction is included. The full width gives 999 / 999 = 1.0.
    EXPECT_EQ (storedSizeRatio (settingsOptions), 1.0);
}

// Works without the fixture or a display, because the scale is computed from the screen's user
// area alone.
TEST (EditorSize, FirstOpenFitsTheScreen)
{
    struct Case
    {
        juce::Rectangle<int> userArea;
        double ratio;
    };

    // The window may take 90 % of the area's height, never more than scale 1 and never less than
    // the minimum width. A height of 1040 allows 936, more than 848, so the scale is 1.0; 728
    // allows 655.2, giving about 0.773. A height of 200 would give 180 / 848, about 0.212, which
    // is raised to 249 / 999, about 0.249. An empty area, meaning no screen is known, gives 1.0.
    const Case cases[]{
        { { 0, 0, 1920, 1040 }, 1.0 },
        { { 0, 0, 2560, 1400 }, 1.0 },
        { { 0, 0, 1366, 728 }, 0.9 * 728 / 848.0 },
        { { 0, 0, 1024, 560 }, 0.9 * 560 / 848.0 },
        { { 0, 0, 800, 200 }, 249.0 / 999.0 },
        { {}, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (VexoEditor::defaultSizeRatioFor (c.userArea), c.ratio) << c.userArea.toString();
}

// Uses the unmodified product options rather than the fixture's redirected ones. It only works out
// paths, so the real configuration folder is not written to.
TEST (EditorSize, TheScaleIsKeptInTheUsersConfigurationFolder)
{
    const auto options = VexoEditor::defaultWindowSettingsOptions();
    EXPECT_FALSE (options.commonToAllUsers) << "one user's size never reaches another's hosts";

    const auto file = options.getDefaultFile();
    const auto configuration = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_TRUE (file.isAChildOf (configuration)) << file.getFullPathName();
    EXPECT_EQ (file, configuration.getChildFile ("Marrowtone/Vexo/Vexo.settings"));
}

TEST_F (EditorTest, NextEditorReopensAtTheStoredSize)
{
    struct Case
    {
        int width, height;
    };

    // Each pair is a width with its height at the design ratio, rounded to the nearest pixel: 549
    // * 848 / 999 is 466.01, so 466, and 300 * 848 / 999 is 254.65, so 255. These are widths where
    // a scale stored or rounded carelessly would come back a pixel off.
    for (const auto& c : { Case{ 549, 466 }, Case{ 749, 636 }, Case{ 300, 255 }, Case{ 999, 848 } })
    {
        // The temporary editor lives until the end of this statement, so the window is resized and
        // closed before the loop below opens the next one.
        openEditor()->setSize (c.width, c.height);

        // Twice: a size that drifted by a pixel at each reopen would show on the second.
        for (int reopen = 0; reopen < 2; ++reopen)
        {
            const auto editor = openEditor();
            EXPECT_EQ (editor->getWidth(), c.width) << "reopen " << reopen;
            EXPECT_EQ (editor->getHeight(), c.height) << "reopen " << reopen;
        }
    }
}

TEST_F (EditorTest, OpeningAndClosingAtTheStoredSizeLeavesTheSettingsFileAlone)
{
    // Every rewrite is a sync and a rename on the user's disk; a window that only opens and closes
    // at the size it was left has nothing to store.
    openEditor().reset();
    // The open and close above created the file, so the loop below can detect a later write as a
    // change to an existing file.
    ASSERT_TRUE (settingsFile().existsAsFile());
    // Saving through a temporary file and a rename gives the path a new identifier even when the
    // text is the same. Comparing the content alone would miss such a rewrite.
    const auto written = settingsFile().getFileIdentifier();
    const auto content = settingsFile().loadFileAsString();

    for (int reopen = 0; reopen < 2; ++reopen)
    {
        openEditor().reset();
        EXPECT_EQ (settingsFile().getFileIdentifier(), written) << "reopen " << reopen << " replaced the file";
        EXPECT_EQ (settingsFile().loadFileAsString(), content) << "reopen " << reopen;
    }
}

TEST_F (EditorTest, StoredScaleIsUsedAsFoundEvenOutsideTheResizeLimits)
{
    // The second scale is above the resize limit of 999 pixels: 1.25 * 999 = 1248.75 opens 1249
    // wide, and 1.25 * 848 = 1060 high. The limits apply to resizing, not to a scale found in the
    // file.
    for (const auto& [ratio, width, height] : { std::tuple{ 1.0, 999, 848 }, std::tuple{ 1.25, 1249, 1060 } })
    {
        {
            // The inner block matters: PropertiesFile saves pending changes when it is destroyed,
            // so the value is on disk before the editor below reads it.
            juce::PropertiesFile file (settingsOptions);
            file.setValue ("sizeRatio", ratio);
        }

        const auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), width) << "ratio " << ratio;
        EXPECT_EQ (editor->getHeight(), height) << "ratio " << ratio;
    }
}

TEST_F (EditorTest, UnusableStoredScaleOpensAtTheDefaultSize)
{
    // Covers zero, a negative number, text that is no number and infinity. None of them gives a
    // usable window size, so the editor has to fall back to its default instead of opening empty
    // or huge.
    for (const auto* stored : { "0", "-0.5", "nonsense", "inf" })
    {
        {
            juce::PropertiesFile file (settingsOptions);
            file.setValue ("sizeRatio", stored);
        }

        const auto editor = openEditor();
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 999, 848)) << "stored " << stored;
    }
}

TEST_F (EditorTest, ResizingKeepsTheDesignRatioWithinItsLimits)
{
    const auto editor = openEditor();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // The limits run from a quarter of the design up to its full size: 999 / 4 is 249.75, kept as
    // 249, and 848 / 4 is 212.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 999.0 / 848.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 249);
    EXPECT_EQ (constrainer->getMaximumWidth(), 999);
    EXPECT_EQ (constrainer->getMinimumHeight(), 212);
    EXPECT_EQ (constrainer->getMaximumHeight(), 848);
    EXPECT_TRUE (editor->isResizable());

    // One request is too large, one too small, and one has the wrong shape: 700 by 300 is a ratio
    // of 2.33 against the design's 1.18.
    for (const auto& request : { juce::Rectangle<int> (0, 0, 2400, 2000), juce::Rectangle<int> (0, 0, 60, 50), juce::Rectangle<int> (0, 0, 700, 300) })
    {
        editor->setBoundsConstrained (request);
        const auto w = editor->getWidth();
        const auto h = editor->getHeight();

        // The lowest height accepted is 211, one less than the constrainer's own minimum of 212,
        // because the smallest width of 249 at the design ratio gives 249 * 848 / 999 = 211.4.
        EXPECT_TRUE (w >= 249 && w <= 999 && h >= 211 && h <= 848) << "asked for " << request.toString() << ", got " << w << " x " << h;
        // Width and height are whole pixels, so the ratio can hold only to within one pixel.
        EXPECT_NEAR ((double) w / 999.0 * 848.0, (double) h, 1.0) << "asked for " << request.toString() << ", got " << w << " x " << h;
    }

    editor->setBoundsConstrained ({ 0, 0, 2400, 2000 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 999, 848)) << "never larger than the design";
}

//==============================================================================
// Layout

TEST_F (EditorTest, ControlsAreStackedInOrderAndScaleUniformlyFromTheirDesignBounds)
{
    // The predicate decides whether a child is the expected control, since some of them have no
    // name to go by; the text is there for failure messages. The bounds are in the coordinates of
    // the 999 by 848 design.
    struct Control
    {
        const char* what;
        juce::Rectangle<int> designBounds;
        std::function<bool (juce::Component&)> is;
    };

    // The inner lambda copies the pointer, which stays valid because the names passed in are
    // string literals.
    const auto named = [] (const char* name)
    { return [name] (juce::Component& c)
      { return c.getName() == name; }; };
    // Checks the type as well as the name, so another kind of component carrying the same name
    // does not pass for the knob.
    const auto sliderNamed = [] (const char* name)
    { return [name] (juce::Component& c)
      { return dynamic_cast<juce::Slider*> (&c) != nullptr && c.getName() == name; }; };
    const auto meterReading = [this] (std::atomic<float>* level)
    {
        // A meter is recognised by the level it shows: full scale here, nothing on the other.
        return [this, level] (juce::Component& c)
        {
            if (dynamic_cast<LevelMeter*> (&c) == nullptr)
                return false;

            // Both levels are cleared before one is raised, so the two meters cannot be confused:
            // a meter wired to the other channel draws silence and its snapshot differs from the
            // full-scale frame. The comparison allows no difference at all.
            processor->getMeters().left = 0.0f;
            processor->getMeters().right = 0.0f;
            *level = 1.0f;
            const auto strip = juce::ImageCache::getFromMemory (BinaryData::VU_meter_single_207x29px_png, BinaryData::VU_meter_single_207x29px_pngSize);
            return compareImages (frameOf (strip, 37, 38), snapshotOf (c), 0).within (0);
        };
    };

    // In stacking order: later controls are drawn over earlier ones.
    const Control controls[] = {
        { "driveKnob", { 93, 452, 287, 276 }, sliderNamed ("driveKnob") },
        { "distruktSlider", { 630, 452, 266, 274 }, sliderNamed ("distruktSlider") },
        { "distruktLabel", { 617, 257, 250, 50 }, [] (juce::Component& c)
            { return dynamic_cast<SliderAttachedLabel*> (&c) != nullptr; } },
        { "intrimKnob", { 33, 22, 55, 55 }, sliderNamed ("intrimKnob") },
        { "outtrimKnob", { 101, 22, 55, 55 }, sliderNamed ("outtrimKnob") },
        { "drymixKnob", { 170, 22, 55, 55 }, sliderNamed ("drymixKnob") },
        { "lpKnob", { 248, 158, 121, 144 }, sliderNamed ("lpKnob") },
        { "hpKnob", { 87, 158, 121, 144 }, sliderNamed ("hpKnob") },
        { "presetBox", { 319, 35, 230, 55 }, [] (juce::Component& c)
            { return dynamic_cast<PresetBrowser*> (&c) != nullptr; } },
        { "Save Button", { 655, 31, 45, 90 }, named ("Save Button") },
        { "Delete Button", { 696, 31, 45, 90 }, named ("Delete Button") },
        { "Previous Preset Button", { 568, 32, 45, 90 }, named ("Previous Preset Button") },
        { "Next Preset Button", { 601, 32, 45, 90 }, named ("Next Preset Button") },
        { "outputMeterLeft", { 756, 31, 128, 29 }, meterReading (&processor->getMeters().left) },
        { "outputMeterRight", { 756, 48, 128, 29 }, meterReading (&processor->getMeters().right) },
        { "autoGainButton", { 376, 325, 73, 120 }, named ("autoGainButton") },
        { "monoButton", { 432, 472, 132, 201 }, named ("monoButton") },
        { "versionLabel", { 894, 5, 100, 30 }, [] (juce::Component& c)
            { auto* l = dynamic_cast<juce::Label*> (&c); return l != nullptr && l->getText() == "Version 1.0"; } },
    };

    const auto editor = openEditor();
    const auto numControls = (int) std::size (controls);
    // At least this many, not exactly: the window has further children after the listed ones, such
    // as the resize grip checked at the end. The assertion also keeps the index loop below within
    // range.
    ASSERT_GE (editor->getNumChildComponents(), numControls);

    for (const auto& [width, height] : { std::pair{ 999, 848 }, std::pair{ 500, 424 } })
    {
        editor->setSize (width, height);
        const auto r = (double) width / 999.0;

        for (int i = 0; i < numControls; ++i)
        {
            const auto& control = controls[i];
            // Child index 0 is the rearmost, so walking the indices alongside the table checks the
            // stacking order as well as the bounds.
            auto& c = *editor->getChildComponent (i);
            SCOPED_TRACE (juce::String (control.what) + " at width " + juce::String (width));

            ASSERT_TRUE (control.is (c)) << "child " << i << " is not " << control.what;
            EXPECT_TRUE (c.isVisible());
            // getBounds ignores the component's transform while getBoundsInParent includes it, so
            // the two checks separate the fixed design position from the scaled one.
            EXPECT_EQ (c.getBounds(), control.designBounds) << "children keep their design bounds and are scaled by transform";

            const auto& d = control.designBounds;
            // A scaled rectangle is widened outwards to whole pixels: left and top round down,
            // right and bottom round up. For driveKnob at width 500, r is about 0.5005, so x 93
            // gives 46 and y 452 gives 226, while the right edge 380 gives 191 and the bottom edge
            // 728 gives 365.
            const juce::Rectangle<int> shown ((int) std::floor (d.getX() * r), (int) std::floor (d.getY() * r), 0, 0);
            const auto expected = shown.withRight ((int) std::ceil (d.getRight() * r)).withBottom ((int) std::ceil (d.getBottom() * r));
            EXPECT_EQ (c.getBoundsInParent(), expected);
        }
    }

    // The last child is the topmost. If a control were added above the grip, it could cover it and
    // take its mouse events.
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (editor->getChildComponent (editor->getNumChildComponents() - 1)), nullptr)
        << "the resize grip stays on top";
}

//==============================================================================
// Wiring to the parameters and the preset browser

TEST_F (EditorTest, KnobsUseTheirLooksAndDoubleOrAltClickRestoresTheDefault)
{
    // The look check is a plain function pointer, so template instances for different look classes
    // fit in one table. The other value is in the parameter's own units and has to differ from the
    // default, or the reset below would pass without doing anything.
    struct Knob
    {
        const char* id;
        float otherValue;
        bool (*hasItsLook) (juce::Slider&);
    };

    const Knob knobs[] = {
        { "driveKnob", 0.8f, usesLook<DriveKnobLook> },
        { "distruktSlider", 0.3f, usesPlainLook<filmStrips::reductionKnob> },
        { "intrimKnob", 6.0f, usesLook<BidirectionalKnobLook> },
        { "outtrimKnob", -6.0f, usesLook<BidirectionalKnobLook> },
        { "drymixKnob", 25.0f, usesLook<BidirectionalKnobLook> },
        { "lpKnob", 1000.0f, usesPlainLook<filmStrips::filterKnob> },
        { "hpKnob", 200.0f, usesPlainLook<filmStrips::filterKnob> },
    };

    const auto editor = openEditor();

    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (knob.id);
        auto& slider = child<juce::Slider> (*editor, knob.id);
        auto& p = parameter (*processor, knob.id);
        // A parameter reports its default on the 0 to 1 scale, while the checks below compare
        // plain values, so it is converted first.
        const auto defaultValue = p.convertFrom0to1 (p.getDefaultValue());

        EXPECT_TRUE (knob.hasItsLook (slider));
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);

        // The value is moved away from the default again before the second gesture; otherwise the
        // alt-click would start from what the double-click had already restored.
        for (const auto gesture : { "double-click", "alt-click" })
        {
            setPlain (*processor, knob.id, knob.otherValue);
            ASSERT_NEAR (slider.getValue(), knob.otherValue, 1.0e-3) << "the knob follows its parameter";

            // The gesture is a bare character pointer, so it is wrapped in a String to compare the
            // text and not the address. The events go straight to the slider's handlers, without
            // passing through the mouse dispatch.
            if (juce::String (gesture) == "double-click")
                slider.mouseDoubleClick (mouseEventAtCentre (slider, 2));
            else
                slider.mouseDown (mouseEventAtCentre (slider, 1, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier));

            EXPECT_NEAR (plain (*processor, knob.id), defaultValue, 1.0e-6) << gesture;
        }
    }
}

TEST_F (EditorTest, SwitchesFollowAndSetTheirParameters)
{
    const auto editor = openEditor();

    for (const auto* id : { "autoGainButton", "monoButton" })
    {
        SCOPED_TRACE (id);
        auto& button = child<FilmStripSwitch> (*editor, id);

        // Going on, off and on again guarantees real changes in both directions whatever the
        // default is, and leaves the switch on for the click below to turn off.
        for (const auto state : { true, false, true })
        {
            setPlain (*processor, id, state ? 1.0f : 0.0f);
            EXPECT_EQ (button.getToggleState(), state);
        }

        button.triggerClick();
        settle();
        EXPECT_EQ (plain (*processor, id), 0.0f) << "a click turns it off";
    }
}

TEST_F (EditorTest, RateReadoutShowsTheRateAndTakesATypedOne)
{
    // The host rate is the top of the read-out's range, so it is fixed before the window opens.
    // The same parameter value would show another number at another rate.
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    const auto editor = openEditor();
    auto& readout = childOfType<SliderAttachedLabel> (*editor);
    // The text is in a Label nested inside the attached label, so the search takes two steps; the
    // helper does not look below direct children.
    auto& label = childOfType<juce::Label> (readout);

    EXPECT_EQ (label.getText(), "44100 Hz ") << "the default is the host rate";
    EXPECT_FALSE (label.isEditableOnSingleClick());
    EXPECT_TRUE (label.isEditableOnDoubleClick());

    struct Case
    {
        const char* typed;
        const char* shown;
        float parameterValue;
    };

    // The parameter steps by 0.0001 of the 2000 to 44100 Hz span, 4.21 Hz, so typed rates land on
    // the nearest step; out-of-range and unreadable text end up at the range's ends.
    const Case cases[] = {
        { "12000", "11999 Hz ", 0.2375f },
        { "8000 Hz ", "7999 Hz ", 0.1425f },
        { "99999", "44100 Hz ", 1.0f },
        { "500", "2000 Hz ", 0.0f },
        { "23050", "23050 Hz ", 0.5f },
        { "fast", "2000 Hz ", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Through the Component interface, as the mouse dispatch reaches it.
        static_cast<juce::Component&> (label).mouseDoubleClick (mouseEventAtCentre (label, 2));
        auto* textEditor = label.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr) << "a double-click opens the text editor";

        textEditor->setText (c.typed);
        // Passing false keeps the typed text and commits it as Return would; true would throw it
        // away.
        label.hideEditor (false);

        // For 12000 the position is 10000 / 42100 = 0.23753, which snaps to 0.2375. Read back,
        // that is 2000 + 0.2375 * 42100 = 11998.75, shown as 11999. The rate 23050 is exactly half
        // the span, so it comes back unchanged.
        EXPECT_NEAR (plain (*processor, "distruktSlider"), c.parameterValue, 1.0e-6);
        EXPECT_EQ (label.getText(), c.shown);
    }

    setPlain (*processor, "distruktSlider", 0.5f);
    EXPECT_EQ (label.getText(), "23050 Hz ") << "the read-out follows the parameter";
}

TEST_F (EditorTest, RateReadoutShowsTheWholeRateInItsBox)
{
    struct Case
    {
        double hostRate;
        const char* shown;
    };

    // The shortest common rate and the longest text the read-out can show.
    for (const auto& c : { Case{ 44100.0, "44100 Hz " }, Case{ 192000.0, "192000 Hz " } })
    {
        SCOPED_TRACE (c.shown);
        processor->setRateAndBufferSizeDetails (c.hostRate, 512);
        const auto editor = openEditor();
        auto& label = childOfType<juce::Label> (childOfType<SliderAttachedLabel> (*editor));
        ASSERT_EQ (label.getText(), c.shown);

        auto& lookAndFeel = label.getLookAndFeel();
        const auto font = lookAndFeel.getLabelFont (label);
        // The area is what remains of the label after its look takes off the border, which is the
        // space the text is laid out in.
        const auto area = lookAndFeel.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();

        // Wider text would be squeezed, or cut short with an ellipsis.
        EXPECT_LE (font.getStringWidthFloat (label.getText().trim()), area.getWidth());

        // The outlines where the label lays them out: the component clips whatever leaves its bounds.
        juce::GlyphArrangement glyphs;
        // Repeats the label's layout with its own font, area, justification and minimum scale, on
        // one line. The path made from it gives the bounds of the visible ink, which font metrics
        // alone would not show.
        glyphs.addFittedText (font, label.getText(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), label.getJustificationType(), 1, label.getMinimumHorizontalScale());
        juce::Path ink;
        glyphs.createPath (ink);
        const auto bounds = ink.getBounds();
        const auto box = label.getLocalBounds().toFloat();

        EXPECT_TRUE (box.contains (bounds)) << bounds.toString();
        EXPECT_GE (bounds.getHeight(), box.getHeight() / 2.0f) << "an LCD's digits fill its window";
        // Two pixels are allowed, since digits do not sit exactly in the middle of a font's line
        // height.
        EXPECT_NEAR (bounds.getCentreY(), box.getCentreY(), 2.0f);
    }
}

TEST_F (EditorTest, RateReadoutShowsTheRateFromTheFirstPaint)
{
    struct Case
    {
        double hostRate;
        float distrukt;
        const char* shown;
    };

    // 0 is the knob's minimum and also the slider's own starting value, which the attachment
    // does not report as a change.
    const Case cases[] = {
        { 44100.0, 0.0f, "2000 Hz " },
        { 48000.0, 0.0f, "2000 Hz " },
        { 44100.0, 0.5f, "23050 Hz " },
        { 44100.0, 1.0f, "44100 Hz " },
        { 96000.0, 1.0f, "96000 Hz " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hostRate) + " Hz host, rate knob at " + juce::String (c.distrukt));
        processor->setRateAndBufferSizeDetails (c.hostRate, 512);
        // The parameter is set before the window exists, so the read-out has to fetch its text
        // while being built and cannot rely on a change arriving later.
        setPlain (*processor, "distruktSlider", c.distrukt);

        // No message is delivered between opening and this look: it is what the first paint shows.
        const auto editor = openEditor();
        auto& label = childOfType<juce::Label> (childOfType<SliderAttachedLabel> (*editor));
        // The knob spans 2000 Hz up to the host rate: at 44100 a value of 0.5 gives 2000 + 0.5 *
        // 42100 = 23050, while 0 gives 2000 at either host rate.
        EXPECT_EQ (label.getText(), c.shown);
    }
}

TEST_F (EditorTest, PresetButtonsSaveStepAndDelete)
{
    // The buttons over the user's own presets; the factory group has tests of its own.
    processor->getPresetManager().factoryFolder = juce::File();

    // Three presets that differ in their drive, so the loaded one can be told apart.
    const float drives[] = { 0.2f, 0.4f, 0.6f };

    for (int i = 0; i < 3; ++i)
    {
        setPlain (*processor, "driveKnob", drives[i]);
        // Parameter values reach the state tree with a delay, so saving at once could store the
        // previous drive in the new preset.
        letTreeCatchUp();
        processor->getPresetManager().savePresetInternal (nullptr, presetFolder().getChildFile (juce::String (i + 1) + ".rcp"));
    }

    auto& state = processor->getParameterTree().state;
    // The last preset saved was 3, so the selection is set to 2 by hand before the window opens.
    // The box should then start at index 1, with a neighbour on both sides.
    state.setProperty ("Current_Selected_Preset", "2", nullptr);
    state.setProperty ("Preset_Has_Been_Modified", false, nullptr);

    const auto editor = openEditor();
    auto& box = childOfType<PresetBrowser> (*editor);
    ASSERT_EQ (box.getNumItems(), 3);
    ASSERT_EQ (box.getSelectedItemIndex(), 1);

    // Waits after the click, because the checks that follow read the box, the parameters and the
    // files that the click changes.
    const auto click = [&] (const char* name)
    {
        child<PresetButton> (*editor, name).triggerClick();
        settle();
    };

    struct Step
    {
        const char* button;
        int selectedIndex;
    };

    // Starting from index 1, the steps visit 2, 0, 2 and 1, so both directions are tried across
    // the ends of the list: Next wraps from the last preset to the first, and Previous from the
    // first to the last.
    for (const auto& step : { Step{ "Next Preset Button", 2 }, Step{ "Next Preset Button", 0 }, Step{ "Previous Preset Button", 2 }, Step{ "Previous Preset Button", 1 } })
    {
        click (step.button);
        EXPECT_EQ (box.getSelectedItemIndex(), step.selectedIndex) << step.button;
        EXPECT_NEAR (plain (*processor, "driveKnob"), drives[step.selectedIndex], 1.0e-4) << step.button << " loads the preset";
    }

    // The answer has to be set before the Save click, since the scripted dialog hands it over in
    // place of a user choosing a file.
    script.answer = presetFolder().getChildFile ("4.rcp");
    processor->getPresetManager().dialogs = std::make_unique<ScriptedDialogs> (script);
    click ("Save Button");
    EXPECT_TRUE (presetFolder().getChildFile ("4.rcp").existsAsFile());
    EXPECT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getText(), "4");

    click ("Previous Preset Button");
    ASSERT_EQ (box.getText(), "3");
    click ("Delete Button");
    EXPECT_FALSE (presetFolder().getChildFile ("3.rcp").exists());
    EXPECT_EQ (box.getNumItems(), 3);
    // Deleting 3 from the list 1, 2, 3, 4 leaves 1, 2, 4, so index 2 now holds 4.
    EXPECT_EQ (box.getSelectedItemIndex(), 2) << "the preset that took the deleted one's place";
    EXPECT_EQ (box.getText(), "4");
    EXPECT_EQ (state.getProperty ("Current_Selected_Preset").toString(), "4");
    // Preset 4 was saved while preset 2 was loaded, so it carries the drive of 2, which is
    // drives[1] = 0.4. The deleted preset had 0.6, so this value shows that 4 was really loaded
    // and not merely selected.
    EXPECT_NEAR (plain (*processor, "driveKnob"), drives[1], 1.0e-4) << "and it is loaded";
}

TEST_F (EditorTest, PresetButtonsShowAPointingHand)
{
    const auto editor = openEditor();

    for (const auto* name : { "Save Button", "Delete Button", "Previous Preset Button", "Next Preset Button" })
        EXPECT_EQ (child<PresetButton> (*editor, name).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor)) << name;
}

//==============================================================================
// The whole window

TEST_F (EditorTest, WindowAtDesignSizeMatchesTheReferencePicture)
{
    // The rate read-out is part of the picture and its default shows the host rate, so the rate is
    // fixed to keep the digits the same.
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    const auto editor = openEditor();
    editor->setSize (999, 848);
    const auto shot = snapshotOf (*editor);

    const auto reference = testData ("editor/window.png");

    if (updatingReferenceImages())
    {
        const auto docs = juce::File (VEXO_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("docs/vexo.png");

        for (const auto& file : { reference, docs })
        {
            file.getParentDirectory().createDirectory();
            // A JUCE FileOutputStream appends to an existing file, so the old picture has to go
            // first or the new one would be written after it.
            file.deleteFile();
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, stream));
        }

        // A rewriting run has compared nothing, so it is reported as skipped and not as passed.
        // The macro also returns, so the comparison below is not reached.
        GTEST_SKIP() << "reference pictures rewritten: " << reference.getFullPathName();
    }

    ASSERT_TRUE (reference.existsAsFile()) << "run with VEXO_UPDATE_REFERENCE_IMAGES=1 to create " << reference.getFullPathName();

    // A few levels of slack for font rasterisers that round edges differently.
    constexpr int tolerance = 6;
    const auto difference = compareImages (juce::ImageFileFormat::loadFrom (reference), shot, tolerance);
    EXPECT_TRUE (difference.within (tolerance)) << difference.describe();
}

TEST_F (EditorTest, OnHighDensityScreensThePicturesAreDrawnCrisp)
{
    const auto editor = openEditor();
    editor->setSize (999, 848);

    // Every knob, switch, preset key and meter of the window, each drawn on its own, and the
    // background where no control covers it (the logo).
    struct Part
    {
        // Holds a reference to a live component, so the editor has to outlive the list. The
        // snapshots are keyed by scale and are taken before the 2x pictures are removed.
        juce::String name;
        juce::Component& component;
        juce::Rectangle<int> area;
        std::map<float, juce::Image> shots;
    };

    // Given in design coordinates, which match the editor's own pixels because it was just set to
    // its full size.
    const juce::Rectangle<int> logo{ 470, 120, 506, 100 };
    std::vector<Part> parts{ { "background", *editor, logo, {} } };

    for (auto* c : editor->getChildren())
        if (dynamic_cast<juce::Slider*> (c) != nullptr || dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<LevelMeter*> (c) != nullptr)
            parts.push_back ({ c->getName().isEmpty() ? "meter" : c->getName(), *c, c->getLocalBounds(), {} });

    // One background, seven knobs, two switches, four preset buttons and two meters make 16. The
    // exact count stops the test from passing with a control left out.
    ASSERT_EQ (parts.size(), 1u + 7u + 2u + 4u + 2u);

    constexpr float scales[]{ 1.5f, 2.0f };

    // Snapshots of all the parts are finished before the next loop takes any 2x picture away.
    // Merging the loops would let one knob's removal spoil the shot of another that shares its
    // look.
    for (auto& part : parts)
        for (const auto scale : scales)
            part.shots[scale] = part.component.createComponentSnapshot (part.area, true, scale);

    // What these screens showed when the window had 1x pictures only: each control with its 2x
    // picture taken away (the looks are shared, so all of them go before any is drawn again),
    // and the background, which is drawn at its own size at scale 1, enlarged.
    for (auto& part : parts)
    {
        // The cast to a reference throws if a knob uses some other kind of look, so such a knob
        // ends the test instead of being skipped. The background entry matches none of these
        // branches and keeps its picture.
        if (auto* slider = dynamic_cast<juce::Slider*> (&part.component))
            dynamic_cast<FilmStripKnobLook&> (slider->getLookAndFeel()).knobStrip2x = {};
        else if (auto* key = dynamic_cast<PresetButton*> (&part.component))
            key->buttonImage2x = {};
        else if (auto* toggle = dynamic_cast<FilmStripSwitch*> (&part.component))
            toggle->buttonImage2x = {};
        else if (auto* meter = dynamic_cast<LevelMeter*> (&part.component))
            meter->setFilmstrip (filmStrips::meter.image(), (size_t) filmStrips::meter.numFrames);
    }

    for (const auto& part : parts)
    {
        for (const auto& [scale, shot] : part.shots)
        {
            // The background is recognised by its address. At scale 2 its 506 by 100 area is drawn
            // once at that size and enlarged to 1012 by 200, the size of the sharp shot, so both
            // sharpness values are measured on images of equal size.
            const auto before = &part.component == editor.get()
                ? part.component.createComponentSnapshot (part.area, true, 1.0f).rescaled (shot.getWidth(), shot.getHeight(), juce::Graphics::mediumResamplingQuality)
                : part.component.createComponentSnapshot (part.area, true, scale);

            const auto crisp = edgeSharpness (shot, shot.getBounds());
            const auto blurred = edgeSharpness (before, before.getBounds());
            // Asks for a clear margin of 30 %, so a part that still draws its 1x picture, and
            // would score about the same both times, fails.
            EXPECT_GT (crisp, 1.3 * blurred) << part.name << " at scale " << scale << ": " << crisp << " against " << blurred << " from the 1x picture";
        }
    }

    // At 200 % each screen pixel is one pixel of the 2x picture.
    const auto expected = juce::ImageCache::getFromMemory (filmStrips::background.data2x, filmStrips::background.size2x).getClippedImage (logo * 2);
    // Doubling the logo rectangle scales position and size together, to 940, 240 and 1012 by 200
    // in the 2x picture. The background is the first part in the list, and with pixels matching
    // one to one no difference is allowed.
    const auto difference = compareImages (expected, parts.front().shots[2.0f], 0);
    EXPECT_TRUE (difference.within (0)) << difference.describe();
}

// The bounds of the two keys overlap: Previous spans x 568 to 613 and Next 601 to 646 in the
// design. Telling them apart by bounds would give the shared strip to whichever is on top, so the
// visible shape of the picture has to decide.
TEST_F (EditorTest, PreviousAndNextEachAnswerOnlyOnTheirOwnKey)
{
    const auto editor = openEditor();
    juce::Component* previousKey = nullptr;
    juce::Component* nextKey = nullptr;

    for (auto* c : editor->getChildren())
    {
        previousKey = c->getName() == "Previous Preset Button" ? c : previousKey;
        nextKey = c->getName() == "Next Preset Button" ? c : nextKey;
    }

    ASSERT_NE (previousKey, nullptr);
    ASSERT_NE (nextKey, nullptr);

    // Only a shown component is found at a point, as in a host's window.
    editor->setVisible (true);

    // From the full design down to the smallest width allowed, since rounding matters more as the
    // keys shrink.
    for (const auto width : { 999, 749, 500, 249 })
    {
        editor->setSize (width, width * 848 / 999);
        const auto r = (double) width / 999.0;
        SCOPED_TRACE ("width " + juce::String (width));

        // Along the row through the middle of both keys' bodies, in the window's pixels: where a
        // key's picture shows its body (at least half opaque), that key answers, and only there.
        const auto y = juce::roundToInt ((32 + 22) * r);
        int onPrevious = 0, onNext = 0;

        const auto showsBodyAt = [&editor] (juce::Component* key, juce::Point<int> point)
        {
            // Converting through the component undoes its scaling transform, so the point is in
            // the key's unscaled design coordinates.
            const auto local = key->getLocalPoint (editor.get(), point);
            const auto& picture = dynamic_cast<PresetButton*> (key)->buttonImage;
            const auto drawnHeight = key->getHeight() / 2;

            // A point in the lower half of the key has to be refused here, because the mapping
            // below would otherwise take it into the lower half of the picture, which is not what
            // this test looks for.
            if (! juce::isPositiveAndBelow (local.x, key->getWidth()) || ! juce::isPositiveAndBelow (local.y, drawnHeight))
                return false;

            // Maps the point in proportion onto the upper half of the picture. An alpha of 128 out
            // of 255 is the half-opaque mark.
            return picture.getPixelAt (local.x * picture.getWidth() / key->getWidth(), local.y * (picture.getHeight() / 2) / drawnHeight).getAlpha() >= 128;
        };

        // The range reaches a few pixels past both keys, so the outer edges are tested as well as
        // the gap between them.
        for (int x = juce::roundToInt (560 * r); x <= juce::roundToInt (650 * r); ++x)
        {
            const juce::Point<int> point (x, y);
            auto* hit = editor->getComponentAt (point);

            // Within a pixel of a body's edge, scaling may round either way.
            const auto around = [&] (juce::Component* key, bool shown)
            {
                // True only when the point and its neighbours on both sides agree. At an edge one
                // neighbour is on the body and another is off, so neither form of the question
                // holds and that column is not judged.
                for (const auto dx : { -1, 0, 1 })
                    if (showsBodyAt (key, point.translated (dx, 0)) != shown)
                        return false;
                return true;
            };

            ASSERT_FALSE (showsBodyAt (previousKey, point) && showsBodyAt (nextKey, point)) << "the keys' bodies do not overlap, x " << x;

            for (auto* key : { previousKey, nextKey })
            {
                if (around (key, true))
                    EXPECT_EQ (hit, key) << key->getName() << " at x " << x;
                else if (around (key, false))
                    EXPECT_NE (hit, key) << key->getName() << " at x " << x;
            }

            // Counts the columns clearly on each key. Without it, a row that missed the keys would
            // pass, as no positive check would ever run.
            onPrevious += around (previousKey, true) ? 1 : 0;
            onNext += around (nextKey, true) ? 1 : 0;
        }

        // The demand shrinks with the window: more than 20 columns at full size, and more than 4
        // at width 249, where 20 * r is 4.98.
        EXPECT_GT (onPrevious, (int) (20 * r)) << "the row crosses Previous's key";
        EXPECT_GT (onNext, (int) (20 * r)) << "the row crosses Next's key";

        // Below the keys' pictures (the lower half of their bounds) nothing of theirs answers.
        EXPECT_NE (editor->getComponentAt (juce::roundToInt (590 * r), juce::roundToInt (100 * r)), previousKey);
    }
}

TEST_F (EditorTest, TheMachineLineNamesTheMachineAndItsMenuLoadsAModelAndGoesBack)
{
    const auto models = scratch.folder.getChildFile ("models");
    ASSERT_TRUE (models.createDirectory());
    const auto mine = writeUserDocument (models.getChildFile ("mine.json"), "S950_44.json", 44100.0, "Mine");
    const auto broken = models.getChildFile ("broken.json");
    // Cut off after 100 characters, the file exists and can be read but is no longer a complete
    // JSON document, so loading fails on the content and not on the path.
    ASSERT_TRUE (broken.replaceWithText (mine.loadFileAsString().substring (0, 100)));

    // Turns a menu into lines such as "1 * Built-in machine", with the item's number, a star if it
    // is ticked, and its text. Entries with ID 0, such as separators, cannot be chosen and are
    // left out.
    const auto menuItems = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0)
                items.add (juce::String (it.getItem().itemID) + (it.getItem().isTicked ? " * " : " ") + it.getItem().text);

        return items;
    };

    {
        auto editor = openEditor();
        auto& line = childOfType<MachineSelector> (*editor);
        EXPECT_EQ (line.getText(), "MACHINE   S950, 48 kHz");
        EXPECT_TRUE (line.getTooltip().contains ("model document"));
        EXPECT_EQ (menuItems (line.buildMenu()), juce::StringArray ({ "1 * Built-in machine", "2 Load a model document..." }));

        line.loadDocument (mine);
        // The model belongs to the processor and not to the window, so it is checked there; the
        // line's text is checked separately.
        EXPECT_TRUE (processor->isPlayingUserModel());
        EXPECT_EQ (line.getText(), "MACHINE   Mine, 44.1 kHz");

        // A document that cannot play: the window says why in the line, and Mine plays on.
        line.loadDocument (broken);
        EXPECT_TRUE (line.getText().contains ("\"broken.json\" is not a model Vexo can play")) << line.getText();
        // A failed load must leave the current model in place, so a mistaken choice does not
        // interrupt playing.
        EXPECT_EQ (processor->getUserModelName(), "Mine");

        line.chooseMenuItem (MachineSelector::builtInItem);
        EXPECT_FALSE (processor->isPlayingUserModel());
        EXPECT_EQ (line.getText(), "MACHINE   S950, 48 kHz");
    }

    // The next window offers the model again, from the user's settings; a second window open on
    // the same instance follows what the first one does.
    auto editor = openEditor();
    auto second = openEditor();
    auto& line = childOfType<MachineSelector> (*editor);
    auto& otherLine = childOfType<MachineSelector> (*second);
    // The model that loaded is offered under ID 100, while broken.json, which failed, is not
    // listed. The built-in machine is ticked because the first window went back to it before
    // closing.
    EXPECT_EQ (menuItems (line.buildMenu()), juce::StringArray ({ "1 * Built-in machine", "100 mine.json", "2 Load a model document..." }));
    line.chooseMenuItem (MachineSelector::firstRecentItem);
    EXPECT_TRUE (processor->isPlayingUserModel());
    EXPECT_EQ (line.getText(), "MACHINE   Mine, 44.1 kHz");
    // The test runs no messages between the choice and this check, so the other window has to be
    // up to date by the time the call returns.
    EXPECT_EQ (otherLine.getText(), "MACHINE   Mine, 44.1 kHz");

    line.loadDocument (broken);
    EXPECT_TRUE (otherLine.getText().contains ("\"broken.json\" is not a model Vexo can play")) << otherLine.getText();

    // Closing one window leaves the other following.
    editor.reset();
    // The first window has been destroyed, so its line reference must not be used from here on.
    // This choice would also reveal a closed window that was still being notified.
    otherLine.chooseMenuItem (MachineSelector::builtInItem);
    EXPECT_EQ (otherLine.getText(), "MACHINE   S950, 48 kHz");
}
