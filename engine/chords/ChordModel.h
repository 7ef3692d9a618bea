// The chord model: what the six voices are tuned to and where each one sits
// in the stereo field. Pure functions of the chord, root and voicing settings
// and the padded user chord; vel::Engine::updateChordTargets applies them.
#pragma once

#include <array>
#include <vector>

namespace vel
{
inline constexpr int kChordVoices = 6;
inline constexpr int kUserChordIndex = 12;

// One row of six semitone offsets per "chord" option, in option order:
// octaves, fifths, sus2, sus4, major, minor, major 7, minor 7, dom 7,
// major 9, minor 9, 6/9, user. The two detuned "octaves" entries double
// the low and middle octave four cents apart. The "user" row is never
// read: the padded user chord takes its place.
inline constexpr std::array<std::array<float, kChordVoices>, 13> kChords{ {
    { -12.0f, 0.0f, 12.0f, 24.0f, -11.96f, 12.04f },
    { -12.0f, -5.0f, 0.0f, 7.0f, 12.0f, 19.0f },
    { -12.0f, 0.0f, 2.0f, 7.0f, 12.0f, 14.0f },
    { -12.0f, 0.0f, 5.0f, 7.0f, 12.0f, 17.0f },
    { -12.0f, 0.0f, 4.0f, 7.0f, 12.0f, 16.0f },
    { -12.0f, 0.0f, 3.0f, 7.0f, 12.0f, 15.0f },
    { -12.0f, 0.0f, 4.0f, 7.0f, 11.0f, 16.0f },
    { -12.0f, 0.0f, 3.0f, 7.0f, 10.0f, 15.0f },
    { -12.0f, 0.0f, 4.0f, 7.0f, 10.0f, 16.0f },
    { -12.0f, 0.0f, 4.0f, 7.0f, 11.0f, 14.0f },
    { -12.0f, 0.0f, 3.0f, 7.0f, 10.0f, 14.0f },
    { -12.0f, 0.0f, 4.0f, 9.0f, 14.0f, 19.0f },
    { -12.0f, 0.0f, 4.0f, 7.0f, 12.0f, 16.0f },
} };

// Pan position of voice k (0 hard left, 1 hard right), voices counted
// from the lowest pitch: the lowest sits just left of centre and the
// voices alternate sides, widening upward.
inline constexpr std::array<float, kChordVoices> kPanPositions{ 0.425f, 0.6f, 0.275f, 0.75f, 0.125f, 0.9f };

struct VoiceTarget
{
    float note = 60.0f; // MIDI note number, 60 = middle C
    float leftGain = 0.0f;
    float rightGain = 0.0f;
};

using ChordTargets = std::array<VoiceTarget, kChordVoices>;

// The user's notes as six pitches: sorted, duplicates dropped, an empty
// list read as the single note 0, then repeated an octave up as often as
// needed to fill six entries. Allocates: message thread only.
[[nodiscard]] std::array<float, kChordVoices> padChord (std::vector<int> notes);

// The six voices' targets for a chord index (clamped to 0..12, 12 = the
// user chord), a root in semitones and a voicing index (0..6; any other
// index leaves the chord as it is). Sorted from the lowest pitch.
[[nodiscard]] ChordTargets chordTargets (int chord, int root, int voicing,
                                         const std::array<float, kChordVoices>& userChord) noexcept;
} // namespace vel
