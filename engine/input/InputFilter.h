// The input filter: a high- or low-pass on both channels whose wet share
// ramps in and out over 240 samples, so switching it on or off never clicks.
#pragma once

#include "engine/dsp/TwoPoleFilter.h"

namespace vel
{
class InputFilter
{
public:
    // Per control chunk, from inFilter (-1 .. 1): positive values are a
    // high-pass from 20 Hz to 2 kHz, negative ones a low-pass from 20 kHz
    // down to 400 Hz; within +-0.02 the filter keeps its type and fades out.
    void setAmount (float inFilter) noexcept;

    void process (float* left, float* right, int n) noexcept;
    void reset() noexcept;

    [[nodiscard]] bool isHighPass() const noexcept { return highPass; }
    [[nodiscard]] bool isActive() const noexcept { return active; }
    [[nodiscard]] float cutoffHz() const noexcept { return cutoff; }
    [[nodiscard]] float blendValue() const noexcept { return blend; }
    [[nodiscard]] const dsplib::TwoPoleFilter& leftFilter() const noexcept { return filters[0]; }

    static constexpr int kBlendSamples = 240;

private:
    dsplib::TwoPoleFilter filters[2];
    bool highPass = false;
    bool active = false;
    float cutoff = 20000.0f;
    float blend = 0.0f;
};
} // namespace vel
