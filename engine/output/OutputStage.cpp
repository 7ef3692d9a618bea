// Per-sample output stage: one-pole smoothing of gain and mix (20 ms) and
// drive (5 ms), the wet fade, drive, DC blocker, limiter and clamp.
#include "engine/output/OutputStage.h"

#include "engine/dsp/DcBlocker.h"
#include "engine/dsp/OnePole.h"
#include "engine/dsp/VectorPaths.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__GNUC__) || defined(__clang__)
    #define VEL_ALWAYS_INLINE __attribute__ ((always_inline))
    #define VEL_NEVER_INLINE __attribute__ ((noinline))
#else
    #define VEL_ALWAYS_INLINE
    #define VEL_NEVER_INLINE
#endif

namespace vel
{
namespace
{
    constexpr float kGainCoefficient = dsplib::onePoleCoefficient (0.020);
    constexpr float kDriveCoefficient = dsplib::onePoleCoefficient (0.005);
    constexpr float kFadeStep = 1.0f / 144.0f; // 3 ms ramp at 48 kHz
    constexpr float kDriveFloor = 0.0005f;
    constexpr float kDriveBias = 0.3f;
    constexpr float kLimiterCeiling = 0.89f;
    constexpr float kLimiterRelease = 0.9998264f;

    // Clears the blocker when its output is not finite: the next sample
    // then starts from rest instead of carrying the NaN forever.
    float blockDc (dsplib::DcBlocker& dc, float y) noexcept
    {
        const float out = dc.step (y);
        if (! std::isfinite (out))
        {
            dc.reset();
            return 0.0f;
        }
        return out;
    }
} // namespace

void OutputStage::shapeForDrive (float bias) noexcept
{
    if (drive != shapedFor)
    {
        shapedFor = drive;
        biasTanh = std::tanh (bias);
        slopeFix = 1.0f / (1.0f - biasTanh * biasTanh);
    }
}

float OutputStage::driven (float y, float bias, float amount) const noexcept
{
    return y + (slopeFix * (std::tanh (bias + y) - biasTanh) - y) * amount;
}

void OutputStage::limitAndClamp (float& yL, float& yR, bool limiting) noexcept
{
    if (limiting)
    {
        const float peak = std::max (std::abs (yL), std::abs (yR));
        envelope = std::max (peak, envelope * kLimiterRelease);
        if (envelope > kLimiterCeiling)
        {
            const float scale = kLimiterCeiling / envelope;
            yL *= scale;
            yR *= scale;
        }
    }
    yL = std::clamp (yL, -kOutputCeiling, kOutputCeiling);
    yR = std::clamp (yR, -kOutputCeiling, kOutputCeiling);
}

void OutputStage::reset() noexcept
{
    gain = 1.0f;
    drive = 0.0f;
    mix = 1.0f;
    fade = 1.0f;
    envelope = 0.0f;
    std::fill_n (blockerIn, 4, 0.0f);
    std::fill_n (blockerOut, 4, 0.0f);
    shapedFor = -1.0f;
    settledLast = false;
}

bool OutputStage::settled (float gainTarget, float driveTarget, float mixTarget, float fadeTarget) const noexcept
{
    // A one-pole step that rounds back to where it started stays there
    // while its target holds, as the wet fade does once it has arrived:
    // then every gain is the same for the whole call.
    const auto still = [] (float value, float target, float coefficient) noexcept
    {
        float next = value;
        dsplib::onePoleStep (next, target, coefficient);
        return next == value;
    };
    return fade == fadeTarget && still (gain, gainTarget, kGainCoefficient)
           && still (drive, driveTarget, kDriveCoefficient) && still (mix, mixTarget, kGainCoefficient);
}

#if VEL_SSE2_PATHS
namespace
{
    // The settled path's recurrences, both channels side by side (left in
    // lane 0, right in lane 1), with the operations of blockDc and
    // limitAndClamp in their order. Each maximum and minimum is written the
    // way round that returns what std::max, std::min and std::clamp return.
    struct BlockerPair
    {
        __m128 previousIn, previousOut, pole, env;

