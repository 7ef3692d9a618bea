// What the modal resonator's block code and its band-pass kernels share: the
// lanes of one resonator for a block, the vector width in use and the entry
// point that steps them. Private to the Resonator sources.
#pragma once

#include "engine/resonators/Resonator.h"

#include <cstddef>

namespace reso
{
namespace kernels
{
    constexpr int kLanes = 4;
    static_assert (Resonator::kMaxModes % 8 == 0 && Resonator::kMaxBlock % kLanes == 0,
                   "modes fill whole four- and eight-lane vectors, blocks whole four-sample groups");

    // For each sample the resonators take turns, each stepping all its lanes:
    // the chains of different resonators are independent and overlap.
    struct Lanes
    {
        const float* gh;
        const float* h;
        const float* g2;
        float* state1;
        float* state2;
        const float* x; // the input, already scaled by 1/8
        const float* rows;
        std::size_t stride;
        float (*sums)[4];
        int lanes;
    };

    // The weight rows of a block whose position moves (see amplitudeRows in
    // Resonator.cpp), eight samples and eight modes at a time, where the
    // eight-lane path is in use and lanes is a multiple of eight; returns
    // false, having done nothing, otherwise.
    bool weightRowsWide (const float* coefficient, float (*rows)[Resonator::kMaxModes], int lanes, int n) noexcept;

    // Lanes per vector of the path in use; a block rounds its modes up to it.
    [[nodiscard]] int vectorWidth() noexcept;

    // Steps count resonators through n samples on the path in use.
    void stepLanes (const Lanes* voices, int count, int n) noexcept;
} // namespace kernels
} // namespace reso
