// "ritmo"'s three drum voices, synthesised from scratch: a kick (a pitched
// two-pole ring whose tension follows its own output), a snare (two body
// modes and filtered noise) and a hat (six square oscillators and noise
// through a band-pass). A trigger restarts a voice's envelopes but keeps its
// filters, so rapid hits overlap smoothly.
#pragma once

#include "engine/dsp/TwoPoleFilter.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vel
{
// The engine-wide noise source of the drums.
struct DrumNoise
{
    std::uint32_t state = 1u;
    [[nodiscard]] float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state) * 2.3283064e-10f; // / 2^32
    }
};

class Kick
{
    friend class DrumKit;

public:
    // velocity 1 for an accent, 0.6 for a hit.
    void trigger (float velocity) noexcept;
    [[nodiscard]] float next() noexcept;
    [[nodiscard]] float impulseAmplitude() const noexcept { return amplitude; }

private:
    [[nodiscard]] float step() noexcept;

    int impulseCounter = 0;
    int pitchCounter = 0;
    float impulse = 0.0f;
    float amplitude = 0.0f;
    float lowPass = 0.0f;
    float pitchEnvelope = 0.0f;
    float click = 0.0f;
    float previousLowPass = 0.0f;
    float out = 0.0f;
    dsplib::TwoPoleFilter filter;
};

class Snare
{
    friend class DrumKit;

public:
    Snare();
    void trigger (float velocity) noexcept;
    [[nodiscard]] float next (DrumNoise& noise) noexcept;
    [[nodiscard]] float impulseAmplitude() const noexcept { return amplitude; }
    [[nodiscard]] float noiseEnvelopeValue() const noexcept { return noiseEnvelope; }

private:
    [[nodiscard]] float step (float noise) noexcept;

    int impulseCounter = 0;
    float impulse = 0.0f;
    float amplitude = 0.0f;
    float lowPass = 0.0f;
    float noiseEnvelope = 0.0f;
    dsplib::TwoPoleFilter mode1, mode2, noiseFilter;
};

class Hat
{
    friend class DrumKit;

public:
    Hat();
    // velocity 1 for an accent, 0.5 for a hit.
    void trigger (float velocity) noexcept;
    [[nodiscard]] float next (DrumNoise& noise) noexcept;
    // The sample-and-hold noise for the next sample (12.4 kHz updates).
    [[nodiscard]] float hold (DrumNoise& noise) noexcept;
    [[nodiscard]] float envelopeValue() const noexcept { return envelope; }
    // The six square waves' sum for the next n samples, as next would step
    // them one by one.
    void squares (float* out, std::size_t n) noexcept;

private:
    [[nodiscard]] float step (float heldNoise) noexcept;
    [[nodiscard]] float squaresNext() noexcept;
    // The rest of a step, given the square waves' sum.
    [[nodiscard]] float stepFrom (float squareSum, float heldNoise) noexcept;

    std::array<std::uint32_t, 6> phases{};
    dsplib::TwoPoleFilter bandPass, highPass;
    float holdPhase = 0.0f;
    float held = 0.0f;
    float envelope = 0.0f;
};

// The three voices mixed into a stereo signal.
class DrumKit
{
public:
    // hits: bit 0 kick, bit 1 snare, bit 2 hat, each with its velocity.
    void trigger (int hits, const std::array<float, 3>& velocity) noexcept;
    // Adds level times the kit into left and right.
    void process (float* left, float* right, std::size_t n, float level) noexcept;

    Kick kick;
    Snare snare;
    Hat hat;
    DrumNoise noise;

private:
    // The voices over one block, built for SSE2 and for AVX.
    void voicesLoop (const float* squares, float* left, float* right, std::size_t count, float level) noexcept;
    void runVoices (const float* squares, float* left, float* right, std::size_t count, float level) noexcept;
    void runVoicesAvx (const float* squares, float* left, float* right, std::size_t count, float level) noexcept;
};
} // namespace vel
