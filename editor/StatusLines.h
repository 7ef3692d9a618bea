// The two status lines the visualizer shows above its display, composed from
// the editor's view of the parameters and the looper, and the synced-rate
// text the rate knobs show while locked to the host tempo.
#pragma once

#include <juce_core/juce_core.h>

namespace vel::ui
{
// What the status lines are made of, as read by the editor's timer.
struct StatusInputs
{
    float root = 0.0f;  // plain value, -12 .. 12
    float chord = 0.0f; // plain choice index
    float voicing = 0.0f;
    float model = 0.0f;
    float touchMode = 0.0f;
    float touchPlace = 0.0f;
    float reverbAmount = 0.0f;
    float reverbPlace = 0.0f;
    int looperState = 0;
    float loopSeconds = 0.0f;
    juce::String userName;
    int assigningLfo = 0; // 0 = not assigning, else LFO 1 .. 4
};

// Note, octave, chord and voicing: "C4 minor 9 · root".
[[nodiscard]] juce::String headlineText (const StatusInputs& in);
// Model, excite effect and place, loop and reverb; or the assign prompt.
[[nodiscard]] juce::String detailText (const StatusInputs& in);

// The tempo division a synced rate (0 .. 1) selects: "8 bars" .. "1/32".
[[nodiscard]] juce::String syncedDivisionName (float rate);

// Rounds half away from zero and clamps into lo .. hi.
[[nodiscard]] int roundedIndex (float value, int lo, int hi) noexcept;
} // namespace vel::ui
