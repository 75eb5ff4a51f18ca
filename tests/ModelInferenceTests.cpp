// LSTM model inference: MachineModel against PyTorch (fixtures from
// tools/make_model_fixtures.py), in both processing forms, across block boundaries and on every
// instruction set this CPU has; pass-through, the conditioning ramp, zero-length blocks,
// resetState and copies.

#include "ModelFixtures.h"
#include "ScalarReferenceLSTM.h"

#include "models/ModelKernels.h"

#include <type_traits>

using namespace vexo;

using namespace modelfixtures;
namespace kernels = vexo::models::kernels;

namespace
{
    // An absolute limit on each sample's difference, not one relative to the signal level.
    constexpr double pytorchTolerance = 1.0e-5;

    std::vector<kernels::Isa> availableIsas()
    {
        // A null table means the instruction set cannot be used here and is left out. The order
        // stays baseline, avx2, avx512, so the baseline comes first in whatever is built from this
        // list.
        std::vector<kernels::Isa> result;
        for (auto isa : { kernels::Isa::baseline, kernels::Isa::avx2, kernels::Isa::avx512 })
            if (kernels::tableFor (isa) != nullptr)
                result.push_back (isa);
        return result;
    }

    /** Bit-for-bit comparison; on failure reports the first indices and both values. */
    ::testing::AssertionResult identical (const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
    {
        if (actual.size() != expected.size())
            return ::testing::AssertionFailure() << what << ": " << actual.size() << " samples, expected " << expected.size();

        int failures = 0;
        std::string report;
        // Compares bits instead of using ==, so a change of sign on a zero is caught too. All
        // differing samples are counted, but only the first five are written out.
        for (size_t i = 0; i < actual.size(); ++i)
            if (std::memcmp (&actual[i], &expected[i], sizeof (float)) != 0 && ++failures <= 5)
                report += "\n  sample " + std::to_string (i) + ": got " + juce::String (actual[i], 9).toStdString() + ", single loop " + juce::String (expected[i], 9).toStdString();

        if (failures > 0)
            return ::testing::AssertionFailure() << what << ": " << failures << " samples differ" << report;

        return ::testing::AssertionSuccess();
    }

    /** Runs the conditioned schedule of the fixture through `model`, each block optionally cut
        into pieces of `pieceSize` when its value does not change (which must not matter). */
    std::vector<float> runConditionedSchedule (MachineModel& model, int pieceSize)
    {
        auto samples = input();
        int offset = 0;
        // Starts from the model's own conditioning value, so whether the first block counts as
        // constant is judged from the same value the model ramps from.
        float previous = model.previousParam;

        for (const auto& [length, value] : blocks())
        {
            // Only a constant block may be cut, because a ramp is spread over the length of one
            // call. Going from 0.2 to 0.6 over 4 samples gives 0.3, 0.4, 0.5, 0.6; cut into two
            // calls of 2 it would give 0.4, 0.6, 0.6, 0.6.
            const bool constant = value == previous;
            // Ramping blocks, and a pieceSize of 0, keep the whole length in one call. A constant
            // block of 300 with pieceSize 37 becomes eight calls of 37 and one of 4.
            const int piece = constant && pieceSize > 0 ? pieceSize : std::max (length, 1);

            // The loop below makes no call for an empty block, yet the model still has to take
            // over its value, as the next block ramps from there.
            if (length == 0)
                model.processSamples (samples.data() + offset, 0, value);

            for (int done = 0; done < length; done += piece)
                model.processSamples (samples.data() + offset + done, std::min (piece, length - done), value);

            offset += length;
            previous = value;
        }
        return samples;
    }
} // namespace

TEST (ModelInference, TypesArePlainValues)
{
    // The static_asserts stop the build rather than fail at run time. Copies matter because tests
    // in this file duplicate loaded models by plain copy and expect weights and state to come
    // along.
    static_assert (std::is_default_constructible_v<MachineModel>);
    static_assert (std::is_copy_constructible_v<MachineModel> && std::is_copy_assignable_v<MachineModel>);
    static_assert (std::is_trivially_copyable_v<vexo::models::SingleInputModel>);
    // 64 bytes is the width of one AVX-512 register.
    static_assert (alignof (MachineModel) >= 64);
    // One model held, not one of each shape: ten of these make up most of a processor.
    EXPECT_LT (sizeof (MachineModel), sizeof (vexo::models::TwoInputModel) + 256u);

    // A default-constructed instance already holds a single-input model with zero state, before a
    // document is loaded. ASSERT_NE guards the dereference in the check after it.
    MachineModel model;
    EXPECT_EQ (model.inputSize, 1);
    EXPECT_EQ (model.previousParam, 0.0f);
    EXPECT_EQ (model.paramStep, 0.0f);
    EXPECT_FALSE (model.paramRamping);
    EXPECT_EQ (model.conditionedInput[0], 0.0f);
    EXPECT_EQ (model.conditionedInput[1], 0.0f);
    ASSERT_NE (model.singleInputModel(), nullptr);
    EXPECT_TRUE (stateIsZero (*model.singleInputModel()));
}

TEST (ModelInference, ReportsTheInstructionSets)
{
    for (auto isa : availableIsas())
        std::cout << "[ info ] model kernels available: " << kernels::tableFor (isa)->name << "\n";
    std::cout << "[ info ] model kernels in use: " << kernels::best().name << "\n";
    // The other sets may be missing on a given CPU, but the baseline table has to exist
    // everywhere.
    ASSERT_NE (kernels::tableFor (kernels::Isa::baseline), nullptr);
}

// The test parameter is the block size in samples.
class SingleInputBlocks : public ::testing::TestWithParam<int>
{
};

TEST_P (SingleInputBlocks, MatchesPyTorchAcrossBlockBoundaries)
{
    const int blockSize = GetParam();
    auto model = loaded (singleInputDocumentText());
    model->resetState();

    auto samples = input();
    const int total = (int) samples.size();
    // The recurrent state must carry over from call to call, or the output would drift from the
    // reference after the first block. The last block is shortened to what is left: 1000 samples
    // at block size 441 run as 441, 441 and 118.
    for (int offset = 0; offset < total; offset += blockSize)
        model->processSamples (samples.data() + offset, std::min (blockSize, total - offset));

    EXPECT_TRUE (matches (samples, expectedSingle(), pytorchTolerance, "block size " + std::to_string (blockSize)));
}

// Size 1 puts a block boundary after every sample; 3 and 441 give lengths that are no multiple of
// a vector width.
INSTANTIATE_TEST_SUITE_P (ModelInference, SingleInputBlocks, ::testing::Values (1, 3, 64, 441, 512, 4096));

TEST (ModelInference, InstructionSetsAgree)
{
    // AVX2 and AVX-512 run the same operations, lane for lane, and give the same bits; the
    // baseline has no fused multiply-add and stays within 1e-5 of them.
    const auto reference = loaded (singleInputDocumentText());
    std::vector<std::pair<std::string, std::vector<float>>> results;

    for (auto isa : availableIsas())
    {
        const auto* table = kernels::tableFor (isa);
        // Processing changes the recurrent state, so each instruction set gets its own copy, with
        // identical weights and starting state.
        auto model = std::make_unique<vexo::models::SingleInputModel> (*reference->singleInputModel());
        auto samples = input();
        table->processSingle (*model, samples.data(), (int) samples.size());
        results.emplace_back (table->name, std::move (samples));
    }

    // Visits each unordered pair once: three instruction sets give three comparisons, and a CPU
    // with the baseline alone gives none.
    for (size_t a = 0; a < results.size(); ++a)
        for (size_t b = a + 1; b < results.size(); ++b)
        {
            const auto& [nameA, outA] = results[a];
            const auto& [nameB, outB] = results[b];
            // The choice goes by the table's name, so it relies on the baseline table being called
            // exactly "baseline". Two other tables must agree exactly; a pair with the baseline in
            // it gets the tolerance.
            const bool fusedBoth = nameA != "baseline" && nameB != "baseline";

            if (fusedBoth)
                EXPECT_EQ (outA, outB) << nameA << " and " << nameB;
            else
                EXPECT_TRUE (matches (outA, outB, 1.0e-5, nameA + " against " + nameB));
        }
}

TEST (ModelInference, ConditionedMatchesPyTorch)
{
    // 0 leaves the blocks whole; the other sizes cut the constant ones. All four runs are held to
    // the same expected output, which shows that cutting does not matter.
    for (int pieceSize : { 0, 1, 37, 256 })
    {
        auto model = loaded (twoInputDocumentText());
        // Stops here if the document did not produce a conditioned model, since the schedule's
        // values would mean nothing to another shape.
        ASSERT_EQ (model->inputSize, 2);
        model->resetState();

        const auto samples = runConditionedSchedule (*model, pieceSize);
        EXPECT_TRUE (matches (samples, expectedTwo(), pytorchTolerance,
            "conditioned, constant blocks cut into " + std::to_string (pieceSize)));
    }
}

/** The block loops of one instruction set on their own, against PyTorch; an instruction set this
    CPU lacks is reported as skipped. */
class OnEachInstructionSet : public ::testing::TestWithParam<kernels::Isa>
{
protected:
    void SetUp() override
    {
        table = kernels::tableFor (GetParam());

        // A skip raised in SetUp keeps the test body from running, so the bodies can use table
        // without a null check.
        if (table == nullptr)
            GTEST_SKIP() << "this CPU lacks the instruction set";
    }

