/*
 * Builds a four-bar stereo groove by adding computed notes and drum hits into one buffer.
 * synthesiseDemoSong sizes and clears the buffer, wraps it in a Mixer and walks the bars; the
 * instrument functions then hand the Mixer a function that returns one sample for a time counted
 * from the note's own start. The Mixer adds to what is there, so overlapping sounds sum, and the
 * level is settled only at the end by one gain over the whole buffer. Noise seeds come from the
 * bar and step, so the same rate repeats the same audio.
 */
#include "DemoSong.h"

#include <array>
#include <cmath>

namespace vexo::render
{
    namespace
    {
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        constexpr double beatSeconds = 0.5; // 120 BPM
        constexpr int beatsPerBar = 4;
        constexpr int bars = 4;
        // Counted twice on purpose: it lengthens the clip and the last chord by the same amount,
        // so the chord ends exactly where the clip does.
        constexpr double tailSeconds = 0.5;
        constexpr float peakGain = 0.7079f; // -3 dBFS

        double midiToHz (int note)
        {
            // Note 69 is 440 Hz and every 12 notes double it, so 57 gives 220 Hz and 33 gives 55
            // Hz.
            return 440.0 * std::pow (2.0, (note - 69) / 12.0);
        }

        /** A fixed-seed xorshift generator: the noise of the drums is part of the demo's identity. */
        class Noise
        {
        public:
            // The seed must not be zero: shifts and XORs of zero stay zero, and next() would
            // return -1 for ever.
            explicit Noise (uint32_t seed)
                : state (seed)
            {
            }

            float next()
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // Dividing the 32-bit state by 2^31 gives 0 to 2, and the subtraction centres it
                // on zero, from -1 to 1.
                return (float) state / 2147483648.0f - 1.0f;
            }

        private:
            uint32_t state;
        };

        class Mixer
        {
        public:
            explicit Mixer (juce::AudioBuffer<float>& buffer, double rate)
                : out (buffer)
                , sampleRate (rate)
            {
            }

            double rate() const { return sampleRate; }

            /** Renders `seconds` of `voice(t)` from `startSeconds`, panned (-1 left to 1 right). */
            template <typename Voice>
            void add (double startSeconds, double seconds, float pan, Voice&& voice)
            {
                const auto first = (int) std::lround (startSeconds * sampleRate);
                const auto count = (int) (seconds * sampleRate);
                // Equal-power panning: the squares of the two gains add up to 1, so loudness holds
                // as the pan moves. Pan 0 gives 0.707 on both sides; 0.35 gives about 0.570 left
                // and 0.822 right.
                const auto left = std::sqrt (0.5f * (1.0f - pan));
                const auto right = std::sqrt (0.5f * (1.0f + pan));

                // The voice runs once per sample in rising time order, which voices that carry a
                // phase or noise state depend on. The second condition cuts off a note that would
                // run past the end of the buffer.
                for (int i = 0; i < count && first + i < out.getNumSamples(); ++i)
                {
                    const auto sample = voice (i / sampleRate);
                    out.addSample (0, first + i, left * sample);
                    out.addSample (1, first + i, right * sample);
                }
            }

            /** As add(), with a separate voice per side, for stereo-detuned instruments. */
            template <typename Voice>
            void addStereo (double startSeconds, double seconds, Voice&& voice)
            {
                const auto first = (int) std::lround (startSeconds * sampleRate);
                const auto count = (int) (seconds * sampleRate);

                // Here the voice is called twice per sample, once per side, so it must depend on
                // its arguments alone; a running phase would advance at double speed.
                for (int i = 0; i < count && first + i < out.getNumSamples(); ++i)
                    for (int side = 0; side < 2; ++side)
                        out.addSample (side, first + i, voice (i / sampleRate, side));
            }

            /** Harmonic k of f is kept only well below Nyquist, so low demo rates do not alias. */
            bool audible (double hz) const { return hz < 0.45 * sampleRate; }

        private:
            // Borrowed from the caller: it must outlive the Mixer and have at least two channels.
            juce::AudioBuffer<float>& out;
            double sampleRate;
        };

