#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "models/layers/SimdMath.h"

namespace vexo::nn
{
    /** One LSTM layer whose sizes are fixed at compile time: `InSize` inputs, `HiddenSize` units.

        The role of RTNeural's `LSTMLayerT<float, InSize, HiddenSize>`: single precision, weights
        in aligned fixed-size arrays inside the object (no heap), no sample-rate correction. One
        step computes, with PyTorch's gate order (input, forget, cell candidate, output):

            i = sigmoid(W_i x + U_i h + b_i)    f = sigmoid(W_f x + U_f h + b_f)
            g = tanh   (W_g x + U_g h + b_g)    o = sigmoid(W_o x + U_o h + b_o)
            c = f * c + i * g                   h = o * tanh(c)

        Weights are set in the layout that RTNeural's setters use: the kernel has `InSize` rows of
        4 * HiddenSize columns, the recurrent kernel `HiddenSize` rows of 4 * HiddenSize, the bias
        4 * HiddenSize entries, each row split into the four gates in that order. Turning PyTorch
        tensors into that layout is the job of the loading helpers (TorchHelpers.h), not of this
        class.

        Internally the cell-candidate columns are stored doubled (an exact scaling), so that one
        sigmoid pass over all 4 * HiddenSize pre-activations gives g = 2 sigmoid(2 z_g) - 1 =
        tanh(z_g). The getters undo the doubling.

        `forward` is a template on the xsimd architecture whose vectors it runs on, for the matrix
        and the per-unit part alike; on AVX-512 with HiddenSize = 16 m + 8 (40) the per-unit part
        works on the sigmoid vectors in registers. Which architectures a build compiles is
        decided elsewhere (ModelKernels). */
    template <typename T, int InSize, int HiddenSize>
    class LSTMLayerT
    {
        static_assert (std::is_same_v<T, float>, "LSTMLayerT is single precision only");
        static_assert (InSize > 0 && HiddenSize > 0, "LSTMLayerT needs at least one input and one unit");
        static_assert (HiddenSize % 8 == 0, "HiddenSize must be a multiple of 8 (the per-unit vectors)");

    public:
        static constexpr int in_size = InSize;
        static constexpr int out_size = HiddenSize;
        static constexpr int numGateValues = 4 * HiddenSize;

        LSTMLayerT() noexcept = default;

        /** Clears the recurrent state (hidden output and cell state); the weights stay. */
        void reset() noexcept
        {
            std::memset (outs, 0, sizeof (outs));
            std::memset (cellState, 0, sizeof (cellState));
        }

        /** Input kernel: `InSize` rows of 4 * HiddenSize (longer rows and extra rows are ignored).
            Throws std::invalid_argument, before writing anything, if it is smaller than that. */
        void setWVals (const std::vector<std::vector<T>>& wVals)
        {
            checkMatrix (wVals, InSize, "kernel");
            for (int i = 0; i < InSize; ++i)
                for (int col = 0; col < numGateValues; ++col)
                    kernel[i][col] = scaleIn (col, wVals[(size_t) i][(size_t) col]);
        }

        /** Recurrent kernel: `HiddenSize` rows (previous hidden unit) of 4 * HiddenSize. */
        void setUVals (const std::vector<std::vector<T>>& uVals)
        {
            checkMatrix (uVals, HiddenSize, "recurrent kernel");
            for (int k = 0; k < HiddenSize; ++k)
                for (int col = 0; col < numGateValues; ++col)
                    recurrentKernel[k][col] = scaleIn (col, uVals[(size_t) k][(size_t) col]);
        }

        /** Bias: 4 * HiddenSize entries (PyTorch's two biases already added). */
        void setBVals (const std::vector<T>& bVals)
        {
            if (bVals.size() < (size_t) numGateValues)
                throw std::invalid_argument ("LSTMLayerT: bias has " + std::to_string (bVals.size()) + " entries, needs " + std::to_string (numGateValues));
            for (int col = 0; col < numGateValues; ++col)
                bias[col] = scaleIn (col, bVals[(size_t) col]);
        }

