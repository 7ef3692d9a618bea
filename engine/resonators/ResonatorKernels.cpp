// The modal resonator's per-sample kernels: every mode a band-pass, four to an
// SSE2 vector or eight to an AVX vector (chosen at run time, the build stays at
// the x86-64 baseline), other targets the plain loops.
#include "engine/resonators/ResonatorKernels.h"

#include "engine/dsp/AvxTranspose.h"
#include "engine/dsp/VectorPaths.h"
#include "engine/resonators/Resonator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#if defined(__GNUC__) || defined(__clang__)
    #define VEL_ALWAYS_INLINE __attribute__ ((always_inline))
#else
    #define VEL_ALWAYS_INLINE
#endif

namespace reso
{
namespace
{
    // The AVX build wherever the processor has it; tests may choose the other.
    dsplib::AvxChoice vectorChoice;
} // namespace

using namespace kernels;

namespace
{
    constexpr int kWideLanes = 8;

    // The per-sample step is the TwoPoleFilter step rearranged for a shorter
    // dependency chain: with hp = (x - r s1 - g s1 - s2) h and
    // h = 1 / (1 + r g + g^2),
    //   bp = g hp + s1 = g h (x - s2) + h s1,
    //   state1 = g hp + bp = 2 bp - s1,
    //   state2 = g bp + lp = s2 + 2 g bp.
    // Same filter and same states, equal to within float rounding; every path
    // below performs the same operations lane by lane.

    // The vector stores below may alias anything, so every field a loop
    // needs is read into a local first; otherwise each one is reloaded on
    // every step.
    // Four-lane sums into the outputs: lanes 0 and 2 hold the even modes,
    // lanes 1 and 3 the odd ones.
    void foldNarrow (const Lanes& l, int n) noexcept
    {
        const float* const packed = std::assume_aligned<16> (l.sums);
        float* const out = l.out;
        float* const aux = l.aux;
        for (int s = 0; s < n; ++s)
        {
            const float* const sum = packed + s * kLanes;
            out[s] += sum[0] + sum[2];
            aux[s] += sum[1] + sum[3];
        }
    }

#if VEL_SSE2_PATHS
    void stepNarrow (const Lanes* voices, int count, int n) noexcept
    {
        for (int s = 0; s < n; ++s)
        {
            for (int j = 0; j < count; ++j)
            {
                const Lanes v = voices[j];
                const float* const row = v.rows + static_cast<std::size_t> (s) * v.stride;
                const __m128 input = _mm_set1_ps (v.x[s]);
                __m128 sum = _mm_setzero_ps();
                for (int m = 0; m < v.lanes; m += kLanes)
                {
                    const __m128 s1 = _mm_load_ps (v.modes->state1 + m);
                    const __m128 s2 = _mm_load_ps (v.modes->state2 + m);
                    const __m128 bp = _mm_add_ps (_mm_mul_ps (_mm_load_ps (v.modes->gh + m), _mm_sub_ps (input, s2)),
                                                  _mm_mul_ps (_mm_load_ps (v.modes->h + m), s1));
                    _mm_store_ps (v.modes->state1 + m, _mm_sub_ps (_mm_add_ps (bp, bp), s1));
                    _mm_store_ps (v.modes->state2 + m, _mm_add_ps (s2, _mm_mul_ps (_mm_load_ps (v.modes->g2 + m), bp)));
                    sum = _mm_add_ps (sum, _mm_mul_ps (bp, _mm_load_ps (row + m)));
                }
                _mm_store_ps (v.sums + s * kLanes, sum);
            }
        }
    }

