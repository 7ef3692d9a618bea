// The input filter's coefficients from the knob and its per-sample blend.
#include "engine/input/InputFilter.h"

#include "engine/EngineRate.h"
#include "engine/ParameterCurves.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__GNUC__) || defined(__clang__)
    #define VEL_ALWAYS_INLINE __attribute__ ((always_inline))
    #define VEL_NEVER_INLINE __attribute__ ((noinline))
#else
    #define VEL_ALWAYS_INLINE
    #define VEL_NEVER_INLINE
#endif

namespace vel
{
using dsplib::TwoPoleFilter;

namespace
{
    float cutoffFor (bool highPass, float magnitude) noexcept
    {
        return highPass ? curves::inputHighPassHz (magnitude) : curves::inputLowPassHz (magnitude);
    }

    constexpr float kInverseQ = 1.4285715f; // Q 0.7

#if VEL_AVX_PATHS
    const bool kHasAvx = dsplib::processorHasAvx();
#endif
} // namespace

void InputFilter::setAmount (float inFilter) noexcept
{
    active = ! curves::inputFilterOff (inFilter);
    const bool wantedHighPass = active ? inFilter > 0.0f : highPass;
    const float magnitude = active ? std::abs (inFilter) : curves::kInputFilterOff;
    // The knob mostly holds between chunks: its cutoff is kept.
    if (wantedHighPass != cutoffForHighPass || std::bit_cast<std::uint32_t> (magnitude) != cutoffForMagnitude)
    {
        cutoffForHighPass = wantedHighPass;
        cutoffForMagnitude = std::bit_cast<std::uint32_t> (magnitude);
        cutoffWorkedOut = cutoffFor (wantedHighPass, magnitude);
    }
    wantedCutoff = cutoffWorkedOut;

    // The other type while the filter is still heard: keep this one as it
    // is and let process() fade it out first.
    changingType = wantedHighPass != highPass && blend > 0.0f;
    if (! changingType)
        apply (wantedHighPass, wantedCutoff);
}

void InputFilter::apply (bool newHighPass, float newCutoff) noexcept
{
    highPass = newHighPass;
    // Both types share the coefficients' formula: only a new cutoff changes them.
    if (coefficientsSet && std::bit_cast<std::uint32_t> (newCutoff) == std::bit_cast<std::uint32_t> (cutoff))
        return;
    coefficientsSet = true;
    cutoff = newCutoff;
    const float f = cutoff / static_cast<float> (kEngineRate);
    for (auto& filter : filters)
        filter.setCoefficients (dsplib::tanPiPolynomial (f), kInverseQ);
}

void InputFilter::process (float* left, float* right, int n) noexcept
{
    // Off with its fade done, the filter is not heard. As a low-pass (its
    // cutoff then near 18.5 kHz) it forgets its state within about 30
    // samples, so it rests and keeps only the last kWarmUp samples; when it
    // is heard again it steps through them first and is where it would
    // have been. The high-pass rests at about 22 Hz, whose state lasts
    // far longer, so it keeps running.
    if (! active && ! changingType && blend <= 0.0f && ! highPass)
    {
        rest (left, right, n);
        return;
    }
    if (rested > 0)
        warmUp();

#if VEL_SSE2_PATHS
    #if VEL_AVX_PATHS
    if (kHasAvx)
        runFiltersWide (left, right, n);
    else
    #endif
        runFilters<false> (left, right, n);
#else
    constexpr float step = 1.0f / static_cast<float> (kBlendSamples);
    // The blend in a local: it stays in a register through the loop.
    float mix = blend;
    for (int i = 0; i < n; ++i)
    {
        if (changingType && mix <= 0.0f)
        {
            changingType = false;
            apply (! highPass, wantedCutoff);
        }
        const float target = active && ! changingType ? 1.0f : 0.0f;
        mix = mix < target ? std::min (mix + step, target) : std::max (mix - step, target);

        const auto l = filters[0].step (left[i]);
        const auto r = filters[1].step (right[i]);
        const float filteredLeft = highPass ? l.hp : l.lp;
        const float filteredRight = highPass ? r.hp : r.lp;

        left[i] += (filteredLeft - left[i]) * mix;
        right[i] += (filteredRight - right[i]) * mix;
    }
    blend = mix;

    // One non-finite host sample would otherwise live in the filter state
    // for good and silence everything behind it; checked once per chunk.
    for (auto& filter : filters)
        if (! std::isfinite (filter.state1 + filter.state2))
            filter.reset();
#endif
}

namespace
{
    // Copies n floats of each channel, four at a time and the last few one
    // by one, inline: as a loop of single floats it would become two calls
    // of memcpy, which cost more than the copy of a render chunk.
    inline void copyPair (const float* fromL, const float* fromR, float* toL, float* toR, int n) noexcept
    {
#if VEL_SSE2_PATHS
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            const __m128 l0 = _mm_loadu_ps (fromL + i), l1 = _mm_loadu_ps (fromL + i + 4);
            const __m128 r0 = _mm_loadu_ps (fromR + i), r1 = _mm_loadu_ps (fromR + i + 4);
            _mm_storeu_ps (toL + i, l0);
            _mm_storeu_ps (toL + i + 4, l1);
            _mm_storeu_ps (toR + i, r0);
            _mm_storeu_ps (toR + i + 4, r1);
        }
        if (i + 4 <= n)
        {
            const __m128 l = _mm_loadu_ps (fromL + i), r = _mm_loadu_ps (fromR + i);
            _mm_storeu_ps (toL + i, l);
            _mm_storeu_ps (toR + i, r);
            i += 4;
        }
        // At most three left.
        for (int k = 0; k < 3 && i < n; ++k, ++i)
        {
            toL[i] = fromL[i];
            toR[i] = fromR[i];
        }
#else
        std::copy (fromL, fromL + n, toL);
        std::copy (fromR, fromR + n, toR);
#endif
    }
} // namespace

