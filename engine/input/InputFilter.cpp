#include "engine/input/InputFilter.h"

#include "engine/EngineRate.h"
#include "engine/ParameterCurves.h"

#include <algorithm>
#include <cmath>

namespace vel
{
namespace
{
    float cutoffFor (bool highPass, float magnitude) noexcept
    {
        return highPass ? curves::inputHighPassHz (magnitude) : curves::inputLowPassHz (magnitude);
    }
} // namespace

void InputFilter::setAmount (float inFilter) noexcept
{
    const float magnitude = std::abs (inFilter);
    active = ! curves::inputFilterOff (inFilter);

    if (active)
        highPass = inFilter > 0.0f;

    cutoff = cutoffFor (highPass, active ? magnitude : curves::kInputFilterOff);

    const float f = cutoff / static_cast<float> (kEngineRate);
    constexpr float r = 1.4285715f; // Q 0.7
    for (auto& filter : filters)
        filter.setCoefficients (dsplib::tanPiPolynomial (f), r);
}

void InputFilter::process (float* left, float* right, int n) noexcept
{
    constexpr float step = 1.0f / static_cast<float> (kBlendSamples);
    const float target = active ? 1.0f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        blend = blend < target ? std::min (blend + step, target) : std::max (blend - step, target);

        const auto l = filters[0].step (left[i]);
        const auto r = filters[1].step (right[i]);
        const float filteredLeft = highPass ? l.hp : l.lp;
        const float filteredRight = highPass ? r.hp : r.lp;

        left[i] += (filteredLeft - left[i]) * blend;
        right[i] += (filteredRight - right[i]) * blend;
    }

    // One non-finite host sample would otherwise live in the filter state
    // for good and silence everything behind it; checked once per chunk.
    for (auto& filter : filters)
        if (! std::isfinite (filter.state1 + filter.state2))
            filter.reset();
}

void InputFilter::reset() noexcept
{
    for (auto& filter : filters)
        filter.reset();
    blend = 0.0f;
}
} // namespace vel
