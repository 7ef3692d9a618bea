// The modal resonator: per block a coefficient design for every mode, then per
// sample a weighted sum of band-passes. Modes step four at a time in SSE
// registers (x86-64 always has SSE2), eight where the processor has AVX;
// other targets take the plain loops.
#include "engine/Resonator.h"

#include "engine/Tables.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define RESO_USE_SSE 1
#else
    #define RESO_USE_SSE 0
#endif

// The AVX path is chosen at run time, so the build itself stays at the
// x86-64 baseline.
#if RESO_USE_SSE && (defined(__GNUC__) || defined(__clang__))
    #include <immintrin.h>
    #define RESO_USE_AVX 1
    #define RESO_TARGET_AVX __attribute__ ((target ("avx")))
#else
    #define RESO_USE_AVX 0
#endif

namespace reso
{
namespace
{
    // The neutral record: a 0.01 cycles-per-sample band-pass with Q 100.
    constexpr float kNeutralG = 0.03142751f;
    constexpr float kNeutralR = 0.01f;
    constexpr float kNeutralH = 0.9986998f;

    // Partials at or above this are pinned here, just under Nyquist, so a
    // stretched series can never push a filter into instability.
    constexpr float kHighestPartial = 0.49f;

    constexpr float kInputScale = 0.125f;
    constexpr int kLanes = 4;
    constexpr int kWideLanes = 8;

    // The modal tuning curve for tan (pi f): exact enough for the partials
    // that count; near the top it falls short of tan, so a partial pinned
    // at 0.49 actually rings near 0.43 cycles per sample.
    [[nodiscard]] inline float tanPiModal (float f) noexcept
    {
        const float f2 = f * f;
        return f * (3.14159265f + f2 * (10.108047f + 55.787388f * f2));
    }

    // The mode weights come from an oscillator recurrence over the mode
    // index: weight_i = 0.5 + y_i with y_(i+1) = coeff y_i - y_(i-1), a
    // raised cosine of the mode number whose rate derives from the position
    // without a trigonometric call.
    [[nodiscard]] inline float amplitudeCoefficient (float p) noexcept
    {
        float u = p - 0.25f;
        float sign = -16.0f;
        if (u < 0.0f)
        {
            u = -u;
            sign = 16.0f;
        }
        else if (u > 0.5f)
        {
            u -= 0.5f;
            sign = 16.0f;
        }
        return sign * u * (1.0f - 2.0f * u);
    }

    // One row of weights: the recurrence over the modes for one coefficient.
    void amplitudeRow (float c, float* row, int lanes) noexcept
    {
        float y0 = 0.5f;
        float y1 = c * 0.25f;
        for (int m = 0; m < lanes; ++m)
        {
            row[m] = y0 + 0.5f;
            const float next = c * y0 - y1;
            y1 = y0;
            y0 = next;
        }
    }