        template <bool limiting>
        VEL_ALWAYS_INLINE void step (const float* left, const float* right, float* outL, float* outR) noexcept
        {
            const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right));
            __m128 y = _mm_add_ps (_mm_sub_ps (x, previousIn), _mm_mul_ps (pole, previousOut));
            previousIn = x;
            previousOut = y;
            const __m128 broken = _mm_cmpunord_ps (_mm_sub_ps (y, y), _mm_sub_ps (y, y));
            if (_mm_movemask_ps (broken) != 0)
            {
                // A channel that is not finite starts again from rest.
                previousIn = _mm_andnot_ps (broken, previousIn);
                previousOut = _mm_andnot_ps (broken, previousOut);
                y = _mm_andnot_ps (broken, y);
            }

            if constexpr (limiting)
            {
                // At or below the ceiling the scale is ceiling / ceiling,
                // exactly 1, so no branch is needed. The envelope stays
                // finite: the blockers zero whatever is not.
                const __m128 a = _mm_and_ps (y, magnitude);
                const __m128 peak = _mm_max_ss (_mm_shuffle_ps (a, a, 0x55), a);
                env = _mm_max_ss (_mm_mul_ss (env, _mm_set_ss (kLimiterRelease)), peak);
                const __m128 ceiling = _mm_set_ss (kLimiterCeiling);
                const __m128 scale = _mm_div_ss (ceiling, _mm_max_ss (ceiling, env));
                y = _mm_mul_ps (y, _mm_shuffle_ps (scale, scale, 0));
            }

            y = _mm_min_ps (_mm_set1_ps (kOutputCeiling), _mm_max_ps (_mm_set1_ps (-kOutputCeiling), y));
            _mm_store_ss (outL, y);
            _mm_store_ss (outR, _mm_shuffle_ps (y, y, 0x55));
        }

        // Four samples at once where all four come out finite (else false,
        // changing nothing): the blockers' differences and the limiter's
        // gains and the clamp run across the four, and only the two
        // recurrences step sample by sample. The differences are taken with
        // both channels interleaved, sample by sample, which is the order
        // the recurrences read them in; the previous inputs come in from the
        // registers, not through memory.
        template <bool limiting>
        VEL_ALWAYS_INLINE bool stepFour (const float* left, const float* right, float* outL, float* outR) noexcept
        {
            return stepFour<limiting> (_mm_loadu_ps (left), _mm_loadu_ps (right), outL, outR);
        }

