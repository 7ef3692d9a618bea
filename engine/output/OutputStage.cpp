// Per-sample output stage: one-pole smoothing of gain and mix (20 ms) and
// drive (5 ms), the wet fade, drive, DC blocker, limiter and clamp.
#include "engine/output/OutputStage.h"

#include "engine/dsp/OnePole.h"
#include "engine/dsp/VectorPaths.h"

#include <algorithm>
#include <cmath>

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
    dcL.reset();
    dcR.reset();
    shapedFor = -1.0f;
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

void OutputStage::processSettled (const float* dryL, const float* dryR, const float* wetL, const float* wetR,
                                  float* outL, float* outR, int n, bool limiting) noexcept
{
    // The mix and drive have no memory and run as one pass the compiler
    // can vectorise; the blockers and the limiter are recurrences and run
    // as a second. Each output sample is formed exactly as in process().
    const float shapedFade = fade < 1.0f ? fade * fade * (3.0f - 2.0f * fade) : 1.0f;
    const float wetGain = mix * shapedFade;
    const float dryGain = 1.0f - mix;
    const float g = gain;
    float left[kMaxSettledBlock], right[kMaxSettledBlock];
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

void OutputStage::blockAndLimit (const float* left, const float* right, float* outL, float* outR, int n,
                                 bool limiting) noexcept
{
#if VEL_SSE2_PATHS
    // Both channels side by side, left in lane 0 and right in lane 1, with
    // the operations of blockDc and limitAndClamp in their order. Each
    // maximum and minimum is written the way round that returns what
    // std::max, std::min and std::clamp return.
    __m128 previousIn = _mm_setr_ps (dcL.previousInput, dcR.previousInput, 0.0f, 0.0f);
    __m128 previousOut = _mm_setr_ps (dcL.previousOutput, dcR.previousOutput, 0.0f, 0.0f);
    const __m128 pole = _mm_setr_ps (dcL.pole, dcR.pole, 0.0f, 0.0f);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 release = _mm_set_ss (kLimiterRelease);
    const __m128 ceiling = _mm_set_ss (kLimiterCeiling);
    const __m128 lowest = _mm_set1_ps (-kOutputCeiling);
    const __m128 highest = _mm_set1_ps (kOutputCeiling);
    __m128 env = _mm_set_ss (envelope);
    for (int i = 0; i < n; ++i)
    {
        const __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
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

        if (limiting)
        {
            // At or below the ceiling the scale is ceiling / ceiling, exactly
            // 1, so no branch is needed. The envelope stays finite: the
            // blockers zero whatever is not.
            const __m128 a = _mm_and_ps (y, magnitude);
            const __m128 peak = _mm_max_ss (_mm_shuffle_ps (a, a, 0x55), a);
            env = _mm_max_ss (_mm_mul_ss (env, release), peak);
            const __m128 scale = _mm_div_ss (ceiling, _mm_max_ss (ceiling, env));
            y = _mm_mul_ps (y, _mm_shuffle_ps (scale, scale, 0));
        }

        y = _mm_min_ps (highest, _mm_max_ps (lowest, y));
        _mm_store_ss (outL + i, y);
        _mm_store_ss (outR + i, _mm_shuffle_ps (y, y, 0x55));
    }
    alignas (16) float in[4], out[4];
    _mm_store_ps (in, previousIn);
    _mm_store_ps (out, previousOut);
    dcL.previousInput = in[0];
    dcR.previousInput = in[1];
    dcL.previousOutput = out[0];
    dcR.previousOutput = out[1];
    envelope = _mm_cvtss_f32 (env);
#else
    for (int i = 0; i < n; ++i)
    {
        float yL = blockDc (dcL, left[i]);
        float yR = blockDc (dcR, right[i]);
        limitAndClamp (yL, yR, limiting);
        outL[i] = yL;
        outR[i] = yR;
    }
#endif
}

void OutputStage::process (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                           float* outR, int n, const EngineSettings& settings) noexcept
{
    const float volume = settings.volumeDb;
    if (volume != gainFor)
    {
        gainFor = volume;
        gainOfVolume = std::pow (10.0f, volume / 20.0f);
    }
    const float gainTarget = gainOfVolume;
    const float driveTarget = std::clamp (volume / 6.0f, 0.0f, 1.0f);
    const float mixTarget = settings.dryWet;
    const float fadeTarget = settings.wetFadeTarget;
    const bool limiting = settings.limit;

    if (settled (gainTarget, driveTarget, mixTarget, fadeTarget))
    {
        processSettled (dryL, dryR, wetL, wetR, outL, outR, n, limiting);
        return;
    }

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
}
} // namespace vel
