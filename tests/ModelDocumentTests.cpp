// The model document loader: where each tensor lands, and what broken
// documents do.

#include "ModelFixtures.h"
#include "ScalarReferenceLSTM.h"

#include <functional>

using namespace vexo;

using namespace modelfixtures;
using json = nlohmann::json;

namespace
{
    // The edits further down hard-code indices such as 159 and 39, the last of 4 * 40 rows and of
    // 40 columns. They fit a hidden size of 40 and have to change with it.
    constexpr int units = vexo::models::hiddenSize;

    // Compares each weight in the model with the JSON by exact float equality. The document stores
    // the kernels as [column][input], while the getters take (input, column), so the indices are
    // swapped on purpose. A failing ASSERT leaves this helper only, not the test that called it.
    template <typename Model>
    void expectWeightsOf (const Model& model, const json& document)
    {
        const auto& sd = document.at ("state_dict");
        const int inputs = Model::in_size;

        // An LSTM has four sets of gate weights, each with one column per unit, hence 4 * units
        // columns in both kernels and in the bias.
        for (int col = 0; col < 4 * units; ++col)
        {
            for (int i = 0; i < inputs; ++i)
                ASSERT_EQ (model.lstm.getWVal (i, col), sd["rec.weight_ih_l0"][(size_t) col][(size_t) i].get<float>()) << "input " << i << " column " << col;
            for (int k = 0; k < units; ++k)
                ASSERT_EQ (model.lstm.getUVal (k, col), sd["rec.weight_hh_l0"][(size_t) col][(size_t) k].get<float>()) << "unit " << k << " column " << col;
            // The document has two bias vectors where the model has one, their sum. Both terms are
            // rounded to float before they are added; adding in double and rounding afterwards
            // could differ in the last bit and fail this exact comparison.
            ASSERT_EQ (model.lstm.getBVal (col), sd["rec.bias_ih_l0"][(size_t) col].get<float>() + sd["rec.bias_hh_l0"][(size_t) col].get<float>()) << "column " << col;
        }

        for (int k = 0; k < units; ++k)
            ASSERT_EQ (model.dense.getWeight (k), sd["lin.weight"][0][(size_t) k].get<float>());
        ASSERT_EQ (model.dense.getBias(), sd["lin.bias"][0].get<float>());
    }

    /** The document with every weight negated: loading it visibly changes every weight. */
    json negated (json document)
    {
        // A std::function, because the lambda has to call itself by name to descend through nested
        // arrays. Numbers are the leaves; a one-row tensor [[1.0, -2.0]] becomes [[-1.0, 2.0]].
        // Anything that is neither array nor number stays as it is.
        std::function<void (json&)> negate = [&negate] (json& v)
        {
            if (v.is_array())
                for (auto& e : v)
                    negate (e);
            else if (v.is_number())
                v = -v.get<double>();
        };
        // Only the tensors are changed. model_data keeps its input_size, so the negated document
        // still describes the same kind of model.
        for (auto& [key, tensor] : document["state_dict"].items())
            negate (tensor);
        return document;
    }
} // namespace

TEST (ModelDocument, SingleInputDocumentFillsTheSingleInputModelOnly)
{
    // The text is parsed here a second time, apart from the loader, so that the expected weights
    // do not come from the code under test.
    const auto document = json::parse (singleInputDocumentText());
    const auto model = loaded (singleInputDocumentText());

    EXPECT_EQ (model->inputSize, 1);
    ASSERT_NE (model->singleInputModel(), nullptr);
    expectWeightsOf (*model->singleInputModel(), document);
    EXPECT_EQ (model->twoInputModel(), nullptr);
    EXPECT_TRUE (stateIsZero (*model->singleInputModel())); // loading leaves the state alone
}

