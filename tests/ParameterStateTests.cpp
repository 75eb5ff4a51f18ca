/*
 * Checks, from the host's side, which parameters the plug-in shows, how its state survives saving
 * and restoring, and what the processor reports before it is prepared. Most state tests follow one
 * path: move parameters in plain units, save to a memory block, hand a block to
 * setStateInformation, then read values back or save again and compare bytes. Parameter values
 * reach the tree later than the parameters themselves, so some tests let the tree catch up before
 * saving, while others save at once and rely on the save to collect the values.
 */
#include "ProcessorHarness.h"
#include "ProcessorTestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace vexo;

using namespace vexo::test;

namespace
{
    // One expected parameter. The range and default are in plain units, not the 0 to 1 form a host
    // uses; the three texts are what getText gives for the default, for normalised 0 and for
    // normalised 1. Rows are matched to parameters by index, so their order is part of the check.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        float start, end, interval, skew, defaultValue;
        const char* defaultText;
        const char* startText;
        const char* endText;
    };

    // What a host sees, in index order. The rate texts are those shown before the first preparation.
    const ParameterRow parameterTable[]{
        { "driveKnob", "Drive", 0.15f, 1.0f, 0.0001f, 0.3f, 0.1507f, "0.1507", "0.1500", "1.0000" },
        { "distruktSlider", "distrukt", 0.0f, 1.0f, 0.0001f, 1.0f, 1.0f, "48000", "2000", "48000" },
        { "intrimKnob", "Input Adj", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, "0.0", "-12.0", "12.0" },
        { "outtrimKnob", "Output Adj", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, "0.0", "-12.0", "12.0" },
        { "drymixKnob", "Dry Mix", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f, "100.000", "0.000", "100.000" },
        { "lpKnob", "Low Pass", 100.0f, 20000.0f, 0.1f, 1.0f, 20000.0f, "20000.0", "100.0", "20000.0" },
        { "hpKnob", "High Pass", 20.0f, 500.0f, 0.1f, 1.0f, 20.0f, "20.0", "20.0", "500.0" },
        { "autoGainButton", "AutoGain", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "Off", "Off", "On" },
        { "monoButton", "MonoSwitch", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "On", "Off", "On" },
    };

    void expectDefaults (VexoProcessor& processor)
    {
        for (const auto& row : parameterTable)
            EXPECT_FLOAT_EQ (plain (processor, row.id), row.defaultValue) << row.id;
    }
} // namespace

TEST (Parameters, HostSeesTheTableInIndexOrder)
{
    VexoProcessor processor;
    const auto& parameters = processor.getParameters();
    // Fatal, because the loop below reads the table with the parameter index; a tenth parameter
    // would read past its nine rows.
    ASSERT_EQ (parameters.size(), (int) std::size (parameterTable));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (64), row.name);
        EXPECT_EQ (ranged->getLabel(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (ranged->isAutomatable());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // getDefaultValue is normalised, so it is converted before it meets the table. For Low
        // Pass it is 1, which the range 100 to 20000 turns back into 20000.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (ranged->getText (ranged->getDefaultValue(), 0), row.defaultText);
        EXPECT_EQ (ranged->getText (0.0f, 0), row.startText);
        EXPECT_EQ (ranged->getText (1.0f, 0), row.endText);
    }
}

TEST (Parameters, TreeHoldsTheParametersAndThePresetProperties)
{
    VexoProcessor processor;
    const auto& state = processor.getParameterTree().state;

    EXPECT_EQ (state.getType().toString(), "Vexo");
    EXPECT_EQ (state.getProperty ("Current_Selected_Preset").toString(), "Default");
    EXPECT_TRUE (state.getProperty ("Preset_Has_Been_Modified").isBool());
    EXPECT_FALSE ((bool) state.getProperty ("Preset_Has_Been_Modified"));

    // Children are expected in byte order of their IDs, not in the index order of the table:
    // distruktSlider comes before driveKnob because 'i' sorts before 'r', and driveKnob before
    // drymixKnob because 'i' sorts before 'y'. The state is saved as this tree, so the order shows
    // in its bytes.
    const char* byteOrder[]{ "autoGainButton", "distruktSlider", "driveKnob", "drymixKnob", "hpKnob", "intrimKnob", "lpKnob", "monoButton", "outtrimKnob" };
    ASSERT_EQ (state.getNumChildren(), (int) std::size (byteOrder));

    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        EXPECT_EQ (state.getChild (i).getType().toString(), "PARAM");
        EXPECT_EQ (state.getChild (i).getProperty ("id").toString(), byteOrder[i]);
    }
}

