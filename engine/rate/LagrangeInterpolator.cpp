// The stereo resampler of the rate bridge. The read phase is a chain of
// double additions, stepped output by output unless its sums are exact in
// integers (worked out where they are), but nothing else is serial: once
// the phases of a batch of outputs and the number of samples taken before
// each are known, every output is the same polynomial through five
// neighbouring samples of one run (the history followed by the new
// samples), so eight outputs are formed at a time (four without AVX).
#include "engine/rate/LagrangeInterpolator.h"

#include "engine/dsp/AvxTranspose.h"
#include "engine/dsp/VectorPaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vel
{
namespace
{
    // The AVX build wherever the processor has it; tests may choose the other.
    dsplib::AvxChoice vectorChoice;
    // Its AVX2 form for the steps that it serves, wherever the AVX build runs.
    dsplib::Avx2Choice avx2Choice;

#if VEL_AVX_PATHS
    [[nodiscard]] bool avx2InEffect() noexcept
    {
        return avx2Choice.wide() && vectorChoice.wide();
    }
#endif

    using Weights = LagrangeInterpolator::Weights;
    constexpr int kHistory = LagrangeInterpolator::kHistory;

    // Outputs per batch: a control chunk of 64 host samples is one batch
    // either way at 44.1 kHz. With the phase below 1 + step at the start of
    // a batch, which it always is once stepping, a batch shifts in fewer
    // than (batch + 1) * step samples; steps up to 4 (192 kHz in) fit the run.
    constexpr int kBatch = 128;
    constexpr int kLongestStep = 4;
    // Eight outputs load eight words from where each reads, three past its
    // five: a run keeps that many words beyond its end.
    constexpr int kRowSpill = 3;
    constexpr int kRunLength = kHistory + (kBatch + 1) * kLongestStep + kRowSpill;

    // One batch's serial part: the read position of each output and how
    // many samples the register has shifted in before it.
    // The positions stay doubles here, converted eight at a time as the
    // outputs are formed (the same rounding as one at a time), and a last
    // group of fewer than eight is padded to a whole one.
    struct Walk
    {
        alignas (32) double x[kBatch + 8];
        alignas (32) int first[kBatch + 8];

        // Spare lanes read the last output's row, at position 0.
        void pad (int outputs) noexcept
        {
            for (int k = 0; k < 8; ++k)
            {
                x[outputs + k] = 0.0;
                first[outputs + k] = first[outputs - 1];
            }
        }
    };

#if VEL_SSE2_PATHS
    // Where the phase and the step are whole multiples of 2^-bits and every
    // value the walk passes through (the start phase, and sums below
    // 1 + step) lies in a binade no coarser than that, each addition and
    // subtraction of the walk is exact. Output i then reads at the fraction
    // of phase + i * step, with its whole part shifted in before it, which
    // integers give four outputs at a time. At 44.1 kHz in that is the case
    // from the start. Returns false, changing nothing, where it is not.
    // The walk in units of 2^-bits: output i at start + i * by.
    struct Units
    {
        long long start, by;
        int bits;
    };

    [[nodiscard]] bool inWholeUnits (double phase, double step, Units& units) noexcept
    {
        // The binade of the largest value, [1, 2), [2, 4) or [4, 8) (the
        // phase stays below 1 + kLongestStep), fixes the resolution.
        const double highest = std::max (phase, 1.0 + step);
        const int bits = highest < 2.0 ? 52 : highest < 4.0 ? 51 : highest < 8.0 ? 50 : 0;
        if (bits == 0 || std::signbit (phase)) // a phase of -0 stays the serial walk's
            return false;
        // Scaling by a power of two is exact, and so is the round trip
        // through an integer for a whole number below 2^53.
        const auto scale = static_cast<double> (1LL << bits);
        units = { static_cast<long long> (phase * scale), static_cast<long long> (step * scale), bits };
        return static_cast<double> (units.start) == phase * scale && static_cast<double> (units.by) == step * scale;
    }

    // The vector constants of a walk in units. A fraction f below 2^bits
    // set into the mantissa of 2^(52 - bits), whose last bit weighs
    // 2^-bits, makes that power plus f * 2^-bits.
    struct UnitConstants
    {
        __m128i fraction, biased, shift, byEight;
        double offset;

        explicit UnitConstants (const Units& units) noexcept
            : offset (static_cast<double> (1LL << (52 - units.bits)))
        {
            long long offsetBits = 0;
            std::memcpy (&offsetBits, &offset, sizeof offset);
            fraction = _mm_set1_epi64x ((1LL << units.bits) - 1);
            biased = _mm_set1_epi64x (offsetBits);
            shift = _mm_cvtsi32_si128 (units.bits);
            byEight = _mm_set1_epi64x (8 * units.by);
        }
    };

    // The whole parts' low words of four outputs, in order.
    [[nodiscard]] inline __m128i wholes (__m128i units01, __m128i units23, __m128i shift) noexcept
    {
        return _mm_castps_si128 (_mm_shuffle_ps (_mm_castsi128_ps (_mm_srl_epi64 (units01, shift)),
                                                 _mm_castsi128_ps (_mm_srl_epi64 (units23, shift)),
                                                 _MM_SHUFFLE (2, 0, 2, 0)));
    }

    // Eight outputs a pass, two to a vector; the walk has room for the
    // spare ones.
    void walkUnits (const Units& units, int outputs, Walk& walk) noexcept
    {
        const UnitConstants k (units);
        const __m128d unbias = _mm_set1_pd (k.offset);
        const auto toX = [&k, unbias] (__m128i u) noexcept
        { return _mm_sub_pd (_mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (u, k.fraction), k.biased)), unbias); };
        const __m128i byTwo = _mm_set1_epi64x (2 * units.by);
        __m128i u0 = _mm_set_epi64x (units.start + units.by, units.start);
        __m128i u1 = _mm_add_epi64 (u0, byTwo), u2 = _mm_add_epi64 (u1, byTwo), u3 = _mm_add_epi64 (u2, byTwo);
        for (int i = 0; i < outputs; i += 8)
        {
            _mm_store_si128 (reinterpret_cast<__m128i*> (walk.first + i), wholes (u0, u1, k.shift));
            _mm_store_si128 (reinterpret_cast<__m128i*> (walk.first + i + 4), wholes (u2, u3, k.shift));
            _mm_store_pd (walk.x + i, toX (u0));
            _mm_store_pd (walk.x + i + 2, toX (u1));
            _mm_store_pd (walk.x + i + 4, toX (u2));
            _mm_store_pd (walk.x + i + 6, toX (u3));
            u0 = _mm_add_epi64 (u0, k.byEight);
            u1 = _mm_add_epi64 (u1, k.byEight);
            u2 = _mm_add_epi64 (u2, k.byEight);
            u3 = _mm_add_epi64 (u3, k.byEight);
        }
    }

    #if VEL_AVX_PATHS
    // The same with the positions made four to a vector: the integer parts
    // stay two to a vector, as AVX has no wider integer arithmetic.
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline __m256d
        positionsAvx (__m128i u01, __m128i u23, __m256d fraction, __m256d biased, __m256d unbias) noexcept
    {
        const __m256d u = _mm256_castsi256_pd (_mm256_insertf128_si256 (_mm256_castsi128_si256 (u01), u23, 1));
        return _mm256_sub_pd (_mm256_or_pd (_mm256_and_pd (u, fraction), biased), unbias);
    }

    VEL_TARGET_AVX void walkUnitsAvx (const Units& units, int outputs, Walk& walk) noexcept
    {
        const UnitConstants k (units);
        const __m256d fraction =
            _mm256_castsi256_pd (_mm256_insertf128_si256 (_mm256_castsi128_si256 (k.fraction), k.fraction, 1));
        const __m256d biased =
            _mm256_castsi256_pd (_mm256_insertf128_si256 (_mm256_castsi128_si256 (k.biased), k.biased, 1));
        const __m256d unbias = _mm256_set1_pd (k.offset);
        const __m128i byTwo = _mm_set1_epi64x (2 * units.by);
        __m128i u0 = _mm_set_epi64x (units.start + units.by, units.start);
        __m128i u1 = _mm_add_epi64 (u0, byTwo), u2 = _mm_add_epi64 (u1, byTwo), u3 = _mm_add_epi64 (u2, byTwo);
        for (int i = 0; i < outputs; i += 8)
        {
            _mm_store_si128 (reinterpret_cast<__m128i*> (walk.first + i), wholes (u0, u1, k.shift));
            _mm_store_si128 (reinterpret_cast<__m128i*> (walk.first + i + 4), wholes (u2, u3, k.shift));
            _mm256_store_pd (walk.x + i, positionsAvx (u0, u1, fraction, biased, unbias));
            _mm256_store_pd (walk.x + i + 4, positionsAvx (u2, u3, fraction, biased, unbias));
            u0 = _mm_add_epi64 (u0, k.byEight);
            u1 = _mm_add_epi64 (u1, k.byEight);
            u2 = _mm_add_epi64 (u2, k.byEight);
            u3 = _mm_add_epi64 (u3, k.byEight);
        }
    }

    VEL_TARGET_AVX2 __attribute__ ((always_inline)) inline __m256d
        positionsAvx2 (__m256i u, __m256i fraction, __m256i biased, __m256d unbias) noexcept
    {
        return _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (_mm256_and_si256 (u, fraction), biased)), unbias);
    }

    // With AVX2 the integer parts too go four to a vector, and the whole
    // parts of eight outputs are packed into one.
    VEL_TARGET_AVX2 __attribute__ ((always_inline)) inline void walkUnitsAvx2 (const Units& units, int outputs,
                                                                               Walk& walk) noexcept
    {
        const UnitConstants k (units);
        const __m256i fraction = _mm256_set1_epi64x ((1LL << units.bits) - 1);
        const __m256i biased = _mm256_castpd_si256 (_mm256_set1_pd (k.offset));
        const __m256d unbias = _mm256_set1_pd (k.offset);
        const __m256i byEight = _mm256_set1_epi64x (8 * units.by);
        __m256i u0 = _mm256_add_epi64 (_mm256_set1_epi64x (units.start),
                                       _mm256_setr_epi64x (0, units.by, 2 * units.by, 3 * units.by));
        __m256i u1 = _mm256_add_epi64 (u0, _mm256_set1_epi64x (4 * units.by));
        for (int i = 0; i < outputs; i += 8)
        {
            // The low words of the whole parts, in the order 0 1 4 5 2 3 6 7
            // and then in order.
            const __m256 low =
                _mm256_shuffle_ps (_mm256_castsi256_ps (_mm256_srl_epi64 (u0, k.shift)),
                                   _mm256_castsi256_ps (_mm256_srl_epi64 (u1, k.shift)), _MM_SHUFFLE (2, 0, 2, 0));
            _mm256_store_si256 (reinterpret_cast<__m256i*> (walk.first + i),
                                _mm256_permute4x64_epi64 (_mm256_castps_si256 (low), _MM_SHUFFLE (3, 1, 2, 0)));
            _mm256_store_pd (walk.x + i, positionsAvx2 (u0, fraction, biased, unbias));
            _mm256_store_pd (walk.x + i + 4, positionsAvx2 (u1, fraction, biased, unbias));
            u0 = _mm256_add_epi64 (u0, byEight);
            u1 = _mm256_add_epi64 (u1, byEight);
        }
    }
    #endif

    #if VEL_AVX_PATHS
    // Steps a little above 1 whose walk leaves the grid that one binade keeps
    // (48 kHz to 44.1 kHz). Once past the first output, every position x
    // lies on the grid of 2^-52 (a unit); x + step is then exact while it
    // stays below 2, and from 2 on rounds to an even number of units, ties
    // to even, which is what the serial walk's additions do. So between two
    // such crossings the positions lie on a straight line in units, written
    // four at a time, and each crossing is rounded exactly as there. That
    // holds for every step between 1 and 2, but from 1.2 on the lines are
    // shorter than four outputs, and the serial walk costs less.
    [[nodiscard]] bool inLinesServes (double step) noexcept
    {
        return step > 1.0 && step < 1.2;
    }

    [[nodiscard]] bool crossingsServe (double step) noexcept
    {
        return inLinesServes (step) && avx2InEffect();
    }

    // Outputs 1 .. outputs - 1, for a phase that has just stepped past
    // output 0 (so it lies in [1, 3)) with `shifted` samples before it.
    VEL_TARGET_AVX2 __attribute__ ((always_inline)) inline int walkInLines (double& phase, double step, int outputs,
                                                                            Walk& walk, int shifted) noexcept
    {
        constexpr long long kOne = 1LL << 52; // 1.0 in units
        const long long by = static_cast<long long> (step * 0x1p52) - kOne;
        // The outputs in a line from a position x: x + j * by while that
        // stays below 1, so (kOne - 1 - x) / by more after the first. Just
        // after a crossing x is at most `by`, which leaves two counts.
        const long long longest = (kOne - 1) / by;
        const long long longestReach = longest * by;

        // The first output's settling, as the serial walk does it.
        phase -= 1.0;
        ++shifted;
        if (phase >= 1.0)
        {
            ++shifted;
            phase -= 1.0;
        }
        long long x = static_cast<long long> (phase * 0x1p52);
        long long more = (kOne - 1 - x) / by;
        // What the crossing after the line's end adds to x, less 2 (which
        // the sum then passes by less than `by`).
        long long reach = (more + 1) * by - kOne;

        const __m256i oneBits = _mm256_castpd_si256 (_mm256_set1_pd (1.0));
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256i lineSteps = _mm256_setr_epi64x (0, by, 2 * by, 3 * by);
        const __m256i fourSteps = _mm256_set1_epi64x (4 * by);
        const __m128i fourShifts = _mm_set1_epi32 (4);
        const __m128i lineShifts = _mm_setr_epi32 (0, 1, 2, 3);
        int n = 1;
        for (;;)
        {
            // Outputs n .. n + more lie on the line, each one sample on. A
            // last group of four may write past the line's end, where the
            // next line or the batch's padding writes again.
            const long long lineEnd = n + more;
            const int last = lineEnd < outputs - 1 ? static_cast<int> (lineEnd) : outputs - 1;
            __m256i units = _mm256_add_epi64 (_mm256_set1_epi64x (x), lineSteps);
            __m128i firsts = _mm_add_epi32 (_mm_set1_epi32 (shifted), lineShifts);
            for (int i = n; i <= last; i += 4)
            {
                // Units below 2^52 set into the mantissa of 1 make 1 + x.
                _mm256_storeu_pd (walk.x + i,
                                  _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (units, oneBits)), one));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (walk.first + i), firsts);
                units = _mm256_add_epi64 (units, fourSteps);
                firsts = _mm_add_epi32 (firsts, fourShifts);
            }
            if (lineEnd >= outputs - 1)
                break;

            // The crossing after the line's last output shifts in two
            // samples, its sum rounded to an even number of units (an odd
            // one to the neighbour that is a multiple of four). Bits 0 and 1
            // of the sum are those of `past`, as 2 is a multiple of four units.
            const long long past = x + reach;
            x = (past + ((past >> 1) & 1)) & ~1LL;
            shifted += static_cast<int> (more) + 2;
            n += static_cast<int> (more) + 1;
            const bool full = x + longestReach < kOne;
            more = full ? longest : longest - 1;
            reach = full ? longestReach + by - kOne : longestReach - kOne;
        }
        phase = walk.x[outputs - 1] + step;
        return walk.first[outputs - 1];
    }

    VEL_TARGET_AVX2 int walkCrossings (double& phase, double step, int outputs, Walk& walk, int shifted) noexcept
    {
        return walkInLines (phase, step, outputs, walk, shifted);
    }
    #endif

    bool walkExactly (double& phase, double step, int outputs, Walk& walk, int& shifted) noexcept
    {
        Units units{};
        if (! inWholeUnits (phase, step, units))
            return false;
    #if VEL_AVX_PATHS
        if (vectorChoice.wide())
            walkUnitsAvx (units, outputs, walk);
        else
    #endif
            walkUnits (units, outputs, walk);
        shifted = walk.first[outputs - 1];
        phase = walk.x[outputs - 1] + step;
        return true;
    }
