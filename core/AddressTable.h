// A fixed-size hash table keyed by a string literal's address. The processor
// keeps one entry per parameter ID here and looks them up on the audio thread
// many times per control chunk: a power-of-two table with linear probing
// costs a multiply, a shift and usually one compare, where the standard map
// divides by a prime on every lookup.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vel
{
template <typename Value, std::size_t Slots>
class AddressTable
{
public:
    static_assert (Slots >= 2 && std::has_single_bit (Slots), "the slot is taken from the hash's top bits");

    // Registration, before audio starts. Returns false when the key is
    // already present or the table is full.
    bool insert (const char* key, const Value& value) noexcept
    {
        if (count == Slots - 1) // one slot stays empty, so every probe ends
            return false;
        for (std::size_t slot = home (key);; slot = (slot + 1) & (Slots - 1))
        {
            if (keys[slot] == key)
                return false;
            if (keys[slot] == nullptr)
            {
                keys[slot] = key;
                values[slot] = value;
                ++count;
                return true;
            }
        }
    }

    // The entry for key, or nullptr.
    [[nodiscard]] Value* find (const char* key) noexcept
    {
        for (std::size_t slot = home (key);; slot = (slot + 1) & (Slots - 1))
        {
            if (keys[slot] == key)
                return &values[slot];
            if (keys[slot] == nullptr)
                return nullptr;
        }
    }
    [[nodiscard]] const Value* find (const char* key) const noexcept
    {
        return const_cast<AddressTable*> (this)->find (key);
    }

    [[nodiscard]] std::size_t size() const noexcept { return count; }

private:
    // Fibonacci hashing: the golden-ratio multiple's top bits spread
    // addresses that differ only in their low bits over the whole table.
    [[nodiscard]] static std::size_t home (const char* key) noexcept
    {
        constexpr int kBits = std::countr_zero (Slots);
        const auto address = static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (key));
        return static_cast<std::size_t> ((address * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
    }

    std::array<const char*, Slots> keys{};
    std::array<Value, Slots> values{};
    std::size_t count = 0;
};
} // namespace vel
