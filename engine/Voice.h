// One of the six voices of the resonator bank.
// PLACEHOLDER: the resonating elements are being written.
#pragma once

namespace vel
{
    struct Voice
    {
        float note = 60.0f;       // current, gliding, in MIDI semitones
        float targetNote = 60.0f; // written by the chord model
        float inputGain = 0.0f;
        float peak = 0.0f;
        float leftGain = 0.7f;
        float rightGain = 0.7f;
    };
} // namespace vel
