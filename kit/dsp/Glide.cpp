// PLACEHOLDER: registration and lookups only; smoothing and the switch fade
// are being written.
#include "kit/dsp/Glide.h"

#include <algorithm>

namespace vorla::dsp
{
    namespace
    {
        const Glide::Item* find (const std::vector<Glide::Item>& items, const std::atomic<float>* value) noexcept
        {
            auto it = std::lower_bound (items.begin(), items.end(), value,
                                        [] (const Glide::Item& item, const std::atomic<float>* v) { return item.value < v; });
            return it != items.end() && it->value == value ? &*it : nullptr;
        }
    } // namespace

    void Glide::addContinuous (const std::atomic<float>* value)
    {
        if (value == nullptr || find (continuous, value) != nullptr || find (switches, value) != nullptr)
            return;
        continuous.push_back ({ value, value->load() });
        std::sort (continuous.begin(), continuous.end(), [] (auto& a, auto& b) { return a.value < b.value; });
    }

    void Glide::addSwitch (const std::atomic<float>* value)
    {
        if (value == nullptr || find (switches, value) != nullptr)
            return;
        std::erase_if (continuous, [value] (const Item& item) { return item.value == value; });
        switches.push_back ({ value, value->load() });
        std::sort (switches.begin(), switches.end(), [] (auto& a, auto& b) { return a.value < b.value; });
    }

    void Glide::prepare (double hostRate) noexcept
    {
        rate = hostRate > 1.0 ? hostRate : 48000.0;
        for (auto& item : continuous)
            item.current = item.value->load();
        for (auto& item : switches)
            item.current = item.value->load();
    }

    void Glide::step (int) noexcept
    {
        for (auto& item : continuous)
            item.current = item.value->load();
        for (auto& item : switches)
            item.current = item.value->load();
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