        T getWVal (int input, int col) const noexcept { return scaleOut (col, kernel[input][col]); }
        T getUVal (int unit, int col) const noexcept { return scaleOut (col, recurrentKernel[unit][col]); }
        T getBVal (int col) const noexcept { return scaleOut (col, bias[col]); }

        /** The hidden output h of the last step (HiddenSize values, 64-byte aligned). */
        const T* getOutputs() const noexcept { return outs; }
        /** The cell state c of the last step. */
        const T* getCellState() const noexcept { return cellState; }

        /** Puts the recurrent state back to values taken from getOutputs() and getCellState(). */
        void setState (const T* hidden, const T* cell) noexcept
        {
            std::memcpy (outs, hidden, sizeof (outs));
            std::memcpy (cellState, cell, sizeof (cellState));
        }

        /** One time step on `input` (InSize values). */
        template <class Arch>
        inline void forward (const T* input) noexcept
        {
            LSTMLayerT* layers[1] = { this };
            const T* inputs[1] = { input };
            forwardChannels<Arch, 1> (*this, layers, inputs);
        }

        /** One time step of `NumChannels` layers that share the weights of `weights` (each with its
            own state and input), reading every weight once for all of them. Each channel gets
            bit for bit what its own `forward` with those weights would give: it runs the same
            operations in the same order. */
        template <class Arch, size_t NumChannels>
        static inline void forwardChannels (const LSTMLayerT& weights,
            LSTMLayerT* const (&layers)[NumChannels],
            const T* const (&inputs)[NumChannels]) noexcept
        {
            using B = xsimd::batch<float, Arch>;
            constexpr int width = (int) B::size;
            static_assert (numGateValues % width == 0, "gate values must fill whole vectors");

            constexpr int numVectors = numGateValues / width;
            constexpr int registerBudget = width >= 16 ? 20 : 10; // 32 or 16 vector registers
            constexpr int vectorsPerPass = largestDivisorAtMost (numVectors, registerBudget / (int) NumChannels);

#if defined(__AVX512F__)
            // On AVX-512 the per-unit part runs on the sigmoid vectors as they sit in registers.
            constexpr bool unitsInRegisters = std::is_same_v<Arch, xsimd::avx512f> && HiddenSize % 16 == 8 && vectorsPerPass == numVectors;
#else
            constexpr bool unitsInRegisters = false;
#endif

            static_assert (unitsInRegisters || HiddenSize % width == 0, "units must fill whole vectors");

            alignas (64) float gates[NumChannels][unitsInRegisters ? 1 : gateCount];

            // Pre-activations z = b + W x + U h, column vectors in passes that fit the registers;
            // the accumulation order of each column is fixed: bias, inputs 0.., units 0...
            for (int first = 0; first < numVectors; first += vectorsPerPass)
            {
                B acc[NumChannels][(size_t) vectorsPerPass];

#pragma GCC unroll 16
                for (int j = 0; j < vectorsPerPass; ++j)
                {
                    const auto b = B::load_aligned (weights.bias + (first + j) * width);
#pragma GCC unroll 4
                    for (size_t ch = 0; ch < NumChannels; ++ch)
                        acc[ch][j] = b;
                }

#pragma GCC unroll 4
                for (int i = 0; i < InSize; ++i)
                {
                    B x[NumChannels];
#pragma GCC unroll 4
                    for (size_t ch = 0; ch < NumChannels; ++ch)
                        x[ch] = B (inputs[ch][i]);

#pragma GCC unroll 16
                    for (int j = 0; j < vectorsPerPass; ++j)
                    {
                        const auto w = B::load_aligned (weights.kernel[i] + (first + j) * width);
#pragma GCC unroll 4
                        for (size_t ch = 0; ch < NumChannels; ++ch)
                            acc[ch][j] = simd::fmadd (x[ch], w, acc[ch][j]);
                    }
                }

#pragma GCC unroll 2
                for (int k = 0; k < HiddenSize; ++k)
                {
                    B h[NumChannels];
#pragma GCC unroll 4
                    for (size_t ch = 0; ch < NumChannels; ++ch)
                        h[ch] = B (layers[ch]->outs[k]);

#pragma GCC unroll 16
                    for (int j = 0; j < vectorsPerPass; ++j)
                    {
                        const auto u = B::load_aligned (weights.recurrentKernel[k] + (first + j) * width);
#pragma GCC unroll 4
                        for (size_t ch = 0; ch < NumChannels; ++ch)
                            acc[ch][j] = simd::fmadd (h[ch], u, acc[ch][j]);
                    }
                }

#if defined(__AVX512F__)
                if constexpr (unitsInRegisters)
                {
#pragma GCC unroll 4
                    for (size_t ch = 0; ch < NumChannels; ++ch)
                    {
                        B sig[(size_t) numVectors];
#pragma GCC unroll 16
                        for (int j = 0; j < numVectors; ++j)
                            sig[j] = simd::sigmoid<Arch> (acc[ch][j]);
                        unitStepAVX512<Arch> (*layers[ch], sig);
                    }
                }
                else
#endif
                {
#pragma GCC unroll 4
                    for (size_t ch = 0; ch < NumChannels; ++ch)
#pragma GCC unroll 16
                        for (int j = 0; j < vectorsPerPass; ++j)
                            simd::sigmoid<Arch> (acc[ch][j]).store_aligned (gates[ch] + (first + j) * width);
                }
            }

            // Per unit: g = 2 sigmoid(2 z_g) - 1, c = f c + i g, h = o tanh(c).
            if constexpr (! unitsInRegisters)
            {
#pragma GCC unroll 4
                for (size_t ch = 0; ch < NumChannels; ++ch)
                {
                    auto& layer = *layers[ch];
                    const float* z = gates[ch];

#pragma GCC unroll 8
                    for (int v = 0; v < HiddenSize; v += width)
                    {
                        const auto inGate = B::load_aligned (z + v);
                        const auto forgetGate = B::load_aligned (z + HiddenSize + v);
                        const auto candidate = simd::twiceMinusOne<Arch> (B::load_aligned (z + 2 * HiddenSize + v));
                        const auto outGate = B::load_aligned (z + 3 * HiddenSize + v);

                        const auto c = simd::fmadd (forgetGate, B::load_aligned (layer.cellState + v), inGate * candidate);
                        c.store_aligned (layer.cellState + v);
                        (outGate * simd::tanh<Arch> (c)).store_aligned (layer.outs + v);
                    }
                }
            }
        }

