// Baseline block loops: the instruction set the whole product is compiled for (SSE2 on x86-64).

#define VEXO_KERNEL_ISA baseline
#include "models/ModelKernelsImpl.h"

namespace vexo::models::kernels
{
    namespace
    {
        using Loops = baseline::BlockLoops<xsimd::default_arch>;
        constexpr Table baselineLoops{ "baseline", &Loops::processSingle, &Loops::processSinglePair, &Loops::processConditioned };
    } // namespace

    const Table* baselineTable() noexcept
    {
        return &baselineLoops;
    }
} // namespace vexo::models::kernels
