// The input filter's coefficients from the knob and its per-sample blend.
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
    active = ! curves::inputFilterOff (inFilter);
    const bool wantedHighPass = active ? inFilter > 0.0f : highPass;
    const float magnitude = active ? std::abs (inFilter) : curves::kInputFilterOff;
    wantedCutoff = cutoffFor (wantedHighPass, magnitude);

    // The other type while the filter is still heard: keep this one as it
    // is and let process() fade it out first.
    changingType = wantedHighPass != highPass && blend > 0.0f;
    if (! changingType)
        apply (wantedHighPass, wantedCutoff);
}

void InputFilter::apply (bool newHighPass, float newCutoff) noexcept
{
    highPass = newHighPass;
    cutoff = newCutoff;
    const float f = cutoff / static_cast<float> (kEngineRate);
    constexpr float r = 1.4285715f; // Q 0.7
    for (auto& filter : filters)
        filter.setCoefficients (dsplib::tanPiPolynomial (f), r);
}

void InputFilter::process (float* left, float* right, int n) noexcept
{
    constexpr float step = 1.0f / static_cast<float> (kBlendSamples);

    for (int i = 0; i < n; ++i)
    {
        if (changingType && blend <= 0.0f)
        {
            changingType = false;
            apply (! highPass, wantedCutoff);
        }
        const float target = active && ! changingType ? 1.0f : 0.0f;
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
    if (changingType)
    {
        changingType = false;
        apply (! highPass, wantedCutoff);
    }
}
} // namespace vel