TEST (Parameters, RateTextFollowsTheHostRate)
{
    // The value is a position between a fixed 2000 and the host rate, so the text is 2000 + value
    // * (rate - 2000). At 44100 and 0.5 that is 2000 + 21050 = 23050; at 96000 and 0.25 it is 2000
    // + 23500 = 25500. A host rate of 0 marks a processor that was told no rate, and its texts run
    // up to 48000.
    struct Case
    {
        double hostRate;
        float value;
        const char* text;
    };

    const Case cases[]{
        { 0.0, 0.0f, "2000" },
        { 0.0, 0.5f, "25000" },
        { 0.0, 1.0f, "48000" },
        { 44100.0, 0.0f, "2000" },
        { 44100.0, 0.5f, "23050" },
        { 44100.0, 1.0f, "44100" },
        { 48000.0, 0.5f, "25000" },
        { 96000.0, 0.25f, "25500" },
    };

    for (const auto& c : cases)
    {
        VexoProcessor processor;

        if (c.hostRate > 0.0)
            processor.setRateAndBufferSizeDetails (c.hostRate, 512);

        auto& rate = parameter (processor, "distruktSlider");
        EXPECT_EQ (rate.getText (rate.convertTo0to1 (c.value), 0), c.text) << c.hostRate << " Hz, value " << c.value;
    }
}

TEST (Parameters, TypedRateIsClampedIntoRange)
{
    // The reverse of the rate text: (typed - 2000) / (rate - 2000), held within 0 to 1. At 44100,
    // typing 23050 gives 21050 / 42100 = 0.5, 1000 falls below the bottom and gives 0, and 96000
    // gives about 2.23, which is held at 1. Text without a number ends at the bottom, and a
    // trailing unit is ignored.
    struct Case
    {
        double hostRate;
        const char* typed;
        float expected;
    };

    const Case cases[]{
        { 0.0, "48000", 1.0f },
        { 0.0, "25000", 0.5f },
        { 44100.0, "23050", 0.5f },
        { 44100.0, "1000", 0.0f },
        { 44100.0, "96000", 1.0f },
        { 44100.0, "not a rate", 0.0f },
        { 48000.0, "25000 Hz", 0.5f },
    };

    for (const auto& c : cases)
    {
        VexoProcessor processor;

        if (c.hostRate > 0.0)
            processor.setRateAndBufferSizeDetails (c.hostRate, 512);

        auto& rate = parameter (processor, "distruktSlider");
        EXPECT_NEAR (rate.convertFrom0to1 (rate.getValueForText (c.typed)), c.expected, 1.0e-4f) << c.hostRate << " Hz, typed " << c.typed;
    }
}

TEST (State, RoundTripRestoresEveryParameterAndThePresetProperties)
{
    VexoProcessor source;
    // All nine parameters, each away from its default, so a value that was not carried over shows
    // up as the fresh processor's default.
    const std::pair<const char*, float> settings[]{
        { "driveKnob", 0.42f },
        { "distruktSlider", 0.3f },
        { "intrimKnob", -3.5f },
        { "outtrimKnob", 6.2f },
        { "drymixKnob", 37.5f },
        { "lpKnob", 8000.0f },
        { "hpKnob", 120.0f },
        { "autoGainButton", 1.0f },
        { "monoButton", 0.0f },
    };

    for (const auto& [id, value] : settings)
        setPlain (source, id, value);

    source.getParameterTree().state.setProperty ("Current_Selected_Preset", "Crunchy", nullptr);
    source.getParameterTree().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    // The two properties above are written straight into the tree, but parameter values arrive
    // there with a delay; this wait lets the save start from a settled tree.
    letTreeCatchUp();

    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    VexoProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto& [id, value] : settings)
        EXPECT_NEAR (plain (restored, id), value, 1.0e-4f) << id;

    EXPECT_EQ (restored.getParameterTree().state.getProperty ("Current_Selected_Preset").toString(), "Crunchy");
    EXPECT_TRUE ((bool) restored.getParameterTree().state.getProperty ("Preset_Has_Been_Modified"));
}

namespace
{
    // Every parameter away from its default, as a host's automation leaves them.
    const std::pair<const char*, float> automatedSettings[]{
        { "driveKnob", 0.8f },
        { "distruktSlider", 0.55f },
        { "intrimKnob", 4.5f },
        { "outtrimKnob", -7.0f },
        { "drymixKnob", 62.0f },
        { "lpKnob", 3000.0f },
        { "hpKnob", 250.0f },
        { "autoGainButton", 1.0f },
        { "monoButton", 0.0f },
    };

    juce::MemoryBlock saveState (VexoProcessor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        return saved;
    }

    /** Restores `saved` into a fresh processor, checks every automated value came back and that
        saving again gives the same bytes. */
    void expectRestoresAutomatedSettings (const juce::MemoryBlock& saved)
    {
        // A fresh processor starts at its defaults, and the automated settings differ from all of
        // them, so a match has to come from the restored block.
        VexoProcessor restored;
        restored.setStateInformation (saved.getData(), (int) saved.getSize());

        for (const auto& [id, value] : automatedSettings)
            EXPECT_NEAR (plain (restored, id), value, 1.0e-4f) << id;

        EXPECT_EQ (saveState (restored), saved) << "a second save of the restored state differs";
    }
} // namespace

