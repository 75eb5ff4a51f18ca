/*
 * Checks numerically the gain that autoGainTarget returns for a switch and a drive, and the
 * envelope that PeakLevelDetector follows. Gains are compared by ulpDistance, and one is also
 * pinned bit for bit. Each detector case feeds a single object call after call, so an expectation
 * depends on the updates before it.
 */
#include "engine/AutoGain.h"
#include "engine/PeakLevelDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vexo;

namespace
{
    /** Distance in units of the last place between two positive floats. */
    int ulpDistance (float a, float b)
    {
        // Read as integers, the bits of positive floats rise in value order, so their difference
        // counts representable steps: 1.0f is 0x3F800000 and the next float 0x3F800001, a distance
        // of 1.
        int32_t ia = 0, ib = 0;
        std::memcpy (&ia, &a, sizeof (a));
        std::memcpy (&ib, &b, sizeof (b));
        return std::abs (ia - ib);
    }
} // namespace

TEST (AutoGain, CompensatesTheDriveWhenOffAndIsFixedWhenOn)
{
    struct Case
    {
        bool on;
        float drive;
        float target;
    };

    // With the switch off the law is 10^((-16.3076 - 20 log10 drive) / 20). The C library's
    // log10f need not round correctly, so results are compared within a few ulp.
    const Case cases[]{
        { false, 0.15f, 1.0198321f },
        { false, 0.1507f, 1.0150951f },
        { false, 0.5f, 0.30594969f },
        { false, 1.0f, 0.15297483f },
        { true, 0.15f, 0.24244878f },
        { true, 1.0f, 0.24244878f },
    };

    for (const auto& c : cases)
        EXPECT_LE (ulpDistance (vexo::autoGainTarget (c.on, c.drive), c.target), 4)
            << (c.on ? "on" : "off") << ", drive " << c.drive << ": " << vexo::autoGainTarget (c.on, c.drive);

    // The table allows 4 ulp; with the switch on, the gain must match to the last bit.
    const auto fixed = vexo::autoGainTarget (true, 0.5f);
    uint32_t bits = 0;
    std::memcpy (&bits, &fixed, sizeof (bits));
    EXPECT_EQ (bits, 0x3E78447Eu);
}

TEST (PeakLevelDetector, JumpsToAPeakAndDecaysWithATenthOfASecond)
{
    PeakLevelDetector detector (48000.0f);
    EXPECT_NEAR (detector.getReleaseDecay(), 0.99979168f, 1.0e-7f);

    EXPECT_EQ (detector.update (0.0f), 0.0f);
    EXPECT_EQ (detector.update (2.0f), 2.0f) << "a full-scale sample shows as 2.0 at once";

    // 4800 samples at 48 kHz are 0.1 s: 0.99979168^4800 is about 0.368 (1/e), which takes 2.0 to
    // 0.736.
    float level = 2.0f;

    for (int k = 0; k < 4800; ++k)
        level = detector.update (0.0f);

    EXPECT_NEAR (level, 2.0f * std::pow (0.99979168f, 4800.0f), 1.0e-4f);
    EXPECT_NEAR (level, 0.736f, 1.0e-3f);

    EXPECT_EQ (detector.update (level), level) << "input equal to the envelope keeps it";
}

TEST (PeakLevelDetector, NaNInputTakesTheReleasePath)
{
    PeakLevelDetector detector (44100.0f);
    detector.update (1.0f);
    EXPECT_TRUE (std::isnan (detector.update (std::nanf (""))));

    detector.initialise (44100.0f);
    EXPECT_EQ (detector.getEnvelope(), 0.0f) << "preparing again restarts the envelope";
}