    // One resonator of up to 24 modes with its states in registers (twelve
    // of the sixteen SSE registers); the memory loop above serves the rest.
    template <int Vectors>
    void stepNarrowResident (const Lanes& l, int n) noexcept
    {
        __m128 state1[static_cast<std::size_t> (Vectors)], state2[static_cast<std::size_t> (Vectors)];
        for (int v = 0; v < Vectors; ++v)
        {
            state1[v] = _mm_load_ps (l.modes->state1 + v * kLanes);
            state2[v] = _mm_load_ps (l.modes->state2 + v * kLanes);
        }
        for (int s = 0; s < n; ++s)
        {
            const float* const row = l.rows + static_cast<std::size_t> (s) * l.stride;
            const __m128 input = _mm_set1_ps (l.x[s]);
            __m128 sum = _mm_setzero_ps();
            for (int v = 0; v < Vectors; ++v)
            {
                const int m = v * kLanes;
                const __m128 bp = _mm_add_ps (_mm_mul_ps (_mm_load_ps (l.modes->gh + m), _mm_sub_ps (input, state2[v])),
                                              _mm_mul_ps (_mm_load_ps (l.modes->h + m), state1[v]));
                state1[v] = _mm_sub_ps (_mm_add_ps (bp, bp), state1[v]);
                state2[v] = _mm_add_ps (state2[v], _mm_mul_ps (_mm_load_ps (l.modes->g2 + m), bp));
                sum = _mm_add_ps (sum, _mm_mul_ps (bp, _mm_load_ps (row + m)));
            }
            _mm_store_ps (l.sums + s * kLanes, sum);
        }
        for (int v = 0; v < Vectors; ++v)
        {
            _mm_store_ps (l.modes->state1 + v * kLanes, state1[v]);
            _mm_store_ps (l.modes->state2 + v * kLanes, state2[v]);
        }
    }

    using SingleFunction = void (*) (const Lanes&, int) noexcept;
    constexpr SingleFunction kNarrowResident[] = { &stepNarrowResident<1>, &stepNarrowResident<2>,
                                                   &stepNarrowResident<3>, &stepNarrowResident<4>,
                                                   &stepNarrowResident<5>, &stepNarrowResident<6> };
    constexpr int kResidentLanes = (int) std::size (kNarrowResident) * kLanes;

    void stepNarrowResonators (const Lanes* voices, int count, int n, int widest) noexcept
    {
        if (widest > kResidentLanes)
            stepNarrow (voices, count, n);
        else
            for (int j = 0; j < count; ++j)
                kNarrowResident[voices[j].lanes / kLanes - 1](voices[j], n);
        for (int j = 0; j < count; ++j)
            foldNarrow (voices[j], n);
    }
#else
    void stepNarrow (const Lanes* voices, int count, int n) noexcept
    {
        for (int s = 0; s < n; ++s)
        {
            for (int j = 0; j < count; ++j)
            {
                const Lanes v = voices[j];
                const float* const row = v.rows + static_cast<std::size_t> (s) * v.stride;
                const float input = v.x[s];
                float sum[kLanes]{};
                for (int m = 0; m < v.lanes; ++m)
                {
                    const float s1 = v.modes->state1[m];
                    const float s2 = v.modes->state2[m];
                    const float bp = v.modes->gh[m] * (input - s2) + v.modes->h[m] * s1;
                    v.modes->state1[m] = (bp + bp) - s1;
                    v.modes->state2[m] = s2 + v.modes->g2[m] * bp;
                    sum[m % kLanes] += bp * row[m];
                }
                for (int k = 0; k < kLanes; ++k)
                    v.sums[s * kLanes + k] = sum[k];
            }
        }
    }

    void stepNarrowResonators (const Lanes* voices, int count, int n, int) noexcept
    {
        stepNarrow (voices, count, n);
        for (int j = 0; j < count; ++j)
            foldNarrow (voices[j], n);
    }
#endif