TEST (State, SavedAtOnceHoldsWhatTheHostJustSet)
{
    // No message loop runs between the host's changes and its save.
    VexoProcessor processor;

    for (const auto& [id, value] : automatedSettings)
        setPlain (processor, id, value);

    // The save follows the last change directly, so getStateInformation has to bring the parameter
    // values into the state itself instead of relying on the tree's delayed update.
    expectRestoresAutomatedSettings (saveState (processor));
}

TEST (State, SavedFromAnotherThreadWhileAudioRuns)
{
    vexo::test::ProcessorHarness host (48000.0, 256);
    host.prepare();

    std::atomic<bool> playing{ true };
    std::thread audio ([&]
        {
            auto block = host.sine (256, 440.0);

            while (playing)
                host.process (block); });

    for (const auto& [id, value] : automatedSettings)
        setPlain (*host.processor, id, value);

    juce::MemoryBlock saved;
    // The saver is joined before playing is cleared, so the audio loop is not told to stop until
    // the save is complete. The block is read after that join, when no other thread writes it any
    // more.
    std::thread saver ([&]
        { saved = saveState (*host.processor); });
    saver.join();
    playing = false;
    audio.join();

    expectRestoresAutomatedSettings (saved);
}

TEST (State, RestoringGivesTheHostBackEveryValueItSaved)
{
    // What a plug-in validator does: save, move every parameter to values of the host's choosing
    // (a switch at 0.7 already reads as on), restore, and read back what the host sees.
    struct SavedCase
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
    };

    const SavedCase savedCases[]{
        { "defaults", {} },
        { "every parameter moved", { { "driveKnob", 0.42f }, { "distruktSlider", 0.3f }, { "intrimKnob", -3.5f }, { "outtrimKnob", 6.2f }, { "drymixKnob", 37.5f }, { "lpKnob", 8000.0f }, { "hpKnob", 120.0f }, { "autoGainButton", 1.0f }, { "monoButton", 0.0f } } },
    };

    struct HostCase
    {
        const char* what;
        std::function<float (int index)> value;
    };

    // Declared before the cases because one lambda holds a reference to it. The sequence runs on
    // from the first saved case into the second, so the two see different values, yet the fixed
    // seed repeats them on the next run.
    juce::Random random (12345);
    const HostCase hostCases[]{
        { "all at 0.3", [] (int)
            { return 0.3f; } },
        { "all at 0.7", [] (int)
            { return 0.7f; } },
        { "all at the ends", [] (int index)
            { return index % 2 == 0 ? 0.0f : 1.0f; } },
        { "seeded random", [&random] (int)
            { return random.nextFloat(); } },
    };

    for (const auto& saved : savedCases)
    {
        for (const auto& host : hostCases)
        {
            SCOPED_TRACE (juce::String (saved.what) + ", host moved " + host.what);
            VexoProcessor processor;

            for (const auto& [id, value] : saved.settings)
                setPlain (processor, id, value);

            juce::MemoryBlock state;
            processor.getStateInformation (state);

            std::vector<float> savedValues;

            for (auto* p : processor.getParameters())
                savedValues.push_back (p->getValue());

            for (auto* p : processor.getParameters())
                p->setValueNotifyingHost (host.value (p->getParameterIndex()));

            processor.setStateInformation (state.getData(), (int) state.getSize());

            // Compared in normalised form, which is stricter than the plain value for a switch:
            // saved at 1.0 and moved to 0.7 it still reads as on, but the restore must bring back
            // 1.0 and not leave 0.7.
            for (auto* p : processor.getParameters())
                EXPECT_NEAR (p->getValue(), savedValues[(size_t) p->getParameterIndex()], 1.0e-6f) << p->getName (64);

            juce::MemoryBlock resaved;
            processor.getStateInformation (resaved);
            EXPECT_EQ (resaved, state) << "the restored state saves as it was given";
        }
    }
}

TEST (State, SavingReplacesTheBlockContent)
{
    VexoProcessor processor;
    // Starts larger than the state and filled with zeros, so a save that appended to the block or
    // kept its old size would not match.
    juce::MemoryBlock block (100000, true);
    processor.getStateInformation (block);

    juce::MemoryOutputStream expected;
    processor.getParameterTree().state.writeToStream (expected);
    EXPECT_EQ (block, expected.getMemoryBlock());
}

