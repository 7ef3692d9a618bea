// The engine's state-variable filter: one record and one step shared by the
// input filter, the excitation low-pass, the modal bank and the string loop.
#pragma once

namespace dsplib
{
// tan (pi f) as a polynomial in f (cycles per sample): no transcendental
// call per chunk, close to the true tangent up to about 9 kHz at 48 kHz
// and falling short above, which the loop and input filters are tuned with.
[[nodiscard]] inline float tanPiPolynomial (float f) noexcept
{
    const float f2 = f * f;
    return f
           * (3.14159265f
              + f2 * (10.335366f + f2 * (40.820698f + f2 * (161.2053f + f2 * (86.462036f + f2 * 2799.8835f)))));
}

struct TwoPoleFilter
{
    float g = 0.0f; // tan (pi * f)
    float r = 1.0f; // 1 / Q
    float h = 1.0f; // 1 / (1 + r g + g^2)
    float state1 = 0.0f;
    float state2 = 0.0f;

    struct Outputs
    {
        float lp, bp, hp;
    };

    Outputs step (float x) noexcept
    {
        const float hp = (x - r * state1 - g * state1 - state2) * h;
        const float bp = g * hp + state1;
        state1 = g * hp + bp;
        const float lp = g * bp + state2;
        state2 = g * bp + lp;
        return { lp, bp, hp };
    }

    void setCoefficients (float newG, float newR) noexcept
    {
        g = newG;
        r = newR;
        h = 1.0f / (1.0f + r * g + g * g);
    }

    void reset() noexcept { state1 = state2 = 0.0f; }
};
} // namespace dsplib