        /** Floats that hold a step's pre-activations between its two halves (stepHalves). */
        static constexpr size_t pendingSize = (size_t) numGateValues;

        /** Half of each of two steps of layers that share the weights of `weights`: the
            pre-activations z = b + W x + U h of a step of `summed` on `input`, into `sums`, and
            the rest of an earlier step of `activated` from its pre-activations in `pending`
            (overwritten), after which `finish()` is called. Either layer may be null, for that
            half alone. `constants` are the activations' (the caller may hold them in registers
            across calls).

            On one channel a step's activations wait on its sums and the next sums on them, so
            the two run one after the other. Here one channel's activations run in pieces between
            the rows of the other channel's sums, in the gaps the multiply-adds leave. Each layer
            gets bit for bit what `forward` gives: the same operations in the same order. */
        template <class Arch, class Finish>
        static inline void stepHalves (const LSTMLayerT& weights,
            const LSTMLayerT* summed, const T* input, T* sums,
            LSTMLayerT* activated, T* pending,
            const simd::ActivationConstants<Arch>& constants, Finish&& finish) noexcept
        {
            using B = xsimd::batch<float, Arch>;
            constexpr int width = (int) B::size;
            constexpr int numVectors = numGateValues / width;
            constexpr int numPieces = numVectors + (HiddenSize + width - 1) / width;
            constexpr int vectorsPerPass = largestDivisorAtMost (numVectors, width >= 16 ? 20 : 10);
            constexpr int rowsPerPiece = 2;
            static_assert (HiddenSize % rowsPerPiece == 0, "pieces go between whole groups of rows");
            static_assert (HiddenSize % width == 0 || (std::is_same_v<Arch, xsimd::avx512f> && HiddenSize % 16 == 8),
                "units must fill whole vectors, or on AVX-512 half of the last one");

            int piece = activated != nullptr ? 0 : numPieces;

            if (summed != nullptr)
            {
                for (int first = 0; first < numVectors; first += vectorsPerPass)
                {
                    B acc[(size_t) vectorsPerPass];

#pragma GCC unroll 20
                    for (int j = 0; j < vectorsPerPass; ++j)
                        acc[j] = B::load_aligned (weights.bias + (first + j) * width);

#pragma GCC unroll 4
                    for (int i = 0; i < InSize; ++i)
                    {
                        const B x (input[i]);
#pragma GCC unroll 20
                        for (int j = 0; j < vectorsPerPass; ++j)
                            acc[j] = simd::fmadd (x, B::load_aligned (weights.kernel[i] + (first + j) * width), acc[j]);
                    }

                    for (int row = 0; row < HiddenSize; row += rowsPerPiece)
                    {
#pragma GCC unroll 2
                        for (int k = row; k < row + rowsPerPiece; ++k)
                        {
                            const B h (summed->outs[k]);
#pragma GCC unroll 20
                            for (int j = 0; j < vectorsPerPass; ++j)
                                acc[j] = simd::fmadd (h, B::load_aligned (weights.recurrentKernel[k] + (first + j) * width), acc[j]);
                        }

                        if (piece < numPieces)
                            activatePiece<Arch> (*activated, pending, piece++, constants);
                    }

#pragma GCC unroll 20
                    for (int j = 0; j < vectorsPerPass; ++j)
                        acc[j].store_aligned (sums + (first + j) * width);
                }
            }

            for (; piece < numPieces; ++piece)
                activatePiece<Arch> (*activated, pending, piece, constants);

            if (activated != nullptr)
                finish();
        }

