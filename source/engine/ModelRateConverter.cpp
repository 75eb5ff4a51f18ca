#include "ModelRateConverter.h"

#include <cmath>

namespace vexo
{
    void ModelRateConverter::prepare (double hostRate, double modelRate, double modelLagSamples, int maximumBlockSize, int numChannels)
    {
        const auto host = (int) std::lround (hostRate);
        const auto model = (int) std::lround (modelRate);
        active = host != model && Resampler::canConvert (host, model) && Resampler::canConvert (model, host);
        latency = 0;

        if (! active)
            return;

        // The return trip's first output must find the model's output for it already made: its
        // reach into the model's output, the model's latency and one sample of rounding, in host
        // samples, after what the trip there waits for.
        const auto hostPerModel = (double) host / model;
        const auto toModelReach = Resampler::halfSpanFor (host, model);
        const auto fromModelReach = Resampler::halfSpanFor (model, host);
        const auto delay = toModelReach + (int) std::ceil ((fromModelReach + modelLatency + 1) * hostPerModel);
        latency = delay + (int) std::lround (modelLagSamples * hostPerModel);

        const auto largestModelBlock = (int) std::ceil (maximumBlockSize / hostPerModel) + 2;
        const auto firstReturnPosition = -(double) delay * model / host + modelLatency;

        for (auto& converter : toModel)
            converter.prepare (host, model, 0.0, maximumBlockSize);

        for (auto& converter : fromModel)
            converter.prepare (model, host, firstReturnPosition, largestModelBlock);

        modelRateBuffer.setSize (juce::jlimit (1, 2, numChannels), largestModelBlock);
    }
} // namespace vexo
