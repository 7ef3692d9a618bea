// The strings' side-by-side state for one chunk, shared by the per-sample
// and the eight-samples-at-a-time loops. Private to the DelayString sources.
#pragma once

#include "engine/EngineRate.h"
#include "engine/dsp/VectorPaths.h"
#include "engine/resonators/DelayString.h"

#include <limits>

namespace vel
{
#if VEL_AVX_PATHS
// The four-point Hermite read of eight strings from taps xm1, x0, x1, x2 at
// fraction t, as the single-string loop forms it.
VEL_TARGET_AVX inline __m256 hermite (const __m256 (&tap)[4], __m256 t) noexcept
{
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 xm1 = tap[0], x0 = tap[1], x1 = tap[2], x2 = tap[3];
    const __m256 c1 = _mm256_mul_ps (_mm256_sub_ps (x1, xm1), half);
    const __m256 v = _mm256_sub_ps (x0, x1);
    const __m256 w = _mm256_add_ps (c1, v);
    const __m256 a = _mm256_add_ps (_mm256_add_ps (w, v), _mm256_mul_ps (_mm256_sub_ps (x2, x0), half));
    return _mm256_add_ps (
        _mm256_mul_ps (
            _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (_mm256_mul_ps (a, t), _mm256_add_ps (w, a)), t), c1), t),
        x0);
}

// The loop low-pass of eight strings: TwoPoleFilter::step, lp output, the
// same operations in the same order.
VEL_TARGET_AVX inline __m256 loopLowPass (__m256 y, __m256 g, __m256 r, __m256 h, __m256& state1,
                                          __m256& state2) noexcept
{
    const __m256 hp = _mm256_mul_ps (
        _mm256_sub_ps (_mm256_sub_ps (_mm256_sub_ps (y, _mm256_mul_ps (r, state1)), _mm256_mul_ps (g, state1)), state2),
        h);
    const __m256 bp = _mm256_add_ps (_mm256_mul_ps (g, hp), state1);
    state1 = _mm256_add_ps (_mm256_mul_ps (g, hp), bp);
    const __m256 lp = _mm256_add_ps (_mm256_mul_ps (g, bp), state2);
    state2 = _mm256_add_ps (_mm256_mul_ps (g, bp), lp);
    return lp;
}
#endif

// The strings stepping together: lane k of every vector is one string. The
// arithmetic is the single-string loop's, operation for operation and in
// the same order, so each lane rounds exactly as process() would; only the
// delay-line reads and writes go lane by lane, each string having its own
// line.
struct DelayString::Lanes
{
    static constexpr int kWidth = 8;
    static constexpr int kMaxSamples = 24;
    static_assert (kWidth == 8, "one AVX vector or two SSE2 vectors of lanes");
    static_assert (DelayString::kMaxJobs <= kWidth, "every job gets a lane");
    static_assert (kMaxSamples >= vel::kChunk, "a render chunk fits the rows");

    int active = 0; // real strings; the rest of the vector repeats lane 0
    // Whether the chunk's last two outputs and pick-ups are already in their
    // fields (the eight-sample groups put them there when a whole group
    // ends the chunk), or still in the rows for scatterLanes.
    bool lastKept = false;
    // The strings whose running values the rows hold between chunks, lane
    // by lane (DelayString::holdLanes); none while held is 0.
    int held = 0;
    // The tone and decay every held string was last tuned for (none at
    // first); processTogether sets them after tuning all its strings.
    float tunedTone = std::numeric_limits<float>::quiet_NaN();
    float tunedDecay = std::numeric_limits<float>::quiet_NaN();
    DelayString* heldStrings[kWidth];
    // Filled for the real strings; gatherInputs repeats lane 0's input in the rest.
    DelayString* strings[kWidth];
    const float* x[kWidth];
    float* out[kWidth];
    float* aux[kWidth];

    // The chunk's inputs side by side, sample by sample, and the outputs
    // the same way until they are added back string by string.
    alignas (32) float input[kMaxSamples][kWidth];
    alignas (32) float output[kMaxSamples][kWidth];
    alignas (32) float pickupOutput[kMaxSamples][kWidth];
    // The running values and ramp steps, one row per field, in the order
    // gatherLanes lists them.
    static constexpr int kFieldCount = 25;
    alignas (32) float fields[kFieldCount][kWidth];
    alignas (32) int write[kWidth];
    float* memory[kWidth];

    // Rows of fields, by name.
    enum Field
    {
        kDelay,
        kPickup,
        kCompensation,
        kDelayStep,
        kPickupStep,
        kCompensationStep,
        kFirPrevious1,
        kFirPrevious2,
        kDamping,
        kDampingStep,
        kBrightness,
        kBrightnessStep,
        kFilterG,
        kFilterR,
        kFilterH,
        kFilterState1,
        kFilterState2,
        kDelayTarget,
        kCompensationTarget,
        kDampingTarget,
        kBrightnessTarget,
        kPreviousOutput,
        kNewestOutput,
        kPreviousPickup,
        kNewestPickup
    };
};
} // namespace vel
