// The rotation loop of "rotazione".
#include "engine/excite/Shifter.h"

#include <cmath>
#include <numbers>

namespace vel
{
static_assert ((Shifter::kLineLength & (Shifter::kLineLength - 1)) == 0, "the line wraps by masking");

void Shifter::setSettings (float newIntensity, float newRateHz, float newMix) noexcept
{
    intensity = newIntensity;
    rateHz = newRateHz;
    mix = newMix;
}

template <bool rightChannel>
float Shifter::step (Channel& channel, float input, float s, float c) noexcept
{
    constexpr std::size_t mask = kLineLength - 1;
    const float x = channel.line[(channel.writeIndex + kLineLength - kLoopDelay) & mask];
    const float a = channel.a.run (kChainA, x);
    const float q = channel.previousB;
    channel.previousB = channel.b.run (kChainB, x);

    // The right channel turns a quarter against the left.
    const float shifted = rightChannel ? a * s - q * c : a * c + q * s;
    const float e = intensity * shifted + input;
    channel.line[channel.writeIndex] = std::tanh (e);
    channel.writeIndex = (channel.writeIndex + 1) & mask;
    return e;
}

void Shifter::process (float* left, float* right, std::size_t n) noexcept
{
    const double phaseStep = static_cast<double> (rateHz) / 48000.0;
    const float outputGain = 1.0f - 0.45f * intensity;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double angle = 2.0 * std::numbers::pi * oscillatorPhase;
        const auto s = static_cast<float> (std::sin (angle));
        const auto c = static_cast<float> (std::cos (angle));

        const float eL = step<false> (channelL, left[i], s, c);
        const float eR = step<true> (channelR, right[i], s, c);
        left[i] += (eL * outputGain - left[i]) * mix;
        right[i] += (eR * outputGain - right[i]) * mix;

        oscillatorPhase += phaseStep;
        oscillatorPhase -= std::floor (oscillatorPhase);
    }
}
} // namespace vel
