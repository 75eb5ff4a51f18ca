#pragma once

#include "editor/controls/LazyImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace vexo
{
    /** An output meter: shows the frame of a vertical film strip that matches a level the audio
        thread publishes, refreshed every 33 ms. [message thread]
    */
    class LevelMeter : public juce::Component, public juce::Timer
    {
    public:
        /** `valueSource` must outlive the meter; the audio thread may write it at any time. */
        explicit LevelMeter (const std::atomic<float>* valueSource);

        /** Replaces the strip and (re)starts the refresh timer. `numFrames` must be at least 1.
            `strip2x`, the same strip at twice the pixel size, is drawn on high-density screens
            when it is given. */
        void setFilmstrip (const juce::Image& strip, size_t numFrames, const LazyImage& strip2x = {});

        /** The frame a value shows: each frame covers an equal slice of 0 to 1; negative values
            show the first frame, 1 and above the last.
        */
        static int frameForValue (float value, size_t numFrames) noexcept;

        void paint (juce::Graphics& g) override;
        void timerCallback() override;

        static constexpr int refreshIntervalMs = 33;

    private:
        const std::atomic<float>* valueSource;
        juce::Image filmstrip;
        LazyImage filmstrip2x;
        size_t numFrames = 1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
    };
} // namespace vexo