#endif

    // The first output of a walk that is not in whole units: the phase
    // settles below 1 and steps past the output. Returns the samples
    // shifted in before it.
    inline int walkFirst (double& phase, double step, Walk& walk) noexcept
    {
        int shifted = 0;
        while (phase >= 1.0)
        {
            ++shifted;
            phase -= 1.0;
        }
        walk.first[0] = shifted;
        walk.x[0] = phase;
        phase += step;
        return shifted;
    }

    // Outputs 1 .. outputs - 1 as process() steps them, after walkFirst;
    // returns the samples shifted in. After an output's step the phase lies
    // in [step, 1 + step], so every output after the first shifts in
    // floor(step) samples and at most one more; the whole ones come off in
    // one subtraction, which is exact, as each of the single ones is.
    int walkOn (double& phase, double step, int outputs, Walk& walk, int shifted) noexcept
    {
        const auto record = [&walk, &phase, &shifted, step] (int i) noexcept
        {
            walk.first[i] = shifted;
            walk.x[i] = phase;
            phase += step;
        };
        const int whole = static_cast<int> (step);
        // Rounding can carry 1 + step up to whole + 2, which would take two more.
        if (! ((1.0 + step) - whole < 2.0))
        {
            for (int i = 1; i < outputs; ++i)
            {
                while (phase >= 1.0)
                {
                    ++shifted;
                    phase -= 1.0;
                }
                record (i);
            }
            return shifted;
        }
        // Four outputs to a pass, which quarters the loop's own count.
        const double wholeSteps = whole;
        const auto next = [&] (int i) noexcept
        {
            shifted += whole;
            phase -= wholeSteps;
            if (phase >= 1.0)
            {
                ++shifted;
                phase -= 1.0;
            }
            record (i);
        };
        const auto nextBelowOne = [&] (int i) noexcept
        {
            if (phase >= 1.0)
            {
                ++shifted;
                phase -= 1.0;
            }
            record (i);
        };
        int i = 1;
        if (whole == 0)
        {
            for (; i + 4 <= outputs; i += 4)
            {
                nextBelowOne (i);
                nextBelowOne (i + 1);
                nextBelowOne (i + 2);
                nextBelowOne (i + 3);
            }
            for (; i < outputs; ++i)
                nextBelowOne (i);
        }
        else
        {
            for (; i + 4 <= outputs; i += 4)
            {
                next (i);
                next (i + 1);
                next (i + 2);
                next (i + 3);
            }
            for (; i < outputs; ++i)
                next (i);
        }
        return shifted;
    }

    // Steps the phase through `outputs` outputs as process() does and
    // returns the samples shifted in.
    int walkPhases (double& phase, double step, int outputs, Walk& walk) noexcept
    {
        int shifted = 0;
#if VEL_SSE2_PATHS
        if (walkExactly (phase, step, outputs, walk, shifted))
            return shifted;
#endif
        shifted = walkFirst (phase, step, walk);
        if (outputs == 1)
            return shifted;
#if VEL_AVX_PATHS
        if (crossingsServe (step))
            return walkCrossings (phase, step, outputs, walk, shifted);
#endif
        return walkOn (phase, step, outputs, walk, shifted);
    }

    template <bool bounded>
    [[nodiscard]] inline float limited (float v, float ceiling) noexcept
    {
        if constexpr (bounded)
            return std::clamp (v, -ceiling, ceiling);
        else
            return v;
    }

    // With AVX2 and the steps near 1 that the bridge takes at 44.1 kHz,
    // eight outputs read from so short a stretch that each tap comes from
    // one load and one lane permute instead of eight rows and a transpose.
    // Output j of a group starts d_j = first[i + j] - first[i] words after
    // the group's first, and d_j < 1 + j * step (less a rounding far below a
    // word), as every position lies in [0, 1). Below 1, d_7 <= 7: tap k of
    // all eight lies in the eight words from run + first[i] + k. A little
    // above 1, d_6 <= 7 still and d_7 is 7 or 8: lane 7 then comes from the
    // eight words that end at its own tap. Either way d_7 >= 4, so no read
    // passes the last output's row of eight.
    enum class Reach
    {
        rows,  // eight rows and a transpose (or four, without AVX)
        eight, // steps from 0.6 to 0.99
        nine   // steps from 1.01 to 1.14
    };

