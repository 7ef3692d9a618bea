// The engine's lookup tables, computed from their formulas at start-up, and
// the two readers that go with them.
#pragma once

#include <array>
#include <cstddef>

namespace dsplib
{
// Entry i = 2^((i - 128) / 12): whole semitones from -128 to +127.
extern const std::array<float, 256> kPitchRatioHigh;
// Entry i = 2^(i / 3072): 1/256 of a semitone per entry.
extern const std::array<float, 256> kPitchRatioLow;

// 2^(s / 12) by two look-ups, no interpolation; s must lie in -128 .. 127.
[[nodiscard]] inline float semitoneRatio (float s) noexcept
{
    const float shifted = s + 128.0f;
    const int whole = static_cast<int> (shifted);
    const int fraction = static_cast<int> ((shifted - static_cast<float> (whole)) * 256.0f);
    return kPitchRatioHigh[(std::size_t) whole] * kPitchRatioLow[(std::size_t) fraction];
}
} // namespace dsplib

namespace reso
{
using Table257 = std::array<float, 257>;

// Entry i = 10^(4 i / 256): four decades across the table.
extern const Table257 kFourDecades;
// Entry i = atan(2^(-i / 12)) / pi: the phase delay, in periods, of the
// string's loop low-pass at the fundamental when its cutoff lies i
// semitones above it.
extern const Table257 kSvfShift;
// Partial stretch per mode as a function of structure * 256.
extern const Table257 kStiffness;

// Linear interpolation at a fractional index, clamped to the table.
[[nodiscard]] inline float interpolate (const Table257& table, float index) noexcept
{
    if (! (index > 0.0f))
        return table[0];
    if (index >= 256.0f)
        return table[256];
    const int i = static_cast<int> (index);
    const float t = index - static_cast<float> (i);
    return table[(std::size_t) i] + (table[(std::size_t) i + 1] - table[(std::size_t) i]) * t;
}
} // namespace reso
