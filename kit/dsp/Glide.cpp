// Parameter smoothing (a 20 ms one-pole in host time, stepped per control
// chunk) and the switch fade: 3 ms out, 2 ms of silence, apply, 3 ms in.
#include "kit/dsp/Glide.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vorla::dsp
{
namespace
{
    constexpr double kSmoothingSeconds = 0.02;
    constexpr double kFadeSeconds = 0.003;
    constexpr double kHoldSeconds = 0.002;

    // Close enough to snap: relative 1e-6 plus an absolute floor so a
    // target of 0 is reached too.
    constexpr float kSnapRelative = 0.000001f;
    constexpr float kSnapAbsolute = 0.0000001f;

    bool byAddress (const Glide::Item& a, const Glide::Item& b) noexcept
    {
        return a.value < b.value;
    }

    const Glide::Item* find (const std::vector<Glide::Item>& items, const std::atomic<float>* value) noexcept
    {
        const auto it =
            std::lower_bound (items.begin(), items.end(), value,
                              [] (const Glide::Item& item, const std::atomic<float>* v) { return item.value < v; });
        return it != items.end() && it->value == value ? &*it : nullptr;
    }

    float load (const std::atomic<float>* value) noexcept
    {
        return value->load (std::memory_order_relaxed);
    }

    // Whether every item holds its parameter's value bit for bit: one pass
    // without a branch per item, for the common case that nothing moves.
    bool allAtRest (const std::vector<Glide::Item>& items) noexcept
    {
        std::uint32_t differs = 0;
        for (const auto& item : items)
            differs |= std::bit_cast<std::uint32_t> (load (item.value)) ^ std::bit_cast<std::uint32_t> (item.current);
        return differs == 0;
    }
} // namespace

void Glide::addContinuous (const std::atomic<float>* value)
{
    if (value == nullptr || find (continuous, value) != nullptr || find (switches, value) != nullptr)
        return;
    continuous.push_back ({ value, load (value) });
    std::sort (continuous.begin(), continuous.end(), byAddress);
}

void Glide::addSwitch (const std::atomic<float>* value)
{
    if (value == nullptr || find (switches, value) != nullptr)
        return;
    std::erase_if (continuous, [value] (const Item& item) { return item.value == value; });
    switches.push_back ({ value, load (value) });
    std::sort (switches.begin(), switches.end(), byAddress);
}

void Glide::prepare (double hostRate) noexcept
{
    rate = hostRate > 1.0 ? hostRate : 48000.0;
    for (auto& item : continuous)
        item.current = load (item.value);
    for (auto& item : switches)
        item.current = load (item.value);
    fadePhase = Phase::idle;
    fadeGain = 1.0f;
    applyPending = false;
    holdSamples = std::max (0, static_cast<int> (std::floor (rate * kHoldSeconds)));
    holdCounter = 0;
    moved = true;
}

void Glide::stepMoving (int n) noexcept
{
    const bool smoothed = smoothContinuous (n);
    const bool applied = advanceSwitchFade (n);
    moved = smoothed || applied;
}

bool Glide::smoothContinuous (int n) noexcept
{
    bool changed = false;
    // Chunks mostly keep one length, so the factor is worked out again
    // only when it changes.
    if (n != factorLength || rate != factorRate)
    {
        factorLength = n;
        factorRate = rate;
        factor = static_cast<float> (std::exp (n / (rate * -kSmoothingSeconds)));
    }
    if (allAtRest (continuous))
        return false;
    const float k = factor;
    for (auto& item : continuous)
    {
        const float target = load (item.value);
        const float previous = item.current;
        // Most values rest at their targets, where the steps below change nothing.
        if (target == previous)
            continue;
        if (std::abs (target - previous) >= std::abs (target) * kSnapRelative + kSnapAbsolute)
            item.current += (1.0f - k) * (target - previous);

        // With short chunks the step can round to nothing a little outside
        // the snap distance; without this the value would stall just short
        // of its target (and a threshold such as the reverb freeze set
        // exactly would never be reached).
        if (item.current == previous)
            item.current = target;
        changed = changed || item.current != previous;
    }
    return changed;
}

bool Glide::anySwitchChanged() const noexcept
{
    // Equal bits are equal values; unequal bits may still compare equal
    // (zero and minus zero), which the comparison below decides.
    if (allAtRest (switches))
        return false;
    return std::any_of (switches.begin(), switches.end(),
                        [] (const Item& item) { return item.current != load (item.value); });
}

bool Glide::advanceSwitchFade (int n) noexcept
{
    bool changed = false;
    // The apply was decided in the previous chunk, whose gain already
    // reached the engine as silence; the values are copied now, so
    // whatever the switches hold at this moment is what gets applied.
    if (applyPending)
    {
        for (auto& item : switches)
        {
            const float value = load (item.value);
            changed = changed || value != item.current;
            item.current = value;
        }
        applyPending = false;
        fadePhase = Phase::fadingIn;
    }

    const auto fadeStep = static_cast<float> (n / (rate * kFadeSeconds));

    if (fadePhase == Phase::idle)
    {
        if (! anySwitchChanged())
            return changed;
        fadePhase = Phase::fadingOut; // and the first step of the fade runs in this chunk
    }

    switch (fadePhase)
    {
        case Phase::fadingOut:
            fadeGain = std::max (fadeGain - fadeStep, 0.0f);
            if (fadeGain <= 0.0f)
            {
                if (holdSamples >= 1)
                {
                    fadePhase = Phase::holding;
                    holdCounter = holdSamples;
                }
                else
                {
                    applyPending = true;
                }
            }
            break;

        case Phase::holding:
            fadeGain = 0.0f;
            holdCounter -= n;
            if (holdCounter <= 0)
                applyPending = true;
            break;

        case Phase::fadingIn:
            fadeGain = std::min (fadeGain + fadeStep, 1.0f);
            if (fadeGain >= 1.0f)
                fadePhase = Phase::idle;
            break;

        case Phase::idle:
            break;
    }
    return changed;
}

const Glide::Item* Glide::findContinuous (const std::atomic<float>* value) const noexcept
{
    return find (continuous, value);
}

const Glide::Item* Glide::findSwitch (const std::atomic<float>* value) const noexcept
{
    return find (switches, value);
}
} // namespace vorla::dsp