#if VEL_AVX_PATHS
    [[nodiscard]] Reach reachOfStep (double step) noexcept
    {
        if (step >= 0.6 && step <= 0.99)
            return Reach::eight;
        if (step >= 1.01 && step <= 1.14)
            return Reach::nine;
        return Reach::rows;
    }
#endif

    [[nodiscard]] Reach reachFor (double step) noexcept
    {
#if VEL_AVX_PATHS
        if (avx2InEffect())
            return reachOfStep (step);
#endif
        (void) step;
        return Reach::rows;
    }

#if VEL_AVX_PATHS
    // The five weights of eight positions, made as Weights makes them.
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline void weightsOf (__m256 c, __m256 (&w)[kHistory]) noexcept
    {
        const __m256 one = _mm256_set1_ps (1.0f), two = _mm256_set1_ps (2.0f);
        const __m256 sixth = _mm256_set1_ps (-1.0f / 6.0f), quarter = _mm256_set1_ps (1.0f / 4.0f);
        const __m256 twentyFourth = _mm256_set1_ps (1.0f / 24.0f);
        const __m256 a = _mm256_add_ps (c, two), b = _mm256_add_ps (c, one);
        const __m256 d = _mm256_sub_ps (c, one), e = _mm256_sub_ps (c, two);
        const __m256 ab = _mm256_mul_ps (a, b);
        w[0] = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (b, c), d), e), twentyFourth);
        w[1] = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (a, c), d), e), sixth);
        w[2] = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (ab, d), e), quarter);
        const __m256 abc = _mm256_mul_ps (ab, c);
        w[3] = _mm256_mul_ps (_mm256_mul_ps (abc, e), sixth);
        w[4] = _mm256_mul_ps (_mm256_mul_ps (abc, d), twentyFourth);
    }

    // Eight positions as floats, from two vectors of doubles.
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline __m256 singles (__m256d low, __m256d high) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (low)), _mm256_cvtpd_ps (high), 1);
    }

    // The weights of eight outputs from i on.
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline void weightsEight (const Walk& walk, int i,
                                                                             __m256 (&w)[kHistory]) noexcept
    {
        weightsOf (singles (_mm256_loadu_pd (walk.x + i), _mm256_loadu_pd (walk.x + i + 4)), w);
    }

    // The taps summed in the order of Weights::apply, limited where bounded.
    template <bool bounded>
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline __m256 sumEight (const __m256 (&w)[kHistory],
                                                                           const __m256* taps, float ceiling) noexcept
    {
        __m256 sum = _mm256_add_ps (
            _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (w[0], taps[0]), _mm256_mul_ps (w[1], taps[1])),
                                          _mm256_mul_ps (w[2], taps[2])),
                           _mm256_mul_ps (w[3], taps[3])),
            _mm256_mul_ps (w[4], taps[4]));
        if constexpr (bounded)
            sum = _mm256_max_ps (_mm256_min_ps (sum, _mm256_set1_ps (ceiling)), _mm256_set1_ps (-ceiling));
        return sum;
    }

    // Eight outputs from i on to a vector; each output's five taps come
    // from a row of eight words, turned to columns. A partial eight stores
    // only the lanes `store` marks.
    template <bool bounded, bool partial>
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline void
        formEight (const Walk& walk, int i, const float* runLeft, const float* runRight, float* toLeft, float* toRight,
                   float ceiling, __m256i store) noexcept
    {
        __m256 w[kHistory];
        weightsEight (walk, i, w);
        for (int side = 0; side < 2; ++side)
        {
            const float* run = side == 0 ? runLeft : runRight;
            __m256 taps[8];
            for (int j = 0; j < 8; ++j)
                taps[j] = _mm256_loadu_ps (run + walk.first[i + j]);
            dsplib::transpose8 (taps);
            const __m256 sum = sumEight<bounded> (w, taps, ceiling);
            float* const to = (side == 0 ? toLeft : toRight) + i;
            if constexpr (partial)
                _mm256_maskstore_ps (to, store, sum);
            else
                _mm256_storeu_ps (to, sum);
        }
    }

    // A batch eight outputs at a time; a last group of fewer than eight is
    // formed whole, its spare lanes reading the last output's row.
    template <bool bounded>
    VEL_TARGET_AVX void formEights (Walk& walk, const float* runLeft, const float* runRight, float* toLeft,
                                    float* toRight, int outputs, float ceiling) noexcept
    {
        const __m256i none = _mm256_castps_si256 (_mm256_setzero_ps());
        int i = 0;
        for (; i + 8 <= outputs; i += 8)
            formEight<bounded, false> (walk, i, runLeft, runRight, toLeft, toRight, ceiling, none);
        if (i < outputs)
        {
            walk.pad (outputs);
            // The lanes below the count, as a mask of sign bits.
            const __m128i count = _mm_set1_epi32 (outputs - i);
            const __m256i store =
                _mm256_insertf128_si256 (_mm256_castsi128_si256 (_mm_cmplt_epi32 (_mm_setr_epi32 (0, 1, 2, 3), count)),
                                         _mm_cmplt_epi32 (_mm_setr_epi32 (4, 5, 6, 7), count), 1);
            formEight<bounded, true> (walk, i, runLeft, runRight, toLeft, toRight, ceiling, store);
        }
    }

    #if VEL_AVX_PATHS
    // Both sides of eight outputs with the given weights, whose first
    // output starts at run + from and the others `lanes` words after it
    // (lane 7, where nine, at run + lastFrom + 7).
    template <bool bounded, bool nine>
    VEL_TARGET_AVX2 __attribute__ ((always_inline)) inline void
        sidesPermuted (const __m256 (&w)[kHistory], __m256i lanes, int from, int lastFrom, const float* runLeft,
                       const float* runRight, float* toLeft, float* toRight, float ceiling) noexcept
    {
        for (int side = 0; side < 2; ++side)
        {
            const float* run = side == 0 ? runLeft : runRight;
            __m256 taps[kHistory];
            for (int k = 0; k < kHistory; ++k)
            {
                taps[k] = _mm256_permutevar8x32_ps (_mm256_loadu_ps (run + from + k), lanes);
                if constexpr (nine)
                    taps[k] = _mm256_blend_ps (taps[k], _mm256_loadu_ps (run + lastFrom + k), 0x80);
            }
            _mm256_storeu_ps (side == 0 ? toLeft : toRight, sumEight<bounded> (w, taps, ceiling));
        }
    }

    template <bool bounded, bool nine>
    VEL_TARGET_AVX2 __attribute__ ((always_inline)) inline void
        formEightPermuted (const Walk& walk, int i, const float* runLeft, const float* runRight, float* toLeft,
                           float* toRight, float ceiling) noexcept
    {
        __m256 w[kHistory];
        weightsEight (walk, i, w);
        const int from = walk.first[i];
        const __m256i lanes = _mm256_sub_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (walk.first + i)),
                                                _mm256_set1_epi32 (from));
        sidesPermuted<bounded, nine> (w, lanes, from, walk.first[i + 7] - 7, runLeft, runRight, toLeft + i, toRight + i,
                                      ceiling);
    }

    // At least eight outputs, eight at a time; a last group of fewer is
    // formed as the batch's last eight, whose lanes shared with the group
    // before come out the same, so nothing is padded or masked.
    template <bool bounded, bool nine>
    VEL_TARGET_AVX2 __attribute__ ((always_inline)) inline void
        formEightsPermuted (const Walk& walk, const float* runLeft, const float* runRight, float* toLeft,
                            float* toRight, int outputs, float ceiling) noexcept
    {
        int i = 0;
        for (; i + 8 <= outputs; i += 8)
            formEightPermuted<bounded, nine> (walk, i, runLeft, runRight, toLeft, toRight, ceiling);
        if (i < outputs)
            formEightPermuted<bounded, nine> (walk, outputs - 8, runLeft, runRight, toLeft, toRight, ceiling);
    }

    // Eight outputs of a walk in whole units, units u0 and u1: positions
    // and whole parts go from the integers straight into the weights and
    // lanes, made as walkUnitsAvx2 and formEightPermuted make them.
    template <bool bounded, bool nine>
    VEL_TARGET_AVX2 __attribute__ ((always_inline)) inline void
        formEightInUnits (__m256i u0, __m256i u1, __m256i fraction, __m256i biased, __m256d unbias, __m128i shift,
                          const float* runLeft, const float* runRight, float* toLeft, float* toRight,
                          float ceiling) noexcept
    {
        __m256 w[kHistory];
        weightsOf (singles (positionsAvx2 (u0, fraction, biased, unbias), positionsAvx2 (u1, fraction, biased, unbias)),
                   w);
        const __m256 low =
            _mm256_shuffle_ps (_mm256_castsi256_ps (_mm256_srl_epi64 (u0, shift)),
                               _mm256_castsi256_ps (_mm256_srl_epi64 (u1, shift)), _MM_SHUFFLE (2, 0, 2, 0));
        const __m256i firsts = _mm256_permute4x64_epi64 (_mm256_castps_si256 (low), _MM_SHUFFLE (3, 1, 2, 0));
        const int from = _mm256_cvtsi256_si32 (firsts);
        const __m256i lanes = _mm256_sub_epi32 (firsts, _mm256_broadcastd_epi32 (_mm256_castsi256_si128 (firsts)));
        sidesPermuted<bounded, nine> (w, lanes, from, _mm256_extract_epi32 (firsts, 7) - 7, runLeft, runRight, toLeft,
                                      toRight, ceiling);
    }

    // The walk in whole units and the permuted forms in one pass, for at
    // least eight outputs; a last part eight as formEightsPermuted has it.
    template <bool bounded, bool nine>
    VEL_TARGET_AVX2 __attribute__ ((always_inline)) inline void
        formEightsInUnits (const Units& units, const float* runLeft, const float* runRight, float* toLeft,
                           float* toRight, int outputs, float ceiling) noexcept
    {
        const UnitConstants k (units);
        const __m256i fraction = _mm256_set1_epi64x ((1LL << units.bits) - 1);
        const __m256i biased = _mm256_castpd_si256 (_mm256_set1_pd (k.offset));
        const __m256d unbias = _mm256_set1_pd (k.offset);
        const __m256i byFour = _mm256_set1_epi64x (4 * units.by);
        const __m256i byEight = _mm256_set1_epi64x (8 * units.by);
        const __m256i lineSteps = _mm256_setr_epi64x (0, units.by, 2 * units.by, 3 * units.by);
        __m256i u0 = _mm256_add_epi64 (_mm256_set1_epi64x (units.start), lineSteps);
        __m256i u1 = _mm256_add_epi64 (u0, byFour);
        int i = 0;
        for (; i + 8 <= outputs; i += 8)
        {
            formEightInUnits<bounded, nine> (u0, u1, fraction, biased, unbias, k.shift, runLeft, runRight, toLeft + i,
                                             toRight + i, ceiling);
            u0 = _mm256_add_epi64 (u0, byEight);
            u1 = _mm256_add_epi64 (u1, byEight);
        }
        if (i < outputs)
        {
            i = outputs - 8;
            u0 = _mm256_add_epi64 (_mm256_set1_epi64x (units.start + i * units.by), lineSteps);
            formEightInUnits<bounded, nine> (u0, _mm256_add_epi64 (u0, byFour), fraction, biased, unbias, k.shift,
                                             runLeft, runRight, toLeft + i, toRight + i, ceiling);
        }
    }

    template <bool bounded>
    VEL_TARGET_AVX2 void formPermuted (const Walk& walk, const float* runLeft, const float* runRight, float* toLeft,
                                       float* toRight, int outputs, float ceiling, bool nine) noexcept
    {
        if (nine)
            formEightsPermuted<bounded, true> (walk, runLeft, runRight, toLeft, toRight, outputs, ceiling);
        else
            formEightsPermuted<bounded, false> (walk, runLeft, runRight, toLeft, toRight, outputs, ceiling);
    }
    #endif
