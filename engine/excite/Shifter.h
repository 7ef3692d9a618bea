// "rotazione": a feedback loop that shifts its own frequency. Each channel
// splits the delayed feedback into two all-pass chains about a quarter turn
// apart and mixes them with a slow quadrature oscillator, so every pass
// through the loop moves the spectrum up (or down) by the rotation rate.
#pragma once

#include <array>
#include <cstddef>

namespace vel
{
class Shifter
{
public:
    static constexpr std::size_t kLineLength = 512;
    // The loop delay: 132 samples (2.75 ms).
    static constexpr std::size_t kLoopDelay = 132;
    static constexpr std::array<float, 4> kChainA{ 0.4794009f, 0.8762185f, 0.97659755f, 0.9974992f };
    static constexpr std::array<float, 4> kChainB{ 0.1617585f, 0.7330289f, 0.94534963f, 0.99059916f };

    // Per control chunk: intensity 0 .. 0.88, rate in Hz (signed), mix 0 .. 1.
    void setSettings (float intensity, float rateHz, float mix) noexcept;

    // One render chunk in place.
    void process (float* left, float* right, std::size_t n) noexcept;

    [[nodiscard]] double phase() const noexcept { return oscillatorPhase; }
    [[nodiscard]] float rate() const noexcept { return rateHz; }

private:
    struct AllPassChain
    {
        std::array<float, 4> previousIn{}, previousOut{};
        float run (const std::array<float, 4>& coefficients, float x) noexcept
        {
            for (std::size_t s = 0; s < 4; ++s)
            {
                const float y = coefficients[s] * (x + previousOut[s]) - previousIn[s];
                previousIn[s] = x;
                previousOut[s] = y;
                x = y;
            }
            return x;
        }
    };

    struct Channel
    {
        std::array<float, kLineLength> line{};
        std::size_t writeIndex = 0;
        AllPassChain a, b;
        float previousB = 0.0f;
    };

    // The rotated feedback sample of one channel: its two chain outputs
    // (B one sample late) against the oscillator.
    template <bool rightChannel>
    float step (Channel& channel, float input, float s, float c) noexcept;

    double oscillatorPhase = 0.0;
    float intensity = 0.4f;
    float rateHz = 0.2f;
    float mix = 1.0f;
    Channel channelL, channelR;
};
} // namespace vel