    // Not owned by the fixture; null until SetUp has looked it up.
    const kernels::Table* table = nullptr;
};

TEST_P (OnEachInstructionSet, SingleInputMatchesPyTorch)
{
    const auto reference = loaded (singleInputDocumentText());
    auto model = std::make_unique<vexo::models::SingleInputModel> (*reference->singleInputModel());
    model->reset();

    auto samples = input();
    // Calls the kernel directly in blocks of 300, without MachineModel in between, so state has to
    // survive the edges inside the bare model struct.
    for (size_t offset = 0; offset < samples.size(); offset += 300)
        table->processSingle (*model, samples.data() + offset, (int) std::min<size_t> (300, samples.size() - offset));

    const auto result = matches (samples, expectedSingle(), pytorchTolerance, std::string ("single input, ") + table->name);
    // The result is kept in a variable because its message is printed on success too, where it
    // carries the worst difference for this instruction set.
    EXPECT_TRUE (result);
    std::cout << "[ info ] " << result.message() << "\n";
}

TEST_P (OnEachInstructionSet, ConditionedMatchesPyTorch)
{
    // The ramp values are computed here by the conditioning ramp rule.
    const auto reference = loaded (twoInputDocumentText());
    auto model = std::make_unique<vexo::models::TwoInputModel> (*reference->twoInputModel());
    model->reset();

    auto samples = input();
    // The test keeps the previous conditioning value itself, starting from 0 as a new MachineModel
    // does. The conditioned array is handed to each call and not read here.
    float previous = 0.0f, conditioned[2] = {};
    int offset = 0;
    for (const auto& [length, value] : blocks())
    {
        // Guards the division by length. An empty block still updates previous below: after 0.2,
        // an empty block at 0.8 makes the next ramp start from 0.8.
        if (length > 0)
        {
            const bool ramping = value != previous;
            // The step is the change divided by the block length, so the new value is reached on
            // the last sample: 0.2 to 0.6 over 4 samples is 0.1 per sample.
            const float step = ramping ? (value - previous) / (float) length : 0.0f;
            table->processConditioned (*model, samples.data() + offset, length, previous, step, ramping, value, conditioned);
        }
        previous = value;
        offset += length;
    }

    const auto result = matches (samples, expectedTwo(), pytorchTolerance, std::string ("conditioned, ") + table->name);
    EXPECT_TRUE (result);
    std::cout << "[ info ] " << result.message() << "\n";
}

TEST_P (OnEachInstructionSet, PairGivesExactlyTheNumbersOfTwoSeparateCalls)
{
    const auto loadedModel = loaded (singleInputDocumentText());
    const auto in = input();
    auto other = in;
    // The second channel gets the signal backwards, so channels that were swapped or mixed inside
    // the pair loop would give different numbers.
    std::reverse (other.begin(), other.end());

    // Four copies with the same weights and state: two for the pair call, and one for each
    // separate call, as each run changes the state it works on.
    auto left = std::make_unique<vexo::models::SingleInputModel> (*loadedModel->singleInputModel());
    auto right = std::make_unique<vexo::models::SingleInputModel> (*loadedModel->singleInputModel());
    auto alone = std::make_unique<vexo::models::SingleInputModel> (*loadedModel->singleInputModel());
    auto alone2 = std::make_unique<vexo::models::SingleInputModel> (*loadedModel->singleInputModel());

    auto l = in, r = other, la = in, ra = other;
    table->processSinglePair (*left, l.data(), *right, r.data(), (int) l.size());
    table->processSingle (*alone, la.data(), (int) la.size());
    table->processSingle (*alone2, ra.data(), (int) ra.size());

    // Compares raw bytes with no tolerance, since the pair loop has to be an exact replacement for
    // two single calls.
    EXPECT_EQ (0, std::memcmp (l.data(), la.data(), l.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (r.data(), ra.data(), r.size() * sizeof (float)));
}

TEST_P (OnEachInstructionSet, PairMatchesTheSingleLoopAcrossBlockEdges)
{
    // A pair loop may carry work from one channel or sample into the next inside a block; at
    // every block edge, including blocks of one sample and a state put back between blocks,
    // each channel must still hold exactly what the single loop gives it.
    enum class Between
    {
        // Chooses what happens to the recurrent states at a block edge, on the pair models and on
        // the single-loop models alike, so both sides stay comparable.
        nothing,
        reset,
        swapStates
    };

    struct Case
    {
        const char* name;
        std::vector<int> lengths; // repeated until the signal ends
        Between between;          // done before every third block
    };

    // The lengths are cycled. In the reset case there are three, so each reset falls before a
    // block of 97. In the swap case there are four, so the swaps at blocks 3, 6, 9 and 12 fall
    // before blocks of 3, 512, 1 and 37.
    const Case cases[] = {
        { "one sample per block", { 1 }, Between::nothing },
        { "odd lengths", { 1, 2, 3, 5, 7, 64, 333 }, Between::nothing },
        { "reset between blocks", { 97, 1, 200 }, Between::reset },
        { "states restored, swapped, between blocks", { 37, 1, 512, 3 }, Between::swapStates },
    };

    const auto loadedModel = loaded (singleInputDocumentText());
    const auto in = input();
    auto other = in;
    std::reverse (other.begin(), other.end());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<MachineModel> pair[2], alone[2];
        // Both sides start as copies of one loaded model, one per channel, so a later difference
        // can only come from the loops.
        for (auto* models : { pair, alone })
            for (int ch = 0; ch < 2; ++ch)
                models[ch] = std::make_unique<MachineModel> (*loadedModel);

        const auto swapStates = [] (std::unique_ptr<MachineModel>* models)
        {
            // Both states are saved before either is restored. Restoring the first model earlier
            // would overwrite the state the second one needs.
            MachineModel::RecurrentState saved[2];
            models[0]->saveState (saved[0]);
            models[1]->saveState (saved[1]);
            models[0]->restoreState (saved[1]);
            models[1]->restoreState (saved[0]);
        };

        std::vector<float> pairOut[2] = { in, other }, aloneOut[2] = { in, other };
        size_t offset = 0;

        for (size_t block = 0; offset < in.size(); ++block)
        {
            // Block 0 is left out because nothing has run yet. The action runs on both sets of
            // models before the block is processed, so work that a pair loop held back past the
            // previous edge would come out wrong here.
            if (block > 0 && block % 3 == 0)
                for (auto* models : { pair, alone })
                {
                    if (c.between == Between::reset)
                    {
                        models[0]->resetState();
                        models[1]->resetState();
                    }
                    else if (c.between == Between::swapStates)
                    {
                        swapStates (models);
                    }
                }

            // The last block is cut to what remains of the signal. With lengths 97, 1 and 200 the
            // first blocks end at 97, 98, 298 and 395.
            const int n = (int) std::min<size_t> ((size_t) c.lengths[block % c.lengths.size()], in.size() - offset);
            // The kernel works on the model inside each MachineModel, which is also what
            // resetState, saveState and restoreState act on between blocks.
            table->processSinglePair (*pair[0]->singleInputModel(), pairOut[0].data() + offset,
                *pair[1]->singleInputModel(), pairOut[1].data() + offset, n);
            for (int ch = 0; ch < 2; ++ch)
                table->processSingle (*alone[ch]->singleInputModel(), aloneOut[ch].data() + offset, n);

            offset += (size_t) n;

            // Checked after every block, so the message names the first edge where the state
            // differs, even if the output still agrees. ASSERT leaves the whole test at that
            // point, and the remaining cases do not run.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE (sameModel (*pair[ch]->singleInputModel(), *alone[ch]->singleInputModel()))
                    << "channel " << ch << " state after block " << block << " (" << n << " samples, ending at " << offset << ")";
        }

        // State alone would not show a wrong output sample that left no trace in the state, so the
        // audio is compared as well.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (identical (pairOut[ch], aloneOut[ch], "channel " + std::to_string (ch)));
    }
}

// All three sets are instantiated on every CPU and SetUp skips the ones it lacks. The lambda
// supplies the test name suffix, which gtest requires to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (ModelInference, OnEachInstructionSet,
    ::testing::Values (kernels::Isa::baseline, kernels::Isa::avx2, kernels::Isa::avx512),
    [] (const ::testing::TestParamInfo<kernels::Isa>& info)
    { return std::string (info.param == kernels::Isa::baseline ? "baseline" : info.param == kernels::Isa::avx2 ? "avx2"
                                                                                                               : "avx512"); });

