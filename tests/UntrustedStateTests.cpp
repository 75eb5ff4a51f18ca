// Saved states and presets from outside (a host's project, a preset file someone sent): whatever
// is refused changes nothing, and whatever is accepted sounds finite and saves readably.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vexo;

using namespace vexo::test;

namespace
{
    juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    void restore (VexoProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** A processor with a few settings away from the defaults, as a user would have it. */
    struct UserSession
    {
        // The snapshot is taken last, after the tree has caught up with the two knobs, so that it
        // holds both values and the preset name. What expectUntouched compares rests on it.
        UserSession()
        {
            setPlain (*host.processor, "driveKnob", 0.8f);
            setPlain (*host.processor, "lpKnob", 5000.0f);
            host.processor->getParameterTree().state.setProperty ("Current_Selected_Preset", "Mine", nullptr);
            letTreeCatchUp();
            before = savedState (*host.processor);
        }

        /** The user's state exactly as it was, and the sound still finite. */
        void expectUntouched()
        {
            EXPECT_EQ (savedState (*host.processor), before);

            // The state is compared first, so preparing and playing cannot influence that check.
            // The 4096 samples then make eight full blocks of 512.
            host.prepare();
            auto signal = host.sine (4096, 440.0);
            host.processInBlocks (signal, 512);

            for (int c = 0; c < signal.getNumChannels(); ++c)
                for (int i = 0; i < signal.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (signal.getSample (c, i))) << "channel " << c << ", sample " << i;
        }

        /** The user's state as a tree, to edit into a state from outside. */
        juce::ValueTree tree() const
        {
            // Parses the bytes anew on each call. ValueTree copies share their data, so editing a
            // handle to the processor's live tree would change the processor itself before
            // restore() is called.
            return juce::ValueTree::readFromData (before.getData(), before.getSize());
        }

        ProcessorHarness host{ 48000.0, 512 };
        juce::MemoryBlock before;
    };

    // Edits the tree passed in and returns the same reference, so calls can be nested. The id has
    // to exist: for an unknown one getChildWithProperty gives an invalid tree, which cannot hold a
    // property.
    juce::ValueTree& withParameter (juce::ValueTree& state, const char* id, const juce::var& value)
    {
        state.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
        return state;
    }

    // Overwrites the first place where `from` occurs. Both texts must have the same length, so
    // that the lengths and offsets in the stream stay right and only the characters are wrong. The
    // block is taken by value, which leaves the caller's copy as it was.
    juce::MemoryBlock replacedBytes (juce::MemoryBlock block, const std::string& from, const std::string& to)
    {
        jassert (from.size() == to.size());
        const std::string bytes (static_cast<const char*> (block.getData()), block.getSize());
        const auto at = bytes.find (from);
        jassert (at != std::string::npos);
        block.copyFrom (to.data(), (int) at, to.size());
        return block;
    }
} // namespace

// The good edits matter as much as the bad one: the session holds 5000 for lpKnob and "Mine" as
// its preset name, so a reader that applied 300 or "Broken" along with refusing hpKnob would fail
// the byte comparison.
TEST (UntrustedState, NonFiniteParameterValueRefusesTheWholeState)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // 1e300 is a finite double, and so is 1e39 once read from its text, but a float ends near
    // 3.4e38, so both are lost only when narrowed. The text entries reach the reader as strings,
    // since the binary form keeps the type of a value.
    const std::pair<const char*, juce::var> values[]{
        { "NaN", nan },
        { "+Inf", inf },
        { "-Inf", -inf },
        { "beyond the float range", 1.0e300 },
        { "text nan", "nan" },
        { "text NaN", "NaN" },
        { "text inf", "inf" },
        { "text -inf", "-inf" },
        { "text beyond the float range", "1e39" },
    };

    for (const auto& [what, value] : values)
    {
        SCOPED_TRACE (what);
        UserSession user;

        // One bad value among good ones: none of them is applied.
        auto state = user.tree();
        withParameter (state, "hpKnob", value);
        withParameter (state, "lpKnob", 300.0f);
        state.setProperty ("Current_Selected_Preset", "Broken", nullptr);

        restore (*user.host.processor, bytesOf (state));
        user.expectUntouched();
    }
}

// The literals are split because a hex escape takes in all hex digits that follow: "\x80bc" would
// be one escape, not a byte and two letters. Six sequences in three places give 18 sessions.
TEST (UntrustedState, NamesAndTextsMustBeWellFormedUtf8)
{
    // Four bytes each, so they can stand in for four bytes of a saved state.
    const std::pair<const char*, std::string> malformed[]{
        { "stray continuation byte", "a\x80"
                                     "bc" },
        { "byte that never starts a character", "a\xff"
                                                "bc" },
        { "overlong slash", "\xc0\xaf"
                            "bc" },
        { "surrogate", "\xed\xa0\x80"
                       "c" },
        { "cut-off character", "\xe2\x82"
                               "bc" },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80" },
    };

    // Each text is four bytes long, as replacedBytes needs. "Curr" is the start of
    // Current_Selected_Preset, and "Mine" is the value UserSession gave it.
    const std::pair<const char*, std::string> places[]{
        { "in the type name", "Vexo" },
        { "in a property name", "Curr" },
        { "in a text value", "Mine" },
    };

    for (const auto& [where, original] : places)
        for (const auto& [what, bytes] : malformed)
        {
            SCOPED_TRACE (std::string (what) + " " + where);
            UserSession user;
            restore (*user.host.processor, replacedBytes (user.before, original, bytes));
            user.expectUntouched();
        }
}