#endif

    // A batch's outputs from its walk and two runs that start with the
    // history (run[first[i]] is output i's oldest sample).
    template <bool bounded>
    void formOutputs (Walk& walk, const float* runLeft, const float* runRight, float* toLeft, float* toRight,
                      int outputs, float ceiling, Reach reach) noexcept
    {
        (void) reach;
#if VEL_AVX_PATHS
        if (reach != Reach::rows && outputs >= 8)
        {
            formPermuted<bounded> (walk, runLeft, runRight, toLeft, toRight, outputs, ceiling, reach == Reach::nine);
            return;
        }
        if (vectorChoice.wide())
        {
            formEights<bounded> (walk, runLeft, runRight, toLeft, toRight, outputs, ceiling);
            return;
        }
#endif
        int i = 0;
#if VEL_SSE2_PATHS
        // Weights as Weights makes them and sums in apply's order, four
        // outputs to a vector.
        const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f);
        const __m128 sixth = _mm_set1_ps (-1.0f / 6.0f), quarter = _mm_set1_ps (1.0f / 4.0f);
        const __m128 twentyFourth = _mm_set1_ps (1.0f / 24.0f);
        const __m128 highest = _mm_set1_ps (ceiling), lowest = _mm_set1_ps (-ceiling);
        for (; i + 4 <= outputs; i += 4)
        {
            const __m128 c =
                _mm_movelh_ps (_mm_cvtpd_ps (_mm_load_pd (walk.x + i)), _mm_cvtpd_ps (_mm_load_pd (walk.x + i + 2)));
            const __m128 a = _mm_add_ps (c, two), b = _mm_add_ps (c, one);
            const __m128 d = _mm_sub_ps (c, one), e = _mm_sub_ps (c, two);
            const __m128 ab = _mm_mul_ps (a, b);
            const __m128 w0 = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_mul_ps (b, c), d), e), twentyFourth);
            const __m128 w1 = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_mul_ps (a, c), d), e), sixth);
            const __m128 w2 = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (ab, d), e), quarter);
            const __m128 abc = _mm_mul_ps (ab, c);
            const __m128 w3 = _mm_mul_ps (_mm_mul_ps (abc, e), sixth);
            const __m128 w4 = _mm_mul_ps (_mm_mul_ps (abc, d), twentyFourth);

            for (int side = 0; side < 2; ++side)
            {
                const float* run = side == 0 ? runLeft : runRight;
                const float* r0 = run + walk.first[i];
                const float* r1 = run + walk.first[i + 1];
                const float* r2 = run + walk.first[i + 2];
                const float* r3 = run + walk.first[i + 3];
                // Rows of four neighbours, one per output, turned into the
                // first four taps of all four; the fifth word by word.
                __m128 t0 = _mm_loadu_ps (r0), t1 = _mm_loadu_ps (r1), t2 = _mm_loadu_ps (r2), t3 = _mm_loadu_ps (r3);
                _MM_TRANSPOSE4_PS (t0, t1, t2, t3);
                const __m128 t4 = _mm_setr_ps (r0[4], r1[4], r2[4], r3[4]);
                __m128 sum = _mm_add_ps (
                    _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (w0, t0), _mm_mul_ps (w1, t1)), _mm_mul_ps (w2, t2)),
                                _mm_mul_ps (w3, t3)),
                    _mm_mul_ps (w4, t4));
                if constexpr (bounded)
                    sum = _mm_max_ps (_mm_min_ps (sum, highest), lowest);
                _mm_storeu_ps ((side == 0 ? toLeft : toRight) + i, sum);
            }
        }