TEST (ModelDocument, TwoInputDocumentFillsTheTwoInputModelOnly)
{
    const auto two = json::parse (twoInputDocumentText());

    // The model starts out filled with single-input weights, so loading the two-input document has
    // to replace them: afterwards singleInputModel() must be null and not still point at the old
    // network.
    auto model = loaded (singleInputDocumentText());
    model->loadDocument (toBlock (twoInputDocumentText()));
    EXPECT_EQ (model->inputSize, 2);
    ASSERT_NE (model->twoInputModel(), nullptr);
    expectWeightsOf (*model->twoInputModel(), two);
    EXPECT_EQ (model->singleInputModel(), nullptr);

    // And back: a single-input document after a two-input one.
    model->loadDocument (toBlock (singleInputDocumentText()));
    EXPECT_EQ (model->inputSize, 1);
    ASSERT_NE (model->singleInputModel(), nullptr);
    expectWeightsOf (*model->singleInputModel(), json::parse (singleInputDocumentText()));
}

TEST (ModelDocument, MemberOrderAndExtraElementsDoNotMatter)
{
    auto document = json::parse (singleInputDocumentText());
    // Only the copy grows. The untouched document stays the reference, so the check at the end
    // proves that the surplus values were ignored and did not shift the others.
    auto bigger = document;
    // Each recurrent row goes from 40 to 41 values, and the lines below add a 161st row to the
    // input kernel and a 161st input bias. A loader that walked the tensors by their own length
    // would run past the model's arrays.
    for (auto& row : bigger["state_dict"]["rec.weight_hh_l0"])
        row.push_back (99.0);
    bigger["state_dict"]["rec.weight_ih_l0"].push_back (json::array ({ 5.0 }));
    bigger["state_dict"]["rec.bias_ih_l0"].push_back (7.0);
    bigger["state_dict"]["lin.weight"][0].push_back (3.0);
    // Adds a second output row, a copy of the first. The dense layer has one output, so only row 0
    // may be read.
    bigger["state_dict"]["lin.weight"].push_back (bigger["state_dict"]["lin.weight"][0]);
    bigger["state_dict"]["lin.bias"].push_back (1.0);

    // "state_dict" first, then "model_data".
    const std::string reordered = "{\"state_dict\":" + bigger["state_dict"].dump() + ",\"model_data\":" + bigger["model_data"].dump() + "}";

    // Written by hand because nlohmann's default object type sorts its keys on dump, which would
    // always put model_data first.
    const auto model = loaded (reordered);
    EXPECT_EQ (model->inputSize, 1);
    ASSERT_NE (model->singleInputModel(), nullptr);
    expectWeightsOf (*model->singleInputModel(), document);
}

TEST (ModelDocument, TheRateADocumentSaysIsKeptAndNoneIsZero)
{
    // An integer rate, a fractional rate and a null that stands for "no rate given". All the
    // expected values are exact in double, so they can be compared for equality.
    for (const auto& [rate, expected] : { std::pair{ json (44100), 44100.0 }, { json (22050.5), 22050.5 }, { json(), 0.0 } })
    {
        auto document = json::parse (singleInputDocumentText());

        // The null must not be written into the document: an absent sample_rate is allowed and
        // reads as 0.0, while an explicit null is refused, as the bad documents below require.
        if (! rate.is_null())
            document["model_data"]["sample_rate"] = rate;

        // The description is read from the raw bytes by a static call, so no model has to be
        // loaded to learn the rate.
        const auto text = document.dump();
        EXPECT_EQ (MachineModel::describeDocument (juce::MemoryBlock (text.data(), text.size())).trainedRate, expected) << rate.dump();
    }
}

TEST (ModelDocument, EmptyBlockIsAParseError)
{
    // A block of no bytes reaches the parser as empty input, which nlohmann reports as a parse
    // error and not as a null document.
    MachineModel model;
    EXPECT_THROW (model.loadDocument (juce::MemoryBlock()), json::parse_error);
}

namespace
{
    // Which family of nlohmann exception ended the load. No entry in the table expects `loads`, so
    // a broken document that gets through fails on its outcome.
    enum class Outcome
    {
        loads,
        parseError,
        outOfRange,
        typeError
    };