    // Rows of weights for a block whose position moves, one per sample.
    void amplitudeRows (const float* coefficient, float (*rows)[Resonator::kMaxModes], int lanes, int n) noexcept
    {
#if RESO_USE_SSE
        // The recurrence over the modes runs for all 24 samples side by side
        // (six vectors of four samples: independent chains that overlap),
        // then a transpose turns the mode-major result into rows.
        constexpr int kGroups = Resonator::kMaxBlock / kLanes;
        alignas (16) float byMode[Resonator::kMaxModes][Resonator::kMaxBlock];

        const __m128 half = _mm_set1_ps (0.5f);
        const __m128 quarter = _mm_set1_ps (0.25f);
        __m128 c[kGroups], y0[kGroups], y1[kGroups];
        for (int g = 0; g < kGroups; ++g)
        {
            c[g] = _mm_loadu_ps (coefficient + g * kLanes);
            y0[g] = half;
            y1[g] = _mm_mul_ps (c[g], quarter);
        }
        for (int m = 0; m < lanes; ++m)
        {
            for (int g = 0; g < kGroups; ++g)
            {
                _mm_store_ps (byMode[m] + g * kLanes, _mm_add_ps (y0[g], half));
                const __m128 next = _mm_sub_ps (_mm_mul_ps (c[g], y0[g]), y1[g]);
                y1[g] = y0[g];
                y0[g] = next;
            }
        }

        for (int s0 = 0; s0 < n; s0 += kLanes)
        {
            for (int m0 = 0; m0 < lanes; m0 += kLanes)
            {
                __m128 a0 = _mm_load_ps (byMode[m0] + s0);
                __m128 a1 = _mm_load_ps (byMode[m0 + 1] + s0);
                __m128 a2 = _mm_load_ps (byMode[m0 + 2] + s0);
                __m128 a3 = _mm_load_ps (byMode[m0 + 3] + s0);
                _MM_TRANSPOSE4_PS (a0, a1, a2, a3);
                _mm_store_ps (&rows[s0][m0], a0);
                _mm_store_ps (&rows[s0 + 1][m0], a1);
                _mm_store_ps (&rows[s0 + 2][m0], a2);
                _mm_store_ps (&rows[s0 + 3][m0], a3);
            }
        }
#else
        for (int s = 0; s < n; ++s)
            amplitudeRow (coefficient[s], rows[s], lanes);
#endif
    }

    // The per-sample step is the TwoPoleFilter step rearranged for a shorter
    // dependency chain: with hp = (x - r s1 - g s1 - s2) h and
    // h = 1 / (1 + r g + g^2),
    //   bp = g hp + s1 = g h (x - s2) + h s1,
    //   state1 = g hp + bp = 2 bp - s1,
    //   state2 = g bp + lp = s2 + 2 g bp.
    // Same filter and same states, equal to within float rounding; every path
    // below performs the same operations lane by lane.
    //
    // For each sample the resonators take turns, each stepping all its lanes:
    // the chains of different resonators are independent and overlap.
    struct Lanes
    {
        const float* gh;
        const float* h;
        const float* g2;
        float* state1;
        float* state2;
        const float* x;
        const float* rows;
        std::size_t stride;
        float (*sums)[4];
        int lanes;
    };

    // The vector stores below may alias anything, so every field a loop
    // needs is read into a local first; otherwise each one is reloaded on
    // every step.
#if RESO_USE_SSE
    void stepNarrow (const Lanes* voices, int count, int n) noexcept
    {
        for (int s = 0; s < n; ++s)
        {
            for (int j = 0; j < count; ++j)
            {
                const Lanes v = voices[j];
                const float* const row = v.rows + static_cast<std::size_t> (s) * v.stride;
                const __m128 input = _mm_set1_ps (v.x[s] * kInputScale);
                __m128 sum = _mm_setzero_ps();
                for (int m = 0; m < v.lanes; m += kLanes)
                {
                    const __m128 s1 = _mm_load_ps (v.state1 + m);
                    const __m128 s2 = _mm_load_ps (v.state2 + m);
                    const __m128 bp = _mm_add_ps (_mm_mul_ps (_mm_load_ps (v.gh + m), _mm_sub_ps (input, s2)),
                                                  _mm_mul_ps (_mm_load_ps (v.h + m), s1));
                    _mm_store_ps (v.state1 + m, _mm_sub_ps (_mm_add_ps (bp, bp), s1));
                    _mm_store_ps (v.state2 + m, _mm_add_ps (s2, _mm_mul_ps (_mm_load_ps (v.g2 + m), bp)));
                    sum = _mm_add_ps (sum, _mm_mul_ps (bp, _mm_load_ps (row + m)));
                }
                _mm_store_ps (v.sums[s], sum);
            }
        }
    }

