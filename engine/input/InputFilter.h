// The input filter: a high- or low-pass on both channels whose wet share
// ramps in and out over 240 samples, so switching it on or off never clicks.
// A change between high- and low-pass fades the filtered signal out, changes
// the type in silence and fades back in.
#pragma once

#include "engine/dsp/TwoPoleFilter.h"
#include "engine/dsp/VectorPaths.h"

#include <cstdint>

namespace vel
{
class InputFilter
{
public:
    // Per control chunk, from inFilter (-1 .. 1): positive values are a
    // high-pass from 20 Hz to 2 kHz, negative ones a low-pass from 20 kHz
    // down to 400 Hz; within +-0.02 the filter keeps its type and fades out.
    // Asking for the other type while the filter is heard keeps the current
    // type and cutoff until the blend has reached 0.
    void setAmount (float inFilter) noexcept;

    // While off with its fade done it leaves the signal as it is.
    void process (float* left, float* right, int n) noexcept;
    void reset() noexcept;

    // The type and cutoff in use (which lag what was asked for while a
    // change of type fades out).
    [[nodiscard]] bool isHighPass() const noexcept { return highPass; }
    [[nodiscard]] bool isActive() const noexcept { return active; }
    [[nodiscard]] bool isChangingType() const noexcept { return changingType; }
    [[nodiscard]] float cutoffHz() const noexcept { return cutoff; }
    [[nodiscard]] float blendValue() const noexcept { return blend; }
    [[nodiscard]] const dsplib::TwoPoleFilter& leftFilter() const noexcept { return filters[0]; }

    static constexpr int kBlendSamples = 240;

private:
    void apply (bool newHighPass, float newCutoff) noexcept;
#if VEL_SSE2_PATHS
    // The two channels' filter states from the low lanes of the vector loop.
    void storeStates (__m128 state1, __m128 state2) noexcept;
    // process's blend and filter loop, both channels side by side; built
    // for SSE2 and, as runFiltersWide, for AVX.
    template <bool wide>
    void runFilters (float* left, float* right, int n) noexcept;
    void runFiltersWide (float* left, float* right, int n) noexcept;
#endif

    dsplib::TwoPoleFilter filters[2];
    bool highPass = false;
    bool active = false;
    float cutoff = 20000.0f;
    float blend = 0.0f;

    // A change of type waiting for the blend to reach 0.
    bool changingType = false;
    float wantedCutoff = 20000.0f;

    // The cutoff last worked out in setAmount, for the type and the bits
    // of the magnitude it came from; and whether the filters' coefficients
    // have been set from `cutoff` yet.
    bool cutoffForHighPass = false;
    std::uint32_t cutoffForMagnitude = 0xFFFFFFFFu; // a NaN no magnitude has
    float cutoffWorkedOut = 20000.0f;
    bool coefficientsSet = false;

    // The input while the filter rests (see process): the last `rested`
    // (at most kWarmUp) samples, oldest first, end just before historyEnd.
    // New samples are appended, and only when the buffer is full are the
    // ones that still count slid to its front, so a call copies its samples
    // in one piece. rest keeps them; a function of its own, so that
    // process, which otherwise only hands over to the filter loop, saves no
    // registers on every call.
    void rest (const float* left, const float* right, int n) noexcept;
    void warmUp() noexcept;
    static constexpr int kWarmUp = 64;
    static constexpr int kHistory = 4 * kWarmUp;
    float historyLeft[kHistory]{}, historyRight[kHistory]{};
    int historyEnd = 0;
    int rested = 0;
};
} // namespace vel
