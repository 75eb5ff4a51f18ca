// A user's own model document: played at its own rate, refused without harm when it cannot be
// played, and carried by the saved state and presets so it plays the same without the file.

#include "PresetTestFixture.h"
#include "ProcessorHarness.h"
#include "UserModelDocuments.h"
#include "state/UserModelState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace vexo;
using namespace vexo::test;

namespace
{
    /** A built-in document saved as a user's file in `folder`, with the rate and name it is given. */
    juce::File userDocument (const juce::File& folder, const char* builtIn, const juce::String& fileName, double rate, const char* name = nullptr)
    {
        return writeUserDocument (folder.getChildFile (fileName), builtIn, rate, name);
    }

    /** Half a second of a stereo phrase: tones and a noise burst. */
    juce::AudioBuffer<float> phrase (double rate, double seconds = 0.5)
    {
        // The fixed seed makes two calls with the same rate and length return the same samples,
        // which the bit-for-bit comparisons rely on. The length is cut to whole frames: half a
        // second at 22050 Hz gives 11025.
        juce::AudioBuffer<float> buffer (2, (int) (rate * seconds));
        juce::Random random (3);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = i / rate;
            const auto tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t) + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 1250.0 * t);
            // Noise fills the first 10 ms of each 125 ms, about 480 of 6000 samples at 48 kHz, and
            // stays within 0.15 either way. A random number is drawn only inside a burst.
            const auto burst = std::fmod (t, 0.125) < 0.01 ? 0.3f * (random.nextFloat() - 0.5f) : 0.0f;
            buffer.setSample (0, i, (float) tone + burst);
            // The right channel has a quieter tone and the noise inverted, so a swap or mix of the
            // channels would change the result.
            buffer.setSample (1, i, (float) (0.8 * tone) - burst);
        }

        return buffer;
    }

    juce::AudioBuffer<float> render (ProcessorHarness& host, juce::AudioBuffer<float> signal)
    {
        host.processInBlocks (signal, 256);
        return signal;
    }

    // `from` is a frame index applied to each channel, which lets a test skip a stretch that is
    // meant to differ. Sizes come from `a`, so `b` must be at least as large; with nothing left to
    // compare, the result is 0.
    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
    {
        auto largest = 0.0f;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = from; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

        return largest;
    }

    // Compares bits, which is stricter than a largest difference of 0: 0.0 and -0.0 are equal as
    // numbers but not here. Sizes come from `a`, so `b` must have at least as many channels and
    // samples.
    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    class UserModel : public PresetFolderTest
    {
    protected:
        juce::File folder() const { return home.getChildFile ("models"); }

        // The base goes first because folder() is built on its `home`. A failed assertion in SetUp
        // makes GoogleTest skip the test body.
        void SetUp() override
        {
            PresetFolderTest::SetUp();
            ASSERT_TRUE (folder().createDirectory());
        }
    };
} // namespace

TEST_F (UserModel, PlaysAtTheRateItSaysAsTheBuiltInModelOfThatRateDoes)
{
    // The 44.1 kHz document, saying so, at a host rate of 22.05 kHz: the same round trip as the
    // built-in machine takes there, so the same sound, bit for bit.
    const auto document = userDocument (folder(), "S950_44.json", "mine.json", 44100.0, "My S950");

    ProcessorHarness builtIn (22050.0, 256);
    builtIn.prepareSettled();

    ProcessorHarness mine (22050.0, 256);
    ASSERT_TRUE (mine.processor->loadUserModel (document)) << mine.processor->getMachineMessage();
    mine.prepareSettled();

    EXPECT_TRUE (mine.processor->isPlayingUserModel());
    EXPECT_EQ (mine.processor->getMachineName(), "My S950, 44.1 kHz");
    EXPECT_EQ (mine.processor->getMachineMessage(), "");
    EXPECT_EQ (mine.processor->getLatencySamples(), builtIn.processor->getLatencySamples());
    // Both hosts get the same 11025 samples. In steps of 256 that is 43 full blocks with 17
    // samples left over, so the length is not a whole number of blocks.
    EXPECT_TRUE (identical (render (mine, phrase (22050.0)), render (builtIn, phrase (22050.0))));
}