TEST (State, BlocksThatAreNotOneWholeTreeChangeNothing)
{
    VexoProcessor processor;
    setPlain (processor, "driveKnob", 0.8f);
    setPlain (processor, "lpKnob", 500.0f);
    processor.getParameterTree().state.setProperty ("Current_Selected_Preset", "Mine", nullptr);
    letTreeCatchUp();

    juce::MemoryBlock good;
    processor.getStateInformation (good);
    const auto* bytes = static_cast<const char*> (good.getData());

    juce::Random random (1234);
    juce::MemoryBlock noise (4096);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    // Printable junk that reads as a type name followed by an absurd child count.
    const char hugeCount[]{ 'J', 'u', 'n', 'k', 0, 0, 4, '\xff', '\xff', '\xff', 0x7f };

    // The cut blocks come from a valid save, so they begin like a real state; three bytes are
    // "Vex" of the type name. In the child count case, "Junk" and its terminator are followed by a
    // zero property count, a length byte of 4 and four little-endian bytes that make 2147483647
    // children. The text case is 23 characters plus the terminator, hence 24 bytes.
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    const Case cases[]{
        { "empty", {} },
        { "truncated in the type name", juce::MemoryBlock (bytes, 3) },
        { "truncated half way", juce::MemoryBlock (bytes, good.getSize() / 2) },
        { "one byte short", juce::MemoryBlock (bytes, good.getSize() - 1) },
        { "random bytes", noise },
        { "absurd child count", juce::MemoryBlock (hugeCount, sizeof (hugeCount)) },
        { "text", juce::MemoryBlock ("<Vexo driveKnob=\"0.2\"/>", 24) },
    };

    // One processor goes through all the blocks, so damage done by an early one would also show in
    // the later rows.
    for (const auto& c : cases)
    {
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_NEAR (plain (processor, "driveKnob"), 0.8f, 1.0e-4f) << c.what;
        // The tolerance is wider than for the drive because Low Pass spans 100 to 20000, so the
        // same rounding in 0 to 1 becomes a larger plain error.
        EXPECT_NEAR (plain (processor, "lpKnob"), 500.0f, 1.0e-3f) << c.what;
        EXPECT_EQ (processor.getParameterTree().state.getProperty ("Current_Selected_Preset").toString(), "Mine") << c.what;
    }

    processor.setStateInformation (nullptr, 0);
    // The pointer is valid here, so the negative size alone must make the call do nothing;
    // converted to an unsigned length it would become huge.
    processor.setStateInformation (bytes, -5);
    EXPECT_NEAR (plain (processor, "driveKnob"), 0.8f, 1.0e-4f);
}

TEST (State, AnotherPlugInsStateChangesNothing)
{
    // A whole value tree with another root: another plug-in's state, a Vexo tree renamed, and the
    // four bytes "X\0\0\0", which decode as an empty tree of type "X".
    juce::ValueTree renamed ("SomethingElse");
    // The property and parameter names are ones Vexo uses, so the root type is what sets this tree
    // apart; a restore that looked at the children alone would move the drive to 0.5.
    renamed.setProperty ("Current_Selected_Preset", "Imported", nullptr);
    renamed.appendChild (juce::ValueTree ("PARAM", { { "id", "driveKnob" }, { "value", 0.5f } }), nullptr);

    juce::MemoryOutputStream renamedBytes;
    renamed.writeToStream (renamedBytes);
    const char fourBytes[]{ 'X', 0, 0, 0 };

    const std::pair<const char*, juce::MemoryBlock> cases[]{
        { "a renamed tree", renamedBytes.getMemoryBlock() },
        { "X and three zero bytes", juce::MemoryBlock (fourBytes, sizeof (fourBytes)) },
    };

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        VexoProcessor processor;
        setPlain (processor, "hpKnob", 300.0f);
        const auto before = savedState (processor);

        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

        EXPECT_FLOAT_EQ (plain (processor, "hpKnob"), 300.0f);
        EXPECT_EQ (savedState (processor), before) << "the next project or preset saved is still Vexo's";
        EXPECT_TRUE (processor.getParameterTree().state.hasType ("Vexo"));

        // The same bytes arrive by a second route, as a preset file, where the refusal has to be
        // reported through the return value.
        auto file = juce::File::createTempFile (".rcp");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_FALSE (processor.getPresetManager().loadPresetFile (file)) << "a preset file holding it is refused";
        file.deleteFile();
    }
}

TEST (Processor, FreshInstanceIsAtItsDefaults)
{
    VexoProcessor processor;
    expectDefaults (processor);
    EXPECT_EQ (processor.getName(), "Vexo");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getLatencySamples(), 2) << "hosts read the latency before they prepare";
    EXPECT_TRUE (processor.hasEditor());
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    // One input and one output bus per row. Equal layouts are not enough: three and four channels
    // are refused although both sides agree, and so is a disabled input with an enabled output.
    struct Case
    {
        Set input, output;
        bool accepted;
    };

    const Case cases[]{
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    VexoProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}
