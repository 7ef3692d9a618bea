// The excite button outside ciclio: a short click latches the effect on or
// off, a hold from off is momentary, and a hold from on leaves it on.
#pragma once

namespace vel::ui
{
class ExcitePress
{
public:
    // Presses shorter than this latch; longer ones from off are momentary.
    static constexpr double kHoldMs = 350.0;

    // At the press: whether the effect must be switched on now.
    [[nodiscard]] bool press (bool wasOn, double nowMs) noexcept
    {
        pressWasOn = wasOn;
        pressTimeMs = nowMs;
        return ! wasOn;
    }

    // At the release: whether the effect must be switched off now.
    [[nodiscard]] bool release (double nowMs) const noexcept
    {
        const double elapsed = nowMs - pressTimeMs;
        return (pressWasOn && elapsed < kHoldMs) || (! pressWasOn && elapsed >= kHoldMs);
    }

private:
    bool pressWasOn = false;
    double pressTimeMs = 0.0;
};
} // namespace vel::ui
