#pragma once

#include <cstdio>
#include <cstdlib>

/** A broken property is a finding like a crash: report it and abort, so libFuzzer keeps the input. */
#define VEXO_FUZZ_CHECK(condition, what)                                                \
    do                                                                                  \
    {                                                                                   \
        if (! (condition))                                                              \
        {                                                                               \
            std::fprintf (stderr, "fuzz property broken: %s (%s)\n", what, #condition); \
            std::abort();                                                               \
        }                                                                               \
    } while (false)