TEST_F (UserModel, LoadedWhilePlayingItSoundsAsIfItHadPlayedFromTheStart)
{
    // At 48 kHz a 44.1 kHz document runs through the resampler, whose model samples fall on the
    // same grid whenever it starts (a test of the resampler shows it to the bit). Loaded in the
    // middle of a song, it differs from the built-in machine and converges on what a processor
    // that had it from the start plays (as vexo-render --model plays it): a few of the network's
    // units hold their state for seconds, so a model started 10 ms apart stays 3e-4 apart after a
    // second, and no closer than that.
    const auto document = userDocument (folder(), "S950_44.json", "mine.json", 44100.0);
    const auto input = phrase (48000.0, 1.5);

    ProcessorHarness fromStart (48000.0, 256);
    ASSERT_TRUE (fromStart.processor->loadUserModel (document));
    fromStart.prepareSettled();
    const auto expected = render (fromStart, input);

    ProcessorHarness builtIn (48000.0, 256);
    builtIn.prepareSettled();
    // Shows first that the two models are far enough apart to tell; otherwise the closeness
    // checked at the end would prove nothing about the switch.
    EXPECT_GT (largestDifference (render (builtIn, input), expected), 1e-2f) << "the user's model sounds different";

    ProcessorHarness switched (48000.0, 256);
    switched.prepareSettled();
    auto signal = input;

    vexo::processInBlocks (signal, 256, [&] (juce::AudioBuffer<float>& block, int start)
        {
            // Blocks start at multiples of 256, so the switch point has to be one as well or this
            // condition would not be met: 256 * 94 is 24064, just past the 24000 frames of half a
            // second.
            if (start == 256 * 94) // half a second in
                EXPECT_TRUE (switched.processor->loadUserModel (document));

            switched.process (block);
            return true; });

    EXPECT_GT (largestDifference (signal, expected, 0), 1e-2f) << "before the switch the built-in machine plays";
    // Skips the first second, which leaves about half a second after the switch for the model to
    // converge. The limit lies above the 3e-4 that remains and ten times below the difference
    // required between the two models.
    EXPECT_LT (largestDifference (signal, expected, 48000), 1e-3f);
    EXPECT_EQ (switched.processor->getSignalChain().getLatencySamples(), fromStart.processor->getLatencySamples());
    EXPECT_EQ (fromStart.processor->getLatencySamples(), 92) << "the 44.1 kHz model's round trip at 48 kHz";
}

