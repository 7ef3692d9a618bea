// One-pole smoothing at the engine rate: the coefficient for a time constant
// in seconds, computed at compile time, and the step that uses it.
#pragma once

#include "engine/EngineRate.h"

namespace dsplib
{
namespace detail
{
    // e^x for the compile-time coefficients: halve the argument until the
    // Taylor series converges quickly, then square back up.
    [[nodiscard]] constexpr double exp (double x) noexcept
    {
        int halvings = 0;
        while (x > 0.5 || x < -0.5)
        {
            x *= 0.5;
            ++halvings;
        }
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 24; ++k)
        {
            term *= x / k;
            sum += term;
        }
        while (halvings-- > 0)
            sum *= sum;
        return sum;
    }
} // namespace detail

// Per-sample coefficient of a one-pole smoother with time constant `seconds`
// at 48 kHz: 1 - exp(-1 / (seconds * 48000)). The exponential is rounded to
// float before the subtraction, as a float computation at run time would be.
[[nodiscard]] constexpr float onePoleCoefficient (double seconds) noexcept
{
    return 1.0f - static_cast<float> (detail::exp (-1.0 / (seconds * vel::kEngineRate)));
}

// Moves `value` the coefficient's share of the way towards `target`.
inline void onePoleStep (float& value, float target, float coefficient) noexcept
{
    value += (target - value) * coefficient;
}
} // namespace dsplib