    // One design's modes from the first given on, four to a vector and the
    // rest one by one.
    void designNarrow (const Design& design, int first) noexcept
    {
        Resonator::Filters& f = *design.filters;
        const float* const quality = design.quality;
        const int count = design.count;
        int i = first;
#if VEL_SSE2_PATHS
        const __m128 one = _mm_set1_ps (1.0f);
        for (; i + kLanes <= count; i += kLanes)
        {
            const __m128 g = _mm_load_ps (f.g + i);
            const __m128 r = _mm_div_ps (
                one, _mm_add_ps (one, _mm_mul_ps (_mm_load_ps (f.partial + i), _mm_loadu_ps (quality + i))));
            const __m128 h =
                _mm_div_ps (one, _mm_add_ps (_mm_add_ps (one, _mm_mul_ps (r, g)), _mm_load_ps (f.gSquared + i)));
            _mm_store_ps (f.r + i, r);
            _mm_store_ps (f.h + i, h);
            _mm_store_ps (f.gh + i, _mm_mul_ps (g, h));
        }
#endif
        for (; i < count; ++i)
        {
            const float g = f.g[i];
            const float r = 1.0f / (1.0f + f.partial[i] * quality[i]);
            const float h = 1.0f / (1.0f + r * g + f.gSquared[i]);
            f.r[i] = r;
            f.h[i] = h;
            f.gh[i] = g * h;
        }
    }

#if VEL_AVX_PATHS
    // The lane sums of eight samples turned into eight outputs: the two
    // halves of samples s and s + 4 added in one vector, then the even and
    // the odd lanes of neighbouring samples gathered and added pairwise.
    VEL_TARGET_AVX VEL_ALWAYS_INLINE inline void foldWideAvx (const float* sums, float* out, float* aux, int n) noexcept
    {
        int s = 0;
        for (; s + kWideLanes <= n; s += kWideLanes)
        {
            __m256 folded[4]; // [f(s + k) | f(s + k + 4)], f = low half + high half
            for (int k = 0; k < 4; ++k)
            {
                const __m256 early = _mm256_load_ps (sums + (s + k) * kWideLanes);
                const __m256 late = _mm256_load_ps (sums + (s + k + 4) * kWideLanes);
                folded[k] = _mm256_add_ps (_mm256_permute2f128_ps (early, late, 0x20),
                                           _mm256_permute2f128_ps (early, late, 0x31));
            }
            const __m256 even01 = _mm256_shuffle_ps (folded[0], folded[1], _MM_SHUFFLE (2, 0, 2, 0));
            const __m256 even23 = _mm256_shuffle_ps (folded[2], folded[3], _MM_SHUFFLE (2, 0, 2, 0));
            const __m256 odd01 = _mm256_shuffle_ps (folded[0], folded[1], _MM_SHUFFLE (3, 1, 3, 1));
            const __m256 odd23 = _mm256_shuffle_ps (folded[2], folded[3], _MM_SHUFFLE (3, 1, 3, 1));
            _mm256_storeu_ps (out + s, _mm256_add_ps (_mm256_loadu_ps (out + s), _mm256_hadd_ps (even01, even23)));
            _mm256_storeu_ps (aux + s, _mm256_add_ps (_mm256_loadu_ps (aux + s), _mm256_hadd_ps (odd01, odd23)));
        }
        for (; s < n; ++s)
        {
            const float* const l = sums + s * kWideLanes;
            out[s] += (l[0] + l[4]) + (l[2] + l[6]);
            aux[s] += (l[1] + l[5]) + (l[3] + l[7]);
        }
    }

    // Eight lanes per vector; the sums keep all eight lanes (foldWideAvx
    // brings lane k + 4 onto lane k afterwards, eight samples at a time).
    VEL_TARGET_AVX void stepWide (const Lanes* voices, int count, int n) noexcept
    {
        for (int s = 0; s < n; ++s)
        {
            for (int j = 0; j < count; ++j)
            {
                const Lanes v = voices[j];
                const float* const row = v.rows + static_cast<std::size_t> (s) * v.stride;
                const __m256 input = _mm256_broadcast_ss (v.x + s);
                __m256 sum = _mm256_setzero_ps();
                for (int m = 0; m < v.lanes; m += kWideLanes)
                {
                    const __m256 s1 = _mm256_loadu_ps (v.modes->state1 + m);
                    const __m256 s2 = _mm256_loadu_ps (v.modes->state2 + m);
                    const __m256 bp =
                        _mm256_add_ps (_mm256_mul_ps (_mm256_loadu_ps (v.modes->gh + m), _mm256_sub_ps (input, s2)),
                                       _mm256_mul_ps (_mm256_loadu_ps (v.modes->h + m), s1));
                    _mm256_storeu_ps (v.modes->state1 + m, _mm256_sub_ps (_mm256_add_ps (bp, bp), s1));
                    _mm256_storeu_ps (v.modes->state2 + m,
                                      _mm256_add_ps (s2, _mm256_mul_ps (_mm256_loadu_ps (v.modes->g2 + m), bp)));
                    sum = _mm256_add_ps (sum, _mm256_mul_ps (bp, _mm256_loadu_ps (row + m)));
                }
                _mm256_store_ps (v.sums + s * kWideLanes, sum);
            }
        }
        for (int j = 0; j < count; ++j)
            foldWideAvx (voices[j].sums, voices[j].out, voices[j].aux, n);
    }