TEST (ModelInference, PairThroughTheModelGivesExactlyTheNumbersOfTwoSeparateCalls)
{
    const auto loadedModel = loaded (singleInputDocumentText());
    const auto in = input();
    auto other = in;
    std::reverse (other.begin(), other.end());

    // Through the public API, on the best instruction set this CPU has.
    {
        // Two models go through the pair call and two through separate calls; the copies keep the
        // four states apart.
        auto left = std::make_unique<MachineModel> (*loadedModel);
        auto right = std::make_unique<MachineModel> (*loadedModel);
        auto leftAlone = std::make_unique<MachineModel> (*loadedModel);
        auto rightAlone = std::make_unique<MachineModel> (*loadedModel);

        auto l = in, r = other, la = in, ra = other;
        // Blocks of 500 with a shorter last one, so both paths also have to carry state across
        // calls.
        for (size_t offset = 0; offset < in.size(); offset += 500)
        {
            const int n = (int) std::min<size_t> (500, in.size() - offset);
            MachineModel::processSamplesPair (*left, l.data() + offset, *right, r.data() + offset, n);
            leftAlone->processSamples (la.data() + offset, n);
            rightAlone->processSamples (ra.data() + offset, n);
        }

        EXPECT_EQ (0, std::memcmp (l.data(), la.data(), l.size() * sizeof (float)));
        EXPECT_EQ (0, std::memcmp (r.data(), ra.data(), r.size() * sizeof (float)));
        EXPECT_TRUE (matches (l, expectedSingle(), pytorchTolerance, "pair, left"));
        // Equal audio is not enough: later blocks depend on the state, so that has to match bit
        // for bit too.
        EXPECT_TRUE (sameModel (*left->singleInputModel(), *leftAlone->singleInputModel()));
        EXPECT_TRUE (sameModel (*right->singleInputModel(), *rightAlone->singleInputModel()));
    }
}