    // One broken document and the exact refusal it must cause. Outcome and id together tell
    // failures of one family apart, for example a missing key (403) from a short tensor (401).
    struct BadDocument
    {
        const char* name;
        // A function and not a string, so each document is built only when its turn comes and the
        // table itself stays small.
        std::function<std::string()> text;
        Outcome outcome;
        int exceptionId;   // nlohmann's id
        // Searched for as a substring of the exception's message; nullptr means that the text is
        // not checked for a name.
        const char* named; // what the message must name, if anything
    };

    // Starts from the negated weights because the model under test holds the original ones. If a
    // loader copied some tensors before it met the fault, those would have flipped their sign and
    // the comparison with the earlier model would show it.
    std::string editedSingle (const std::function<void (json&)>& edit)
    {
        auto document = negated (json::parse (singleInputDocumentText()));
        edit (document);
        return document.dump();
    }

    // Same idea for two inputs. As the model under test has one input, a refused document of this
    // kind must also leave the input size at 1.
    std::string editedTwo (const std::function<void (json&)>& edit)
    {
        auto document = negated (json::parse (twoInputDocumentText()));
        edit (document);
        return document.dump();
    }

    // Takes any JSON value, so numbers, booleans, text and null can all be tried. Capturing by
    // reference is fine here because the edit runs before this function returns.
    std::string withInputSize (const json& size)
    {
        return editedSingle ([&size] (json& d)
            { d["model_data"]["input_size"] = size; });
    }

    // The pointer is a path of keys and indices: "/state_dict/rec.weight_hh_l0/159/39" is row 159,
    // column 39, with the dot as a plain part of the key. The value is written as a double, so
    // 1e39 is valid JSON and fails only where it has to fit a float, whose maximum is about
    // 3.4e38.
    std::string withWeight (const char* pointer, double weight)
    {
        return editedSingle ([&] (json& d)
            { d[json::json_pointer (pointer)] = weight; });
    }

