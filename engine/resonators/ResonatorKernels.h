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
        Resonator::Filters* modes; // g h, h, 2 g and the states of every mode
        const float* x;            // the input, already scaled by 1/8
        const float* rows;
        std::size_t stride;
        float* sums; // per sample the lane sums, one row of the vector width
        float* out;  // the even modes' sum is added here, the odd ones' to aux
        float* aux;
        int lanes;  // lanes stepped, whole vectors
        int active; // lanes that count; those past it leave no trace
    };

    // The weight rows of a block whose position moves from `from` by step
    // per sample (see workOutRows in Resonator.cpp), eight samples and eight
    // modes at a time, where the eight-lane path is in use and lanes is a
    // multiple of eight; returns false, having done nothing, otherwise.
    bool weightRowsWide (float from, float step, int n, float (*rows)[Resonator::kMaxModes], int lanes) noexcept;

    // The quality of each of count modes from the first one's, q: per mode
    // the loss grows by qDamp of what is left of it and the quality shrinks
    // by it (see workOutSeries in Resonator.cpp).
    void qualitySeries (float qDamp, float qLoss, float q, int count, float* quality) noexcept;

    // Lanes per vector of the path in use; a block rounds its modes up to it.
    [[nodiscard]] int vectorWidth() noexcept;

    // Whether stepLanes itself keeps the lanes past each resonator's active
    // ones out of its sums and leaves their states as they were, for
    // resonators of at most widest lanes; otherwise the caller silences
    // those lanes for the block.
    [[nodiscard]] bool masksTails (int widest) noexcept;

    // Steps count resonators through n samples on the path in use and adds
    // each one's lane sums into its outputs: the even lanes into out, the odd
    // ones into aux, the lanes of one sample added in the order of the four-
    // lane path (on eight lanes, lane k + 4 is folded onto lane k first:
    // out += (L0 + L4) + (L2 + L6), aux += (L1 + L5) + (L3 + L7)).
    // widest: the most lanes any of them steps.
    void stepLanes (const Lanes* voices, int count, int n, int widest) noexcept;

    // What is left of one resonator's design once its tuning and quality
    // series are known: per mode r = 1 / (1 + partial quality),
    // h = 1 / (1 + r g + g^2) and g h, for the first count modes, from and
    // into the resonator's filters.
    struct Design
    {
        Resonator::Filters* filters;
        const float* quality;
        int count;
    };

    // Works out every design in turn on the path in use, the modes of each
    // eight or four to a vector and the rest one by one.
    void designModes (const Design* designs, int count) noexcept;

    // One block of a group whose members share one input, one set of weight
    // rows and every control but the frequency (the bank's voices): what is
    // left to work out once the members have been looked at and their
    // quality series is known, in the order it must be done.
    struct SharedBlock
    {
        // The weight rows of a moving position (see weightRowsWide);
        // otherwise rows is null.
        float (*rows)[Resonator::kMaxModes] = nullptr;
        float from = 0.0f, step = 0.0f;
        int rowLanes = 0;
        Design designs[Resonator::kMaxTogether];
        int designing = 0;
        Lanes lanes[Resonator::kMaxTogether];
        int stepped = 0;
        int widest = 0;    // the most lanes any of the stepped steps
        int narrowest = 0; // the fewest
        int n = 0;
    };

    // The whole block in one pass, where the eight-lane path is in use and
    // no member steps more lanes than it holds in registers (every lane past
    // the active ones is masked there); returns false, having done nothing,
    // otherwise.
    bool stepShared (const SharedBlock& block) noexcept;

} // namespace kernels
} // namespace reso