    // One resonator of up to 24 modes with its states in registers (twelve
    // of the sixteen SSE registers); the memory loop above serves the rest.
    template <int Vectors>
    void stepNarrowResident (const Lanes& l, int n) noexcept
    {
        __m128 state1[Vectors], state2[Vectors];
        for (int v = 0; v < Vectors; ++v)
        {
            state1[v] = _mm_load_ps (l.state1 + v * kLanes);
            state2[v] = _mm_load_ps (l.state2 + v * kLanes);
        }
        for (int s = 0; s < n; ++s)
        {
            const float* const row = l.rows + static_cast<std::size_t> (s) * l.stride;
            const __m128 input = _mm_set1_ps (l.x[s] * kInputScale);
            __m128 sum = _mm_setzero_ps();
            for (int v = 0; v < Vectors; ++v)
            {
                const int m = v * kLanes;
                const __m128 bp = _mm_add_ps (_mm_mul_ps (_mm_load_ps (l.gh + m), _mm_sub_ps (input, state2[v])),
                                              _mm_mul_ps (_mm_load_ps (l.h + m), state1[v]));
                state1[v] = _mm_sub_ps (_mm_add_ps (bp, bp), state1[v]);
                state2[v] = _mm_add_ps (state2[v], _mm_mul_ps (_mm_load_ps (l.g2 + m), bp));
                sum = _mm_add_ps (sum, _mm_mul_ps (bp, _mm_load_ps (row + m)));
            }
            _mm_store_ps (l.sums[s], sum);
        }
        for (int v = 0; v < Vectors; ++v)
        {
            _mm_store_ps (l.state1 + v * kLanes, state1[v]);
            _mm_store_ps (l.state2 + v * kLanes, state2[v]);
        }
    }

    using SingleFunction = void (*) (const Lanes&, int) noexcept;
    constexpr SingleFunction kNarrowResident[] = { &stepNarrowResident<1>, &stepNarrowResident<2>,
                                                   &stepNarrowResident<3>, &stepNarrowResident<4>,
                                                   &stepNarrowResident<5>, &stepNarrowResident<6> };
    constexpr int kResidentLanes = (int) std::size (kNarrowResident) * kLanes;

    void stepNarrowResonators (const Lanes* voices, int count, int n) noexcept
    {
        if (! std::all_of (voices, voices + count, [] (const Lanes& l) { return l.lanes <= kResidentLanes; }))
        {
            stepNarrow (voices, count, n);
            return;
        }
        for (int j = 0; j < count; ++j)
            kNarrowResident[voices[j].lanes / kLanes - 1](voices[j], n);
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
                const float input = v.x[s] * kInputScale;
                float sum[kLanes]{};
                for (int m = 0; m < v.lanes; ++m)
                {
                    const float s1 = v.state1[m];
                    const float s2 = v.state2[m];
                    const float bp = v.gh[m] * (input - s2) + v.h[m] * s1;
                    v.state1[m] = (bp + bp) - s1;
                    v.state2[m] = s2 + v.g2[m] * bp;
                    sum[m % kLanes] += bp * row[m];
                }
                for (int k = 0; k < kLanes; ++k)
                    v.sums[s][k] = sum[k];
            }
        }
    }

    void stepNarrowResonators (const Lanes* voices, int count, int n) noexcept
    {
        stepNarrow (voices, count, n);
    }
#endif