TEST (ModelInference, NeverLoadedInstancePassesAudioThrough)
{
    const auto in = input();

    MachineModel model;
    auto plain = in;
    model.processSamples (plain.data(), (int) plain.size());
    EXPECT_EQ (plain, in);

    // Sending two different values makes the second block a change of conditioning, which must
    // leave the audio alone as well.
    auto conditioned = in;
    model.processSamples (conditioned.data(), 100, 0.3f);
    model.processSamples (conditioned.data() + 100, (int) conditioned.size() - 100, 0.9f);
    EXPECT_EQ (conditioned, in);

    // The pair call is given one instance that has already processed blocks and one that is new;
    // both channels must come out unchanged.
    auto pairLeft = in, pairRight = in;
    MachineModel other;
    MachineModel::processSamplesPair (model, pairLeft.data(), other, pairRight.data(), (int) in.size());
    EXPECT_EQ (pairLeft, in);
    EXPECT_EQ (pairRight, in);
}

TEST (ModelInference, ConditioningRampsOverTheBlock)
{
    // The JSON form feeds the reference implementation, while the model loads the same text.
    const auto document = nlohmann::json::parse (twoInputDocumentText());
    auto model = loaded (twoInputDocumentText());
    model->resetState();

    // A first block at 0.2 (itself a ramp from 0), so that previousParam is 0.2.
    float first[8] = { 0.1f, -0.2f, 0.3f, 0.05f, 0.0f, 0.4f, -0.1f, 0.2f };
    model->processSamples (first, 8, 0.2f);
    EXPECT_EQ (model->previousParam, 0.2f);

    float block[4] = { 0.25f, -0.5f, 0.75f, 0.1f };
    // Processing overwrites block, so the inputs are kept for the reference runs below.
    const float in[4] = { block[0], block[1], block[2], block[3] };
    model->processSamples (block, 4, 0.6f);

    EXPECT_TRUE (model->paramRamping);
    // (0.6 - 0.2) / 4 is 0.1 per sample. The expectation repeats the float expression so that
    // exact equality is fair.
    EXPECT_EQ (model->paramStep, (0.6f - 0.2f) / 4.0f);
    EXPECT_EQ (model->previousParam, 0.6f);
    // After a block, conditionedInput holds the last pair fed to the model: the final input sample
    // and the final ramp value.
    EXPECT_EQ (model->conditionedInput[0], in[3]);
    // Spelled out as start plus 4 steps, because float rounding may keep that sum from being
    // exactly 0.6f.
    EXPECT_EQ (model->conditionedInput[1], 0.2f + 4.0f * ((0.6f - 0.2f) / 4.0f));

    // The second inputs were 0.3, 0.4, 0.5, 0.6: a double-precision reference fed exactly those
    // agrees, one fed 0.6 throughout does not.
    const float expectedRamp[4] = { 0.3f, 0.4f, 0.5f, 0.6f };
    ScalarReferenceLSTM<double> ramped (document), flat (document);
    // The first array was overwritten by the model, so the same input is written out again for the
    // references.
    float firstAgain[8] = { 0.1f, -0.2f, 0.3f, 0.05f, 0.0f, 0.4f, -0.1f, 0.2f };
    for (int k = 0; k < 8; ++k)
    {
        // The first block ramps from 0 to 0.2 in steps of 0.025, giving 0.025 at k = 0 and 0.2 at
        // k = 7. Both references get this same history, so they differ only in how the second
        // block is conditioned.
        const double x[2] = { firstAgain[k], 0.0f + (float) (k + 1) * (0.2f / 8.0f) };
        ramped.step (x);
        flat.step (x);
    }

    for (int k = 0; k < 4; ++k)
    {
        const float rampValue = 0.2f + (float) (k + 1) * model->paramStep;
        EXPECT_NEAR (rampValue, expectedRamp[k], 1.0e-6) << "sample " << k;

        const double xr[2] = { in[k], rampValue };
        const double xf[2] = { in[k], 0.6 };
        const double yRamped = ramped.step (xr);
        const double yFlat = flat.step (xf);

        EXPECT_NEAR (block[k], yRamped, pytorchTolerance) << "sample " << k;
        // On the last sample the ramp has arrived at 0.6 and both references receive the same
        // input, so a clear difference is only demanded for the first three.
        if (k < 3)
        {
            EXPECT_GT (std::abs (block[k] - yFlat), 1.0e-4) << "sample " << k << " looks unramped";
        }
    }

    // Same value again: no ramp, the second input is the value itself.
    float again[3] = { 0.1f, 0.2f, 0.3f };
    model->processSamples (again, 3, 0.6f);
    EXPECT_FALSE (model->paramRamping);
    EXPECT_EQ (model->conditionedInput[1], 0.6f);
}

