// AVX-512 block loops: the matrix on 16-float vectors, the per-unit part on 8-float AVX2 vectors
// with FMA (40 units are five of those; xsimd::avx2 here, not fma3<avx2> as in the AVX2 unit, so
// that no template instantiation is shared with that unit). CMakeLists.txt compiles this unit alone with
// -mavx512f -mavx2 -mfma; it is only called after the CPU has reported all three.

#include "models/ModelKernels.h"

#if defined(__AVX512F__) && defined(__AVX2__) && defined(__FMA__)
#include "models/ModelKernelsImpl.h"

namespace vexo::models::kernels
{
    namespace
    {
        using Loops = BlockLoops<xsimd::avx512f, xsimd::avx2>;
        constexpr Table avx512{ "avx512", &Loops::processSingle, &Loops::processSinglePair, &Loops::processConditioned };
    } // namespace

    const Table* avx512Table() noexcept
    {
        return &avx512;
    }
} // namespace vexo::models::kernels
#else
const vexo::models::kernels::Table* vexo::models::kernels::avx512Table() noexcept
{
    return nullptr;
}
#endif