#if RESO_USE_AVX
    // Eight lanes per vector; the sum folds lane k + 4 onto lane k, which
    // keeps even modes in lanes 0 and 2 and odd ones in lanes 1 and 3.
    RESO_TARGET_AVX void stepWide (const Lanes* voices, int count, int n) noexcept
    {
        for (int s = 0; s < n; ++s)
        {
            for (int j = 0; j < count; ++j)
            {
                const Lanes v = voices[j];
                const float* const row = v.rows + static_cast<std::size_t> (s) * v.stride;
                const __m256 input = _mm256_set1_ps (v.x[s] * kInputScale);
                __m256 sum = _mm256_setzero_ps();
                for (int m = 0; m < v.lanes; m += kWideLanes)
                {
                    const __m256 s1 = _mm256_loadu_ps (v.state1 + m);
                    const __m256 s2 = _mm256_loadu_ps (v.state2 + m);
                    const __m256 bp =
                        _mm256_add_ps (_mm256_mul_ps (_mm256_loadu_ps (v.gh + m), _mm256_sub_ps (input, s2)),
                                       _mm256_mul_ps (_mm256_loadu_ps (v.h + m), s1));
                    _mm256_storeu_ps (v.state1 + m, _mm256_sub_ps (_mm256_add_ps (bp, bp), s1));
                    _mm256_storeu_ps (v.state2 + m, _mm256_add_ps (s2, _mm256_mul_ps (_mm256_loadu_ps (v.g2 + m), bp)));
                    sum = _mm256_add_ps (sum, _mm256_mul_ps (bp, _mm256_loadu_ps (row + m)));
                }
                _mm_store_ps (v.sums[s], _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1)));
            }
        }
    }

    // Two resonators of up to 24 modes each: their states fit the sixteen
    // AVX registers, so the block runs without a trip through memory per
    // step, and the two sets of chains overlap. B = 0 steps one alone.
    template <int A, int B>
    RESO_TARGET_AVX void stepWidePair (const Lanes& a, const Lanes& b, int n) noexcept
    {
        __m256 state1[A + B], state2[A + B];
        for (int v = 0; v < A; ++v)
        {
            state1[v] = _mm256_loadu_ps (a.state1 + v * kWideLanes);
            state2[v] = _mm256_loadu_ps (a.state2 + v * kWideLanes);
        }
        for (int v = 0; v < B; ++v)
        {
            state1[A + v] = _mm256_loadu_ps (b.state1 + v * kWideLanes);
            state2[A + v] = _mm256_loadu_ps (b.state2 + v * kWideLanes);
        }

        const auto step = [] (const Lanes& l, int m, __m256 input, const float* row, __m256& s1, __m256& s2,
                              __m256& sum) RESO_TARGET_AVX
        {
            const __m256 bp = _mm256_add_ps (_mm256_mul_ps (_mm256_loadu_ps (l.gh + m), _mm256_sub_ps (input, s2)),
                                             _mm256_mul_ps (_mm256_loadu_ps (l.h + m), s1));
            s1 = _mm256_sub_ps (_mm256_add_ps (bp, bp), s1);
            s2 = _mm256_add_ps (s2, _mm256_mul_ps (_mm256_loadu_ps (l.g2 + m), bp));
            sum = _mm256_add_ps (sum, _mm256_mul_ps (bp, _mm256_loadu_ps (row + m)));
        };

        for (int s = 0; s < n; ++s)
        {
            const __m256 inputA = _mm256_set1_ps (a.x[s] * kInputScale);
            const float* const rowA = a.rows + static_cast<std::size_t> (s) * a.stride;
            __m256 sumA = _mm256_setzero_ps();
            for (int v = 0; v < A; ++v)
                step (a, v * kWideLanes, inputA, rowA, state1[v], state2[v], sumA);
            _mm_store_ps (a.sums[s], _mm_add_ps (_mm256_castps256_ps128 (sumA), _mm256_extractf128_ps (sumA, 1)));

            if constexpr (B > 0)
            {
                const __m256 inputB = _mm256_set1_ps (b.x[s] * kInputScale);
                const float* const rowB = b.rows + static_cast<std::size_t> (s) * b.stride;
                __m256 sumB = _mm256_setzero_ps();
                for (int v = 0; v < B; ++v)
                    step (b, v * kWideLanes, inputB, rowB, state1[A + v], state2[A + v], sumB);
                _mm_store_ps (b.sums[s], _mm_add_ps (_mm256_castps256_ps128 (sumB), _mm256_extractf128_ps (sumB, 1)));
            }
        }

        for (int v = 0; v < A; ++v)
        {
            _mm256_storeu_ps (a.state1 + v * kWideLanes, state1[v]);
            _mm256_storeu_ps (a.state2 + v * kWideLanes, state2[v]);
        }
        for (int v = 0; v < B; ++v)
        {
            _mm256_storeu_ps (b.state1 + v * kWideLanes, state1[A + v]);
            _mm256_storeu_ps (b.state2 + v * kWideLanes, state2[A + v]);
        }
    }

    using PairFunction = void (*) (const Lanes&, const Lanes&, int) noexcept;
    constexpr int kPairVectors = 3; // 24 modes, the bank's working size

    // Entry [a - 1][b] steps a vectors of the first and b of the second.
    constexpr PairFunction kWidePairs[kPairVectors][kPairVectors + 1] = {
        { &stepWidePair<1, 0>, &stepWidePair<1, 1>, &stepWidePair<1, 2>, &stepWidePair<1, 3> },
        { &stepWidePair<2, 0>, &stepWidePair<2, 1>, &stepWidePair<2, 2>, &stepWidePair<2, 3> },
        { &stepWidePair<3, 0>, &stepWidePair<3, 1>, &stepWidePair<3, 2>, &stepWidePair<3, 3> },
    };

    void stepWideResonators (const Lanes* voices, int count, int n) noexcept
    {
        const bool fits =
            std::all_of (voices, voices + count, [] (const Lanes& l) { return l.lanes <= kPairVectors * kWideLanes; });
        if (! fits)
        {
            stepWide (voices, count, n);
            return;
        }
        for (int j = 0; j < count; j += 2)
        {
            const Lanes& a = voices[j];
            const Lanes& b = j + 1 < count ? voices[j + 1] : voices[j];
            const int bVectors = j + 1 < count ? b.lanes / kWideLanes : 0;
            kWidePairs[a.lanes / kWideLanes - 1][bVectors](a, b, n);
        }
    }

    [[nodiscard]] bool processorHasAvx() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx");
    }

    const bool kHasAvx = processorHasAvx();
    bool useWide = kHasAvx;
