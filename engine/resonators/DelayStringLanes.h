// The strings' side-by-side state for one chunk, shared by the per-sample
// and the eight-samples-at-a-time loops. Private to the DelayString sources.
#pragma once

#include "engine/EngineRate.h"
#include "engine/resonators/DelayString.h"

#if defined(__SSE2__) && ! defined(VELMORA_NO_VECTOR_PATHS)
    #include <emmintrin.h>
    #define VEL_STRING_SSE 1
#else
    #define VEL_STRING_SSE 0
#endif

// The eight-lane path is chosen at run time, so the build itself stays at
// the x86-64 baseline.
#if VEL_STRING_SSE && (defined(__GNUC__) || defined(__clang__))
    #include <immintrin.h>
    #define VEL_STRING_AVX 1
    #define VEL_TARGET_AVX __attribute__ ((target ("avx")))
#else
    #define VEL_STRING_AVX 0
#endif

namespace vel
{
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
    // Filled for the real strings; gatherLanes repeats lane 0 in the rest.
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
    static constexpr int kFieldCount = 17;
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
        kFilterState2
    };
};
} // namespace vel
