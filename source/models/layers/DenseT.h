#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "models/layers/SimdMath.h"

namespace vexo::nn
{
    /** A dense (fully connected) layer of fixed size, the role of RTNeural's
        `DenseT<float, InSize, 1>`: y = weights . x + bias, single precision, weights in an aligned
        array inside the object. Only one output is needed by the product, and only one is built. */
    template <typename T, int InSize, int OutSize>
    class DenseT
    {
        static_assert (std::is_same_v<T, float>, "DenseT is single precision only");
        static_assert (OutSize == 1, "DenseT is built for a single output");
        static_assert (InSize % 8 == 0, "InSize must be a multiple of 8 (the vectors)");

    public:
        static constexpr int in_size = InSize;
        static constexpr int out_size = OutSize;

        DenseT() noexcept = default;

        /** Weights as PyTorch's `nn.Linear.weight`: OutSize rows of InSize (extra values ignored).
            Throws std::invalid_argument, before writing anything, if it is smaller than that. */
        void setWeights (const std::vector<std::vector<T>>& newWeights)
        {
            if (newWeights.empty() || newWeights[0].size() < (size_t) InSize)
                throw std::invalid_argument ("DenseT: weights need 1 row of " + std::to_string (InSize) + " values");

            for (int k = 0; k < InSize; ++k)
                weights[k] = newWeights[0][(size_t) k];
        }

        void setBias (const T* newBias) noexcept { bias = newBias[0]; }

        T getWeight (int k) const noexcept { return weights[k]; }
        T getBias() const noexcept { return bias; }

        /** y for the InSize values at `x` (aligned like the LSTM layer's outputs). */
        template <class Arch>
        inline T forward (const T* x) const noexcept
        {
#if defined(__AVX512F__)
            // The AVX-512 unit does the dot product on eight-float vectors too, but with the
            // intrinsics themselves: xsimd's eight-float code would then be defined in both that
            // unit and the AVX2 one. Operation for operation it is what xsimd does for AVX2, so
            // the two units give the same numbers.
            if constexpr (std::is_same_v<Arch, xsimd::avx512f>)
            {
                static_assert (InSize % 8 == 0, "inputs must fill whole vectors");

                __m256 acc = _mm256_mul_ps (_mm256_load_ps (x), _mm256_load_ps (weights));
                for (int k = 8; k < InSize; k += 8)
                    acc = _mm256_fmadd_ps (_mm256_load_ps (x + k), _mm256_load_ps (weights + k), acc);

                __m256 sum = _mm256_add_ps (acc, _mm256_permute2f128_ps (acc, acc, 1));
                sum = _mm256_hadd_ps (sum, sum);
                sum = _mm256_hadd_ps (sum, sum);
                return _mm_cvtss_f32 (_mm256_castps256_ps128 (sum)) + bias;
            }
            else
#endif
            {
                using B = xsimd::batch<float, Arch>;
                constexpr int size = (int) B::size;
                static_assert (InSize % size == 0, "inputs must fill whole vectors");

                auto acc = B::load_aligned (x) * B::load_aligned (weights);
#pragma GCC unroll 16
                for (int k = size; k < InSize; k += size)
                    acc = simd::fmadd (B::load_aligned (x + k), B::load_aligned (weights + k), acc);

                return xsimd::hadd (acc) + bias;
            }
        }

    private:
        alignas (64) T weights[(size_t) InSize]{};
        T bias{};
    };
} // namespace vexo::nn
