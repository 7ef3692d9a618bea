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
    // The oscillator is exact at the start of each chunk and turned by a
    // fixed step per sample in between (both in double), which spares two
    // transcendental calls per sample.
    constexpr double twoPi = 2.0 * std::numbers::pi;
    const double phaseStep = static_cast<double> (rateHz) / 48000.0;
    const double stepCos = std::cos (twoPi * phaseStep), stepSin = std::sin (twoPi * phaseStep);
    double sine = std::sin (twoPi * oscillatorPhase), cosine = std::cos (twoPi * oscillatorPhase);

    const float outputGain = 1.0f - 0.45f * intensity;
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto s = static_cast<float> (sine);
        const auto c = static_cast<float> (cosine);
        const float eL = step<false> (channelL, left[i], s, c);
        const float eR = step<true> (channelR, right[i], s, c);
        left[i] += (eL * outputGain - left[i]) * mix;
        right[i] += (eR * outputGain - right[i]) * mix;

        const double turnedSine = sine * stepCos + cosine * stepSin;
        cosine = cosine * stepCos - sine * stepSin;
        sine = turnedSine;
    }

    oscillatorPhase += phaseStep * static_cast<double> (n);
    oscillatorPhase -= std::floor (oscillatorPhase);
}
} // namespace vel
