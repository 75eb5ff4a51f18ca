#include "ModelRateConverter.h"

#include "models/ModelDocumentChecks.h"

#include <algorithm>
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

        const auto hostPerModel = (double) host / model;
        hostHz = host;
        modelHz = model;
        delay = roundTripDelay (host, model);
        latency = delay + (int) std::lround (modelLagSamples * hostPerModel);

        const auto largestModelBlock = (int) std::ceil (maximumBlockSize / hostPerModel) + 2;

        for (auto& converter : toModel)
            converter.prepare (host, model, 0.0, maximumBlockSize);

        for (auto& converter : fromModel)
            converter.prepare (model, host, -(double) delay * model / host + modelLatency, largestModelBlock);

        modelRateBuffer.setSize (juce::jlimit (1, 2, numChannels), largestModelBlock);
    }

    int ModelRateConverter::roundTripDelay (int host, int model)
    {
        // The return trip's first output must find the model's output for it already made: its
        // reach into the model's output, the model's latency and two samples of rounding and grid
        // offset (see restartAt), in host samples, after what the trip there waits for.
        return Resampler::halfSpanFor (host, model) + (int) std::ceil ((Resampler::halfSpanFor (model, host) + modelLatency + 2) * (double) host / model);
    }

    int ModelRateConverter::longestLatencyAt (double hostRate)
    {
        // The round trip is longest at the far ends of the rates; a few samples of model lag on top.
        constexpr int lagRoom = 16;
        const auto host = (int) std::lround (hostRate);
        return std::max (roundTripDelay (host, (int) vexo::models::document::lowestTrainedRate),
                   roundTripDelay (host, (int) vexo::models::document::highestTrainedRate)) +
            lagRoom;
    }

    void ModelRateConverter::restartAt (juce::int64 hostSample) noexcept
    {
        // The model's samples fall where they would had the stream started at sample 0: the first
        // is `offset` / model host samples in, and the return trip's positions move with it.
        const auto offset = (double) ((-(hostSample % hostHz) * modelHz % hostHz + hostHz) % hostHz);

        for (auto& converter : toModel)
            converter.restart (offset / (double) modelHz);

        for (auto& converter : fromModel)
            converter.restart ((-(double) delay * (double) modelHz - offset) / (double) hostHz + modelLatency);
    }
} // namespace vexo