TEST (ModelInference, ZeroLengthBlockOnlyUpdatesPreviousParam)
{
    auto model = loaded (twoInputDocumentText());
    // The three values given are followed by thirteen zeros.
    float warmUp[16] = { 0.5f, 0.25f, -0.5f };
    model->processSamples (warmUp, 16, 0.4f);
    model->processSamples (warmUp, 16);

    // Taken after the warm-up, so it holds a state and ramp fields that real processing left
    // behind. Everything except previousParam is compared with it at the end.
    const auto before = std::make_unique<MachineModel> (*model);
    float untouched[2] = { 1.0f, 2.0f };

    model->processSamples (untouched, 0, 0.8f);
    EXPECT_EQ (model->previousParam, 0.8f);
    // A negative length behaves like zero: no sample is touched, but the conditioning value is
    // still taken over.
    model->processSamples (untouched, -3, 0.9f);
    EXPECT_EQ (model->previousParam, 0.9f);
    model->processSamples (untouched, 0);

    EXPECT_EQ (untouched[0], 1.0f);
    EXPECT_EQ (untouched[1], 2.0f);
    EXPECT_EQ (model->inputSize, before->inputSize);
    // An empty block has no samples to spread a change over, so the step and the ramp flag must
    // stay as the last real block left them.
    EXPECT_EQ (model->paramStep, before->paramStep);
    EXPECT_EQ (model->paramRamping, before->paramRamping);
    EXPECT_EQ (model->conditionedInput[0], before->conditionedInput[0]);
    EXPECT_EQ (model->conditionedInput[1], before->conditionedInput[1]);
    ASSERT_NE (model->twoInputModel(), nullptr);
    EXPECT_TRUE (sameModel (*model->twoInputModel(), *before->twoInputModel()));
}