    // Grouped by the stage that must refuse the document: syntax (101), structure and types (403,
    // 304, 302), lengths (401), then values (406). The 31-byte document has input_size 5 and no
    // state_dict at all, yet must fail on input_size, so that check has to come before the tensors
    // are looked up. Keep this order in the loader or the expected ids change.
    std::vector<BadDocument> badDocuments()
    {
        // The unedited text, used for truncation. Its user captures it by value because the
        // table's functions run after this function has returned.
        const auto good = []
        { return singleInputDocumentText(); };
        // Several entries sit right at a limit. Erasing index 159 leaves 159 of 160 rows. 3.5e38
        // is too large for a float while 3e38 fits, so the latter gets as far as the test signal.
        // A dense bias of 101 lies just over +40 dBFS, which is a factor of 100. The trailing
        // comma in an object goes before the final brace, and the one in an array between the
        // first two closing brackets, giving "],]".
        return {
            { "not JSON at all", []
                { return std::string ("model: lstm"); },
                Outcome::parseError, 101, nullptr },
            { "truncated JSON", [good]
                { return good().substr (0, 5000); },
                Outcome::parseError, 101, nullptr },
            { "trailing comma in an object", []
                { auto t = editedSingle ([] (json&) {}); t.insert (t.size() - 1, ","); return t; },
                Outcome::parseError, 101, nullptr },
            { "trailing comma in an array", []
                { auto t = editedSingle ([] (json&) {}); const auto at = t.find ("]]"); return t.insert (at + 1, ","); },
                Outcome::parseError, 101, nullptr },
            { "comment", []
                { return "// exported by PyTorch\n" + editedSingle ([] (json&) {}); },
                Outcome::parseError, 101, nullptr },
            { "block comment", []
                { auto t = editedSingle ([] (json&) {}); return t.insert (1, "/* model */"); },
                Outcome::parseError, 101, nullptr },
            { "missing state_dict", []
                { return editedTwo ([] (json& d)
                      { d.erase ("state_dict"); }); },
                Outcome::outOfRange, 403, nullptr },
            { "missing model_data", []
                { return editedSingle ([] (json& d)
                      { d.erase ("model_data"); }); },
                Outcome::outOfRange, 403, nullptr },
            { "missing input_size", []
                { return editedSingle ([] (json& d)
                      { d["model_data"].erase ("input_size"); }); },
                Outcome::outOfRange, 403, nullptr },
            { "missing first tensor", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"].erase ("rec.weight_ih_l0"); }); },
                Outcome::outOfRange, 403, nullptr },
            { "missing last tensor", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"].erase ("lin.bias"); }); },
                Outcome::outOfRange, 403, nullptr },
            { "state_dict is an array", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"] = json::array ({ 1, 2 }); }); },
                Outcome::typeError, 304, nullptr },
            { "tensor is a string", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"]["rec.weight_ih_l0"] = "weights"; }); },
                Outcome::typeError, 302, nullptr },
            { "tensor holds a string", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"]["rec.weight_hh_l0"][3][4] = "x"; }); },
                Outcome::typeError, 302, nullptr },
            { "input kernel with too few rows", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"]["rec.weight_ih_l0"].erase (159); }); },
                Outcome::outOfRange, 401, nullptr },
            { "two-input kernel rows of one", []
                { return editedTwo ([] (json& d)
                      { for (auto& row : d["state_dict"]["rec.weight_ih_l0"]) row.erase (1); }); },
                Outcome::outOfRange, 401, nullptr },
            { "recurrent kernel with a short row", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"]["rec.weight_hh_l0"][100].erase (39); }); },
                Outcome::outOfRange, 401, nullptr },
            { "recurrent kernel with too few rows", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"]["rec.weight_hh_l0"] = json::array ({ d["state_dict"]["rec.weight_hh_l0"][0] }); }); },
                Outcome::outOfRange, 401, nullptr },
            { "short input bias", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"]["rec.bias_ih_l0"].erase (120); }); },
                Outcome::outOfRange, 401, nullptr },
            { "short recurrent bias", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"]["rec.bias_hh_l0"] = json::array(); }); },
                Outcome::outOfRange, 401, nullptr },
            { "short dense weights", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"]["lin.weight"][0].erase (39); }); },
                Outcome::outOfRange, 401, nullptr },
            { "empty dense weights", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"]["lin.weight"] = json::array(); }); },
                Outcome::outOfRange, 401, "lin.weight" },
            { "empty dense bias", []
                { return editedSingle ([] (json& d)
                      { d["state_dict"]["lin.bias"] = json::array(); }); },
                Outcome::outOfRange, 401, nullptr },

            // A rate that is not one, named in the error.
            { "sample_rate as text", []
                { return editedSingle ([] (json& d)
                      { d["model_data"]["sample_rate"] = "44.1k"; }); },
                Outcome::outOfRange, 406, "sample_rate" },
            { "sample_rate of 100 Hz", []
                { return editedSingle ([] (json& d)
                      { d["model_data"]["sample_rate"] = 100; }); },
                Outcome::outOfRange, 406, "sample_rate" },
            { "sample_rate of null", []
                { return editedSingle ([] (json& d)
                      { d["model_data"]["sample_rate"] = nullptr; }); },
                Outcome::outOfRange, 406, "sample_rate" },

            // An input size the processor cannot run, named in the error.
            { "input_size 0", []
                { return withInputSize (0); },
                Outcome::outOfRange, 406, "input_size" },
            { "input_size 3", []
                { return withInputSize (3); },
                Outcome::outOfRange, 406, "input_size" },
            { "input_size 4", []
                { return withInputSize (4); },
                Outcome::outOfRange, 406, "input_size" },
            { "input_size 5", []
                { return withInputSize (5); },
                Outcome::outOfRange, 406, "input_size" },
            { "input_size -1", []
                { return withInputSize (-1); },
                Outcome::outOfRange, 406, "input_size" },
            { "input_size 1e300", []
                { return withInputSize (1.0e300); },
                Outcome::outOfRange, 406, "input_size" },
            { "input_size 1.9", []
                { return withInputSize (1.9); },
                Outcome::outOfRange, 406, "input_size" },
            { "input_size 1.0", []
                { return withInputSize (1.0); },
                Outcome::outOfRange, 406, "input_size" },
            { "input_size true", []
                { return withInputSize (true); },
                Outcome::outOfRange, 406, "input_size" },
            { "input_size is a string", []
                { return withInputSize ("1"); },
                Outcome::outOfRange, 406, "input_size" },
            { "input_size null", []
                { return withInputSize (nullptr); },
                Outcome::outOfRange, 406, "input_size" },
            { "the 31-byte document", []
                { return std::string ("{\"model_data\":{\"input_size\":5}}"); },
                Outcome::outOfRange, 406, "input_size" },

            // A weight single precision cannot hold, named by its tensor.
            { "1e39 in the input kernel", []
                { return withWeight ("/state_dict/rec.weight_ih_l0/0/0", 1.0e39); },
                Outcome::outOfRange, 406, "rec.weight_ih_l0" },
            { "-1e39 in the recurrent kernel", []
                { return withWeight ("/state_dict/rec.weight_hh_l0/159/39", -1.0e39); },
                Outcome::outOfRange, 406, "rec.weight_hh_l0" },
            { "1e300 in the input bias", []
                { return withWeight ("/state_dict/rec.bias_ih_l0/5", 1.0e300); },
                Outcome::outOfRange, 406, "rec.bias_ih_l0" },
            { "3.5e38 in the recurrent bias", []
                { return withWeight ("/state_dict/rec.bias_hh_l0/0", 3.5e38); },
                Outcome::outOfRange, 406, "rec.bias_hh_l0" },
            { "1e39 in the dense weights", []
                { return withWeight ("/state_dict/lin.weight/0/7", 1.0e39); },
                Outcome::outOfRange, 406, "lin.weight" },
            { "-1e39 as the dense bias", []
                { return withWeight ("/state_dict/lin.bias/0", -1.0e39); },
                Outcome::outOfRange, 406, "lin.bias" },
            { "1e39 in a two-input kernel", []
                { return editedTwo ([] (json& d)
                      { d["state_dict"]["rec.weight_ih_l0"][3][1] = 1.0e39; }); },
                Outcome::outOfRange, 406, "rec.weight_ih_l0" },

            // Weights single precision holds that still make a network blow up: its output on a
            // full-scale test signal is refused when it is not finite or beyond +40 dBFS.
            { "3e38 as the dense bias (every output NaN)", []
                { return withWeight ("/state_dict/lin.bias/0", 3.0e38); },
                Outcome::outOfRange, 406, "test signal" },
            { "1e30 as the dense bias (+600 dBFS)", []
                { return withWeight ("/state_dict/lin.bias/0", 1.0e30); },
                Outcome::outOfRange, 406, "test signal" },
            { "101 as the dense bias, just beyond the bound", []
                { return withWeight ("/state_dict/lin.bias/0", 101.0); },
                Outcome::outOfRange, 406, "test signal" },
            { "1e30 as a two-input model's dense bias", []
                { return editedTwo ([] (json& d)
                      { d["state_dict"]["lin.bias"][0] = 1.0e30; }); },
                Outcome::outOfRange, 406, "test signal" },
        };
    }
} // namespace

