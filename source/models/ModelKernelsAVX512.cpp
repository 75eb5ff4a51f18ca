// AVX-512 block loops: the matrix and the per-unit part on 16-float vectors (the per-unit part works
// on the sigmoid vectors in registers), the dense layer on 8-float intrinsics, so this unit uses
// none of the xsimd 8-float code of the AVX2 unit (which the two would otherwise both define).
// CMakeLists.txt compiles this unit alone with -mavx512f -mavx2 -mfma; it is only called after
// the CPU has reported all three.

#include "models/ModelKernels.h"

#if defined(__AVX512F__) && defined(__AVX2__) && defined(__FMA__)
#define VEXO_KERNEL_ISA avx512
#include "models/ModelKernelsImpl.h"

namespace vexo::models::kernels
{
    namespace
    {
        using Loops = avx512::BlockLoops<xsimd::avx512f>;
        constexpr Table table{ "avx512", &Loops::processSingle, &Loops::processSinglePair, &Loops::processConditioned };
    } // namespace

    const Table* avx512Table() noexcept
    {
        return &table;
    }
} // namespace vexo::models::kernels
#else
const vexo::models::kernels::Table* vexo::models::kernels::avx512Table() noexcept
{
    return nullptr;
}
#endif