TEST (ModelInference, ResetStateClearsTheModelInUse)
{
    for (const auto& document : { singleInputDocumentText(), twoInputDocumentText() })
    {
        auto model = loaded (document);
        const auto fresh = loaded (document);
        SCOPED_TRACE ("input size " + std::to_string (model->inputSize));

        // Takes the block by value and returns the processed copy, so the same signal can be run
        // through two models. The overload is picked by the model's input size.
        const auto run = [] (MachineModel& m, std::vector<float> block)
        {
            if (m.inputSize == 1)
                m.processSamples (block.data(), (int) block.size());
            else
                m.processSamples (block.data(), (int) block.size(), 0.5f);
            return block;
        };

        auto signal = input();
        signal.resize (500);

        (void) run (*model, std::vector<float> (300, 0.7f));
        // Makes sure the warm-up really left something in the state; otherwise the check after
        // resetState would prove nothing.
        ASSERT_FALSE (model->inputSize == 1 ? stateIsZero (*model->singleInputModel()) : stateIsZero (*model->twoInputModel()));

        model->resetState();
        EXPECT_TRUE (model->inputSize == 1 ? stateIsZero (*model->singleInputModel()) : stateIsZero (*model->twoInputModel()));

        // And it then runs as a model that never ran (the conditioning value is not state).
        auto freshCopy = std::make_unique<MachineModel> (*fresh);
        // Both must start from the same conditioning value. With 0.5 in one and 0 in the other, a
        // 500-sample block at 0.5 would be constant in the first and a ramp of 0.001 per sample in
        // the second.
        freshCopy->previousParam = model->previousParam;
        EXPECT_EQ (run (*model, signal), run (*freshCopy, signal));
    }
}

TEST (ModelInference, CopiesCarryWeightsAndState)
{
    auto original = loaded (singleInputDocumentText());
    auto warm = input();
    // Runs the original first so that the copy has a non-zero state to carry. Together with the
    // 2000 samples below, the fixture input must hold at least 3000.
    original->processSamples (warm.data(), 1000);

    auto copy = std::make_unique<MachineModel>();
    *copy = *original; // copy assignment, as the processor does for the second channel
    EXPECT_TRUE (sameModel (*copy->singleInputModel(), *original->singleInputModel()));
    EXPECT_EQ (copy->inputSize, original->inputSize);

    auto a = input(), b = input();
    // Both continue from sample 1000, where the original stopped. Equal output shows that the copy
    // took over the state along with the weights.
    original->processSamples (a.data() + 1000, 2000);
    copy->processSamples (b.data() + 1000, 2000);
    EXPECT_EQ (a, b);

    // Resetting the copy must leave the original's state in place, which shows that the two share
    // no storage.
    copy->resetState();
    EXPECT_TRUE (stateIsZero (*copy->singleInputModel()));
    EXPECT_FALSE (stateIsZero (*original->singleInputModel()));
}