// Each document is offered to a model that already holds good weights. The load must throw the
// expected exception, and the model must afterwards equal the copy taken before it.
TEST (ModelDocument, BadDocumentsRaiseAClearErrorAndChangeNothing)
{
    for (const auto& bad : badDocuments())
    {
        SCOPED_TRACE (bad.name);
        // A new model for each entry, so damage done by one document cannot hide or cause a
        // failure in the next.
        auto model = loaded (singleInputDocumentText());
        const auto before = std::make_unique<MachineModel> (*model);
        // Built outside the try block: if an edit itself throws a JSON exception, it must not pass
        // for a refusal by the loader.
        const auto text = bad.text();

        std::string what;
        // Stays at `loads` with id 0 unless one of the handlers below runs, so a load that throws
        // nothing is recorded too.
        Outcome outcome = Outcome::loads;
        int id = 0;
        // The three handlers catch sibling classes, so their order does not matter. Any other
        // exception escapes and fails the test. The message is copied into a string because the
        // exception object is gone once its handler ends.
        try
        {
            model->loadDocument (toBlock (text));
        }
        catch (const json::parse_error& e)
        {
            outcome = Outcome::parseError, id = e.id, what = e.what();
        }
        catch (const json::out_of_range& e)
        {
            outcome = Outcome::outOfRange, id = e.id, what = e.what();
        }
        catch (const json::type_error& e)
        {
            outcome = Outcome::typeError, id = e.id, what = e.what();
        }

        // Cast to int so that a mismatch prints as plain numbers; a scoped enum has no stream
        // output of its own.
        EXPECT_EQ ((int) outcome, (int) bad.outcome) << "exception: " << what;
        EXPECT_EQ (id, bad.exceptionId) << what;

        // nlohmann's own text for id 401 speaks of an index out of range. Asking for "too short"
        // makes sure the loader measured the tensor itself and did not merely run into the
        // library's bounds check.
        if (bad.exceptionId == 401)
        {
            EXPECT_NE (what.find ("too short"), std::string::npos) << what;
        }

        // With an id as broad as 406, used here for sizes, rates, weights and the test signal
        // alike, the name in the message is what shows that the right check fired.
        if (bad.named != nullptr)
        {
            EXPECT_NE (what.find (bad.named), std::string::npos) << what;
        }

        // The part that matters to a running processor: after a refusal the old network is still
        // in place with the same contents. The null check has to be an ASSERT because the next
        // line dereferences the pointer.
        EXPECT_EQ (model->inputSize, 1);
        ASSERT_NE (model->singleInputModel(), nullptr);
        EXPECT_TRUE (sameModel (*model->singleInputModel(), *before->singleInputModel()));

        // Printed on success as well, so the wording of every message can be read in the test log.
        std::cout << "[ info ] " << bad.name << " -> " << (what.empty() ? std::string ("no exception") : what) << "\n";
    }
}

