#pragma once

#include <cstdint>
#include <vector>

namespace vexo
{
    /** A streaming band-limited resampler for one channel and a fixed ratio of two whole rates.

        Each output sample is a windowed-sinc (Kaiser) interpolation of the input around its own
        position, with the coefficients of every position worked out in prepare: the ratio reduces
        to `numPhases` distinct positions between two input samples, so no coefficient is computed
        while processing. The filter is linear-phase and centred on the output's position, so it adds
        no delay of its own; what it needs is input up to `halfSpan` samples beyond that position.

        Its pass band reaches 85 % of the lower rate's Nyquist frequency and its stop band, 90 dB
        down, starts at that Nyquist frequency, so nothing above it folds back into the audio.
    */
    class Resampler
    {
    public:
        /** The filter's half-length in samples of the lower of the two rates. */
        static constexpr int halfSpanAtLowerRate = 40;

        /** The most coefficients a ratio may need (phases times taps); prepare refuses more. */
        static constexpr int64_t largestTable = 1 << 20;

        /** Whether `inputRate` -> `outputRate` fits the table. [any thread] */
        static bool canConvert (int inputRate, int outputRate) noexcept;

        /** Input samples the filter reaches beyond an output's position, for `inputRate` -> `outputRate`. */
        static int halfSpanFor (int inputRate, int outputRate) noexcept;

        /** Sets the ratio and puts the stream at rest: silence before the first input.

            The first output sits at input position `firstOutputPosition` (in input samples, 0 being
            the first input pushed, negative for earlier), which must be a whole multiple of
            1 / numPhases. At most `maximumPush` samples are pushed between two pulls.
            [message thread, while not processing] */
        void prepare (int inputRate, int outputRate, double firstOutputPosition, int maximumPush);

        /** Appends input samples. [audio thread] */
        void push (const float* input, int numSamples) noexcept;

        /** How many outputs the input pushed so far can give. */
        int available() const noexcept;

        /** Writes the next `numSamples` outputs, at most available(). [audio thread] */
        void pull (float* output, int numSamples) noexcept;

        int getNumPhases() const noexcept { return numPhases; }
        int getHalfSpan() const noexcept { return halfSpan; }

    private:
        float outputAt (int centre, int phase) const noexcept;

        /** The coefficients, one row of 2 x halfSpan taps per phase. */
        std::vector<float> table;

        /** The input not yet consumed; history[0] is input sample `historyStart`. */
        std::vector<float> history;
        int numValid = 0;

        /** The next output's position: input sample `centre` plus `phase` / numPhases. */
        int centre = 0;
        int phase = 0;

        /** Each output advances the position by step / numPhases input samples. */
        int step = 1;
        int numPhases = 1;
        int halfSpan = 0;
        int taps = 0;
    };
} // namespace vexo
