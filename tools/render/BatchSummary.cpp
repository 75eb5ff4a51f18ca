/*
 * Turns the totals of a finished batch into its closing text, with a warning line about clipping
 * only when some file clipped.
 */
#include "BatchSummary.h"

namespace vexo::render
{
    juce::String formatBatchSummary (const BatchResult& result)
    {
        // 120 s of audio in 4 s gives 30; a wall time of zero gives 0 instead of a division by
        // zero.
        const auto speed = result.wallSeconds > 0.0 ? result.audioSeconds / result.wallSeconds : 0.0;
        juce::StringArray models;

        // The map is sorted by name, so the models are listed in the same order whichever file
        // finished first.
        for (const auto& [name, files] : result.filesPerModel)
            models.add (name + " (" + juce::String (files) + (files == 1 ? " file)" : " files)"));

        juce::String text;
        text << "files     " << result.rendered << " rendered, " << result.failed << " failed, " << result.skipped << " skipped\n"
             << "audio     " << juce::String (result.audioSeconds, 2) << " s\n"
             << "model     " << (models.isEmpty() ? juce::String ("none") : models.joinIntoString ("; ")) << "\n";

        // Without clipped files clippedPeakDb still holds its starting value, which is no peak to
        // print.
        if (result.clippedFiles > 0)
            text << "warning   " << result.clippedFiles << (result.clippedFiles == 1 ? " file clips: " : " files clip: ") << result.clippedSamples
                 << " samples above full scale, peak +" << juce::String (result.clippedPeakDb, 1) << " dBFS\n";

        text << "speed     " << juce::String (speed, 1) << "x real time (" << juce::String (result.wallSeconds, 3) << " s for "
             << juce::String (result.audioSeconds, 2) << " s of audio)\n";
        return text;
    }
} // namespace vexo::render
