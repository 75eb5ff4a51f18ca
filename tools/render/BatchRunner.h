#pragma once

#include "BatchPlan.h"
#include "BatchSummary.h"

namespace vexo::render
{
    /** Renders a batch on `options.jobs` threads. Each thread owns a processor, built and set up
        (model, preset, --set) here on the calling message thread; per file it is prepared afresh
        with vexo::prepareSettled, so a file sounds the same whichever thread renders it and
        whatever came before. A file that fails is reported in one line on stderr and the others go
        on. Outputs are written whole or not at all; an InterruptGuard's signal stops the batch
        between blocks and leaves only finished files. One progress bar covers the whole batch. */
    BatchResult runBatch (const RenderOptions& options, const std::vector<BatchItem>& items);
} // namespace vexo::render
