/*
 * Draws a progress line on stderr by returning to the left edge and writing over the last one.
 * show() serves a single render and showBatch() a batch; both remember what they drew, to skip
 * identical redraws and to let finish() know whether there is a line to clear.
 */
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
        // 50 percent fills 20 of the 40 places.
        const auto filled = percent * barWidth / 100;
        std::fprintf (stderr, "\rrendering [%s%s] %3d%%",
            juce::String::repeatedString ("#", filled).toRawUTF8(),
            juce::String::repeatedString (".", barWidth - filled).toRawUTF8(),
            percent);
        std::fflush (stderr);
    }

    void ProgressBar::showBatch (int filesDone, double partOfFilesUnderWay, int totalFiles, double audioSeconds, double speed)
    {
        if (! active)
            return;

        // With 3 files done, 0.5 under way and 10 in total, 3.5 * 40 / 10 fills 14 places. A batch
        // of no files shows a full bar and avoids dividing by zero.
        const auto filled = totalFiles > 0 ? juce::jlimit (0, barWidth, (int) ((filesDone + partOfFilesUnderWay) * barWidth / totalFiles)) : barWidth;
        const auto line = "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", barWidth - filled) + "] " + juce::String (filesDone) + "/" + juce::String (totalFiles) + " files, " + juce::String (audioSeconds, 1) + " s of audio, " + juce::String (speed, 1) + "x real time";

        if (line == shownBatchLine)
            return;

        shownBatchLine = line;
        std::fprintf (stderr, "\r%s", line.toRawUTF8());
        std::fflush (stderr);
    }

    void ProgressBar::finish()
    {
        if (! active || (shownPercent < 0 && shownBatchLine.isEmpty()))
            return;

        // Blanks the line with spaces. The single bar takes 57 characters, so 60 cover it; a
        // longer batch line sets its own width.
        std::fprintf (stderr, "\r%*s\r", juce::jmax (barWidth + 20, shownBatchLine.length()), "");
        std::fflush (stderr);
        // Forgetting the drawn state makes a second finish(), such as the destructor's, print
        // nothing.
        shownPercent = -1;
        shownBatchLine = {};
    }
} // namespace vexo::render
