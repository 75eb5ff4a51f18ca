/*
 * Counts silent samples, then steps the model while recording its outputs, then copies those
 * outputs once the state returns to the saved one. The mode, the saved state and the position
 * carry over from block to block. During replay the model itself stands still, so wake has to run
 * before it computes anything else.
 */
#include "models/SilenceCycle.h"

#include <algorithm>

namespace vexo
{
    void SilenceCycle::reset() noexcept
    {
        listen (firstWait);
    }

    void SilenceCycle::listen (int nextWait) noexcept
    {
        mode = Mode::listening;
        silentSamples = 0;
        wait = nextWait;
        period = 0;
        position = 0;
    }

    void SilenceCycle::step (MachineModel& model, float* sample) noexcept
    {
        // A two-input model steps with its conditioning input where it stands (playSilence
        // refuses blocks where it moves).
        if (model.inputSize == 2)
            model.processSamples (sample, 1, model.previousParam);
        else
            model.processSamples (sample, 1);
    }

    bool SilenceCycle::playSilence (MachineModel& model, float* samples, int numSamples, float param) noexcept
    {
        // The negated equality also refuses a NaN, which never compares equal.
        if (model.inputSize == 2 && ! (param == model.previousParam))
        {
            wake (model);
            return false;
        }

        if (mode == Mode::listening)
        {
            silentSamples += numSamples;

            // With the first wait of 1024 and blocks of 512, the third block (1536) is the first
            // to be watched, from its first sample.
            if (silentSamples <= wait)
                return false;

            model.saveState (start);
            watchedSteps = 0;
            mode = Mode::watching;
        }

        auto done = 0;

        for (; mode == Mode::watching && done < numSamples; ++done)
        {
            step (model, samples + done);
            outputs[(size_t) watchedSteps++] = samples[done];

            if (model.isInState (start))
            {
                // The model now stands at the start of the cycle again, so the next sample is
                // outputs[0].
                period = watchedSteps;
                position = 0;
                mode = Mode::replaying;
            }
            else if (watchedSteps == longestPeriod)
            {
                // Doubles the wait, 1024 to 2048 and so on up to 65536; leaving watching here also
                // keeps watchedSteps within outputs.
                listen (std::min (2 * wait, longestWait));
            }
        }

        if (mode == Mode::replaying)
        {
            for (; done < numSamples; ++done)
            {
                samples[done] = outputs[(size_t) position];
                position = position + 1 == period ? 0 : position + 1;
            }
        }
        else if (done < numSamples)
        {
            // No cycle found this time: the rest of the block is computed as usual.
            if (model.inputSize == 2)
                model.processSamples (samples + done, numSamples - done, param);
            else
                model.processSamples (samples + done, numSamples - done);
        }

        return true;
    }

    void SilenceCycle::wake (MachineModel& model) noexcept
    {
        // Only a replay leaves the model behind; while watching, it has really taken each step. At
        // position 3 it needs three steps from the start, however many whole cycles were played.
        if (mode == Mode::replaying)
        {
            model.restoreState (start);

            for (int k = 0; k < position; ++k)
            {
                auto zero = 0.0f;
                step (model, &zero);
            }
        }

        if (mode != Mode::listening || silentSamples > 0)
            listen (firstWait);
    }
} // namespace vexo
