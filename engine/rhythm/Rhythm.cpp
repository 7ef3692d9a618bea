// Pattern loading, the euclid generator and the step clock of vel::Rhythm.
#include "engine/rhythm/Rhythm.h"

#include "engine/ParameterCurves.h"

#include <algorithm>
#include <cmath>

namespace vel
{
namespace
{
    constexpr double kRate = 48000.0;

    // Zero maps to zero here, so the state must start nonzero; from a nonzero state the sequence
    // never reaches zero.
    [[nodiscard]] std::uint32_t xorshift (std::uint32_t x) noexcept
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }

    // The generator's value read as 0 .. 1 (through its signed reading).
    [[nodiscard]] double unitOf (std::uint32_t x) noexcept
    {
        // The signed reading puts 0 at 0.5, 0x80000000 at 0 and 0x7fffffff just below 1.
        return (static_cast<double> (static_cast<std::int32_t> (x)) / 2147483648.0 + 1.0) * 0.5;
    }

    // Gives 0 .. span - 1: unitOf stays below 1, so the cast never yields span itself.
    [[nodiscard]] int drawn (std::uint32_t x, int span) noexcept
    {
        return static_cast<int> (unitOf (x) * span);
    }

    // k hits spread evenly over sixteen steps, rotated by `rotation`.
    void spread (std::array<char, kDrumSteps>& lane, int hits, int rotation) noexcept
    {
        // The remainder falls below `hits` exactly `hits` times in sixteen steps: 3 hits land on i
        // = 0, 6 and 11, then shift by the rotation.
        for (int i = 0; i < kDrumSteps; ++i)
            lane[(size_t) ((rotation + i) % kDrumSteps)] = (i * hits) % kDrumSteps < hits ? 'x' : '.';
    }
} // namespace

Rhythm::Rhythm() noexcept
{
    setPattern (0);
    randomState = 777;
}

void Rhythm::loadPattern (int b) noexcept
{
    currentPattern = b;
    if (b == kEuclidPattern)
    {
        generateEuclid();
        return;
    }
    for (size_t l = 0; l < (size_t) kDrumLanes; ++l)
        std::copy_n (kPatterns[(size_t) b].lanes[l].begin(), kDrumSteps, lanes[l].begin());
}

void Rhythm::generateEuclid() noexcept
{
    const auto x1 = xorshift (randomState);
    // 3 to 5 hits, unrotated, so step 0 is already a hit before it becomes the accent.
    spread (lanes[0], drawn (x1, 3) + 3, 0);
    lanes[0][0] = 'X';

    const auto x2 = xorshift (x1);
    const auto x3 = xorshift (x2);
    // 2 to 4 hits; i = 0 always hits, so the rotation puts one on step 4 to 7.
    spread (lanes[1], drawn (x2, 3) + 2, drawn (x3, 4) + 4);

    const auto x4 = xorshift (x3);
    const auto x5 = xorshift (x4);
    spread (lanes[2], drawn (x4, 7) + 5, drawn (x5, 16));

    randomState = x5; // the next "euclid" is a different rhythm
}

void Rhythm::applyEdit (std::uint32_t entry) noexcept
{
    if ((entry & DrumGridQueue::kPatternEntry) != 0)
    {
        setPattern (static_cast<int> ((entry >> 8) & 0xffu));
        return;
    }
    // Bits 0-1 hold the lane, 2-5 the step and 8-15 the character; lane value 3 names no lane and
    // is dropped.
    const auto laneIndex = entry & 3u;
    if (laneIndex == 3u)
        return;
    const auto stepIndex = (entry >> 2) & 15u;
    const auto character = static_cast<char> ((entry >> 8) & 0xffu);
    lanes[laneIndex][stepIndex] = character == 'X' || character == 'x' ? character : '.';
}

Rhythm::Trigger Rhythm::step (bool active, int n) noexcept
{
    Trigger trigger;
    if (! active)
        return trigger;

    // Read before advancing, so the step is the one at the chunk's start. At 120 bpm a step lasts
    // 6000 samples.
    const int s = static_cast<int> (std::floor (position));
    position += bpm / 60.0 * 4.0 / kRate * static_cast<double> (n);
    // Several chunks fall within one step; only the first may trigger it.
    if (s == previousStep)
        return trigger;

    previousStep = s;
    // The second modulo keeps a negative step in range: -1 becomes 15.
    shownStep = ((s % kDrumSteps) + kDrumSteps) % kDrumSteps;

    // Kick and snare hits sit at 0.6 of an accent, hats at half.
    constexpr std::array<float, kDrumLanes> kHitVelocity{ 0.6f, 0.6f, 0.5f };
    for (size_t l = 0; l < (size_t) kDrumLanes; ++l)
    {
        const char c = lanes[l][(size_t) shownStep];
        if (c == '.')
            continue;
        trigger.hits |= 1 << l;
        trigger.velocity[l] = c == 'X' ? 1.0f : kHitVelocity[l];
    }
    shownHits = trigger.hits;
    return trigger;
}

void Rhythm::publish (PublishedDrumGrid& grid) const noexcept
{
    // Relaxed stores order nothing between cells, so a reader may see old and new steps mixed.
    for (size_t l = 0; l < (size_t) kDrumLanes; ++l)
        for (size_t s = 0; s < (size_t) kDrumSteps; ++s)
            grid[l * kDrumSteps + s].store (lanes[l][s], std::memory_order_relaxed);
}
} // namespace vel