    private:
        /** Piece `piece` of a step's activations from its pre-activations `z`: first the sigmoid
            of each vector, in place, then the per-unit part one vector of units at a time. */
        template <class Arch>
        static inline void activatePiece (LSTMLayerT& layer, T* z, int piece, const simd::ActivationConstants<Arch>& constants) noexcept
        {
            using B = xsimd::batch<float, Arch>;
            constexpr int width = (int) B::size;
            constexpr int numVectors = numGateValues / width;

            if (piece < numVectors)
            {
                simd::sigmoid<Arch> (B::load_aligned (z + piece * width), constants).store_aligned (z + piece * width);
                return;
            }

            // A gate's vector of units. Where HiddenSize = 16 m + 8 every other gate starts half-way
            // into a vector on AVX-512, and is put together from the two it spans (the upper
            // lanes unused past the end).
            const auto gate = [z] (int q, int v) -> B
            {
                const int start = q * HiddenSize + v;
#if defined(__AVX512F__)
                if constexpr (std::is_same_v<Arch, xsimd::avx512f> && HiddenSize % 16 == 8)
                {
                    if (start % 16 != 0)
                    {
                        const int at = start - 8;
                        const int next = at + 16 < numGateValues ? at + 16 : at;
                        return _mm512_castsi512_ps (_mm512_alignr_epi32 (_mm512_castps_si512 (B::load_aligned (z + next)), _mm512_castps_si512 (B::load_aligned (z + at)), 8));
                    }
                }
#endif
                return B::load_aligned (z + start);
            };

            const int v = (piece - numVectors) * width;
            const auto inGate = gate (0, v);
            const auto forgetGate = gate (1, v);
            const auto candidate = simd::twiceMinusOne<Arch> (gate (2, v), constants);
            const auto outGate = gate (3, v);

            if (v + width <= HiddenSize)
            {
                const auto c = simd::fmadd (forgetGate, B::load_aligned (layer.cellState + v), inGate * candidate);
                c.store_aligned (layer.cellState + v);
                (outGate * simd::tanh<Arch> (c, constants)).store_aligned (layer.outs + v);
            }
            else
            {
#if defined(__AVX512F__)
                // The last 8 units in a 16-float vector: only those lanes of c and h are kept.
                if constexpr (std::is_same_v<Arch, xsimd::avx512f> && HiddenSize % 16 == 8)
                {
                    const B previousCell (_mm512_zextps256_ps512 (_mm256_load_ps (layer.cellState + v)));
                    const B c = simd::fmadd (forgetGate, previousCell, inGate * candidate);
                    const B h = outGate * simd::tanh<Arch> (c, constants);
                    _mm256_store_ps (layer.cellState + v, _mm512_castps512_ps256 (c));
                    _mm256_store_ps (layer.outs + v, _mm512_castps512_ps256 (h));
                }
#endif
            }
        }

#if defined(__AVX512F__)
        /** The per-unit step on AVX-512 from the sigmoid vectors in registers, lane for lane the
            same operations as the loop over stored gates. With HiddenSize = 16 m + 8 every other gate starts
            half-way into a vector and is put together with valignd; the last vector of each gate
            holds 8 units, and only those 8 lanes of c and h are loaded and stored. */
        template <class Arch>
        static inline void unitStepAVX512 (LSTMLayerT& layer, const xsimd::batch<float, Arch> (&sig)[(size_t) (numGateValues / 16)]) noexcept
        {
            using B = xsimd::batch<float, Arch>;
            constexpr int numVectors = numGateValues / 16;

            const auto gate = [&sig] (int q, int v) -> B
            {
                const int start = q * HiddenSize + v * 16;
                const int index = start / 16;
                if (start % 16 == 0)
                    return sig[index];

                const int next = index + 1 < numVectors ? index + 1 : index; // upper lanes unused then
                return _mm512_castsi512_ps (_mm512_alignr_epi32 (_mm512_castps_si512 (sig[next]), _mm512_castps_si512 (sig[index]), 8));
            };

#pragma GCC unroll 4
            for (int v = 0; v * 16 < HiddenSize; ++v)
            {
                const bool full = (v + 1) * 16 <= HiddenSize;
                float* const cellPtr = layer.cellState + v * 16;
                float* const outPtr = layer.outs + v * 16;

                const B previousCell = full ? B::load_aligned (cellPtr) : B (_mm512_zextps256_ps512 (_mm256_load_ps (cellPtr)));
                const B candidate = simd::twiceMinusOne<Arch> (gate (2, v));
                const B c = simd::fmadd (gate (1, v), previousCell, gate (0, v) * candidate);
                const B h = gate (3, v) * simd::tanh<Arch> (c);

                if (full)
                {
                    c.store_aligned (cellPtr);
                    h.store_aligned (outPtr);
                }
                else
                {
                    _mm256_store_ps (cellPtr, _mm512_castps512_ps256 (c));
                    _mm256_store_ps (outPtr, _mm512_castps512_ps256 (h));
                }
            }
        }
#endif

