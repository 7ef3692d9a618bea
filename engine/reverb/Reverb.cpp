// The reverb's per-sample loop. Positions are offsets from the write
// position, which moves down one word per sample, so "read p" is the value
// written p samples ago.
#include "engine/reverb/Reverb.h"

#include "engine/ParameterCurves.h"

#include <algorithm>
#include <cmath>

namespace reso
{
namespace
{
    constexpr float kWordScale = 32768.0f;
    constexpr float kReadScale = 1.0f / 32768.0f;

    // The LFOs advance once per 32 samples (on write positions that are
    // multiples of 32), which sets their pitch: c = 2 cos(2 pi f 32 / 48000).
    constexpr int kLfoStepMask = 31;

    // Four diffusion all-passes: (read, write) offsets.
    constexpr int kDiffusers[4][2] = { { 149, 0 }, { 364, 151 }, { 684, 366 }, { 1212, 686 } };
} // namespace

Reverb::Reverb()
    : ring (new std::int16_t[kRingSize]())
{
}

void Reverb::reset() noexcept
{
    std::fill (ring.get(), ring.get() + kRingSize, std::int16_t{ 0 });
    writePos = 0;
}

void Reverb::setTime (float reverbTime) noexcept
{
    // At the top of the knob the loop is lossless: it holds what it has
    // until the 16-bit saturation limits it.
    const bool freeze = vel::curves::reverbFrozen (reverbTime);
    time = freeze ? 1.0f : 0.4f + 0.59f * reverbTime;
    damping = freeze ? 1.0f : 0.72f;
}

float Reverb::read (int offset) const noexcept
{
    return static_cast<float> (ring[static_cast<std::size_t> (index (offset))]) * kReadScale;
}

float Reverb::readInterpolated (int base, float position) const noexcept
{
    const float whole = std::floor (position);
    const int at = base + static_cast<int> (whole);
    const float a = read (at);
    const float b = read (at + 1);
    return a + (b - a) * (position - whole);
}

void Reverb::write (int offset, float x) noexcept
{
    // Saturate rather than wrap. Only finite values arrive here (process
    // keeps non-finite input out of the loop), so the conversion is defined.
    const float v = std::clamp (x * kWordScale, -32768.0f, 32767.0f);
    ring[static_cast<std::size_t> (index (offset))] = static_cast<std::int16_t> (v); // truncates towards zero
}

void Reverb::process (float* L, float* R, size_t n) noexcept
{
    const float a = diffusion;
    const float g = time;
    const float k = damping;

    for (size_t i = 0; i < n; ++i)
    {
        writePos = (writePos - 1) & (kRingSize - 1);
        if ((writePos & kLfoStepMask) == 0)
        {
            lfo1.advance();
            lfo2.advance();
        }
        const auto m1 = static_cast<float> (lfo1.y0);
        const auto m2 = static_cast<float> (lfo2.y0);

        // A non-finite input would stay in the damping states for good (and
        // has no 16-bit word): the loop hears silence instead.
        float x = (L[i] + R[i]) * inputGain;
        if (! std::isfinite (x))
            x = 0.0f;
        for (const auto& stage : kDiffusers)
        {
            const float t = read (stage[0]);
            x = x + a * t;
            write (stage[1], x);
            x = t - a * x;
        }
        const float d = x;

        // Left branch: fed by the right branch's tail (written at 15314).
        {
            lowpassL += k * (readInterpolated (15314, 6261.0f + 50.0f * (m2 + 0.5f)) * g + d - lowpassL);
            float t = read (3395);
            float y = lowpassL - a * t;
            write (1214, y);
            x = t + a * y;
            t = read (6086);
            y = x + a * t;
            write (3397, y);
            x = t - a * y;
            write (6088, x);
            L[i] = L[i] + (2.0f * x - L[i]) * amount;
        }

        // Right branch: fed by the left branch's tail (written at 6088).
        {
            lowpassR += k * (readInterpolated (6088, 4460.0f + 40.0f * (m1 + 0.5f)) * g + d - lowpassR);
            float t = read (13114);
            float y = lowpassR + a * t;
            write (10590, y);
            x = t - a * y;
            t = read (15312);
            y = x - a * t;
            write (13116, y);
            x = t + a * y;
            write (15314, x);
            R[i] = R[i] + (2.0f * x - R[i]) * amount;
        }
    }
}
} // namespace reso