#endif
        for (; i < outputs; ++i)
        {
            const Weights w (static_cast<float> (walk.x[i]));
            toLeft[i] = limited<bounded> (w.apply (runLeft + walk.first[i]), ceiling);
            toRight[i] = limited<bounded> (w.apply (runRight + walk.first[i]), ceiling);
        }
    }

    // Whether the batched forms serve this step and phase; otherwise each
    // output steps on its own.
    [[nodiscard]] bool batchable (double phase, double step) noexcept
    {
        return step > 0.0 && step <= kLongestStep && phase >= 0.0 && phase < 1.0 + kLongestStep;
    }

    // Where the sources do not reach as far as the rows read, three words
    // past the last sample shifted in, the runs are copied with silence
    // after what there is.
    void copyRuns (const float* left, const float* right, int available, int taken, int shifted, float* copyLeft,
                   float* copyRight) noexcept
    {
        for (int k = 0; k < kHistory + shifted + kRowSpill; ++k)
        {
            const int at = taken - kHistory + k;
            copyLeft[k] = at < available ? left[at] : 0.0f;
            copyRight[k] = at < available ? right[at] : 0.0f;
        }
    }

#if VEL_AVX_PATHS
    // A call of one batch in the AVX2 build runs its walk and its forms in
    // one function, one for each kind of walk: at the bridge's chunk sizes
    // the calls between them and their set-up are a share of the whole.

    // Runs that start with the history; copies where the rows would read
    // past what is available.
    struct Runs
    {
        const float* left;
        const float* right;
        float copyLeft[kRunLength], copyRight[kRunLength];

        Runs (const float* sourceLeft, const float* sourceRight, int available, int shifted) noexcept
            : left (sourceLeft - kHistory)
            , right (sourceRight - kHistory)
        {
            if (shifted + kRowSpill > available)
            {
                copyRuns (sourceLeft, sourceRight, available, 0, shifted, copyLeft, copyRight);
                left = copyLeft;
                right = copyRight;
            }
        }
    };

    // The outputs of a walk, the permuted forms where they serve.
    template <bool bounded>
    VEL_TARGET_AVX2 __attribute__ ((always_inline)) inline void formWalked (const Walk& walk, const Runs& runs,
                                                                            float* outLeft, float* outRight, int count,
                                                                            double step, float ceiling) noexcept
    {
        const Reach reach = count >= 8 ? reachOfStep (step) : Reach::rows;
        if (reach == Reach::eight)
            formEightsPermuted<bounded, false> (walk, runs.left, runs.right, outLeft, outRight, count, ceiling);
        else if (reach == Reach::nine)
            formEightsPermuted<bounded, true> (walk, runs.left, runs.right, outLeft, outRight, count, ceiling);
        else
            formEights<bounded> (const_cast<Walk&> (walk), runs.left, runs.right, outLeft, outRight, count, ceiling);
    }

    // Steps just above 1, whatever the phase: the walk in lines.
    template <bool bounded>
    VEL_TARGET_AVX2 int runInLines (double& phase, const float* left, const float* right, int available, float* outLeft,
                                    float* outRight, int count, double step, float ceiling) noexcept
    {
        Walk walk;
        int shifted = walkFirst (phase, step, walk);
        if (count > 1)
            shifted = walkInLines (phase, step, count, walk, shifted);
        const Runs runs (left, right, available, shifted);
        formWalked<bounded> (walk, runs, outLeft, outRight, count, step, ceiling);
        return std::min (shifted, available);
    }

    // A walk in whole units; the permuted forms walk as they go.
    template <bool bounded>
    VEL_TARGET_AVX2 int runInUnits (double& phase, const Units& units, const float* left, const float* right,
                                    int available, float* outLeft, float* outRight, int count, double step,
                                    float ceiling) noexcept
    {
        // The last output's position and whole part as the walk makes them.
        const long long last = units.start + (count - 1) * units.by;
        const double offset = static_cast<double> (1LL << (52 - units.bits));
        long long offsetBits = 0;
        std::memcpy (&offsetBits, &offset, sizeof offset);
        const long long positionBits = (last & ((1LL << units.bits) - 1)) | offsetBits;
        double position = 0.0;
        std::memcpy (&position, &positionBits, sizeof position);
        const int shifted = static_cast<int> (last >> units.bits);
        phase = (position - offset) + step;

        const Runs runs (left, right, available, shifted);
        const Reach reach = count >= 8 ? reachOfStep (step) : Reach::rows;
        if (reach == Reach::eight)
            formEightsInUnits<bounded, false> (units, runs.left, runs.right, outLeft, outRight, count, ceiling);
        else if (reach == Reach::nine)
            formEightsInUnits<bounded, true> (units, runs.left, runs.right, outLeft, outRight, count, ceiling);
        else
        {
            Walk walk;
            walkUnitsAvx2 (units, count, walk);
            formEights<bounded> (walk, runs.left, runs.right, outLeft, outRight, count, ceiling);
        }
        return std::min (shifted, available);
    }

    // Any other step, output by output.
    template <bool bounded>
    VEL_TARGET_AVX2 int runStepped (double& phase, const float* left, const float* right, int available, float* outLeft,
                                    float* outRight, int count, double step, float ceiling) noexcept
    {
        Walk walk;
        int shifted = walkFirst (phase, step, walk);
        if (count > 1)
            shifted = walkOn (phase, step, count, walk, shifted);
        const Runs runs (left, right, available, shifted);
        formWalked<bounded> (walk, runs, outLeft, outRight, count, step, ceiling);
        return std::min (shifted, available);
    }
