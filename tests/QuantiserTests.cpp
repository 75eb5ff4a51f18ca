/*
 * Holds vexo::quantise to exact float results on chosen values, then against std::fmod on random
 * ones, then on non-finite input.
 */
#include "engine/Quantiser.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

using namespace vexo;

TEST (Quantiser, TruncatesTowardZeroToTheModelResolution)
{
    struct Case
    {
        float in, out;
    };

    // 0.1 is about 1677721.6 steps of 2^-24; dropping the fraction leaves 0.099999964. 5.0e-8 is
    // under one step, so it becomes zero.
    const Case cases[]{
        { 0.5f, 0.5f },
        { -0.75f, -0.75f },
        { 1.0f, 1.0f },
        { 0.1f, 0.099999964f },
        { -0.1f, -0.099999964f },
        { 5.0e-8f, 0.0f },
        { -5.0e-8f, 0.0f },
        { 5.9604645e-8f, 5.9604645e-8f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vexo::quantise (c.in), c.out) << c.in;

    // Every value agrees with the plain definition, x - fmodf (x, 2^-24).
    juce::Random random (99);

    for (int i = 0; i < 200000; ++i)
    {
        // Exponents run from -40 to 3, so inputs range from far below one step up to magnitude 4.
        const auto x = (random.nextFloat() - 0.5f) * std::pow (2.0f, (float) random.nextInt ({ -40, 4 }));
        ASSERT_EQ (vexo::quantise (x), x - std::fmod (x, 5.9604645e-8f)) << x;
    }

    // fmod of infinity is NaN, so the definition gives NaN here, not infinity.
    EXPECT_TRUE (std::isnan (vexo::quantise (std::numeric_limits<float>::infinity())));
    EXPECT_TRUE (std::isnan (vexo::quantise (std::nanf (""))));
}