    // One band-pass step of eight modes from m on; the product of the new
    // band-pass with the weights goes to product.
    VEL_TARGET_AVX inline void stepEight (const Lanes& l, int m, __m256 input, const float* row, __m256& s1, __m256& s2,
                                          __m256& product) noexcept
    {
        const __m256 bp = _mm256_add_ps (_mm256_mul_ps (_mm256_loadu_ps (l.modes->gh + m), _mm256_sub_ps (input, s2)),
                                         _mm256_mul_ps (_mm256_loadu_ps (l.modes->h + m), s1));
        s1 = _mm256_sub_ps (_mm256_add_ps (bp, bp), s1);
        s2 = _mm256_add_ps (s2, _mm256_mul_ps (_mm256_loadu_ps (l.modes->g2 + m), bp));
        product = _mm256_mul_ps (bp, _mm256_loadu_ps (row + m));
    }

    // The states of up to three vectors of eight modes, as named values
    // rather than an array: the compiler keeps them in registers for the
    // whole block instead of writing them back on every sample.
    struct WideStates
    {
        __m256 s10, s20, s11, s21, s12, s22;
    };

    // All ones in the first eight entries, then zeros: read from 8 - k on, k
    // lanes of ones.
    alignas (32) constexpr std::uint32_t kLaneMasks[2 * kWideLanes] = { ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
                                                                        0u,  0u,  0u,  0u,  0u,  0u,  0u,  0u };

    // The lanes of a resonator's last vector that count.
    template <int V>
    VEL_TARGET_AVX inline __m256 lastVectorMask (const Lanes& l) noexcept
    {
        const int counted = std::clamp (l.active - (V - 1) * kWideLanes, 0, kWideLanes);
        return _mm256_loadu_ps (reinterpret_cast<const float*> (kLaneMasks + kWideLanes - counted));
    }

    template <int V>
    VEL_TARGET_AVX inline void loadStates (const Lanes& l, WideStates& w) noexcept
    {
        w.s10 = _mm256_loadu_ps (l.modes->state1);
        w.s20 = _mm256_loadu_ps (l.modes->state2);
        if constexpr (V > 1)
        {
            w.s11 = _mm256_loadu_ps (l.modes->state1 + kWideLanes);
            w.s21 = _mm256_loadu_ps (l.modes->state2 + kWideLanes);
        }
        if constexpr (V > 2)
        {
            w.s12 = _mm256_loadu_ps (l.modes->state1 + 2 * kWideLanes);
            w.s22 = _mm256_loadu_ps (l.modes->state2 + 2 * kWideLanes);
        }
    }

    // Vector v's states back; the last one only in the lanes that count, when
    // masked, so lanes past them keep the states they had.
    template <int V, bool Masked>
    VEL_TARGET_AVX inline void storeVector (float* field, int v, __m256 value, __m256 mask) noexcept
    {
        // Selected by bits rather than with a masked store, which some
        // processors run as a long microcoded sequence.
        float* const at = field + v * kWideLanes;
        if (Masked && v == V - 1)
            value = _mm256_or_ps (_mm256_and_ps (mask, value), _mm256_andnot_ps (mask, _mm256_loadu_ps (at)));
        _mm256_storeu_ps (at, value);
    }

    template <int V, bool Masked>
    VEL_TARGET_AVX inline void storeStates (const Lanes& l, const WideStates& w, __m256 mask) noexcept
    {
        storeVector<V, Masked> (l.modes->state1, 0, w.s10, mask);
        storeVector<V, Masked> (l.modes->state2, 0, w.s20, mask);
        if constexpr (V > 1)
        {
            storeVector<V, Masked> (l.modes->state1, 1, w.s11, mask);
            storeVector<V, Masked> (l.modes->state2, 1, w.s21, mask);
        }
        if constexpr (V > 2)
        {
            storeVector<V, Masked> (l.modes->state1, 2, w.s12, mask);
            storeVector<V, Masked> (l.modes->state2, 2, w.s22, mask);
        }
    }

