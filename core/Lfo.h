// The four LFOs' shapes and their per-chunk update. Plain C++: the processor
// reads the LFO parameters (through raw and mod), hands them over here once
// per control chunk and publishes what comes back.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace vel::lfo
{
// Random state of one LFO. All four start from the same seed, so LFOs with
// equal settings produce equal random shapes.
struct LfoNoise
{
    std::uint32_t state = 0x01234567u;
    float previous = 0.0f; // held value the "random 1" glide starts from
    float next = 0.0f;     // held value it glides to, and "random 2"'s step
    float drift = 0.0f;    // bounded random walk
    float noise = 0.0f;    // a new value every chunk
};

// One xorshift32 step of the generator; the step's value in -1 .. 1.
[[nodiscard]] float randomStep (std::uint32_t& state) noexcept;

// Shape 0 .. 17 at a phase in 0 .. 1; other shapes give 0. Without a noise
// state the four random shapes draw a repeatable preview curve instead.
[[nodiscard]] float frameValue (int shape, float phase, const LfoNoise* noise) noexcept;

// What one LFO reads from its parameters for a chunk (modulated where the
// parameter is a modulation target).
struct Controls
{
    float depth = 0.5f;
    float morph = 0.0f;
    float rate = 0.0f;
    bool sync = false;
    bool unipolar = false;
};

// The host transport at the chunk's start, and the chunk's length.
struct Transport
{
    int length = 64;
    double sampleRate = 48000.0;
    double beat = 0.0;
    double bpm = 120.0;
    bool playing = false;
};

// What an LFO keeps besides its phase and random state: its rate and what
// it worked out from its controls.
struct Clock
{
    float frequency = 0.0f; // hertz, as last computed

    // Worked out again only when their inputs move: the free rate's hertz
    // for rateFor; the free step for a chunk of stepLength samples at
    // stepRate and stepHertz, with the walk's scale; the shape and blend
    // for morphFor.
    float rateFor = std::numeric_limits<float>::quiet_NaN();
    double rateHertz = 0.0;
    int stepLength = -1;
    double stepRate = 0.0;
    double stepHertz = 0.0;
    double freeDelta = 0.0;
    float freeWalkScale = 0.0f;
    // Whether the step above was made free running, at the rate of these bits.
    bool freeStepKept = false;
    std::uint32_t freeStepRate = 0;
    float morphFor = std::numeric_limits<float>::quiet_NaN();
    int morphShape = 0;
    float morphBlend = 0.0f;
};

struct Lfo : Clock
{
    // Advances by one control chunk and returns the new output: -1 .. 1, or
    // 0 .. 2 when unipolar.
    float advance (const Controls& controls, const Transport& transport) noexcept;

    double phase = 0.0;
    LfoNoise noise;
};

// The processor's four LFOs, field by field across the four: one pass
// advances all of them, the phases and random generators side by side in
// vectors. Each one's steps and values are those of an Lfo of its own.
struct Quartet
{
    static constexpr int kCount = 4;

    std::array<Clock, kCount> clocks{};
    alignas (16) std::array<double, kCount> phase{};
    // The four LfoNoise records, each field of the four together.
    alignas (16) std::array<std::uint32_t, kCount> state{ 0x01234567u, 0x01234567u, 0x01234567u, 0x01234567u };
    alignas (16) std::array<float, kCount> previous{};
    alignas (16) std::array<float, kCount> next{};
    alignas (16) std::array<float, kCount> drift{};
    alignas (16) std::array<float, kCount> noise{};

    // Whether every one ran free on the step its clock keeps in the latest
    // chunk, which was keptLength samples at keptRate; and those steps.
    bool allKept = false;
    int keptLength = -1;
    double keptRate = 0.0;
    alignas (16) std::array<double, kCount> keptDelta{};
    alignas (16) std::array<float, kCount> keptWalkScale{};
};

// Advances all four LFOs by one control chunk, each with its own controls,
// and writes their outputs. controlsAsBefore says that the controls are
// those of the latest call: then, while all four run free at a chunk
// length and rate that hold, their steps are the ones kept, taken together.
void advanceAll (Quartet& lfos, const Controls* controls, bool controlsAsBefore, float* outputs,
                 const Transport& transport) noexcept;
} // namespace vel::lfo
