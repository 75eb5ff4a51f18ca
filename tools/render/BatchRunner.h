#pragma once

#include "BatchPlan.h"
#include "BatchSummary.h"

namespace vexo::render
{
    /** Renders a batch on `options.jobs` threads. Each file gets a processor of its own, built and
        set up (model, preset, --set, read once for the whole batch) on the calling message thread
        by a ProcessorSupply and prepared with vexo::prepareSettled on its thread, so a file sounds
        the same whichever thread renders it and whatever came before, and as it does rendered
        alone. A file that fails is reported in one line on stderr and the others go on. Outputs
        are written whole or not at all; an InterruptGuard's signal stops the batch between blocks
        and leaves only finished files. One progress bar covers the whole batch. */
    BatchResult runBatch (const RenderOptions& options, const std::vector<BatchItem>& items);
} // namespace vexo::render