// Each bad file gets a processor of its own that is already prepared, so the refusal is seen on a
// machine ready to play and cannot carry over into the next case.
TEST_F (UserModel, ADocumentThatCannotPlayIsRefusedAndTheSoundGoesOn)
{
    const auto good = userDocument (folder(), "S950_48.json", "good.json", 48000.0);
    auto brokenText = good.loadFileAsString();
    const auto truncated = folder().getChildFile ("truncated.json");
    truncated.replaceWithText (brokenText.substring (0, brokenText.length() / 2));
    auto blowsUp = nlohmann::json::parse (good.loadFileAsString().toStdString());
    // This file is valid JSON, and 1e30 still fits a float, which ends near 3.4e38, so neither
    // parsing nor narrowing the number would be enough to turn it down.
    blowsUp["state_dict"]["lin.bias"][0] = 1e30;
    const auto huge = folder().getChildFile ("huge.json");
    huge.replaceWithText (blowsUp.dump());
    auto badRate = nlohmann::json::parse (good.loadFileAsString().toStdString());
    badRate["model_data"]["sample_rate"] = "fast";
    const auto rate = folder().getChildFile ("rate.json");
    rate.replaceWithText (badRate.dump());

    struct Case
    {
        juce::File file;
        const char* messageNames;
    };

    const Case cases[]{
        { folder().getChildFile ("absent.json"), "no such file" },
        { truncated, "truncated.json" },
        { huge, "huge.json" },
        { rate, "sample_rate" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        ProcessorHarness host (48000.0, 256);
        host.prepareSettled();
        const auto before = savedState (*host.processor);

        EXPECT_FALSE (host.processor->loadUserModel (c.file));
        EXPECT_TRUE (host.processor->getMachineMessage().contains (c.messageNames)) << host.processor->getMachineMessage();
        EXPECT_FALSE (host.processor->isPlayingUserModel());
        EXPECT_EQ (savedState (*host.processor), before);

        // This host is given no file at all, and the difference has to be exactly 0: the refused
        // load may leave no trace in the sound, however small.
        ProcessorHarness untouched (48000.0, 256);
        untouched.prepareSettled();
        EXPECT_EQ (largestDifference (render (host, phrase (48000.0)), render (untouched, phrase (48000.0))), 0.0f);
    }
}

TEST_F (UserModel, AProjectPlaysItsModelWithTheFileGone)
{
    const auto document = userDocument (folder(), "SP1200_192.json", "sp.json", 48000.0, "Borrowed SP");

    ProcessorHarness original (48000.0, 256);
    ASSERT_TRUE (original.processor->loadUserModel (document));
    const auto project = savedState (*original.processor);
    // Deleted after the state is saved and before either processor is prepared, so neither can go
    // back to the file in order to play.
    ASSERT_TRUE (document.deleteFile());
    original.prepareSettled();

    ProcessorHarness reopened (48000.0, 256);
    reopened.processor->setStateInformation (project.getData(), (int) project.getSize());
    reopened.prepareSettled();

    EXPECT_TRUE (reopened.processor->isPlayingUserModel());
    EXPECT_EQ (reopened.processor->getMachineName(), "Borrowed SP, 48 kHz");
    EXPECT_EQ (savedState (*reopened.processor), project);
    EXPECT_TRUE (identical (render (reopened, phrase (48000.0)), render (original, phrase (48000.0))));

    // The comparison above would also hold if both processors had fallen back to the built-in
    // machine, since they would still match each other. This one rules that out.
    ProcessorHarness builtIn (48000.0, 256);
    builtIn.prepareSettled();
    EXPECT_GT (largestDifference (render (reopened, phrase (48000.0)), render (builtIn, phrase (48000.0))), 1e-3f);
}

TEST_F (UserModel, ADamagedSavedModelPlaysTheBuiltInMachineSaysSoAndIsKept)
{
    ProcessorHarness original (48000.0, 256);
    ASSERT_TRUE (original.processor->loadUserModel (userDocument (folder(), "S950_44.json", "mine.json", 44100.0, "Mine")));
    auto tree = original.processor->getParameterTree().copyState();
    auto child = tree.getChildWithName (userModelState::type);
    // `child` is a handle into `tree`, so the document cut to 4000 characters here is what the
    // stream below receives. `tree` is itself a copy, and the original processor keeps its whole
    // model.
    child.setProperty (userModelState::document, child.getProperty (userModelState::document).toString().substring (0, 4000), nullptr);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    const auto damaged = stream.getMemoryBlock();

    ProcessorHarness reopened (48000.0, 256);
    reopened.processor->setStateInformation (damaged.getData(), (int) damaged.getSize());
    reopened.prepareSettled();

    EXPECT_FALSE (reopened.processor->isPlayingUserModel());
    EXPECT_TRUE (reopened.processor->getMachineMessage().contains ("\"Mine\", is damaged")) << reopened.processor->getMachineMessage();
    EXPECT_EQ (savedState (*reopened.processor), damaged) << "what the user saved is not thrown away";

    ProcessorHarness builtIn (48000.0, 256);
    builtIn.prepareSettled();
    EXPECT_TRUE (identical (render (reopened, phrase (48000.0)), render (builtIn, phrase (48000.0))));
}

TEST_F (UserModel, PresetsCarryTheModelAndPresetsWithoutOneGoBackToTheBuiltInMachine)
{
    auto processor = makeProcessor();
    auto& presets = processor->getPresetManager();
    const auto withModel = presetFolder.getChildFile ("With model.rcp");
    const auto plain = presetFolder.getChildFile ("Plain.rcp");

    // Saved before a model is loaded, so this preset holds none. The order of the two saves is
    // what sets them apart.
    presets.savePresetInternal (nullptr, plain);
    ASSERT_TRUE (plain.existsAsFile());
    ASSERT_TRUE (processor->loadUserModel (userDocument (folder(), "S950_44.json", "mine.json", 44100.0, "Mine")));
    presets.savePresetInternal (nullptr, withModel);
    ASSERT_TRUE (withModel.existsAsFile());
    ASSERT_TRUE (folder().getChildFile ("mine.json").deleteFile());

    // The plain preset comes first, while the model is playing, so that loading it has something
    // to undo. The model then has to come from the other preset, its file being gone.
    ASSERT_TRUE (presets.loadPresetFile (plain));
    EXPECT_FALSE (processor->isPlayingUserModel());
    ASSERT_TRUE (presets.loadPresetFile (withModel));
    EXPECT_TRUE (processor->isPlayingUserModel());
    EXPECT_EQ (processor->getUserModelName(), "Mine");

    processor->useBuiltInMachine();
    EXPECT_FALSE (processor->isPlayingUserModel());
    // The model's part of the state has to go too, or the next save would still carry it.
    EXPECT_FALSE (processor->getParameterTree().state.getChildWithName (userModelState::type).isValid());
}