    // Vector v's product, kept out of the sum in the lanes that do not count.
    template <int V, bool Masked>
    VEL_TARGET_AVX inline __m256 counted (int v, __m256 product, __m256 mask) noexcept
    {
        return Masked && v == V - 1 ? _mm256_and_ps (product, mask) : product;
    }

    // One sample of one resonator. The lane sum starts from the first
    // product rather than from 0, and a masked lane adds +0 where a silenced
    // one would add 0 times its weight: both can only turn a zero sum's sign,
    // which vanishes when the sums are added into the outputs.
    template <int V, bool Masked>
    VEL_TARGET_AVX inline void stepSample (const Lanes& l, __m256 input, const float* row, WideStates& w, __m256 mask,
                                           float* sums) noexcept
    {
        __m256 sum, product;
        stepEight (l, 0, input, row, w.s10, w.s20, product);
        sum = counted<V, Masked> (0, product, mask);
        if constexpr (V > 1)
        {
            stepEight (l, kWideLanes, input, row, w.s11, w.s21, product);
            sum = _mm256_add_ps (sum, counted<V, Masked> (1, product, mask));
        }
        if constexpr (V > 2)
        {
            stepEight (l, 2 * kWideLanes, input, row, w.s12, w.s22, product);
            sum = _mm256_add_ps (sum, counted<V, Masked> (2, product, mask));
        }
        _mm256_store_ps (sums, sum);
    }

    // Two resonators of up to 24 modes each: their states fit the sixteen
    // AVX registers, so the block runs without a trip through memory per
    // step, and the two sets of chains overlap. B = 0 steps one alone. The
    // lanes are copied in so that the stores of the sums cannot make the
    // compiler reload them on every sample. Masked, the lanes of each last
    // vector past the active modes step along but count for nothing and
    // are not stored. Shared, the two take one input and one set of weight
    // rows (the bank's voices do), which saves a broadcast and a pointer
    // step per sample. The sums go through the lanes' pointers, which may
    // alias the coefficients: the compiler then reads those from memory
    // inside the arithmetic rather than hoisting them out of the loop and
    // running out of registers for the states.
    template <int A, int B, bool Masked, bool Shared>
    VEL_TARGET_AVX VEL_ALWAYS_INLINE inline void stepWidePairInline (const Lanes& first, const Lanes& second,
                                                                     int n) noexcept
    {
        const Lanes a = first;
        const Lanes b = second;
        const __m256 maskA = Masked ? lastVectorMask<A> (a) : _mm256_setzero_ps();
        const __m256 maskB = Masked && B > 0 ? lastVectorMask<B> (b) : _mm256_setzero_ps();
        WideStates wa, wb;
        loadStates<A> (a, wa);
        if constexpr (B > 0)
            loadStates<B> (b, wb);
        const float* rowA = a.rows;
        const float* rowB = b.rows;
    #pragma GCC unroll 2
        for (int s = 0; s < n; ++s)
        {
            const __m256 inputA = _mm256_broadcast_ss (a.x + s);
            stepSample<A, Masked> (a, inputA, rowA, wa, maskA, a.sums + s * kWideLanes);
            if constexpr (B > 0)
            {
                // Broadcast again rather than kept from the first: one more
                // vector held across both would not fit beside the states,
                // and a state spilled to memory lengthens its chain.
                if constexpr (Shared)
                    stepSample<B, Masked> (b, _mm256_broadcast_ss (a.x + s), rowA, wb, maskB, b.sums + s * kWideLanes);
                else
                    stepSample<B, Masked> (b, _mm256_broadcast_ss (b.x + s), rowB, wb, maskB, b.sums + s * kWideLanes);
            }
            rowA += a.stride;
            if constexpr (! Shared)
                rowB += b.stride;
        }
        storeStates<A, Masked> (a, wa, maskA);
        if constexpr (B > 0)
            storeStates<B, Masked> (b, wb, maskB);
        foldWideAvx (a.sums, a.out, a.aux, n);
        if constexpr (B > 0)
            foldWideAvx (b.sums, b.out, b.aux, n);
    }

    template <int A, int B, bool Masked, bool Shared>
    VEL_TARGET_AVX void stepWidePair (const Lanes& first, const Lanes& second, int n) noexcept
    {
        stepWidePairInline<A, B, Masked, Shared> (first, second, n);
    }

