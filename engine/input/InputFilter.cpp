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

    constexpr float kInverseQ = 1.4285715f; // Q 0.7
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
    for (auto& filter : filters)
        filter.setCoefficients (dsplib::tanPiPolynomial (f), kInverseQ);
}

void InputFilter::process (float* left, float* right, int n) noexcept
{
    constexpr float step = 1.0f / static_cast<float> (kBlendSamples);

    // Off with its fade done, the filter is not heard. As a low-pass (its
    // cutoff then near 18.5 kHz) it forgets its state within about 30
    // samples, so it rests and keeps only the last kWarmUp samples; when it
    // is heard again it steps through them first and is where it would
    // have been. The high-pass rests at about 22 Hz, whose state lasts
    // far longer, so it keeps running.
    if (! active && ! changingType && blend <= 0.0f && ! highPass)
    {
        const int from = std::max (0, n - kWarmUp);
        for (int i = from; i < n;)
        {
            const int count = std::min (n - i, kWarmUp - historyAt);
            std::copy (left + i, left + i + count, historyLeft + historyAt);
            std::copy (right + i, right + i + count, historyRight + historyAt);
            historyAt = (historyAt + count) % kWarmUp;
            i += count;
        }
        rested = std::min (rested + n, kWarmUp);
        return;
    }
    if (rested > 0)
        warmUp();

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

void InputFilter::warmUp() noexcept
{
    // With the coefficients it rested with: setAmount may already have
    // moved them to the new setting.
    dsplib::TwoPoleFilter restingLeft = filters[0], restingRight = filters[1];
    const float g =
        dsplib::tanPiPolynomial (cutoffFor (false, curves::kInputFilterOff) / static_cast<float> (kEngineRate));
    restingLeft.setCoefficients (g, kInverseQ);
    restingRight.setCoefficients (g, kInverseQ);
    for (int k = kWarmUp - rested; k < kWarmUp; ++k)
    {
        const int at = (historyAt + k) % kWarmUp;
        restingLeft.step (historyLeft[at]);
        restingRight.step (historyRight[at]);
    }
    rested = 0;
    filters[0].state1 = restingLeft.state1;
    filters[0].state2 = restingLeft.state2;
    filters[1].state1 = restingRight.state1;
    filters[1].state2 = restingRight.state2;
    for (auto& filter : filters)
        if (! std::isfinite (filter.state1 + filter.state2))
            filter.reset();
}

void InputFilter::reset() noexcept
{
    for (auto& filter : filters)
        filter.reset();
    blend = 0.0f;
    rested = 0;
    if (changingType)
    {
        changingType = false;
        apply (! highPass, wantedCutoff);
    }
}
} // namespace vel
