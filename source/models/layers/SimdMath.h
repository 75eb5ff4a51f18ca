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

    /** The constants of `sigmoid` and `tanh` as vectors. A loop that runs other work between
        its sigmoids can make these once and keep them in registers, instead of loading each one
        from memory at every use. */
    template <class A>
    struct ActivationConstants
    {
        using B = xsimd::batch<float, A>;

        B lowest = B (-87.0f), highest = B (87.0f), log2e = B (1.44269504088896341f);
        B ln2High = B (-0.693359375f), ln2Low = B (2.12194440e-4f);
        B p0 = B (1.9875691500e-4f), p1 = B (1.3981999507e-3f), p2 = B (8.3334519073e-3f);
        B p3 = B (4.1665795894e-2f), p4 = B (1.6666665459e-1f), p5 = B (5.0000001201e-1f);
        B one = B (1.0f), minusOne = B (-1.0f);
    };

    /** Hides the values of `k` from the compiler, so that through a loop it keeps them in
        registers; knowing them constant, it would load each from memory again at every use. */
    template <class A>
    inline void holdInRegisters (ActivationConstants<A>& k) noexcept
    {
        asm volatile(""
                     : "+v"(k.lowest.data), "+v"(k.highest.data), "+v"(k.log2e.data), "+v"(k.ln2High.data), "+v"(k.ln2Low.data),
                     "+v"(k.p0.data), "+v"(k.p1.data), "+v"(k.p2.data), "+v"(k.p3.data), "+v"(k.p4.data), "+v"(k.p5.data),
                     "+v"(k.one.data), "+v"(k.minusOne.data));
    }

    /** 2 s - 1 rounded once, as a fused multiply-add gives it (the doubling is exact), in two
        adds that leave the multiply units to the matrix. */
    template <class A>
    inline xsimd::batch<float, A> twiceMinusOne (const xsimd::batch<float, A>& s, const ActivationConstants<A>& k = {}) noexcept
    {
        return (s + s) + k.minusOne;
    }

    /** Logistic sigmoid 1 / (1 + exp(-z)), accurate to a few units in the last place.

        exp is the Cephes single-precision algorithm: n = round(x / ln 2), r = x - n ln 2 in two
        parts, a degree-6 polynomial for exp(r), scaled by 2^n in the exponent bits. The
        argument is clamped to [-87, 87] so that 2^n stays a normal number; the sigmoid is then
        exactly 1 or below 1.7e-38 there, as it would be without the clamp. A NaN argument gives a
        finite value (the clamp swallows it), so a NaN sample cannot poison the recurrent state. */
    template <class A>
    inline xsimd::batch<float, A> sigmoid (const xsimd::batch<float, A>& z, const ActivationConstants<A>& k = {}) noexcept
    {
        using B = xsimd::batch<float, A>;
        using I = xsimd::batch<int32_t, A>;

        const B x = xsimd::min (xsimd::max (-z, k.lowest), k.highest);
        const I n = xsimd::nearbyint_as_int (x * k.log2e);
        const B nf = xsimd::to_float (n);

        B r = fmadd (nf, k.ln2High, x);
        r = fmadd (nf, k.ln2Low, r);

        B p = fmadd (k.p0, r, k.p1);
        p = fmadd (p, r, k.p2);
        p = fmadd (p, r, k.p3);
        p = fmadd (p, r, k.p4);
        p = fmadd (p, r, k.p5);
        p = fmadd (p, r * r, r + k.one);

        // p 2^n by adding n to the exponent bits of p: the product is exact either way (where it
        // would not be a normal number, 1 + it rounds to 1 all the same), and an integer add
        // leaves the multiply-add units to the matrix.
        const B scaled = xsimd::bitwise_cast<B> (xsimd::bitwise_cast<I> (p) + (n << 23));
        return k.one / (scaled + k.one);
    }

    /** tanh z = 2 sigmoid(2z) - 1; the doubling is exact, the result is good to about 2e-7. */
    template <class A>
    inline xsimd::batch<float, A> tanh (const xsimd::batch<float, A>& z, const ActivationConstants<A>& k = {}) noexcept
    {
        return twiceMinusOne<A> (sigmoid<A> (z + z, k), k);
    }
} // namespace vexo::nn::simd
