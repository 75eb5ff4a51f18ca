#pragma once

#include <array>

namespace vexo
{
    /** The framework's first- and second-order IIR sections (transposed direct form II), with their
        coefficients and state held by value: a sample costs its multiplies and adds and nothing else.
        The arithmetic is the framework's, term for term and in the same order, and so is the
        normalisation of the coefficients, so the sound is the same to the bit. */
    namespace FilterSections
    {
        struct FirstOrder
        {
            float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;

            /** From { b0, b1, a0, a1 }, divided through by a0. */
            void setCoefficients (const std::array<float, 4>& c) noexcept
            {
                const auto a0Inverse = c[2] != 0.0f ? 1.0f / c[2] : 0.0f;
                b0 = c[0] * a0Inverse;
                b1 = c[1] * a0Inverse;
                a1 = c[3] * a0Inverse;
            }

            float process (float x, float& state) const noexcept
            {
                const auto y = (b0 * x) + state;
                state = (b1 * x) - (a1 * y);
                return y;
            }
        };

        struct SecondOrder
        {
            float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

            /** From { b0, b1, b2, a0, a1, a2 }, divided through by a0. */
            void setCoefficients (const std::array<float, 6>& c) noexcept
            {
                const auto a0Inverse = c[3] != 0.0f ? 1.0f / c[3] : 0.0f;
                b0 = c[0] * a0Inverse;
                b1 = c[1] * a0Inverse;
                b2 = c[2] * a0Inverse;
                a1 = c[4] * a0Inverse;
                a2 = c[5] * a0Inverse;
            }

            float process (float x, std::array<float, 2>& state) const noexcept
            {
                const auto y = (x * b0) + state[0];
                state[0] = (x * b1) - (y * a1) + state[1];
                state[1] = (x * b2) - (y * a2);
                return y;
            }

            /** What the framework does at the end of each block: a state within 1e-8 of zero becomes
                zero, so that a decaying tail never lingers in denormals. */
            static void settle (std::array<float, 2>& state) noexcept
            {
                for (auto& s : state)
                    if (! (s < -1.0e-8f || s > 1.0e-8f))
                        s = 0.0f;
            }
        };
    } // namespace FilterSections
} // namespace vexo
