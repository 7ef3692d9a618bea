// The knob curves: how a parameter's plain value becomes the quantity the
// engine uses, and where a knob reads "off" or holds its sound for ever. The
// parameter texts and the engine both take them from here, so what a knob
// says is what it does. Standard library only.
#pragma once

#include <cmath>
#include <concepts>

namespace vel::curves
{
// Thresholds (plain parameter values).

// inFilter: |v| at or below this reads "off"; the filter fades out.
inline constexpr float kInputFilterOff = 0.02f;
// decay: at or below this reads "off" and the resonator bank is skipped.
inline constexpr float kDecayOff = 0.005f;
// decay: at or above this reads "∞" (the strings have become lossless).
inline constexpr float kDecayEndless = 0.995f;
// reverbAmount: at or below this the reverb is not run and keeps its memory.
inline constexpr float kReverbOff = 0.001f;
// reverbTime: at or above this reads "∞": feedback 1, no damping (freeze).
inline constexpr float kReverbFreeze = 0.985f;
// shRate: |2v - 1| below this reads "still"; the rotation stops.
inline constexpr float kRotationStill = 0.02f;
// rhTempo: below this reads "host"; the drums follow the host tempo.
inline constexpr float kTempoHost = 0.01f;
// tzGrain below this centre is "plucky", from it on "smooth".
inline constexpr float kGrainCentre = 0.5f;
// lpDirection below this plays the loop backwards ("rev").
inline constexpr float kLoopReverseBelow = 0.5f;

// Each curve is written once for float (engine) and double (texts); the
// argument is the plain value, already within the parameter's range.

// inFilter "off" test: |v| <= 0.02.
template <std::floating_point T>
[[nodiscard]] inline bool inputFilterOff (T v) noexcept
{
    return std::abs (v) <= static_cast<T> (kInputFilterOff);
}

// High-pass cutoff from |inFilter|: 20 * 100^m Hz (20 Hz .. 2 kHz).
template <std::floating_point T>
[[nodiscard]] inline T inputHighPassHz (T magnitude) noexcept
{
    return T (20) * std::pow (T (100), magnitude);
}

// Low-pass cutoff from |inFilter|: 20000 * 0.02^m Hz (20 kHz .. 400 Hz).
template <std::floating_point T>
[[nodiscard]] inline T inputLowPassHz (T magnitude) noexcept
{
    return T (20000) * std::pow (T (0.02), magnitude);
}

// decay "off" and "∞".
template <std::floating_point T>
[[nodiscard]] inline bool decayOff (T v) noexcept
{
    return v <= static_cast<T> (kDecayOff);
}
template <std::floating_point T>
[[nodiscard]] inline bool decayEndless (T v) noexcept
{
    return v >= static_cast<T> (kDecayEndless);
}

// reverbAmount bypass and reverbTime freeze.
template <std::floating_point T>
[[nodiscard]] inline bool reverbOff (T amount) noexcept
{
    return amount <= static_cast<T> (kReverbOff);
}
template <std::floating_point T>
[[nodiscard]] inline bool reverbFrozen (T time) noexcept
{
    return time >= static_cast<T> (kReverbFreeze);
}

// Grain length: 0.1 * 30^(2 |g - 0.5|) seconds (0.1 s at the centre, 3 s at either end).
template <std::floating_point T>
[[nodiscard]] inline T grainSeconds (T g) noexcept
{
    return T (0.1) * std::pow (T (30), T (2) * std::abs (g - static_cast<T> (kGrainCentre)));
}
template <std::floating_point T>
[[nodiscard]] inline bool grainPlucky (T g) noexcept
{
    return g < static_cast<T> (kGrainCentre);
}

// Grain rate: 0.25 * 2^(7 r) Hz (0.25 .. 32 Hz).
template <std::floating_point T>
[[nodiscard]] inline T grainRateHz (T r) noexcept
{
    return T (0.25) * std::pow (T (2), T (7) * r);
}

// Loop speed factor: 0.5 * 2^(2 s) (0.5x .. 2x).
template <std::floating_point T>
[[nodiscard]] inline T loopSpeed (T s) noexcept
{
    return T (0.5) * std::pow (T (2), T (2) * s);
}
template <std::floating_point T>
[[nodiscard]] inline bool loopReverse (T direction) noexcept
{
    return direction < static_cast<T> (kLoopReverseBelow);
}

// Rotation: p = 2 v - 1; "still" when |p| < 0.02.
template <std::floating_point T>
[[nodiscard]] inline T rotationAmount (T v) noexcept
{
    return T (2) * v - T (1);
}
template <std::floating_point T>
[[nodiscard]] inline bool rotationStill (T v) noexcept
{
    return std::abs (rotationAmount (v)) < static_cast<T> (kRotationStill);
}
// Rotation speed without its sign: 0.02 * 150^|p| Hz (about 0.022 .. 3 Hz).
template <std::floating_point T>
[[nodiscard]] inline T rotationSpeedHz (T v) noexcept
{
    return T (0.02) * std::pow (T (150), std::abs (rotationAmount (v)));
}
// Signed rotation rate: 0 when still, else the speed with the sign of p
// (negative shifts down).
template <std::floating_point T>
[[nodiscard]] inline T rotationHz (T v) noexcept
{
    return rotationStill (v) ? T (0) : std::copysign (rotationSpeedHz (v), rotationAmount (v));
}

// Drum tempo: below 0.01 the host's; otherwise 50 + 170 v BPM.
template <std::floating_point T>
[[nodiscard]] inline bool tempoFollowsHost (T v) noexcept
{
    return v < static_cast<T> (kTempoHost);
}
template <std::floating_point T>
[[nodiscard]] inline T tempoBpm (T v) noexcept
{
    return T (50) + T (170) * v;
}
} // namespace vel::curves
