#pragma once

#include "engine/DryDelay.h"
#include "engine/FilterSections.h"
#include "engine/GainRamp.h"
#include "engine/ModelVoice.h"
#include "engine/OutputMeters.h"
#include "engine/SampleReducer.h"
#include "engine/TwoSampleDelay.h"
#include "models/ModelBank.h"
#include "state/ParameterTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>

namespace vexo
{
    /** The settings one block is processed with, in the parameters' own units; the processor fills
        every field from its parameters for each block. */
    struct ChainSettings
    {
        double hostRate{};
        float inputTrimDb{};
        float drive{};
        float reduction{};
        bool foldToMono{};
        bool autoGainOn{};
        float lowPassHz{};
        float highPassHz{};
        float dryMixPercent{};
        float outputTrimDb{};
    };

    /** The audio path of one block, from the input to the meters:

        input trim, drive -> sample reducer, anti-alias low-pass, mono fold -> machine model -> DC
        blocker, start-up fade, auto gain, wet gain -> low- and high-pass -> plus the dry input,
        2 samples late -> output trim -> meters.

        At a host rate without a model of its own the model runs at its own rate through a
        resampler, and the dry input arrives as late as that round trip (getLatencySamples()).

        The models are the built-in bank's, or a user's model handed over with playUserModel: the
        chain fades its output out, changes models at a block's start, stays silent for the new
        models' latency and fades back in, so a change never clicks, allocates or waits; the
        models it leaves are freed on the message thread (collectRetiredVoice).

        The stages before the model run in one pass over the block and those after it in another,
        both channels side by side, so that the filters' feedback chains overlap; coefficients and
        gains are worked out again only when a setting has changed. Every buffer is sized in prepare,
        so process neither allocates nor locks. The model bank must outlive the chain.
    */
    class SignalChain
    {
    public:
        explicit SignalChain (ModelBank& modelsToUse);
        ~SignalChain();

        /** Sizes every stage for at most `maximumBlockSize` samples of `numChannels` channels, puts
            every filter, delay and model at rest and chooses the rate's models. The gains glide from
            where they were to the settings of the next block. [message thread, while not processing] */
        void prepare (double sampleRate, int maximumBlockSize, int numChannels);

        /** Processes one block of at most the prepared size in place. `numInputs` of its channels
            carry input; the rest arrive silent. [audio thread] */
        void process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, const ChainSettings& settings) noexcept;

        OutputMeters& getMeters() noexcept { return meters; }

        /** How late the output is against the input with the models playing now: 2 samples, or
            the resampled model's round trip. [any thread] */
        int getLatencySamples() const noexcept { return latencyInUse.load (std::memory_order_relaxed); }

        /** Whether the models playing run at their own rate through a resampler. [not while processing] */
        bool isResamplingModels() const noexcept { return activeVoice->isResampling(); }

        /** The bank playing: the built-in one or the user's. [not while processing] */
        const ModelBank& getPlayingBank() const noexcept { return activeVoice->getBank(); }

        /** Hands a user's model to the chain, prepared here when the chain has been prepared; it
            plays from the next blocks on, after a short fade. A model handed over before that is
            replaced. [message thread] */
        void playUserModel (std::unique_ptr<UserModelVoice> voice);

        /** Goes back to the built-in models, in the same way. [message thread] */
        void playBuiltInModels();

        /** Frees the models the audio thread has left; call now and then. [message thread] */
        void collectRetiredVoice();

        /** Takes over where `settled` stands, as if this chain had processed all it processed:
            every filter, delay, gain, meter and model state. Both must be prepared alike (rate,
            block size, channels) and play the same kind of machine with no change of models under
            way; otherwise nothing changes and it returns false. So a batch can settle one chain
            and start every file from there. [message thread, while neither processes] */
        bool continueFrom (const SignalChain& settled);

        /** The fade a change of models takes out and in again, each way. */
        static constexpr double modelChangeFadeSeconds = 0.005;

        /** Blocks left of the fade-in that follows a preparation. */
        int getStartupFadeBlocks() const noexcept { return startupFadeBlocks; }

        /** Ends the fade-in at once, as a processor that has played for a while has it. */
        void skipStartupFade() noexcept { startupFadeBlocks = 0; }

        /** Whether stretches of digital silence skip the work whose result cannot change (on by
            default): the stages before the model, once at rest, and the model's own computing,
            once it runs round its cycle on silence (SilenceCycle). The output is the same either
            way; off, every sample is computed. [message thread, while not processing] */
        void setRestsOnSilence (bool shouldRest) noexcept { restOnSilence = shouldRest; }

        /** Whether the last block skipped the stages before the model. */
        bool restedBeforeModel() const noexcept { return lastBlockRestedBeforeModel; }

        bool isDriveRamping() const noexcept { return driveGain.isRamping(); }
        bool isAutoGainRamping() const noexcept { return autoGain.isRamping(); }