        template <bool limiting>
        VEL_ALWAYS_INLINE bool stepFour (__m128 xL, __m128 xR, float* outL, float* outR) noexcept
        {
            // Per sample j, lanes 0 and 1: left and right; d01 holds
            // samples 0 and 1, d23 samples 2 and 3.
            const __m128 x01 = _mm_unpacklo_ps (xL, xR);
            const __m128 x23 = _mm_unpackhi_ps (xL, xR);
            const __m128 d01 = _mm_sub_ps (x01, _mm_movelh_ps (previousIn, x01));
            const __m128 d23 = _mm_sub_ps (x23, _mm_shuffle_ps (x01, x23, _MM_SHUFFLE (1, 0, 3, 2)));
            const __m128 y0 = _mm_add_ps (d01, _mm_mul_ps (pole, previousOut));
            const __m128 y1 = _mm_add_ps (_mm_movehl_ps (d01, d01), _mm_mul_ps (pole, y0));
            const __m128 y2 = _mm_add_ps (d23, _mm_mul_ps (pole, y1));
            const __m128 y3 = _mm_add_ps (_mm_movehl_ps (d23, d23), _mm_mul_ps (pole, y2));
            const __m128 y01 = _mm_movelh_ps (y0, y1), y23 = _mm_movelh_ps (y2, y3);
            __m128 yL = _mm_shuffle_ps (y01, y23, _MM_SHUFFLE (2, 0, 2, 0));
            __m128 yR = _mm_shuffle_ps (y01, y23, _MM_SHUFFLE (3, 1, 3, 1));
            if (_mm_movemask_ps (_mm_cmpunord_ps (_mm_sub_ps (yL, yL), _mm_sub_ps (yR, yR))) != 0)
                return false;
            // Lanes 2 and 3 of the state carry finite values of no use:
            // nothing reaches lanes 0 and 1 from them (the pole is 0 there).
            previousIn = _mm_movehl_ps (x23, x23);
            previousOut = y3;

            if constexpr (limiting)
            {
                const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
                const __m128 peaks = _mm_max_ps (_mm_and_ps (yR, magnitude), _mm_and_ps (yL, magnitude));
                const __m128 release = _mm_set_ss (kLimiterRelease);
                const __m128 e0 = env = _mm_max_ss (_mm_mul_ss (env, release), peaks);
                const __m128 e1 = env = _mm_max_ss (_mm_mul_ss (env, release), _mm_shuffle_ps (peaks, peaks, 0x55));
                const __m128 e2 = env = _mm_max_ss (_mm_mul_ss (env, release), _mm_movehl_ps (peaks, peaks));
                const __m128 e3 = env = _mm_max_ss (_mm_mul_ss (env, release), _mm_shuffle_ps (peaks, peaks, 0xff));
                const __m128 envs = _mm_movelh_ps (_mm_unpacklo_ps (e0, e1), _mm_unpacklo_ps (e2, e3));
                const __m128 ceiling = _mm_set1_ps (kLimiterCeiling);
                const __m128 scale = _mm_div_ps (ceiling, _mm_max_ps (ceiling, envs));
                yL = _mm_mul_ps (yL, scale);
                yR = _mm_mul_ps (yR, scale);
            }

            const __m128 lowest = _mm_set1_ps (-kOutputCeiling), highest = _mm_set1_ps (kOutputCeiling);
            _mm_storeu_ps (outL, _mm_min_ps (highest, _mm_max_ps (lowest, yL)));
            _mm_storeu_ps (outR, _mm_min_ps (highest, _mm_max_ps (lowest, yR)));
            return true;
        }
    };

    template <bool limiting>
    VEL_ALWAYS_INLINE inline void runBlockers (BlockerPair& state, const float* left, const float* right, float* outL,
                                               float* outR, int n) noexcept
    {
        // A local copy, so that the recurrences stay in registers rather
        // than going through the caller's memory every four samples.
        BlockerPair pair = state;
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            if (! pair.stepFour<limiting> (left + i, right + i, outL + i, outR + i))
                for (int j = i; j < i + 4; ++j)
                    pair.step<limiting> (left + j, right + j, outL + j, outR + j);
        }
        for (; i < n; ++i)
            pair.step<limiting> (left + i, right + i, outL + i, outR + i);
        state = pair;
    }

    // The settled path without drive: the mix of processSettled, four
    // samples at a time, goes straight into the blockers instead of
    // through a buffer, in one pass with one set-up per call.
    struct SettledGains
    {
        float dry, wet, gain;
    };

    template <bool limiting>
    VEL_ALWAYS_INLINE inline void runMixAndBlockers (BlockerPair& state, const float* dryL, const float* dryR,
                                                     const float* wetL, const float* wetR, float* outL, float* outR,
                                                     int n, SettledGains gains) noexcept
    {
        BlockerPair pair = state;
        const __m128 dryGain = _mm_set1_ps (gains.dry), wetGain = _mm_set1_ps (gains.wet);
        const __m128 g = _mm_set1_ps (gains.gain);
        const auto mixed = [dryGain, wetGain, g] (const float* dry, const float* wet) noexcept
        {
            return _mm_mul_ps (
                g, _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (dry), dryGain), _mm_mul_ps (_mm_loadu_ps (wet), wetGain)));
        };
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            // All four inputs are read before any output is written, so an
            // output may share its buffer with an input.
            const __m128 left = mixed (dryL + i, wetL + i), right = mixed (dryR + i, wetR + i);
            if (! pair.stepFour<limiting> (left, right, outL + i, outR + i))
            {
                alignas (16) float leftFour[4], rightFour[4];
                _mm_store_ps (leftFour, left);
                _mm_store_ps (rightFour, right);
                for (int j = 0; j < 4; ++j)
                    pair.step<limiting> (leftFour + j, rightFour + j, outL + i + j, outR + i + j);
            }
        }
        for (; i < n; ++i)
        {
            const float left = gains.gain * (dryL[i] * gains.dry + wetL[i] * gains.wet);
            const float right = gains.gain * (dryR[i] * gains.dry + wetR[i] * gains.wet);
            pair.step<limiting> (&left, &right, outL + i, outR + i);
        }
        state = pair;
    }

    #if VEL_AVX_PATHS
    const bool kHasAvx = dsplib::processorHasAvx();
    #endif
} // namespace
#endif

