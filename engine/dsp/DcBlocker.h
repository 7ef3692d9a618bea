// The engine's DC blocker: a first-order high-pass y = x - x1 + pole * y1,
// used on each voice's input and on the two output channels.
#pragma once

namespace dsplib
{
struct DcBlocker
{
    float pole = 0.9995f;
    float previousInput = 0.0f;
    float previousOutput = 0.0f;

    float step (float x) noexcept
    {
        const float y = x - previousInput + pole * previousOutput;
        previousInput = x;
        previousOutput = y;
        return y;
    }

    void reset() noexcept { previousInput = previousOutput = 0.0f; }

    bool operator== (const DcBlocker&) const = default;
};
} // namespace dsplib
