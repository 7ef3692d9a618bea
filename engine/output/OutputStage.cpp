// Per-sample output stage: one-pole smoothing of gain and mix (20 ms) and
// drive (5 ms), the wet fade, drive, DC blocker, limiter and clamp.
#include "engine/output/OutputStage.h"

#include "engine/dsp/OnePole.h"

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

        for (int i = 0; i < count; ++i)
        {
            float yL = blockDc (dcL, left[i]);
            float yR = blockDc (dcR, right[i]);
            limitAndClamp (yL, yR, limiting);
            outL[offset + i] = yL;
            outR[offset + i] = yR;
        }
    }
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
