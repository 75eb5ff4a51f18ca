#pragma once

#include <juce_core/juce_core.h>

namespace vexo::render
{
    /** A one-line bar on stderr, redrawn in place. It draws only when stderr is a terminal, so logs
        and pipes stay clean. */
    class ProgressBar
    {
    public:
        explicit ProgressBar (bool enabled);
        ~ProgressBar();

        void show (double fraction);

        /** The bar of a batch: files done of all, the audio rendered and the speed against real time.
            The bar fills with `filesDone` and the share rendered of the files under way in
            `partOfFilesUnderWay`, so a long file moves it too. */
        void showBatch (int filesDone, double partOfFilesUnderWay, int totalFiles, double audioSeconds, double speed);

        /** Clears the line, so whatever is printed next starts at the left edge. */
        void finish();

    private:
        bool active;
        int shownPercent = -1;
        juce::String shownBatchLine;
    };
} // namespace vexo::render
