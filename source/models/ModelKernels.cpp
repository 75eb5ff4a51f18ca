// The run-time choice of the fastest block loops this CPU runs.

#include "models/ModelKernels.h"

namespace vexo::models::kernels
{
    namespace
    {
        bool cpuHas (Isa isa) noexcept
        {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
            // GCC requires this before __builtin_cpu_supports when the caller may run ahead of
            // static constructors; repeating it is harmless.
            __builtin_cpu_init();
            switch (isa)
            {
                case Isa::baseline:
                    return true;
                case Isa::avx2:
                    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
                case Isa::avx512:
                    // Tests each instruction set the unit is compiled with, since its code may use
                    // them all.
                    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
            }
            return false;
#else
            return isa == Isa::baseline;
#endif
        }

        const Table& choose() noexcept
        {
            // Widest first: with AVX2 and FMA but no AVX-512, the first lookup gives nullptr and
            // the second returns the AVX2 table.
            for (auto isa : { Isa::avx512, Isa::avx2 })
                if (const auto* t = tableFor (isa))
                    return *t;

            return *baselineTable();
        }
    } // namespace

    const Table* tableFor (Isa isa) noexcept
    {
        // Must come first: a non-null table only proves that the build has the loops, not that
        // this CPU can run them.
        if (! cpuHas (isa))
            return nullptr;

        switch (isa)
        {
            case Isa::baseline:
                return baselineTable();
            case Isa::avx2:
                return avx2Table();
            case Isa::avx512:
                return avx512Table();
        }
        return nullptr;
    }

    const Table& best() noexcept
    {
        // Initialised once, even under concurrent first calls, so the results' last bits cannot
        // change mid-process.
        static const Table& chosen = choose();
        return chosen;
    }
} // namespace vexo::models::kernels
