// One of the six voices of the resonator bank: both resonating elements (only
// the one of the current model is live), the voice's input conditioning, its
// gliding pitch, its pans and its peak meter.
#pragma once

#include "engine/dsp/DcBlocker.h"
#include "engine/resonators/DelayString.h"
#include "engine/resonators/Resonator.h"

#include <limits>

namespace vel
{
struct Voice
{
    reso::Resonator resonator; // "pipes" and "bars"
    DelayString string;        // "strings"

    // DC blocker on the voice input: pole 1 - 10/48000, a corner near 1.6 Hz.
    dsplib::DcBlocker dcBlocker{ 1.0f - 10.0f / 48000.0f };

    float note = 60.0f;       // current, gliding, in MIDI semitones
    float targetNote = 60.0f; // written by the chord model
    float inputGain = 0.0f;   // rises towards 1 so a fresh voice never clicks in
    float peak = 0.0f;        // linear, read by the meters
    float leftGain = 0.7f;    // equal-power pans, written by the chord model
    float rightGain = 0.7f;

    // The pitch in cycles per sample for pitchFor, kept while the note holds;
    // none yet (a NaN note's pitch is a NaN too).
    float pitchFor = std::numeric_limits<float>::quiet_NaN();
    float pitch = std::numeric_limits<float>::quiet_NaN();
};
} // namespace vel
