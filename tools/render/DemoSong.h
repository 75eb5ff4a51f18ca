#pragma once

#include "AudioInput.h"

namespace vexo::render
{
    /** The built-in demo: four bars of a groove at 120 BPM in A minor (kick, snare, hi-hats, a bass
        line and electric-piano chords over Am F C G), about 8.5 s of stereo with the last chord's
        decay, peaking at -3 dBFS. Every sample is computed, with no randomness from outside, so the
        same rate always gives the same audio. */
    AudioClip synthesiseDemoSong (double sampleRate);

    /** The demo's length in seconds, from the constants it is synthesised from; a clip of it holds
        that rounded up to whole samples. */
    double demoSongSeconds();
} // namespace vexo::render