    using PairFunction = void (*) (const Lanes&, const Lanes&, int) noexcept;
    constexpr int kPairVectors = 3; // 24 modes, the bank's working size

    // Entry [a - 1][b] steps a vectors of the first and b of the second.
    template <bool Masked, bool Shared>
    constexpr PairFunction kWidePairsOf[kPairVectors][kPairVectors + 1] = {
        { &stepWidePair<1, 0, Masked, Shared>, &stepWidePair<1, 1, Masked, Shared>, &stepWidePair<1, 2, Masked, Shared>,
          &stepWidePair<1, 3, Masked, Shared> },
        { &stepWidePair<2, 0, Masked, Shared>, &stepWidePair<2, 1, Masked, Shared>, &stepWidePair<2, 2, Masked, Shared>,
          &stepWidePair<2, 3, Masked, Shared> },
        { &stepWidePair<3, 0, Masked, Shared>, &stepWidePair<3, 1, Masked, Shared>, &stepWidePair<3, 2, Masked, Shared>,
          &stepWidePair<3, 3, Masked, Shared> },
    };

    constexpr int kPairLanes = kPairVectors * kWideLanes;

    void stepWideResonators (const Lanes* voices, int count, int n, int widest) noexcept
    {
        if (widest > kPairLanes)
        {
            stepWide (voices, count, n);
            return;
        }
        for (int j = 0; j < count; j += 2)
        {
            const Lanes& a = voices[j];
            const bool paired = j + 1 < count;
            const Lanes& b = paired ? voices[j + 1] : voices[j];
            const int bVectors = paired ? b.lanes / kWideLanes : 0;
            const bool masked = a.active < a.lanes || (paired && b.active < b.lanes);
            const bool shared = a.x == b.x && a.rows == b.rows && a.stride == b.stride;
            const auto& table = masked ? (shared ? kWidePairsOf<true, true> : kWidePairsOf<true, false>)
                                       : (shared ? kWidePairsOf<false, true> : kWidePairsOf<false, false>);
            table[a.lanes / kWideLanes - 1][bVectors](a, b, n);
        }
    }

    // The bank's usual shared block: an even number of resonators, each
    // stepping all 24 lanes, with one input and one set of rows. Its pairs
    // run in one call, each masked only where one of its two needs it.
    VEL_TARGET_AVX void stepFullPairs (const Lanes* voices, int count, int n) noexcept
    {
        for (int j = 0; j < count; j += 2)
        {
            const Lanes& a = voices[j];
            const Lanes& b = voices[j + 1];
            if (a.active < a.lanes || b.active < b.lanes)
                stepWidePairInline<kPairVectors, kPairVectors, true, true> (a, b, n);
            else
                stepWidePairInline<kPairVectors, kPairVectors, false, true> (a, b, n);
        }
    }

    // The design of eight modes from i on.
    VEL_TARGET_AVX VEL_ALWAYS_INLINE inline void designEight (Resonator::Filters& f, const float* quality,
                                                              int i) noexcept
    {
        const __m256 one = _mm256_set1_ps (1.0f);
        const __m256 g = _mm256_loadu_ps (f.g + i);
        const __m256 r = _mm256_div_ps (
            one, _mm256_add_ps (one, _mm256_mul_ps (_mm256_loadu_ps (f.partial + i), _mm256_loadu_ps (quality + i))));
        const __m256 h = _mm256_div_ps (
            one, _mm256_add_ps (_mm256_add_ps (one, _mm256_mul_ps (r, g)), _mm256_loadu_ps (f.gSquared + i)));
        _mm256_storeu_ps (f.r + i, r);
        _mm256_storeu_ps (f.h + i, h);
        _mm256_storeu_ps (f.gh + i, _mm256_mul_ps (g, h));
    }