VEL_NEVER_INLINE void InputFilter::rest (const float* left, const float* right, int n) noexcept
{
    // Only the last kWarmUp samples are ever stepped through.
    const int from = std::max (0, n - kWarmUp);
    const int count = n - from;
    if (rested == 0)
        historyEnd = 0;
    if (historyEnd + count > kHistory)
    {
        // The newest samples that will still count after this call's go to
        // the front; they lie wholly past the front's end (historyEnd is
        // above kWarmUp here).
        const int keep = std::min (rested, kWarmUp - count);
        copyPair (historyLeft + historyEnd - keep, historyRight + historyEnd - keep, historyLeft, historyRight, keep);
        historyEnd = keep;
    }
    copyPair (left + from, right + from, historyLeft + historyEnd, historyRight + historyEnd, count);
    historyEnd += count;
    rested = std::min (rested + n, kWarmUp);
}

#if VEL_SSE2_PATHS
namespace
{
    // How the blend moves through a run of samples: up to its target, down
    // to it, held on it, or down to 0 before a change of type, which ends
    // the run.
    enum class Fade
    {
        rising,
        falling,
        held,
        fallingToChange
    };

    // Both channels' filters in the two low lanes of one register, stepped
    // through up to n samples while the blend moves as fade says: the same
    // operations in the same order as TwoPoleFilter::step, lane by lane, so
    // the result is the same to the bit. While its target holds the blend
    // only ever moves towards it, so the side it starts on picks the step
    // for the whole run, and one that starts on its target stays there.
    // Returns the samples stepped.
    template <bool highPass, Fade fade>
    VEL_ALWAYS_INLINE inline int filterRun (float* left, float* right, int n, float& blend, float target, __m128 g,
                                            __m128 r, __m128 h, __m128& state1, __m128& state2) noexcept
    {
        constexpr float step = 1.0f / static_cast<float> (InputFilter::kBlendSamples);
        __m128 s1 = state1, s2 = state2;
        float mix = blend;
        const auto advance = [&mix, target]() noexcept
        {
            if constexpr (fade == Fade::rising)
                mix = std::min (mix + step, target);
            else if constexpr (fade != Fade::held)
                mix = std::max (mix - step, target);
        };
        // One sample of both channels (lanes 0 and 1 of x; the other lanes
        // have g, r and h at 0, so their states stay where they are).
        const auto filter = [&s1, &s2, g, r, h] (__m128 x) noexcept
        {
            const __m128 hp =
                _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (r, s1)), _mm_mul_ps (g, s1)), s2), h);
            const __m128 bp = _mm_add_ps (_mm_mul_ps (g, hp), s1);
            s1 = _mm_add_ps (_mm_mul_ps (g, hp), bp);
            const __m128 lp = _mm_add_ps (_mm_mul_ps (g, bp), s2);
            s2 = _mm_add_ps (_mm_mul_ps (g, bp), lp);
            return highPass ? hp : lp;
        };
        int i = 0;
        if constexpr (fade != Fade::fallingToChange)
        {
            // Four samples at a time: the loads, the blend with the input and
            // the stores run across the four, and only the filters' and the
            // blend's recurrences step sample by sample.
            const __m128 heldMix = _mm_set1_ps (mix);
            for (; i + 4 <= n; i += 4)
            {
                const __m128 xL = _mm_loadu_ps (left + i), xR = _mm_loadu_ps (right + i);
                const __m128 x01 = _mm_unpacklo_ps (xL, xR), x23 = _mm_unpackhi_ps (xL, xR);
                const __m128 f0 = filter (x01);
                const __m128 f1 = filter (_mm_movehl_ps (x01, x01));
                const __m128 f2 = filter (x23);
                const __m128 f3 = filter (_mm_movehl_ps (x23, x23));
                __m128 m = heldMix;
                if constexpr (fade != Fade::held)
                {
                    advance();
                    const float m0 = mix;
                    advance();
                    const float m1 = mix;
                    advance();
                    const float m2 = mix;
                    advance();
                    m = _mm_setr_ps (m0, m1, m2, mix);
                }
                const __m128 f01 = _mm_movelh_ps (f0, f1), f23 = _mm_movelh_ps (f2, f3);
                const __m128 fL = _mm_shuffle_ps (f01, f23, _MM_SHUFFLE (2, 0, 2, 0));
                const __m128 fR = _mm_shuffle_ps (f01, f23, _MM_SHUFFLE (3, 1, 3, 1));
                _mm_storeu_ps (left + i, _mm_add_ps (xL, _mm_mul_ps (_mm_sub_ps (fL, xL), m)));
                _mm_storeu_ps (right + i, _mm_add_ps (xR, _mm_mul_ps (_mm_sub_ps (fR, xR), m)));
            }
        }
        while (i < n)
        {
            advance();
            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
            const __m128 filtered = filter (x);
            const __m128 y = _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (filtered, x), _mm_set1_ps (mix)));
            _mm_store_ss (left + i, y);
            _mm_store_ss (right + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
            ++i;
            if (fade == Fade::fallingToChange && mix <= 0.0f)
                break;
        }
        blend = mix;
        state1 = s1;
        state2 = s2;
        return i;
    }

    template <bool highPass>
    VEL_ALWAYS_INLINE inline int filterRun (float* left, float* right, int n, float& blend, float target,
                                            bool changingType, __m128 g, __m128 r, __m128 h, __m128& state1,
                                            __m128& state2) noexcept
    {
        if (blend == target && ! changingType)
            return filterRun<highPass, Fade::held> (left, right, n, blend, target, g, r, h, state1, state2);
        if (blend < target)
            return filterRun<highPass, Fade::rising> (left, right, n, blend, target, g, r, h, state1, state2);
        if (! changingType)
            return filterRun<highPass, Fade::falling> (left, right, n, blend, target, g, r, h, state1, state2);
        // Before a change of type the blend falls by 1/240 a sample to 0
        // (its target then), and it surely stays above 0 for one step fewer
        // than blend * 240 rounds down to: those samples fall as any fade
        // does, four at a time, and only the last few are watched one by one.
        const int surelyAbove = static_cast<int> (blend * static_cast<float> (InputFilter::kBlendSamples)) - 1;
        if (surelyAbove > 0)
            return filterRun<highPass, Fade::falling> (left, right, std::min (n, surelyAbove), blend, target, g, r, h,
                                                       state1, state2);
        return filterRun<highPass, Fade::fallingToChange> (left, right, n, blend, target, g, r, h, state1, state2);
    }
} // namespace

