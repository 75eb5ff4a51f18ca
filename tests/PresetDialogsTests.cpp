/*
 * Checks that the build has JUCE's modal loops switched off.
 */
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST (PresetDialogs, ProductIsBuiltWithoutModalLoops)
{
    EXPECT_EQ (JUCE_MODAL_LOOPS_PERMITTED, 0);
}
