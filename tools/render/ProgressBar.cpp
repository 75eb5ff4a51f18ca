#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace vexo::render
{
    namespace
    {
        constexpr int barWidth = 40;
    }

    ProgressBar::ProgressBar (bool enabled)
        : active (enabled && isatty (STDERR_FILENO) != 0)
    {
    }

    ProgressBar::~ProgressBar()
    {
        finish();
    }

    void ProgressBar::show (double fraction)
    {
        const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

        if (! active || percent == shownPercent)
            return;

        shownPercent = percent;
        const auto filled = percent * barWidth / 100;
        std::fprintf (stderr, "\rrendering [%s%s] %3d%%",
            juce::String::repeatedString ("#", filled).toRawUTF8(),
            juce::String::repeatedString (".", barWidth - filled).toRawUTF8(),
            percent);
        std::fflush (stderr);
    }

    void ProgressBar::finish()
    {
        if (! active || shownPercent < 0)
            return;

        std::fprintf (stderr, "\r%*s\r", barWidth + 20, "");
        std::fflush (stderr);
        shownPercent = -1;
    }
} // namespace vexo::render