#if VEL_SSE2_PATHS
namespace
{
    [[nodiscard]] inline BlockerPair blockerPair (const float* previousIn, const float* previousOut, float pole,
                                                  float envelope) noexcept
    {
        return { _mm_load_ps (previousIn), _mm_load_ps (previousOut), _mm_setr_ps (pole, pole, 0.0f, 0.0f),
                 _mm_set_ss (envelope) };
    }

    inline void keepBlockerPair (const BlockerPair& pair, float* previousIn, float* previousOut,
                                 float& envelope) noexcept
    {
        _mm_store_ps (previousIn, pair.previousIn);
        _mm_store_ps (previousOut, pair.previousOut);
        envelope = _mm_cvtss_f32 (pair.env);
    }

    // The settled mix without drive straight through the blockers, from
    // the stage's kept blocker state and back into it.
    VEL_ALWAYS_INLINE inline void mixThroughBlockers (float* previousIn, float* previousOut, float pole,
                                                      float& envelope, const float* dryL, const float* dryR,
                                                      const float* wetL, const float* wetR, float* outL, float* outR,
                                                      int n, SettledGains gains, bool limiting) noexcept
    {
        BlockerPair pair = blockerPair (previousIn, previousOut, pole, envelope);
        if (limiting)
            runMixAndBlockers<true> (pair, dryL, dryR, wetL, wetR, outL, outR, n, gains);
        else
            runMixAndBlockers<false> (pair, dryL, dryR, wetL, wetR, outL, outR, n, gains);
        keepBlockerPair (pair, previousIn, previousOut, envelope);
    }
} // namespace
#endif

VEL_ALWAYS_INLINE inline void OutputStage::blockAndLimit (const float* left, const float* right, float* outL,
                                                          float* outR, int n, bool limiting) noexcept
{
#if VEL_SSE2_PATHS
    BlockerPair pair = blockerPair (blockerIn, blockerOut, kDcPole, envelope);
    if (limiting)
        runBlockers<true> (pair, left, right, outL, outR, n);
    else
        runBlockers<false> (pair, left, right, outL, outR, n);
    keepBlockerPair (pair, blockerIn, blockerOut, envelope);
#else
    dsplib::DcBlocker dcL{ kDcPole, blockerIn[0], blockerOut[0] }, dcR{ kDcPole, blockerIn[1], blockerOut[1] };
    for (int i = 0; i < n; ++i)
    {
        float yL = blockDc (dcL, left[i]);
        float yR = blockDc (dcR, right[i]);
        limitAndClamp (yL, yR, limiting);
        outL[i] = yL;
        outR[i] = yR;
    }
    blockerIn[0] = dcL.previousInput;
    blockerIn[1] = dcR.previousInput;
    blockerOut[0] = dcL.previousOutput;
    blockerOut[1] = dcR.previousOutput;
#endif
}

