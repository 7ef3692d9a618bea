// What the four LFOs hand the rest of the processor each control chunk: the
// output, depth and frequency of each. The audio thread alone reads and
// writes it.
#pragma once

#include <array>

namespace vel::lfo
{
struct Snapshot
{
    std::array<float, 4> output{};
    std::array<float, 4> depth{};
    std::array<float, 4> frequency{};
};
} // namespace vel::lfo