// Compares one save with the next, not with the offered bytes, because accepting a state may
// change it: a driveKnob of 7.0, for one, is outside its range. What counts is that the first save
// is already stable.
TEST (UntrustedState, EveryAcceptedStateSavesToBytesThatReadBackTheSame)
{
    struct Case
    {
        const char* what;
        std::function<juce::ValueTree (juce::ValueTree)> edit;
    };

    const Case cases[]{
        { "the user's own", [] (juce::ValueTree s)
            { return s; } },
        { "non-ASCII preset name", [] (juce::ValueTree s)
            { return s.setProperty ("Current_Selected_Preset", juce::String (juce::CharPointer_UTF8 ("Cr\xc3\xa8me \xe2\x82\xac \xf0\x9d\x84\x9e")), nullptr); } },
        { "values as text", [] (juce::ValueTree s)
            { return withParameter (withParameter (s, "driveKnob", "0.5"), "monoButton", "0"); } },
        { "values outside their ranges", [] (juce::ValueTree s)
            { return withParameter (withParameter (s, "driveKnob", 7.0), "lpKnob", -3.0e30); } },
        { "values between the steps", [] (juce::ValueTree s)
            { return withParameter (withParameter (s, "driveKnob", 0.123456789), "hpKnob", 33.333333); } },
        { "unknown children and properties", [] (juce::ValueTree s)
            { s.appendChild (juce::ValueTree ("Extra", { { "x", 1 }, { "y", "z" } }), nullptr);
              s.setProperty ("Later_Feature", juce::var (juce::Array<juce::var> { 1, "two", 3.0 }), nullptr);
              return s; } },
        { "missing parameters", [] (juce::ValueTree s)
            { s.removeChild (s.getChildWithProperty ("id", "lpKnob"), nullptr);
              return s; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UserSession user;
        const auto offered = bytesOf (c.edit (user.tree()));
        // Starts from the defaults because the session's settings differ from them: a refused
        // state would leave the defaults in place, and the ASSERT_NE below would show it. On the
        // session's own processor, a refusal of the unedited state would go unnoticed.
        VexoProcessor atDefaults;
        const auto defaults = savedState (atDefaults);
        restore (atDefaults, offered);
        const auto first = savedState (atDefaults);
        ASSERT_NE (first, defaults) << "the state was accepted";

        VexoProcessor next;
        restore (next, first);
        EXPECT_EQ (savedState (next), first);
    }
}

TEST (UntrustedState, RandomSettingsSaveToBytesThatReadBackTheSame)
{
    // The fixed seed gives the same twenty rounds on each run, so a failing round can be
    // reproduced.
    juce::Random random (99);

    for (int round = 0; round < 20; ++round)
    {
        VexoProcessor processor;

        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());

        // The copy is detached from the processor. Its values are then spread over -20000 to 20000
        // as plain numbers (a draw of 0.25 gives -10000), so they can fall outside a parameter's
        // range or between its steps.
        auto state = processor.getParameterTree().copyState();
        for (auto child : state)
            child.setProperty ("value", random.nextDouble() * 40000.0 - 20000.0, nullptr);

        restore (processor, bytesOf (state));
        const auto first = savedState (processor);

        VexoProcessor next;
        restore (next, first);
        ASSERT_EQ (savedState (next), first) << "round " << round << "\n"
                                             << next.getParameterTree().state.toXmlString();
    }
}

TEST (UntrustedState, UndefinedBehaviourFindingsAreRefused)
{
    // Found under UBSan: each reached undefined behaviour in the reader or in the framework.
    juce::MemoryBlock negatedMinimumCount;
    // Given as raw bytes because a serialised tree writes its real property count. -2^31 has no
    // positive counterpart in an int, which ends at 2^31 - 1.
    negatedMinimumCount.loadFromHexString ("5665786f008400000080");

    struct Case
    {
        const char* what;
        std::function<juce::MemoryBlock (const UserSession&)> bytes;
    };

    const Case cases[]{
        { "property count of -2^31 (negating INT_MIN)", [&] (const UserSession&)
            { return negatedMinimumCount; } },
        { "NaN as a parameter ID", [] (const UserSession& user)
            { auto s = user.tree();
              // The child is looked up by its text ID before that ID is replaced, so a single
              // parameter is left with a number where the others have text.
              s.getChildWithProperty ("id", "driveKnob").setProperty ("id", std::numeric_limits<double>::quiet_NaN(), nullptr);
              return bytesOf (s); } },
        { "a number as a parameter ID", [] (const UserSession& user)
            { auto s = user.tree();
              s.getChildWithProperty ("id", "driveKnob").setProperty ("id", 1.5, nullptr);
              return bytesOf (s); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UserSession user;
        restore (*user.host.processor, c.bytes (user));
        user.expectUntouched();
    }
}