VEL_ALWAYS_INLINE inline void OutputStage::processSettled (const float* dryL, const float* dryR, const float* wetL,
                                                           const float* wetR, float* outL, float* outR, int n,
                                                           bool limiting) noexcept
{
    // The mix and drive have no memory and run as one pass the compiler
    // can vectorise; the blockers and the limiter are recurrences and run
    // as a second. Each output sample is formed exactly as in process().
    const float shapedFade = fade < 1.0f ? fade * fade * (3.0f - 2.0f * fade) : 1.0f;
    const float wetGain = mix * shapedFade;
    const float dryGain = 1.0f - mix;
    const float g = gain;
#if VEL_SSE2_PATHS
    if (! (drive > kDriveFloor))
    {
        mixThroughBlockers (blockerIn, blockerOut, kDcPole, envelope, dryL, dryR, wetL, wetR, outL, outR, n,
                            { dryGain, wetGain, g }, limiting);
        return;
    }
#endif
    // Aligned, so that the four-sample loads of blockAndLimit meet the
    // vector stores of this pass whole and are served from them.
    alignas (16) float left[kMaxSettledBlock], right[kMaxSettledBlock];
    for (int offset = 0; offset < n; offset += kMaxSettledBlock)
    {
        const int count = std::min (kMaxSettledBlock, n - offset);
        for (int i = 0; i < count; ++i)
        {
            left[i] = g * (dryL[offset + i] * dryGain + wetL[offset + i] * wetGain);
            right[i] = g * (dryR[offset + i] * dryGain + wetR[offset + i] * wetGain);
        }

        if (drive > kDriveFloor)
        {
            const float bias = drive * kDriveBias;
            shapeForDrive (bias);
            const float amountOf = std::min (4.0f * drive, 1.0f);
            for (int i = 0; i < count; ++i)
            {
                left[i] = driven (left[i], bias, amountOf);
                right[i] = driven (right[i], bias, amountOf);
            }
        }

        blockAndLimit (left, right, outL + offset, outR + offset, count, limiting);
    }
}

template <bool wide>
VEL_ALWAYS_INLINE inline void OutputStage::runRest (const float* dryL, const float* dryR, const float* wetL,
                                                    const float* wetR, float* outL, float* outR, int n, bool limiting,
                                                    Targets targets) noexcept
{
    if (settledLast)
    {
        processSettled (dryL, dryR, wetL, wetR, outL, outR, n, limiting);
        return;
    }

    const auto [gainTarget, driveTarget, mixTarget, fadeTarget] = targets;
    dsplib::DcBlocker dcL{ kDcPole, blockerIn[0], blockerOut[0] }, dcR{ kDcPole, blockerIn[1], blockerOut[1] };
    for (int i = 0; i < n; ++i)
    {
        dsplib::onePoleStep (gain, gainTarget, kGainCoefficient);
        dsplib::onePoleStep (drive, driveTarget, kDriveCoefficient);
        dsplib::onePoleStep (mix, mixTarget, kGainCoefficient);

        fade += std::clamp (fadeTarget - fade, -kFadeStep, kFadeStep);
        const float shapedFade = fade < 1.0f ? fade * fade * (3.0f - 2.0f * fade) : 1.0f;

        const float wetGain = mix * shapedFade;
        const float dryGain = 1.0f - mix;
        float yL = gain * (dryL[i] * dryGain + wetL[i] * wetGain);
        float yR = gain * (dryR[i] * dryGain + wetR[i] * wetGain);

        if (drive > kDriveFloor)
        {
            const float bias = drive * kDriveBias;
            shapeForDrive (bias);
            const float amountOf = std::min (4.0f * drive, 1.0f);
            yL = driven (yL, bias, amountOf);
            yR = driven (yR, bias, amountOf);
        }

        yL = blockDc (dcL, yL);
        yR = blockDc (dcR, yR);
        limitAndClamp (yL, yR, limiting);
        outL[i] = yL;
        outR[i] = yR;
    }
    blockerIn[0] = dcL.previousInput;
    blockerIn[1] = dcR.previousInput;
    blockerOut[0] = dcL.previousOutput;
    blockerOut[1] = dcR.previousOutput;
}

#if VEL_AVX_PATHS
VEL_TARGET_AVX VEL_NEVER_INLINE void OutputStage::restWide (const float* dryL, const float* dryR, const float* wetL,
                                                            const float* wetR, float* outL, float* outR, int n,
                                                            bool limiting, Targets targets) noexcept
{
    runRest<true> (dryL, dryR, wetL, wetR, outL, outR, n, limiting, targets);
}
#else
void OutputStage::restWide (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                            float* outR, int n, bool limiting, Targets targets) noexcept
{
    runRest<false> (dryL, dryR, wetL, wetR, outL, outR, n, limiting, targets);
}
#endif