        static constexpr int largestDivisorAtMost (int n, int limit)
        {
            for (int d = limit < n ? limit : n; d > 1; --d)
                if (n % d == 0)
                    return d;
            return 1;
        }

        static bool isCandidateColumn (int col) noexcept
        {
            return col >= 2 * HiddenSize && col < 3 * HiddenSize;
        }
        static T scaleIn (int col, T value) noexcept
        {
            return isCandidateColumn (col) ? value * 2.0f : value;
        }
        static T scaleOut (int col, T value) noexcept
        {
            return isCandidateColumn (col) ? value * 0.5f : value;
        }

        static void checkMatrix (const std::vector<std::vector<T>>& m, int rows, const char* what)
        {
            bool ok = m.size() >= (size_t) rows;
            for (size_t r = 0; ok && r < (size_t) rows; ++r)
                ok = m[r].size() >= (size_t) numGateValues;

            if (! ok)
                throw std::invalid_argument (std::string ("LSTMLayerT: ") + what + " needs " + std::to_string (rows) + " rows of " + std::to_string (numGateValues) + " values");
        }

        template <typename, int, int>
        friend struct LSTMModelT;

        static constexpr size_t inputCount = (size_t) InSize;
        static constexpr size_t unitCount = (size_t) HiddenSize;
        static constexpr size_t gateCount = (size_t) numGateValues;

        alignas (64) T kernel[inputCount][gateCount]{};
        alignas (64) T recurrentKernel[unitCount][gateCount]{};
        alignas (64) T bias[gateCount]{};
        alignas (64) T outs[unitCount]{};
        alignas (64) T cellState[unitCount]{};
    };
} // namespace vexo::nn