        void addKick (Mixer& mix, double start)
        {
            double phase = 0.0;
            const auto dt = 1.0 / mix.rate();

            mix.add (start, 0.45, 0.0f, [&phase, dt] (double t)
                {
            // A falling pitch gives the thump; the short click gives the attack.
            const auto hz = 45.0 + 110.0 * std::exp (-t / 0.035);
            // The phase is summed step by step because the pitch moves: it starts at 155 Hz and
            // settles towards 45 Hz. Multiplying the current pitch by t instead would bend the
            // sweep. Scaling by dt keeps the sweep the same at every sample rate.
            phase += twoPi * hz * dt;
            const auto body = std::sin (phase) * std::exp (-t / 0.16);
            const auto click = std::exp (-t / 0.002) * 0.3;
            return (float) (0.9 * (body + click)); });
        }

        void addSnare (Mixer& mix, double start, uint32_t seed)
        {
            Noise noise (seed);
            float previous = 0.0f;

            mix.add (start, 0.3, 0.05f, [&noise, &previous] (double t)
                {
            const auto white = noise.next();
            const auto bright = white - previous; // first difference: a gentle high-pass
            // Stored only after the difference is taken, or the difference would always be zero.
            previous = white;
            const auto tone = std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.05);
            return (float) (0.35 * tone + 0.3 * bright * std::exp (-t / 0.09)); });
        }

        void addHat (Mixer& mix, double start, bool open, float level, uint32_t seed)
        {
            Noise noise (seed);
            float previous = 0.0f;
            float previousDifference = 0.0f;
            const auto decay = open ? 0.16 : 0.03;

            // The lengths leave room for the decay: a closed hat stops after four decay times, at
            // about 2% of its level, an open one after roughly three, at about 4%.
            mix.add (start, open ? 0.5 : 0.12, 0.35f, [&, decay, level] (double t)
                {
            const auto white = noise.next();
            const auto difference = white - previous;
            const auto hiss = difference - previousDifference; // second difference: brighter still
            previous = white;
            previousDifference = difference;
            return (float) (level * 0.25 * hiss * std::exp (-t / decay)); });
        }

        void addBassNote (Mixer& mix, double start, double seconds, int note)
        {
            const auto hz = midiToHz (note);

            // Harmonic k starts at 1/k of the fundamental and decays k times as fast: after 0.2 s
            // the first is at 0.61 of its start and the tenth below 0.01. The loop may stop at the
            // first harmonic that is too high, since the later ones are higher still.
            mix.add (start, seconds, 0.0f, [&mix, hz, seconds] (double t)
                {
            double sample = 0.0;

            // A sawtooth whose upper harmonics fade faster: a plucked, filtered bass.
            for (int k = 1; k <= 10 && mix.audible (k * hz); ++k)
                sample += std::sin (twoPi * k * hz * t) / k * std::exp (-t * k * 2.5);

            // Short ramps at both ends, 4 ms up and 10 ms down, keep the note from clicking. The
            // release never goes negative, because t stays below `seconds`.
            const auto attack = std::min (1.0, t / 0.004);
            const auto release = std::min (1.0, (seconds - t) / 0.01);
            return (float) (0.32 * sample * attack * release); });
        }

        void addChord (Mixer& mix, double start, double seconds, const std::array<int, 3>& notes)
        {
            // Electric-piano partials: fundamental, octave and a quickly fading bell at 4x.
            constexpr std::array<double, 3> partials{ 1.0, 2.0, 4.0 };
            constexpr std::array<double, 3> levels{ 1.0, 0.35, 0.12 };
            constexpr std::array<double, 3> decays{ 1.2, 0.5, 0.12 };
            constexpr double detune = 0.0018; // left flat, right sharp: a wide chorus without modulation

            mix.addStereo (start, seconds, [&mix, notes, seconds, partials, levels, decays] (double t, int side)
                {
            // A 220 Hz partial becomes about 219.6 Hz on the left and 220.4 Hz on the right.
            const auto sideDetune = side == 0 ? 1.0 - detune : 1.0 + detune;
            double sample = 0.0;

            for (auto note : notes)
                for (size_t p = 0; p < partials.size(); ++p)
                {
                    const auto hz = midiToHz (note) * partials[p] * sideDetune;

                    if (mix.audible (hz))
                        sample += levels[p] * std::sin (twoPi * hz * t) * std::exp (-t / decays[p]);
                }

            const auto attack = std::min (1.0, t / 0.003);
            const auto release = std::min (1.0, (seconds - t) / 0.03);
            return (float) (0.09 * sample * attack * release); });
        }
    } // namespace

    double demoSongSeconds()
    {
        return bars * beatsPerBar * beatSeconds + tailSeconds;
    }

    AudioClip synthesiseDemoSong (double sampleRate)
    {
        AudioClip clip;
        clip.sampleRate = sampleRate;
        // Rounded up so a fractional last sample is kept: 8.5 s at 11025 Hz is 93712.5, so 93713
        // samples. The clear that follows is needed because the Mixer adds to whatever the buffer
        // holds.
        clip.samples.setSize (2, (int) std::ceil (demoSongSeconds() * sampleRate));
        clip.samples.clear();

        Mixer mix (clip.samples, sampleRate);

        // Am, F, C, G with close voice leading, and the roots two octaves down for the bass.
        const std::array<std::array<int, 3>, bars> chords{ { { 57, 60, 64 }, { 57, 60, 65 }, { 55, 60, 64 }, { 55, 59, 62 } } };
        const std::array<int, bars> roots{ 33, 29, 36, 31 };
        // Eighth-note bass line as intervals above the root; -1 is a rest.
        const std::array<int, 8> bassLine{ 0, -1, 0, 12, 0, 7, 12, 10 };

        for (int bar = 0; bar < bars; ++bar)
        {
            const auto barStart = bar * beatsPerBar * beatSeconds;
            const auto eighth = beatSeconds / 2.0;

            addKick (mix, barStart);
            addKick (mix, barStart + 2.0 * beatSeconds);
            addKick (mix, barStart + 2.5 * beatSeconds);
            // Each drum sound has its own range of seeds, so no two snare or hat hits in the song
            // start from the same one.
            addSnare (mix, barStart + beatSeconds, 1000u + (uint32_t) bar);
            addSnare (mix, barStart + 3.0 * beatSeconds, 2000u + (uint32_t) bar);

            for (int step = 0; step < 8; ++step)
            {
                const auto open = step == 7;
                addHat (mix, barStart + step * eighth, open, step % 2 == 0 ? 1.0f : 0.6f, 3000u + (uint32_t) (bar * 8 + step));

                // Notes last 0.225 s of each 0.25 s step, leaving a small gap. In the second bar,
                // step 3 plays 29 + 12 = 41.
                if (bassLine[(size_t) step] >= 0)
                    addBassNote (mix, barStart + step * eighth, eighth * 0.9, roots[(size_t) bar] + bassLine[(size_t) step]);
            }

            const auto lastBar = bar == bars - 1;
            addChord (mix, barStart, 1.4 * beatSeconds, chords[(size_t) bar]);
            addChord (mix, barStart + 1.5 * beatSeconds, 1.4 * beatSeconds, chords[(size_t) bar]);
            // The last bar's chord lasts 1.0 s rather than 0.45 s: it starts at 7.5 s and rings to
            // the clip's end at 8.5 s.
            addChord (mix, barStart + 3.0 * beatSeconds, (lastBar ? 1.0 + tailSeconds / beatSeconds : 0.9) * beatSeconds, chords[(size_t) bar]);
        }

        const auto peak = clip.samples.getMagnitude (0, clip.samples.getNumSamples());

        // One gain for both channels keeps the stereo balance. A silent or empty buffer is left
        // alone, since its peak would divide by zero.
        if (peak > 0.0f)
            clip.samples.applyGain (peakGain / peak);

        return clip;
    }
} // namespace vexo::render