VEL_NEVER_INLINE void OutputStage::restNarrow (const float* dryL, const float* dryR, const float* wetL,
                                               const float* wetR, float* outL, float* outR, int n, bool limiting,
                                               Targets targets) noexcept
{
    runRest<false> (dryL, dryR, wetL, wetR, outL, outR, n, limiting, targets);
}

template <bool wide>
VEL_ALWAYS_INLINE inline void OutputStage::run (const float* dryL, const float* dryR, const float* wetL,
                                                const float* wetR, float* outL, float* outR, int n,
                                                const EngineSettings& settings) noexcept
{
    const float volume = settings.volumeDb;
    const bool limiting = settings.limit;
    const auto volumeBits = std::bit_cast<std::uint32_t> (volume);
    const auto mixBits = std::bit_cast<std::uint32_t> (settings.dryWet);
    const auto fadeBits = std::bit_cast<std::uint32_t> (settings.wetFadeTarget);
    const bool settledAsBefore =
        settledLast && volumeBits == settledVolume && mixBits == settledMix && fadeBits == settledFade;
    float gainTarget = 0.0f, driveTarget = 0.0f, mixTarget = 0.0f, fadeTarget = 0.0f;
    if (! settledAsBefore)
    {
        if (volume != gainFor)
        {
            gainFor = volume;
            gainOfVolume = std::pow (10.0f, volume / 20.0f);
        }
        gainTarget = gainOfVolume;
        driveTarget = std::clamp (volume / 6.0f, 0.0f, 1.0f);
        mixTarget = settings.dryWet;
        fadeTarget = settings.wetFadeTarget;

        settledLast = settled (gainTarget, driveTarget, mixTarget, fadeTarget);
        if (settledLast)
        {
            settledVolume = volumeBits;
            settledMix = mixBits;
            settledFade = fadeBits;
        }
    }
#if VEL_SSE2_PATHS
    // The common call: settled, without drive. Its mix goes straight into
    // the blockers (see runMixAndBlockers).
    if (settledLast && ! (drive > kDriveFloor))
    {
        const float shapedFade = fade < 1.0f ? fade * fade * (3.0f - 2.0f * fade) : 1.0f;
        mixThroughBlockers (blockerIn, blockerOut, kDcPole, envelope, dryL, dryR, wetL, wetR, outL, outR, n,
                            { 1.0f - mix, mix * shapedFade, gain }, limiting);
        return;
    }
#endif
    const Targets targets{ gainTarget, driveTarget, mixTarget, fadeTarget };
    if constexpr (wide)
        restWide (dryL, dryR, wetL, wetR, outL, outR, n, limiting, targets);
    else
        restNarrow (dryL, dryR, wetL, wetR, outL, outR, n, limiting, targets);
}

#if VEL_AVX_PATHS
// The same body in the three-operand AVX encoding, which needs none of the
// register copies of SSE2's two-operand forms.
VEL_TARGET_AVX void OutputStage::processWide (const float* dryL, const float* dryR, const float* wetL,
                                              const float* wetR, float* outL, float* outR, int n,
                                              const EngineSettings& settings) noexcept
{
    run<true> (dryL, dryR, wetL, wetR, outL, outR, n, settings);
}
#else
void OutputStage::processWide (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                               float* outR, int n, const EngineSettings& settings) noexcept
{
    run<false> (dryL, dryR, wetL, wetR, outL, outR, n, settings);
}
#endif

void OutputStage::process (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                           float* outR, int n, const EngineSettings& settings) noexcept
{
#if VEL_AVX_PATHS
    if (kHasAvx)
    {
        processWide (dryL, dryR, wetL, wetR, outL, outR, n, settings);
        return;
    }
#endif
    processNarrow (dryL, dryR, wetL, wetR, outL, outR, n, settings);
}

VEL_NEVER_INLINE void OutputStage::processNarrow (const float* dryL, const float* dryR, const float* wetL,
                                                  const float* wetR, float* outL, float* outR, int n,
                                                  const EngineSettings& settings) noexcept
{
    run<false> (dryL, dryR, wetL, wetR, outL, outR, n, settings);
}
} // namespace vel