    VEL_TARGET_AVX VEL_ALWAYS_INLINE inline void designAllWideInline (const Design* designs, int count) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            // Read into locals, so that the stores cannot make the compiler
            // reload them.
            Resonator::Filters& f = *designs[k].filters;
            const float* const quality = designs[k].quality;
            const int modes = designs[k].count;
            // The bank's working size in straight code, without the loop.
            if (modes == kPairLanes)
            {
                designEight (f, quality, 0);
                designEight (f, quality, kWideLanes);
                designEight (f, quality, 2 * kWideLanes);
                continue;
            }
            int i = 0;
            for (; i + kWideLanes <= modes; i += kWideLanes)
                designEight (f, quality, i);
            if (i < modes)
                designNarrow (designs[k], i);
        }
    }

    // Eight rows of eight lanes from eight modes of eight samples.
    VEL_TARGET_AVX inline void storeTransposed (const __m256 (&byMode)[kWideLanes], float (*rows)[Resonator::kMaxModes],
                                                int m0) noexcept
    {
        __m256 bySample[kWideLanes];
        std::copy (std::begin (byMode), std::end (byMode), bySample);
        dsplib::transpose8 (bySample);
        for (int j = 0; j < kWideLanes; ++j)
            _mm256_storeu_ps (&rows[j][m0], bySample[j]);
    }

    // The lanes of yes where mask is set, those of no elsewhere, selected by
    // bits: GCC turns blends on comparisons into a branch per lane.
    VEL_TARGET_AVX inline __m256 selectBits (__m256 mask, __m256 yes, __m256 no) noexcept
    {
        return _mm256_or_ps (_mm256_and_ps (mask, yes), _mm256_andnot_ps (mask, no));
    }

    // amplitudeCoefficient (Resonator.cpp) for eight positions, with the
    // same operations.
    VEL_TARGET_AVX inline __m256 amplitudeCoefficientsAvx (__m256 p) noexcept
    {
        const __m256 u = _mm256_sub_ps (p, _mm256_set1_ps (0.25f));
        const __m256 below = _mm256_cmp_ps (u, _mm256_setzero_ps(), _CMP_LT_OS);
        const __m256 above = _mm256_cmp_ps (u, _mm256_set1_ps (0.5f), _CMP_GT_OS); // never together with below
        const __m256 folded = selectBits (below, _mm256_xor_ps (u, _mm256_set1_ps (-0.0f)),
                                          selectBits (above, _mm256_sub_ps (u, _mm256_set1_ps (0.5f)), u));
        const __m256 sign = selectBits (_mm256_or_ps (below, above), _mm256_set1_ps (16.0f), _mm256_set1_ps (-16.0f));
        return _mm256_mul_ps (_mm256_mul_ps (sign, folded),
                              _mm256_sub_ps (_mm256_set1_ps (1.0f), _mm256_mul_ps (_mm256_set1_ps (2.0f), folded)));
    }

    // The positions of the ramp (a running sum, one per sample, zeros after
    // them up to a whole eight), their coefficients, then the recurrence
    // over the modes for eight samples side by side, each stretch of eight
    // modes turned into rows while it is still in registers.
    VEL_TARGET_AVX VEL_ALWAYS_INLINE inline void
        weightRowsAvxInline (float from, float step, int n, float (*rows)[Resonator::kMaxModes], int lanes) noexcept
    {
        alignas (32) float positions[Resonator::kMaxBlock];
        float p = from;
    #pragma GCC unroll 8
        for (int s = 0; s < n; ++s)
        {
            p += step;
            positions[s] = p;
        }
        const int whole = (n + kWideLanes - 1) & -kWideLanes;
        std::fill (positions + n, positions + whole, 0.0f);

        const __m256 half = _mm256_set1_ps (0.5f);
        for (int s0 = 0; s0 < n; s0 += kWideLanes)
        {
            const __m256 c = amplitudeCoefficientsAvx (_mm256_load_ps (positions + s0));
            __m256 y0 = half;
            __m256 y1 = _mm256_mul_ps (c, _mm256_set1_ps (0.25f));
            for (int m0 = 0; m0 < lanes; m0 += kWideLanes)
            {
                __m256 byMode[kWideLanes];
                for (int m = 0; m < kWideLanes; ++m)
                {
                    byMode[m] = _mm256_add_ps (y0, half);
                    const __m256 next = _mm256_sub_ps (_mm256_mul_ps (c, y0), y1);
                    y1 = y0;
                    y0 = next;
                }
                storeTransposed (byMode, rows + s0, m0);
            }
        }
    }

    // Out of line for the paths that work the designs and the rows out on
    // their own; the shared block's pass takes them inline.
    VEL_TARGET_AVX void designAllWide (const Design* designs, int count) noexcept
    {
        designAllWideInline (designs, count);
    }

    VEL_TARGET_AVX void weightRowsAvx (float from, float step, int n, float (*rows)[Resonator::kMaxModes],
                                       int lanes) noexcept
    {
        weightRowsAvxInline (from, step, n, rows, lanes);
    }

    // The same chain as the plain one below in the three-operand encoding,
    // which needs no register copies.
    VEL_TARGET_AVX void qualitySeriesAvx (float qDamp, float qLoss, float q, int count, float* quality) noexcept
    {
    #pragma GCC unroll 8
        for (int i = 0; i < count; ++i)
        {
            quality[i] = q;
            qLoss += qDamp * (1.0f - qLoss);
            q *= qLoss;
        }
    }

    // The shared block's parts in the order they depend on one another; the
    // weight rows go before the designs, so that they can run while the
    // quality series, one long chain, is still being worked out.
    VEL_TARGET_AVX void stepSharedAvx (const SharedBlock& block) noexcept
    {
        if (block.rows != nullptr)
            weightRowsAvxInline (block.from, block.step, block.n, block.rows, block.rowLanes);
        designAllWideInline (block.designs, block.designing);
        if (block.narrowest == kPairLanes && block.stepped % 2 == 0)
            stepFullPairs (block.lanes, block.stepped, block.n);
        else
            stepWideResonators (block.lanes, block.stepped, block.n, block.widest);
    }
