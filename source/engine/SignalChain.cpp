#include "SignalChain.h"

#include "engine/AutoGain.h"
#include "engine/Quantiser.h"
#include "state/ParameterTable.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace vexo
{
    namespace
    {
        using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

        constexpr double rampSeconds = 0.5;
        constexpr double autoGainRampSeconds = 1.0;
        constexpr float dcBlockerHz = 10.0f;
        // The high-pass runs 10 Hz below its knob, so its lowest setting (20 Hz) sits at the DC
        // blocker's 10 Hz and adds no low cut of its own.
        constexpr float highPassOffsetHz = 10.0f;
        constexpr int startupFadeLength = 3;

        /** First-order low-pass cut-off kept just below Nyquist, where the filter would turn unstable
            (only reachable at host rates below 40 kHz). */
        inline float stableLowPassHz (float hz, double sampleRate) noexcept
        {
            return std::min (hz, (float) (sampleRate * 0.5 * 0.99));
        }
    } // namespace

    SignalChain::SignalChain (ModelBank& modelsToUse)
        : models (modelsToUse)
    {
        modelChangeGain.jumpTo (1.0f);
    }

    SignalChain::~SignalChain()
    {
        delete incomingVoice.exchange (nullptr);
        delete retiredVoice.exchange (nullptr);
        delete activeUserVoice;
    }

    void SignalChain::playUserModel (std::unique_ptr<UserModelVoice> voice)
    {
        collectRetiredVoice();

        if (preparedRate > 0.0)
            voice->voice.prepare (preparedRate, preparedBlockSize, preparedChannels);

        builtInRequested.store (false, std::memory_order_release);
        delete incomingVoice.exchange (voice.release(), std::memory_order_acq_rel); // one the audio thread never took
    }

    void SignalChain::playBuiltInModels()
    {
        collectRetiredVoice();
        delete incomingVoice.exchange (nullptr, std::memory_order_acq_rel);
        builtInRequested.store (true, std::memory_order_release);
    }

    void SignalChain::collectRetiredVoice()
    {
        delete retiredVoice.exchange (nullptr, std::memory_order_acq_rel);
    }

    void SignalChain::changeVoice() noexcept
    {
        auto* next = incomingVoice.exchange (nullptr, std::memory_order_acq_rel);
        const auto toBuiltIn = builtInRequested.exchange (false, std::memory_order_acq_rel);

        if (next == nullptr && ! (toBuiltIn && activeUserVoice != nullptr))
            return;

        retiredVoice.store (activeUserVoice, std::memory_order_release);
        activeUserVoice = next;
        activeVoice = next != nullptr ? &next->voice : &builtInVoice;
        activeVoice->restartAt (samplesSincePreparation);
        latencyInUse.store (activeVoice->getLatencySamples(), std::memory_order_relaxed);
    }

    bool SignalChain::continueFrom (const SignalChain& settled)
    {
        const auto changing = [] (const SignalChain& chain)
        { return chain.modelChange != ModelChange::none || chain.incomingVoice.load() != nullptr || chain.builtInRequested.load(); };

        if (changing (*this) || changing (settled) || (activeUserVoice == nullptr) != (settled.activeUserVoice == nullptr)
            || preparedRate != settled.preparedRate || preparedBlockSize != settled.preparedBlockSize || preparedChannels != settled.preparedChannels)
            return false;

        if (activeUserVoice != nullptr ? ! activeUserVoice->voice.continueFrom (settled.activeUserVoice->voice) : ! builtInVoice.continueFrom (settled.builtInVoice))
            return false;

        meters.continueFrom (settled.meters);
        sampleReducers = settled.sampleReducers;
        reducedRateInUse = settled.reducedRateInUse;
        antiAliasCutoffHz = settled.antiAliasCutoffHz;
        antiAlias = settled.antiAlias;
        lowPass = settled.lowPass;
        highPass = settled.highPass;
        dcBlocker = settled.dcBlocker;
        antiAliasState = settled.antiAliasState;
        lowPassState = settled.lowPassState;
        highPassState = settled.highPassState;
        dcBlockerState = settled.dcBlockerState;
        dryDelays = settled.dryDelays;
        dryDelay = settled.dryDelay;
        samplesToWait = settled.samplesToWait;
        modelChangeGain = settled.modelChangeGain;
        latencyInUse.store (settled.latencyInUse.load());
        samplesSincePreparation = settled.samplesSincePreparation;
        inputTrimGain = settled.inputTrimGain;
        driveGain = settled.driveGain;
        autoGain = settled.autoGain;
        wetGain = settled.wetGain;
        dryGain = settled.dryGain;
        outputTrimGain = settled.outputTrimGain;
        driveFollower = settled.driveFollower;
        autoGainFollowsDrive = settled.autoGainFollowsDrive;
        inputTrimLinear = settled.inputTrimLinear;
        outputTrimLinear = settled.outputTrimLinear;
        autoGainLinear = settled.autoGainLinear;
        fadeGain = settled.fadeGain;
        fadeIncrement = settled.fadeIncrement;
        startupFadeBlocks = settled.startupFadeBlocks;
        lastAutoGainState = settled.lastAutoGainState;
        restOnSilence = settled.restOnSilence;
        lastBlockRestedBeforeModel = settled.lastBlockRestedBeforeModel;
        return true;
    }

    void SignalChain::advanceModelChange (int numSamples) noexcept
    {
        const auto requested = [this]
        { return incomingVoice.load (std::memory_order_acquire) != nullptr || builtInRequested.load (std::memory_order_acquire); };

        switch (modelChange)
        {
            case ModelChange::none:
                // One change at a time: the voice left by the last must have been collected.
                if (! requested() || retiredVoice.load (std::memory_order_acquire) != nullptr)
                    break;

                // Nothing has been heard since preparation (a host that restores a project after
                // preparing it): the models change at once, as if they had been there all along.
                if (samplesSincePreparation == 0)
                {
                    changeVoice();
                    break;
                }

                modelChange = ModelChange::fadingOut;
                modelChangeGain.setTarget (0.0f);
                break;

            case ModelChange::fadingOut:
                if (! modelChangeGain.isRamping())
                {
                    changeVoice();

                    // Silent until the new models' output has come round the trip once, so that it
                    // does not start abruptly inside the fade.
                    modelChange = ModelChange::waiting;
                    samplesToWait = latencyInUse.load (std::memory_order_relaxed);
                }
                break;

            case ModelChange::waiting:
                if (samplesToWait <= 0)
                {
                    modelChange = ModelChange::fadingIn;
                    modelChangeGain.setTarget (1.0f);
                }

                samplesToWait -= numSamples;
                break;

            case ModelChange::fadingIn:
                if (! modelChangeGain.isRamping())
                    modelChange = ModelChange::none;
                break;
        }
    }

    void SignalChain::prepare (double sampleRate, int maximumBlockSize, int numChannels)
    {
        const auto blockSize = juce::jmax (1, maximumBlockSize);

        dcBlocker.setCoefficients (ArrayCoefficients::makeHighPass (sampleRate, dcBlockerHz));

        for (auto& reducer : sampleReducers)
            reducer.setSourceRate (sampleRate);

        reducedRateInUse = std::numeric_limits<double>::quiet_NaN();

        // Nothing is processing: a change of models waiting to happen happens now.
        if (auto* next = incomingVoice.exchange (nullptr))
        {
            delete activeUserVoice;
            activeUserVoice = next;
        }
        else if (builtInRequested.load())
        {
            delete activeUserVoice;
            activeUserVoice = nullptr;
        }

        builtInRequested.store (false);
        collectRetiredVoice();
        modelChange = ModelChange::none;
        modelChangeGain.reset (sampleRate, modelChangeFadeSeconds);
        modelChangeGain.jumpTo (1.0f);

        samplesSincePreparation = 0;
        preparedRate = sampleRate;
        preparedBlockSize = blockSize;
        preparedChannels = numChannels;
        builtInVoice.prepare (sampleRate, blockSize, numChannels);
        dryDelay.prepare (ModelRateConverter::longestLatencyAt (sampleRate) - TwoSampleDelay::length, numChannels);

        if (activeUserVoice != nullptr)
            activeUserVoice->voice.prepare (sampleRate, blockSize, numChannels);

        activeVoice = activeUserVoice != nullptr ? &activeUserVoice->voice : &builtInVoice;
        latencyInUse.store (activeVoice->getLatencySamples());

        antiAliasState = {};
        lowPassState = {};
        highPassState = {};
        dcBlockerState = {};
        dryDelays = {};

        // Worked out again for the first block, at whatever rate the host then gives.
        for (auto* tuned : { &antiAlias, &lowPass, &highPass })
            *tuned = {};

        meters.prepare (sampleRate);

        for (auto* gain : { &inputTrimGain, &driveGain, &outputTrimGain, &dryGain, &wetGain })
            gain->reset (sampleRate, rampSeconds);

        autoGain.reset (sampleRate, autoGainRampSeconds);

        if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != blockSize)
            dryBuffer.setSize (numChannels, blockSize);

        startupFadeBlocks = startupFadeLength;
    }

    void SignalChain::tuneFilters (double sampleRate, float lowPassHz, float highPassHz, float antiAliasHz) noexcept
    {
        const auto tune = [sampleRate] (TunedSection& tuned, float hz, auto makeCoefficients)
        {
            if (tuned.sampleRate == sampleRate && tuned.hz == hz)
                return;

            tuned.section.setCoefficients (makeCoefficients (sampleRate, hz));
            tuned.sampleRate = sampleRate;
            tuned.hz = hz;
        };

        tune (highPass, highPassHz, ArrayCoefficients::makeFirstOrderHighPass);
        tune (lowPass, stableLowPassHz (lowPassHz, sampleRate), ArrayCoefficients::makeFirstOrderLowPass);
        tune (antiAlias, antiAliasHz, ArrayCoefficients::makeFirstOrderLowPass);
    }

    void SignalChain::setTargets (const ChainSettings& settings) noexcept
    {
        const auto remember = [] (Remembered& remembered, float setting, auto convert)
        {
            if (remembered.setting != setting)
            {
                remembered.value = convert (setting);
                remembered.setting = setting;
            }

            return remembered.value;
        };

        const auto decibelsToGain = [] (float db)
        { return juce::Decibels::decibelsToGain (db); };

        const auto mix = settings.dryMixPercent / 100.0f;

        inputTrimGain.setTarget (remember (inputTrimLinear, settings.inputTrimDb, decibelsToGain));

        const auto autoGainTarget = remember (autoGainLinear, settings.drive, [&settings] (float drive)
            { return vexo::autoGainTarget (settings.autoGainOn, drive); });

        // With the auto gain off, its law undoes the drive: it must move with the drive's glide, not
        // on a slower glide of its own, or a turn of Drive surges for as long as the two differ. It
        // stands at the new drive's value at once and follows the drive sample by sample until the
        // drive arrives. Its own, slower glide stays for the switch, and for the fade-in of a fresh
        // processor, whose drive rises from nothing.
        const auto driveMoves = settings.drive != driveGain.getTarget() && driveGain.getTarget() > 0.0f;

        if (autoGainTarget != autoGain.getTarget() && driveMoves && ! settings.autoGainOn && ! autoGain.isRamping())
        {
            autoGain.jumpTo (autoGainTarget);
            autoGainFollowsDrive = true;
        }
        else
        {
            autoGain.setTarget (autoGainTarget);
        }

        driveGain.setTarget (settings.drive);
        wetGain.setTarget (mix);
        dryGain.setTarget (1.0f - mix);
        outputTrimGain.setTarget (remember (outputTrimLinear, settings.outputTrimDb, decibelsToGain));
    }

    void SignalChain::process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, const ChainSettings& settings) noexcept
    {
        jassert (buffer.getNumChannels() == numOutputs && numOutputs >= 1 && numOutputs <= 2);

        const auto n = buffer.getNumSamples();
        const auto reducedRate = SampleReducer::reducedRate (settings.hostRate, (double) vexo::parameters::minimumReducedRateHz, settings.reduction);

        if (reducedRate != reducedRateInUse)
        {
            for (auto& reducer : sampleReducers)
                reducer.setTargetRate (reducedRate);

            reducedRateInUse = reducedRate;
            antiAliasCutoffHz = SampleReducer::antiAliasCutoff (reducedRate);
        }

        tuneFilters (settings.hostRate, settings.lowPassHz, settings.highPassHz - highPassOffsetHz, antiAliasCutoffHz);

        // Switching the auto gain ends the fade-in.
        if (settings.autoGainOn != lastAutoGainState)
        {
            lastAutoGainState = settings.autoGainOn;
            autoGainLinear.setting = std::numeric_limits<float>::quiet_NaN(); // its target depends on the switch
            startupFadeBlocks = 0;
        }

        advanceModelChange (n);
        samplesSincePreparation += n;
        setTargets (settings);
        driveFollower = driveGain;
        auto* const* channels = buffer.getArrayOfWritePointers();

        auto& voice = *activeVoice;
        const auto numDelayed = juce::jmin (numInputs, numOutputs);
        const auto resting = restOnSilence && isRestingBeforeModel (channels, numOutputs, n);
        lastBlockRestedBeforeModel = resting;

        if (resting)
        {
            // Zeros in, zeros to the model and to the dry path.
            for (int c = 0; c < numOutputs; ++c)
            {
                sampleReducers[(size_t) c].advanceThroughSilence (n);
                dryBuffer.clear (c, 0, n);
            }
        }

        for (int start = 0; start < n; start += gainRunLength)
        {
            const auto length = juce::jmin (gainRunLength, n - start);
            const InputGains gains{ inputTrimGain.nextRun (gainScratch[0].data(), length),
                driveGain.nextRun (gainScratch[1].data(), length) };

            if (resting)
                continue;

            if (numOutputs == 2)
                processBeforeModel<2> (channels, start, length, numDelayed, settings.foldToMono, gains);
            else
                processBeforeModel<1> (channels, start, length, numDelayed, settings.foldToMono, gains);
        }

        // The dry path is 2 samples late from the pass above; a resampled model's round trip takes
        // longer, and the rest of it is made up here.
        dryDelay.process (dryBuffer, n, latencyInUse.load (std::memory_order_relaxed) - TwoSampleDelay::length);
        voice.process (buffer, settings.drive, restOnSilence);

        const auto fading = startupFadeBlocks > 0;

        if (fading)
        {
            const auto fadeStart = 0.25f * (float) (4 - startupFadeBlocks);
            fadeGain = fadeStart;
            fadeIncrement = ((fadeStart + 0.25f) - fadeStart) / (float) n;
            --startupFadeBlocks;
        }

        for (int start = 0; start < n; start += gainRunLength)
        {
            const auto length = juce::jmin (gainRunLength, n - start);
            const OutputGains gains{ nextAutoGainRun (length),
                wetGain.nextRun (gainScratch[3].data(), length),
                dryGain.nextRun (gainScratch[4].data(), length),
                outputTrimGain.nextRun (gainScratch[5].data(), length),
                modelChangeGain.nextRun (gainScratch[7].data(), length) };

            if (numOutputs == 2)
                fading ? processAfterModel<2, true> (channels, start, length, gains) : processAfterModel<2, false> (channels, start, length, gains);
            else
                fading ? processAfterModel<1, true> (channels, start, length, gains) : processAfterModel<1, false> (channels, start, length, gains);
        }

        // As the framework's filter does at the end of each block: a state within 1e-8 of zero
        // becomes zero, so that a decaying tail never lingers in denormals.
        for (auto& state : dcBlockerState)
            FilterSections::SecondOrder::settle (state);

        if (n > 0)
            meters.publish();
    }

    bool SignalChain::isRestingBeforeModel (const float* const* channels, int numChannels, int numSamples) const noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto& delayed = dryDelays[(size_t) c].history;

            if (! sampleReducers[(size_t) c].holdsSilence() || antiAliasState[(size_t) c] != 0.0f
                || delayed[0] != 0.0f || delayed[1] != 0.0f || delayed[2] != 0.0f)
                return false;
        }

        for (int c = 0; c < numChannels; ++c)
            if (! isDigitalSilence (channels[c], numSamples))
                return false;

        return true;
    }

    GainRamp::Run SignalChain::nextAutoGainRun (int numSamples) noexcept
    {
        auto run = autoGain.nextRun (gainScratch[2].data(), numSamples);

        if (! autoGainFollowsDrive)
            return run;

        // law (drive) = law (target) × target / drive: the law is inversely proportional to the
        // drive. When the drive arrives the ratio is exactly 1, and the gain is the law's own value.
        const auto drive = driveFollower.nextRun (gainScratch[6].data(), numSamples);
        const auto driveTarget = driveFollower.getTarget();
        auto* gains = gainScratch[2].data();

        for (int i = 0; i < numSamples; ++i)
            gains[i] = run[i] * (driveTarget / drive[i]);

        autoGainFollowsDrive = driveFollower.isRamping();
        return { gains, run.constant };
    }

    template <int numChannels>
    void SignalChain::processBeforeModel (float* const* channels, int start, int numSamples, int numDelayed, bool foldToMono, const InputGains& gains) noexcept
    {
        const auto section = antiAlias.section;
        auto filterState = antiAliasState;
        auto delays = dryDelays;
        auto& reducers = sampleReducers;
        std::array<float*, 2> dry{ dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (numChannels - 1) };

        for (int i = start, g = 0; g < numSamples; ++i, ++g)
        {
            std::array<float, (size_t) numChannels> wet;

            for (int c = 0; c < numChannels; ++c)
            {
                const auto x = channels[c][i];
                dry[(size_t) c][i] = c < numDelayed ? delays[(size_t) c].process (x) : x;

                const auto driven = (x * gains.inputTrim[g]) * gains.drive[g];

                // Inverted before the model: the machine's line-output stage inverts, so the
                // model's output comes back in phase with the dry path that Dry Mix blends in.
                wet[(size_t) c] = section.process (-reducers[(size_t) c].processSample (vexo::quantise (driven)), filterState[(size_t) c]);
            }

            if constexpr (numChannels == 2)
                if (foldToMono)
                    wet[0] = wet[1] = 0.5f * (wet[0] + wet[1]);

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = juce::jlimit (-MachineModel::largestInput, MachineModel::largestInput, wet[(size_t) c]);
        }

        antiAliasState = filterState;
        dryDelays = delays;
    }

    template <int numChannels, bool fading>
    void SignalChain::processAfterModel (float* const* channels, int start, int numSamples, const OutputGains& gains) noexcept
    {
        const auto dc = dcBlocker;
        const auto low = lowPass.section;
        const auto high = highPass.section;
        auto dcState = dcBlockerState;
        auto lowState = lowPassState;
        auto highState = highPassState;
        auto detectors = meters.getDetectors();
        auto fade = fadeGain;
        std::array<const float*, 2> dry{ dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (numChannels - 1) };

        for (int i = start, g = 0; g < numSamples; ++i, ++g)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto y = dc.process (channels[c][i], dcState[(size_t) c]);

                if constexpr (fading)
                    y *= fade;

                y = (y * gains.autoGain[g]) * gains.wet[g];
                y = high.process (low.process (y, lowState[(size_t) c]), highState[(size_t) c]);
                y = ((y + dry[(size_t) c][i] * gains.dry[g]) * gains.outputTrim[g]) * gains.modelChange[g];
                channels[c][i] = y;

                // The meters' law is twice the peak: the strip is full from -6 dBFS up, which the
                // window's scale is drawn for.
                detectors[(size_t) c].update (std::abs (y + y));
            }

            // A mono block feeds both meters.
            if constexpr (numChannels == 1)
                detectors[1].update (std::abs (channels[0][i] + channels[0][i]));

            if constexpr (fading)
                fade += fadeIncrement;
        }

        fadeGain = fade;
        dcBlockerState = dcState;
        lowPassState = lowState;
        highPassState = highState;
        meters.getDetectors() = detectors;
    }
} // namespace vexo
