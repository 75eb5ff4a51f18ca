#pragma once

#include <cstdint>
#include <type_traits>

#include <xsimd/xsimd.hpp>

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

/** Vector maths for the model layers, written once for every xsimd architecture.

    Everything here is a template on the xsimd architecture `A`, so that the same source can be
    compiled into several translation units with different instruction-set flags (SSE2 baseline,
    AVX2 + FMA, AVX-512) without two of them ever sharing a symbol: each instantiation carries
    its architecture in its mangled name. Keep it that way: a plain inline function here would be
    emitted by each of those units and the linker could pick the AVX-512 copy for the baseline.

    xsimd 8.1 (Debian) notes: it has `hadd` (no `reduce_add`), and its `fma` for `avx512f` falls
    back to a multiply and an add, so `fmadd` below calls the intrinsic there. xsimd's 8-float
    types share their register code between `avx2` and `fma3<avx2>`, so only the AVX2 unit uses
    8-float vectors, as `fma3<avx2>`.
*/
namespace vexo::nn::simd
{
    /** a * b + c, fused (one rounding) where the architecture has FMA, else multiply then add. */
    template <class A>
    inline xsimd::batch<float, A> fmadd (const xsimd::batch<float, A>& a,
        const xsimd::batch<float, A>& b,
        const xsimd::batch<float, A>& c) noexcept
    {
#if defined(__AVX512F__)
        if constexpr (std::is_same_v<A, xsimd::avx512f>)
            return _mm512_fmadd_ps (a, b, c);
        else
#endif
            return xsimd::fma (a, b, c);
    }

    /** 2 s - 1 rounded once, as a fused multiply-add gives it (the doubling is exact), in two
        adds that leave the multiply units to the matrix. */
    template <class A>
    inline xsimd::batch<float, A> twiceMinusOne (const xsimd::batch<float, A>& s) noexcept
    {
        using B = xsimd::batch<float, A>;
        return (s + s) + B (-1.0f);
    }

    /** Logistic sigmoid 1 / (1 + exp(-z)), accurate to a few units in the last place.

        exp is the Cephes single-precision algorithm: n = round(x / ln 2), r = x - n ln 2 in two
        parts, a degree-6 polynomial for exp(r), scaled by 2^n in the exponent bits. The
        argument is clamped to [-87, 87] so that 2^n stays a normal number; the sigmoid is then
        exactly 1 or below 1.7e-38 there, as it would be without the clamp. A NaN argument gives a
        finite value (the clamp swallows it), so a NaN sample cannot poison the recurrent state. */
    template <class A>
    inline xsimd::batch<float, A> sigmoid (const xsimd::batch<float, A>& z) noexcept
    {
        using B = xsimd::batch<float, A>;
        using I = xsimd::batch<int32_t, A>;

        const B x = xsimd::min (xsimd::max (-z, B (-87.0f)), B (87.0f));
        const I n = xsimd::nearbyint_as_int (x * B (1.44269504088896341f));
        const B nf = xsimd::to_float (n);

        B r = fmadd (nf, B (-0.693359375f), x);
        r = fmadd (nf, B (2.12194440e-4f), r);

        B p = B (1.9875691500e-4f);
        p = fmadd (p, r, B (1.3981999507e-3f));
        p = fmadd (p, r, B (8.3334519073e-3f));
        p = fmadd (p, r, B (4.1665795894e-2f));
        p = fmadd (p, r, B (1.6666665459e-1f));
        p = fmadd (p, r, B (5.0000001201e-1f));
        p = fmadd (p, r * r, r + B (1.0f));

        // p 2^n by adding n to the exponent bits of p: the product is exact either way (where it
        // would not be a normal number, 1 + it rounds to 1 all the same), and an integer add
        // leaves the multiply-add units to the matrix.
        const B scaled = xsimd::bitwise_cast<B> (xsimd::bitwise_cast<I> (p) + (n << 23));
        return B (1.0f) / (scaled + B (1.0f));
    }

    /** tanh z = 2 sigmoid(2z) - 1; the doubling is exact, the result is good to about 2e-7. */
    template <class A>
    inline xsimd::batch<float, A> tanh (const xsimd::batch<float, A>& z) noexcept
    {
        return twiceMinusOne<A> (sigmoid<A> (z + z));
    }
} // namespace vexo::nn::simd