template <bool wide>
VEL_ALWAYS_INLINE inline void InputFilter::runFilters (float* left, float* right, int n) noexcept
{
    const auto pair = [this] (float TwoPoleFilter::*field) noexcept
    { return _mm_setr_ps (filters[0].*field, filters[1].*field, 0.0f, 0.0f); };
    __m128 g = pair (&TwoPoleFilter::g), r = pair (&TwoPoleFilter::r), h = pair (&TwoPoleFilter::h);
    __m128 state1 = pair (&TwoPoleFilter::state1), state2 = pair (&TwoPoleFilter::state2);
    // The blend in a local: it stays in a register through the loop.
    float mix = blend;
    int i = 0;
    while (i < n)
    {
        if (changingType && mix <= 0.0f)
        {
            changingType = false;
            storeStates (state1, state2);
            apply (! highPass, wantedCutoff);
            g = pair (&TwoPoleFilter::g);
            r = pair (&TwoPoleFilter::r);
            h = pair (&TwoPoleFilter::h);
        }
        // A run of samples up to the end, or up to the one that brings a
        // fade before a change of type to 0 (the change comes before the
        // next sample).
        const float target = active && ! changingType ? 1.0f : 0.0f;
        if (highPass)
            i += filterRun<true> (left + i, right + i, n - i, mix, target, changingType, g, r, h, state1, state2);
        else
            i += filterRun<false> (left + i, right + i, n - i, mix, target, changingType, g, r, h, state1, state2);
    }
    blend = mix;
    // One non-finite host sample would otherwise live in the filter state
    // for good and silence everything behind it; checked once per chunk: a
    // channel whose state1 + state2 is not finite is reset (both states 0).
    const __m128 sum = _mm_add_ps (state1, state2);
    const __m128 finite =
        _mm_cmple_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), sum), _mm_set1_ps (std::numeric_limits<float>::max()));
    storeStates (_mm_and_ps (state1, finite), _mm_and_ps (state2, finite));
}

    #if VEL_AVX_PATHS