TEST (ModelDocument, ProductDocumentsLoadIntoTheSingleInputModel)
{
    // The documents in resources/ (those present): each fills the single-input model only, and
    // the model follows a double-precision scalar step of the same weights. The shipped machines
    // carry scaled-down copies of the input in a few units, which the dense layer scales back
    // up, and so float32 rounding with it: even an exact float32 step is 1.7e-5 from double on
    // this input (which peaks above anything the models were trained on), 95 dB below it.
    const auto resources = juce::File (VEXO_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("resources");
    // The search does not descend into subfolders. The order of the files is unimportant, since
    // each one gets its own model and reference.
    const auto files = resources.findChildFiles (juce::File::findFiles, false, "*.json");
    // Without any documents the loop below would run zero times and the test would pass having
    // checked nothing; skipping makes that visible.
    if (files.isEmpty())
        GTEST_SKIP() << "no model documents in " << resources.getFullPathName();

    // Generated once and left unchanged, so all documents are measured on the same samples.
    const auto signal = input();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto text = file.loadFileAsString().toStdString();
        const auto document = json::parse (text);

        // Loaded afresh for each file, so the network starts from zero state just as the reference
        // does. Both are recurrent, and state left over from other samples would make their
        // outputs differ.
        const auto model = loaded (text);
        EXPECT_EQ (model->inputSize, 1);
        ASSERT_NE (model->singleInputModel(), nullptr);
        expectWeightsOf (*model->singleInputModel(), document);

        // Built straight from the JSON, without the loader, and calculating in double, so it
        // shares neither the loader's handling of the weights nor the model's rounding.
        ScalarReferenceLSTM<double> reference (document);
        // processSamples overwrites its buffer with the output, so it gets a copy and the
        // reference can still read the original input.
        auto samples = signal;
        model->processSamples (samples.data(), (int) samples.size());

        std::vector<float> expected;
        for (float x : signal)
        {
            // step takes a pointer to an array of inputs; with a single-input model that is the
            // address of one value, widened to double.
            const double in = x;
            // Called once per sample, in order, because each step builds on the state left by the
            // one before. Only the stored result is rounded to float.
            expected.push_back ((float) reference.step (&in));
        }
        // The tolerance is about three times the 1.7e-5 by which an exact float32 step already
        // differs, leaving some room for an implementation that rounds in a different order.
        EXPECT_TRUE (matches (samples, expected, 5.0e-5, file.getFileName().toStdString()));
    }
}