#endif

    // Lanes per vector of the path in use; a block rounds its modes up to it.
    [[nodiscard]] int vectorWidth() noexcept
    {
#if RESO_USE_AVX
        return useWide ? kWideLanes : kLanes;
#else
        return kLanes;
#endif
    }

    void stepLanes (const Lanes* voices, int count, int n) noexcept
    {
#if RESO_USE_AVX
        if (useWide)
        {
            stepWideResonators (voices, count, n);
            return;
        }
#endif
        stepNarrowResonators (voices, count, n);
    }
} // namespace

bool Resonator::useWideVectors (bool wide) noexcept
{
#if RESO_USE_AVX
    useWide = wide && kHasAvx;
    return useWide;
#else
    return wide && false;
#endif
}

void Resonator::init() noexcept
{
    frequency = 220.0f / 48000.0f;
    structure = 0.25f;
    brightness = 0.5f;
    position = 0.999f;
    previousPosition = 0.0f;
    damping = 0.3f;
    resolution = kMaxModes;
    modes = 0;
    designed = false;
    seriesValid = false;
    weighted = false;

    std::fill (std::begin (filters.g), std::end (filters.g), kNeutralG);
    std::fill (std::begin (filters.r), std::end (filters.r), kNeutralR);
    std::fill (std::begin (filters.h), std::end (filters.h), kNeutralH);
    std::fill (std::begin (filters.state1), std::end (filters.state1), 0.0f);
    std::fill (std::begin (filters.state2), std::end (filters.state2), 0.0f);
    std::fill (std::begin (gh), std::end (gh), kNeutralG * kNeutralH);
    std::fill (std::begin (g2), std::end (g2), kNeutralG + kNeutralG);
}

dsplib::TwoPoleFilter Resonator::filter (int index) const noexcept
{
    const auto i = static_cast<std::size_t> (std::clamp (index, 0, kMaxModes - 1));
    dsplib::TwoPoleFilter record;
    record.g = filters.g[i];
    record.r = filters.r[i];
    record.h = filters.h[i];
    record.state1 = filters.state1[i];
    record.state2 = filters.state2[i];
    return record;
}

