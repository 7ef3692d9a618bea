// The rate bridge's guard filter at high host rates: a linear-phase FIR
// low-pass (Kaiser-windowed sinc) that keeps what lies above the engine's
// band from folding into it on the way down to 48 kHz, and removes the
// interpolator's images above it on the way back up. Its delay is a whole
// number of samples, so the bridge can count it into its latency.
#pragma once

#include <memory>

namespace vel
{
class AntiAliasFilter
{
public:
    AntiAliasFilter() = default;
    AntiAliasFilter (const AntiAliasFilter&) = delete;
    AntiAliasFilter& operator= (const AntiAliasFilter&) = delete;

    // Message thread: designs the filter for `rate` with its passband up to
    // passHz and at least attenuationDb of rejection from stopHz on, sizes
    // its history and resets it.
    void prepare (double rate, double passHz, double stopHz, double attenuationDb);

    // Before any prepare, or after one with an empty design, process passes
    // the signal through unchanged.
    [[nodiscard]] bool isActive() const noexcept { return length > 0; }

    // Group delay in samples: (taps - 1) / 2.
    [[nodiscard]] int delay() const noexcept { return length > 0 ? (length - 1) / 2 : 0; }
    [[nodiscard]] int taps() const noexcept { return length; }

    void reset() noexcept;

    // In place on n samples.
    void process (float* samples, int n) noexcept;

private:
    std::unique_ptr<float[]> coefficients;
    // The history twice over, so each output is one contiguous dot product.
    std::unique_ptr<float[]> line;
    int length = 0;
    int position = 0;
};
} // namespace vel