#endif

    // Both runs in place: the history before each source, `available`
    // samples from it on.
    template <bool bounded>
    int runPairInBatches (double& phase, const float* left, const float* right, int available, float* outLeft,
                          float* outRight, int count, double step, float ceiling) noexcept
    {
        int taken = 0;
        if (! batchable (phase, step))
        {
            // One output at a time, the five samples gathered for each.
            for (int i = 0; i < count; ++i)
            {
                while (phase >= 1.0)
                {
                    ++taken;
                    phase -= 1.0;
                }
                float rowLeft[kHistory], rowRight[kHistory];
                for (int k = 0; k < kHistory; ++k)
                {
                    const int at = taken - kHistory + k;
                    rowLeft[k] = at < available ? left[at] : 0.0f;
                    rowRight[k] = at < available ? right[at] : 0.0f;
                }
                const Weights w (static_cast<float> (phase));
                outLeft[i] = limited<bounded> (w.apply (rowLeft), ceiling);
                outRight[i] = limited<bounded> (w.apply (rowRight), ceiling);
                phase += step;
            }
            return std::min (taken, available);
        }
        const Reach reach = reachFor (step);
        for (int done = 0; done < count; done += kBatch)
        {
            const int outputs = std::min (kBatch, count - done);
            Walk walk;
            const int shifted = walkPhases (phase, step, outputs, walk);

            const float* runLeft = left + taken - kHistory;
            const float* runRight = right + taken - kHistory;
            float copyLeft[kRunLength], copyRight[kRunLength];
            if (taken + shifted + kRowSpill > available)
            {
                copyRuns (left, right, available, taken, shifted, copyLeft, copyRight);
                runLeft = copyLeft;
                runRight = copyRight;
            }
            formOutputs<bounded> (walk, runLeft, runRight, outLeft + done, outRight + done, outputs, ceiling, reach);
            taken += shifted;
        }
        return std::min (taken, available);
    }

    // A call that the AVX2 build serves in one batch goes there at once.
    template <bool bounded>
    inline int runPair (double& phase, const float* left, const float* right, int available, float* outLeft,
                        float* outRight, int count, double step, float ceiling) noexcept
    {
#if VEL_AVX_PATHS
        if (count <= kBatch && avx2InEffect() && batchable (phase, step))
        {
            // Steps just above 1 walk in lines whatever the phase, which
            // gives what the walk in whole units would where it serves.
            if (inLinesServes (step))
                return runInLines<bounded> (phase, left, right, available, outLeft, outRight, count, step, ceiling);
            Units units{};
            if (inWholeUnits (phase, step, units))
                return runInUnits<bounded> (phase, units, left, right, available, outLeft, outRight, count, step,
                                            ceiling);
            return runStepped<bounded> (phase, left, right, available, outLeft, outRight, count, step, ceiling);
        }
#endif
        return runPairInBatches<bounded> (phase, left, right, available, outLeft, outRight, count, step, ceiling);
    }
} // namespace