void Resonator::design (const Resonator* const* others, int otherCount) noexcept
{
    const int count = std::clamp (static_cast<int> (resolution), 0, kMaxModes);

    // The stretch and quality of every mode do not depend on the frequency;
    // they are worked out again only when structure, brightness or damping
    // move, and a glide redesigns from them without the long recurrence.
    auto sameSeries = [&] (const Resonator& r)
    {
        return r.seriesValid && r.seriesStructure == structure && r.seriesBrightness == brightness
               && r.seriesDamping == damping && r.seriesCount == count;
    };
    const Resonator* lender = nullptr;
    for (int k = 0; k < otherCount && lender == nullptr && ! sameSeries (*this); ++k)
        if (sameSeries (*others[k]))
            lender = others[k];
    if (lender != nullptr)
    {
        // The bank gives every voice the same structure, brightness and
        // damping, so one voice's series serves them all.
        std::copy (lender->seriesStretch, lender->seriesStretch + count, seriesStretch);
        std::copy (lender->seriesQuality, lender->seriesQuality + count, seriesQuality);
        seriesValid = true;
        seriesStructure = structure;
        seriesBrightness = brightness;
        seriesDamping = damping;
        seriesCount = count;
    }
    else if (! sameSeries (*this))
    {
        const float qDamp = structure * (2.0f - structure) * 0.1f;
        const float soft = 1.0f - structure;
        const float soft2 = soft * soft;
        const float soft4 = soft2 * soft2;
        const float b = brightness * (1.0f - 0.2f * (soft4 * soft4));
        float qLoss = b * (2.0f - b) * 0.85f + 0.15f;
        float q = 500.0f * interpolate (kFourDecades, damping * 256.0f);
        float stiffness = interpolate (kStiffness, structure * 256.0f);
        float stretch = 1.0f;
        for (int i = 0; i < count; ++i)
        {
            seriesStretch[i] = stretch;
            seriesQuality[i] = q;
            stretch += stiffness;
            stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
            qLoss += qDamp * (1.0f - qLoss);
            q *= qLoss;
        }
        seriesValid = true;
        seriesStructure = structure;
        seriesBrightness = brightness;
        seriesDamping = damping;
        seriesCount = count;
    }

    // The coefficients that follow from the series are independent per mode
    // and vectorise together.
    float partial[kMaxModes];
    const float* const quality = seriesQuality;
    float harmonic = frequency;
    modes = 0;
    for (int i = 0; i < count; ++i)
    {
        partial[i] = harmonic * seriesStretch[i];
        if (partial[i] < kHighestPartial)
            modes = i + 1;
        else
            partial[i] = kHighestPartial;
        harmonic += frequency;
    }

    for (int i = 0; i < count; ++i)
    {
        const float g = tanPiModal (partial[i]);
        const float r = 1.0f / (1.0f + partial[i] * quality[i]);
        filters.g[i] = g;
        filters.r[i] = r;
        filters.h[i] = 1.0f / (1.0f + r * g + g * g);
    }

    // Only the designed records change; those past the resolution keep
    // their factors from before (a pair can still step the first of them).
    for (int i = 0; i < count; ++i)
    {
        gh[i] = filters.g[i] * filters.h[i];
        g2[i] = filters.g[i] + filters.g[i];
    }
}

