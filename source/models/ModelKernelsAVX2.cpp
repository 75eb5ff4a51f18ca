// AVX2 + FMA block loops. CMakeLists.txt compiles this unit alone with -mavx2 -mfma; it is only
// called after the CPU has reported both (ModelKernelsBaseline.cpp).

#include "models/ModelKernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#define VEXO_KERNEL_ISA avx2
#include "models/ModelKernelsImpl.h"

namespace vexo::models::kernels
{
    namespace
    {
        using Loops = avx2::BlockLoops<xsimd::fma3<xsimd::avx2>>;
        constexpr Table table{ "avx2+fma", &Loops::processSingle, &Loops::processSinglePair, &Loops::processConditioned };
    } // namespace

    const Table* avx2Table() noexcept
    {
        return &table;
    }
} // namespace vexo::models::kernels
#else
const vexo::models::kernels::Table* vexo::models::kernels::avx2Table() noexcept
{
    return nullptr;
}
#endif
