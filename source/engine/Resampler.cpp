#include "Resampler.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numeric>

namespace vexo
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        /** Kaiser's shape for 90 dB of stop-band attenuation. */
        constexpr double kaiserBeta = 8.96;

        /** The cut-off, as a share of the lower rate: half-way between the pass band's edge
            (0.425) and the stop band's (0.5, the lower rate's Nyquist frequency). */
        constexpr double cutoffShareOfLowerRate = 0.4625;

        /** Rows are padded to a whole number of these, so the sums run in full vector widths. */
        constexpr int tapGroup = 8;

        double besselI0 (double x)
        {
            double sum = 1.0, term = 1.0;

            for (int k = 1; k < 64 && term > 1e-17 * sum; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }

            return sum;
        }

        int paddedTaps (int halfSpan)
        {
            return (2 * halfSpan + tapGroup - 1) / tapGroup * tapGroup;
        }
    } // namespace

    int Resampler::halfSpanFor (int inputRate, int outputRate) noexcept
    {
        const auto lower = std::min (inputRate, outputRate);
        return (int) (((int64_t) halfSpanAtLowerRate * inputRate + lower - 1) / lower);
    }

    bool Resampler::canConvert (int inputRate, int outputRate) noexcept
    {
        if (inputRate <= 0 || outputRate <= 0)
            return false;

        const auto phases = (int64_t) (outputRate / std::gcd (inputRate, outputRate));
        return phases * paddedTaps (halfSpanFor (inputRate, outputRate)) <= largestTable;
    }

    void Resampler::prepare (int inputRate, int outputRate, double firstOutputPosition, int maximumPush)
    {
        assert (canConvert (inputRate, outputRate));

        const auto divisor = std::gcd (inputRate, outputRate);
        step = inputRate / divisor;
        numPhases = outputRate / divisor;
        halfSpan = halfSpanFor (inputRate, outputRate);
        taps = paddedTaps (halfSpan);

        const auto cutoff = cutoffShareOfLowerRate * std::min (inputRate, outputRate) / inputRate; // cycles per input sample
        const auto windowNorm = besselI0 (kaiserBeta);
        table.assign ((size_t) numPhases * (size_t) taps, 0.0f);

        for (int p = 0; p < numPhases; ++p)
        {
            std::vector<double> row ((size_t) (2 * halfSpan));

            for (int j = 0; j < 2 * halfSpan; ++j)
            {
                // The tap's distance from the output's position, in input samples.
                const auto x = (double) (halfSpan - 1 - j) + (double) p / numPhases;
                const auto u = x / halfSpan;
                const auto window = std::abs (u) >= 1.0 ? 0.0 : besselI0 (kaiserBeta * std::sqrt (1.0 - u * u)) / windowNorm;
                const auto arg = 2.0 * cutoff * x;
                const auto sinc = arg == 0.0 ? 1.0 : std::sin (pi * arg) / (pi * arg);
                row[(size_t) j] = 2.0 * cutoff * sinc * window;
            }

            // Each phase passes DC exactly, so the positions do not ripple a steady level.
            const auto sum = std::accumulate (row.begin(), row.end(), 0.0);

            for (int j = 0; j < 2 * halfSpan; ++j)
                table[(size_t) p * (size_t) taps + (size_t) j] = (float) (row[(size_t) j] / sum);
        }

        // Silence before the first input, back to the first tap of the first output.
        const auto whole = (int) std::floor (firstOutputPosition);
        const auto leadingSilence = std::max (0, halfSpan - 1 - whole);
        phase = (int) std::lround ((firstOutputPosition - whole) * numPhases) % numPhases;
        centre = whole + leadingSilence;

        history.assign ((size_t) (leadingSilence + 2 * (taps + maximumPush) + tapGroup), 0.0f);
        numValid = leadingSilence;
    }

    void Resampler::push (const float* input, int numSamples) noexcept
    {
        assert (numValid + numSamples <= (int) history.size() - taps);
        const auto fits = std::min (numSamples, (int) history.size() - taps - numValid);
        std::memcpy (history.data() + numValid, input, sizeof (float) * (size_t) std::max (0, fits));
        numValid += std::max (0, fits);
    }

    int Resampler::available() const noexcept
    {
        // Output k needs input centre + (phase + k step) / numPhases + halfSpan.
        const auto reach = (int64_t) numValid - 1 - halfSpan - centre;

        if (reach < 0)
            return 0;

        return (int) (((reach + 1) * numPhases - phase + step - 1) / step);
    }

    float Resampler::outputAt (int first, int row) const noexcept
    {
        const auto* x = history.data() + first;
        const auto* h = table.data() + (size_t) row * (size_t) taps;
        std::array<float, tapGroup> sums{};

        for (int j = 0; j < taps; j += tapGroup)
            for (int k = 0; k < tapGroup; ++k)
                sums[(size_t) k] += h[j + k] * x[j + k];

        return ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
    }

    void Resampler::pull (float* output, int numSamples) noexcept
    {
        assert (numSamples <= available());

        for (int i = 0; i < numSamples; ++i)
        {
            output[i] = outputAt (centre - halfSpan + 1, phase);
            phase += step;
            centre += phase / numPhases;
            phase %= numPhases;
        }

        // Keep only what later outputs can still reach.
        const auto first = centre - halfSpan + 1;

        if (first > 0)
        {
            const auto kept = std::max (0, numValid - first);
            std::memmove (history.data(), history.data() + first, sizeof (float) * (size_t) kept);
            numValid = kept;
            centre -= first;
        }
    }
} // namespace vexo