        /** The gain the auto gain glides to, or stays at. */
        float getAutoGainTarget() const noexcept { return autoGain.getTarget(); }

    private:
        /** A conversion from a setting, done again only when the setting changes. */
        struct Remembered
        {
            float setting = std::numeric_limits<float>::quiet_NaN();
            float value = 0.0f;
        };

        /** A first-order section and the rate and cut-off its coefficients were worked out for. */
        struct TunedSection
        {
            FilterSections::FirstOrder section;
            double sampleRate = 0.0;
            float hz = std::numeric_limits<float>::quiet_NaN();
        };

        /** The gains before and after the model for a run of at most gainRunLength samples, each one
            value or one a sample. */
        struct InputGains
        {
            GainRamp::Run inputTrim, drive;
        };

        struct OutputGains
        {
            GainRamp::Run autoGain, wet, dry, outputTrim, modelChange;
        };

        /** Moves a change of models on at the start of a block of `numSamples`: fade out, change,
            wait for the new models' latency, fade in. [audio thread] */
        void advanceModelChange (int numSamples) noexcept;

        /** Plays the voice asked for (none: the built-in one) from this block on. [audio thread] */
        void changeVoice() noexcept;

        /** The auto gain of the next run: its own ramp, and while the drive glides with the auto
            gain off, the law's value for the drive of each sample. */
        GainRamp::Run nextAutoGainRun (int numSamples) noexcept;

        /** The gains are worked out this many samples at a time, so their room does not grow with
            the host's block size. */
        static constexpr int gainRunLength = 64;

        void setTargets (const ChainSettings& settings) noexcept;

        /** Whether the first `numChannels` channels are digital silence for `numSamples` samples
            and the stages before the model hold nothing but zeros: then those stages give zeros,
            and only the sample reducers' hold cycles move on. */
        bool isRestingBeforeModel (const float* const* channels, int numChannels, int numSamples) const noexcept;
        void tuneFilters (double sampleRate, float lowPassHz, float highPassHz, float antiAliasHz) noexcept;

        /** Samples [start, start + numSamples) of the block. */
        template <int numChannels>
        void processBeforeModel (float* const* channels, int start, int numSamples, int numDelayed, bool foldToMono, const InputGains& gains) noexcept;

        template <int numChannels, bool fading>
        void processAfterModel (float* const* channels, int start, int numSamples, const OutputGains& gains) noexcept;

        // continueFrom copies every member below that changes while processing: a new one must be
        // added there.
        ModelBank& models;
        OutputMeters meters;

        std::array<SampleReducer, 2> sampleReducers;
        double reducedRateInUse = std::numeric_limits<double>::quiet_NaN();
        float antiAliasCutoffHz = 0.0f;
        TunedSection antiAlias, lowPass, highPass;
        FilterSections::SecondOrder dcBlocker;
        std::array<float, 2> antiAliasState{}, lowPassState{}, highPassState{};
        std::array<std::array<float, 2>, 2> dcBlockerState{};
        std::array<TwoSampleDelay, 2> dryDelays;
        DryDelay dryDelay;

        ModelVoice builtInVoice{ models };
        ModelVoice* activeVoice = &builtInVoice;
        UserModelVoice* activeUserVoice = nullptr;

        /** The hand-over between the message thread and the audio thread: a user's voice waiting to
            play, a request for the built-in models, and a voice the audio thread has left. */
        std::atomic<UserModelVoice*> incomingVoice{ nullptr };
        std::atomic<bool> builtInRequested{ false };
        std::atomic<UserModelVoice*> retiredVoice{ nullptr };

        enum class ModelChange
        {
            none,
            fadingOut,
            waiting,
            fadingIn
        };

        ModelChange modelChange = ModelChange::none;
        int samplesToWait = 0;
        GainRamp modelChangeGain;
        std::atomic<int> latencyInUse{ TwoSampleDelay::length };

        juce::int64 samplesSincePreparation = 0;
        double preparedRate = 0.0;
        int preparedBlockSize = 0;
        int preparedChannels = 0;

        GainRamp inputTrimGain, driveGain, autoGain, wetGain, dryGain, outputTrimGain;

        /** The drive's glide once more, stepped in the pass after the model so that the auto gain
            can follow it sample by sample: `driveGain` itself has moved on by then. */
        GainRamp driveFollower;
        bool autoGainFollowsDrive = false;
        Remembered inputTrimLinear, outputTrimLinear, autoGainLinear;

        /** The delayed dry input for one block, and one run of gains per gain stage. */
        juce::AudioBuffer<float> dryBuffer;
        std::array<std::array<float, gainRunLength>, 8> gainScratch{};

        float fadeGain = 1.0f;
        float fadeIncrement = 0.0f;
        int startupFadeBlocks = 0;
        bool lastAutoGainState = false;
        bool restOnSilence = true;
        bool lastBlockRestedBeforeModel = false;
    };
} // namespace vexo