// The same loop in the three-operand AVX encoding, which needs none of the
// register copies of SSE2's two-operand forms.
VEL_TARGET_AVX void InputFilter::runFiltersWide (float* left, float* right, int n) noexcept
{
    runFilters<true> (left, right, n);
}
    #endif

void InputFilter::storeStates (__m128 state1, __m128 state2) noexcept
{
    alignas (16) float one[4], two[4];
    _mm_store_ps (one, state1);
    _mm_store_ps (two, state2);
    for (size_t c = 0; c < 2; ++c)
    {
        filters[c].state1 = one[c];
        filters[c].state2 = two[c];
    }
}
#endif

void InputFilter::warmUp() noexcept
{
    // With the coefficients it rested with: setAmount may already have
    // moved them to the new setting.
    dsplib::TwoPoleFilter restingLeft = filters[0], restingRight = filters[1];
    const float g =
        dsplib::tanPiPolynomial (cutoffFor (false, curves::kInputFilterOff) / static_cast<float> (kEngineRate));
    restingLeft.setCoefficients (g, kInverseQ);
    restingRight.setCoefficients (g, kInverseQ);
    for (int k = historyEnd - rested; k < historyEnd; ++k)
    {
        restingLeft.step (historyLeft[k]);
        restingRight.step (historyRight[k]);
    }
    rested = 0;
    filters[0].state1 = restingLeft.state1;
    filters[0].state2 = restingLeft.state2;
    filters[1].state1 = restingRight.state1;
    filters[1].state2 = restingRight.state2;
    for (auto& filter : filters)
        if (! std::isfinite (filter.state1 + filter.state2))
            filter.reset();
}

void InputFilter::reset() noexcept
{
    for (auto& filter : filters)
        filter.reset();
    blend = 0.0f;
    rested = 0;
    if (changingType)
    {
        changingType = false;
        apply (! highPass, wantedCutoff);
    }
}
} // namespace vel