#endif
} // namespace

namespace kernels
{
    bool stepShared ([[maybe_unused]] const SharedBlock& block) noexcept
    {
#if VEL_AVX_PATHS
        if (vectorChoice.wide() && block.widest <= kPairLanes && block.rowLanes % kWideLanes == 0)
        {
            stepSharedAvx (block);
            return true;
        }
#endif
        return false;
    }

    bool weightRowsWide ([[maybe_unused]] float from, [[maybe_unused]] float step, [[maybe_unused]] int n,
                         [[maybe_unused]] float (*rows)[Resonator::kMaxModes], [[maybe_unused]] int lanes) noexcept
    {
#if VEL_AVX_PATHS
        if (vectorChoice.wide() && lanes % kWideLanes == 0)
        {
            weightRowsAvx (from, step, n, rows, lanes);
            return true;
        }
#endif
        return false;
    }

    void qualitySeries (float qDamp, float qLoss, float q, int count, float* quality) noexcept
    {
#if VEL_AVX_PATHS
        if (vectorChoice.wide())
        {
            qualitySeriesAvx (qDamp, qLoss, q, count, quality);
            return;
        }
#endif
        // One serial chain, redone every block while an LFO moves tone or
        // decay: unrolled, it runs without the loop's own steps between its
        // links.
#pragma GCC unroll 8
        for (int i = 0; i < count; ++i)
        {
            quality[i] = q;
            qLoss += qDamp * (1.0f - qLoss);
            q *= qLoss;
        }
    }

    void designModes (const Design* designs, int count) noexcept
    {
#if VEL_AVX_PATHS
        if (vectorChoice.wide())
        {
            designAllWide (designs, count);
            return;
        }
#endif
        for (int k = 0; k < count; ++k)
            designNarrow (designs[k], 0);
    }

    bool masksTails ([[maybe_unused]] int widest) noexcept
    {
#if VEL_AVX_PATHS
        return vectorChoice.wide() && widest <= kPairLanes;
#else
        return false;
#endif
    }

    // Lanes per vector of the path in use; a block rounds its modes up to it.
    [[nodiscard]] int vectorWidth() noexcept
    {
#if VEL_AVX_PATHS
        return vectorChoice.wide() ? kWideLanes : kLanes;
#else
        return kLanes;
#endif
    }

    void stepLanes (const Lanes* voices, int count, int n, int widest) noexcept
    {
#if VEL_AVX_PATHS
        if (vectorChoice.wide())
        {
            stepWideResonators (voices, count, n, widest);
            return;
        }
#endif
        stepNarrowResonators (voices, count, n, widest);
    }
} // namespace kernels

bool Resonator::useWideVectors (bool wide) noexcept
{
    return vectorChoice.choose (wide);
}
} // namespace reso