void Resonator::beginBlock (int n, const Resonator* const* others, int otherCount) noexcept
{
    if (! designed || frequency != designedFrequency || structure != designedStructure
        || brightness != designedBrightness || damping != designedDamping || resolution != designedResolution)
    {
        design (others, otherCount);
        designed = true;
        designedFrequency = frequency;
        designedStructure = structure;
        designedBrightness = brightness;
        designedDamping = damping;
        designedResolution = resolution;
    }

    // Modes run in pairs, so an odd count also steps the mode above it.
    blockActive = std::min ((modes + 1) / 2 * 2, kMaxModes);
    const int width = vectorWidth();
    blockLanes = (blockActive + width - 1) / width * width;

    // Mode weights, one row per sample, or a single row while the position
    // holds still. Lanes beyond the active modes weigh 0 and their states are
    // put back afterwards, so modes that do not run keep their state.
    if (position == previousPosition)
    {
        if (! weighted || position != weightedPosition || blockActive != weightedModes)
        {
            amplitudeRow (amplitudeCoefficient (position), weights, blockLanes);
            std::fill (weights + blockActive, weights + kMaxModes, 0.0f);
            weighted = true;
            weightedPosition = position;
            weightedModes = blockActive;
        }
        blockRows = weights;
        blockStride = 0;
    }
    else
    {
        // The bank moves every voice along the same ramp: a resonator that
        // has just worked out the same rows lends them for this block.
        blockRampFrom = previousPosition;
        blockRampTo = position;
        blockLength = n;
        blockRows = rows[0];
        blockStride = kMaxModes;
        for (int k = 0; k < otherCount; ++k)
        {
            const Resonator& other = *others[k];
            if (other.blockStride != 0 && other.blockRows == other.rows[0] && other.blockRampFrom == blockRampFrom
                && other.blockRampTo == blockRampTo && other.blockLength == n && other.blockActive == blockActive
                && other.blockLanes == blockLanes)
            {
                blockRows = other.blockRows;
                break;
            }
        }

        if (blockRows == rows[0])
        {
            alignas (16) float coefficient[kMaxBlock]{};
            const float step = (position - previousPosition) / static_cast<float> (n);
            float p = previousPosition;
            for (int s = 0; s < n; ++s)
            {
                p += step;
                coefficient[s] = amplitudeCoefficient (p);
            }

            amplitudeRows (coefficient, rows, blockLanes, n);
            for (int s = 0; s < n; ++s)
                std::fill (rows[s] + blockActive, rows[s] + blockLanes, 0.0f);
        }
        previousPosition = position;
    }

    for (int m = blockActive; m < blockLanes; ++m)
    {
        keep1[m] = filters.state1[m];
        keep2[m] = filters.state2[m];
    }
}

void Resonator::endBlock (float* out, float* aux, int n) noexcept
{
    if (blockActive == 0)
        return;

    for (int m = blockActive; m < blockLanes; ++m)
    {
        filters.state1[m] = keep1[m];
        filters.state2[m] = keep2[m];
    }

    // Lanes 0 and 2 hold the even modes, lanes 1 and 3 the odd ones.
    for (int s = 0; s < n; ++s)
    {
        out[s] += sums[s][0] + sums[s][2];
        aux[s] += sums[s][1] + sums[s][3];
    }
}

void Resonator::processTogether (const Job* jobs, int count, int n) noexcept
{
    constexpr int kMaxTogether = 8;
    for (int first = 0; first < count; first += kMaxTogether)
    {
        const int group = std::min (kMaxTogether, count - first);
        for (int offset = 0; offset < n; offset += kMaxBlock)
        {
            const int piece = std::min (kMaxBlock, n - offset);
            Lanes lanes[kMaxTogether];
            const Resonator* begun[kMaxTogether];
            int stepped = 0;
            for (int j = first; j < first + group; ++j)
            {
                Resonator& r = *jobs[j].resonator;
                r.beginBlock (piece, begun, j - first);
                begun[j - first] = &r;
                if (r.blockActive > 0)
                    lanes[stepped++] = { r.gh,
                                         r.filters.h,
                                         r.g2,
                                         r.filters.state1,
                                         r.filters.state2,
                                         jobs[j].x + offset,
                                         r.blockRows,
                                         static_cast<std::size_t> (r.blockStride),
                                         r.sums,
                                         r.blockLanes };
            }

            stepLanes (lanes, stepped, piece);

            for (int j = first; j < first + group; ++j)
                jobs[j].resonator->endBlock (jobs[j].out + offset, jobs[j].aux + offset, piece);
        }
    }
}

void Resonator::process (const float* x, float* out, float* aux, int n) noexcept
{
    const Job job{ this, x, out, aux };
    processTogether (&job, 1, n);
}
} // namespace reso