bool LagrangeInterpolator::useWideVectors (bool wide) noexcept
{
    return vectorChoice.choose (wide);
}

bool LagrangeInterpolator::useAvx2 (bool wanted) noexcept
{
    return avx2Choice.choose (wanted);
}

int LagrangeInterpolator::processRuns (double& phase, const float* left, const float* right, int available,
                                       float* outLeft, float* outRight, int count, double step) noexcept
{
    return runPair<false> (phase, left, right, available, outLeft, outRight, count, step, 0.0f);
}

int LagrangeInterpolator::processRunsWithin (double& phase, const float* left, const float* right, int available,
                                             float* outLeft, float* outRight, int count, double step,
                                             float ceiling) noexcept
{
    return runPair<true> (phase, left, right, available, outLeft, outRight, count, step, ceiling);
}

int LagrangeInterpolator::processPair (LagrangeInterpolator& left, LagrangeInterpolator& right, const float* sourceLeft,
                                       const float* sourceRight, int available, float* outLeft, float* outRight,
                                       int count, double step) noexcept
{
    if (left.phase != right.phase || ! batchable (left.phase, step))
    {
        left.process (sourceLeft, available, outLeft, count, step);
        return right.process (sourceRight, available, outRight, count, step);
    }

    // Each run starts with the history, oldest first; output i of a batch
    // reads the five samples from run[first[i]] on.
    float runLeft[kRunLength], runRight[kRunLength];
    for (int k = 0; k < kHistory; ++k)
    {
        runLeft[k] = left.history[(left.writeIndex + k) % kHistory];
        runRight[k] = right.history[(right.writeIndex + k) % kHistory];
    }

    double phase = left.phase;
    int taken = 0;
    const Reach reach = reachFor (step);
    for (int done = 0; done < count; done += kBatch)
    {
        const int outputs = std::min (kBatch, count - done);
        Walk walk;
        const int shifted = walkPhases (phase, step, outputs, walk);

        // The new samples after the history; a caller that under-supplies
        // gets silence, never a read past the queue.
        const int present = std::clamp (available - taken, 0, shifted);
        std::copy_n (sourceLeft + taken, present, runLeft + kHistory);
        std::copy_n (sourceRight + taken, present, runRight + kHistory);
        std::fill (runLeft + kHistory + present, runLeft + kHistory + shifted + kRowSpill, 0.0f);
        std::fill (runRight + kHistory + present, runRight + kHistory + shifted + kRowSpill, 0.0f);

        formOutputs<false> (walk, runLeft, runRight, outLeft + done, outRight + done, outputs, 0.0f, reach);

        // The register now holds the run's last five samples, through a
        // copy, as the two stretches overlap when fewer than five came in.
        for (float* run : { runLeft, runRight })
        {
            float last[kHistory];
            std::copy_n (run + shifted, kHistory, last);
            std::copy_n (last, kHistory, run);
        }
        taken += shifted;
    }

    for (auto* side : { &left, &right })
    {
        side->phase = phase;
        side->writeIndex = 0;
    }
    std::copy_n (runLeft, kHistory, left.history);
    std::copy_n (runRight, kHistory, right.history);
    return taken < available ? taken : available;
}
} // namespace vel
