// The modal resonator: per block a coefficient design for every mode and the
// mode weights, then per sample a weighted sum of band-passes, stepped by the
// kernels in ResonatorKernels.cpp.
#include "engine/resonators/Resonator.h"

#include "engine/dsp/Tables.h"
#include "engine/dsp/VectorPaths.h"
#include "engine/resonators/ResonatorKernels.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <memory>

namespace reso
{
using namespace kernels;

namespace
{
    // The neutral record: a 0.01 cycles-per-sample band-pass with Q 100.
    constexpr float kNeutralG = 0.03142751f;
    constexpr float kNeutralR = 0.01f;
    constexpr float kNeutralH = 0.9986998f;

    // Partials at or above this are pinned here, just under Nyquist, so a
    // stretched series can never push a filter into instability.
    constexpr float kHighestPartial = 0.49f;

    // The widest vector of modes; silenced lanes never reach further back
    // from the end of the lanes stepped.
    constexpr int kTailLanes = 8;

    // The input's share in every mode.
    constexpr float kInputScale = 0.125f;

    // The modal tuning curve for tan (pi f): exact enough for the partials
    // that count; near the top it falls short of tan, so a partial pinned
    // at 0.49 actually rings near 0.43 cycles per sample.
    constexpr float kTanPi0 = 3.14159265f;
    constexpr float kTanPi2 = 10.108047f;
    constexpr float kTanPi4 = 55.787388f;
    [[nodiscard]] inline float tanPiModal (float f) noexcept
    {
        const float f2 = f * f;
        return f * (kTanPi0 + f2 * (kTanPi2 + kTanPi4 * f2));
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

#if VEL_SSE2_PATHS
    // amplitudeCoefficient for four positions, with the same operations.
    [[nodiscard]] inline __m128 amplitudeCoefficients (__m128 p) noexcept
    {
        const auto select = [] (__m128 mask, __m128 yes, __m128 no)
        { return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no)); };
        const __m128 u = _mm_sub_ps (p, _mm_set1_ps (0.25f));
        const __m128 below = _mm_cmplt_ps (u, _mm_setzero_ps());
        const __m128 above = _mm_cmpgt_ps (u, _mm_set1_ps (0.5f)); // never together with below
        const __m128 folded =
            select (below, _mm_xor_ps (u, _mm_set1_ps (-0.0f)), select (above, _mm_sub_ps (u, _mm_set1_ps (0.5f)), u));
        const __m128 sign = select (_mm_or_ps (below, above), _mm_set1_ps (16.0f), _mm_set1_ps (-16.0f));
        return _mm_mul_ps (_mm_mul_ps (sign, folded),
                           _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_set1_ps (2.0f), folded)));
    }
#endif

    // The coefficients of a ramp from a position in n steps, one per sample,
    // and zeros after them up to a whole number of eight. The positions are
    // a running sum; their coefficients are independent and go side by side.
    void rampCoefficients (float from, float step, int n, float* coefficient) noexcept
    {
        float p = from;
#pragma GCC unroll 8
        for (int s = 0; s < n; ++s)
        {
            p += step;
            coefficient[s] = p;
        }
        const int whole = (n + 7) & ~7;
        std::fill (coefficient + n, coefficient + whole, 0.0f);
#if VEL_SSE2_PATHS
        for (int s = 0; s < whole; s += 4)
            _mm_store_ps (coefficient + s, amplitudeCoefficients (_mm_load_ps (coefficient + s)));
#else
        for (int s = 0; s < n; ++s)
            coefficient[s] = amplitudeCoefficient (coefficient[s]);
#endif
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
#if VEL_SSE2_PATHS
        // The recurrence over the modes runs for the block's samples side by
        // side (up to six vectors of four samples: independent chains that
        // overlap), then a transpose turns the mode-major result into rows.
        // An 8-sample block (a fast LFO's control chunk) needs two vectors.
        constexpr int kGroups = Resonator::kMaxBlock / kLanes;
        const int groups = std::min ((n + kLanes - 1) / kLanes, kGroups);
        alignas (16) float byMode[Resonator::kMaxModes][Resonator::kMaxBlock];

        const __m128 half = _mm_set1_ps (0.5f);
        const __m128 quarter = _mm_set1_ps (0.25f);
        __m128 c[kGroups], y0[kGroups], y1[kGroups];
        for (int g = 0; g < groups; ++g)
        {
            c[g] = _mm_loadu_ps (coefficient + g * kLanes);
            y0[g] = half;
            y1[g] = _mm_mul_ps (c[g], quarter);
        }
        for (int m = 0; m < lanes; ++m)
        {
            for (int g = 0; g < groups; ++g)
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
} // namespace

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
    stretchValid = false;
    tuned = false;
    seriesValid = false;
    weighted = false;
    blockSilenced = false;
    sizedWidth = 0;

    std::fill (std::begin (filters.g), std::end (filters.g), kNeutralG);
    std::fill (std::begin (filters.r), std::end (filters.r), kNeutralR);
    std::fill (std::begin (filters.h), std::end (filters.h), kNeutralH);
    std::fill (std::begin (filters.state1), std::end (filters.state1), 0.0f);
    std::fill (std::begin (filters.state2), std::end (filters.state2), 0.0f);
    std::fill (std::begin (filters.gh), std::end (filters.gh), kNeutralG * kNeutralH);
    std::fill (std::begin (filters.g2), std::end (filters.g2), kNeutralG + kNeutralG);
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

inline void Resonator::tune (int count) noexcept
{
    if (! stretchValid || stretchStructure != structure || stretchCount != count || ! tuned
        || tunedFrequency != frequency)
        retune (count);
}

void Resonator::retune (int count) noexcept
{
    // The design falls into three parts by what each depends on, and each
    // part is kept while its inputs hold: the stretch of every mode follows
    // the structure alone, the tuning (partials, g) the frequency and the
    // stretch, the quality of every mode the structure, brightness and
    // damping. A fast LFO on tone or decay then redoes only the quality
    // series (once for the whole bank) and the two divisions per mode that
    // combine it with the tuning; a glide redoes only the tuning.
    if (! stretchValid || stretchStructure != structure || stretchCount != count)
    {
        float stiffness = interpolate (kStiffness, structure * 256.0f);
        float stretch = 1.0f;
        for (int i = 0; i < count; ++i)
        {
            seriesStretch[i] = stretch;
            stretch += stiffness;
            stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
        }
        stretchValid = true;
        stretchStructure = structure;
        stretchCount = count;
        tuned = false;
    }

    if (tuned && tunedFrequency == frequency)
        return;

    // The harmonics are a running sum, the rest is per mode.
    alignas (16) float harmonics[kMaxModes];
    float harmonic = frequency;
    for (int i = 0; i < count; ++i)
    {
        harmonics[i] = harmonic;
        harmonic += frequency;
    }
    modes = 0;
    int i = 0;
#if VEL_SSE2_PATHS
    // min (partial, 0.49) is partial where it lies below 0.49 and 0.49
    // otherwise, NaN included; modes counts up to the last one below.
    const __m128 highest = _mm_set1_ps (kHighestPartial);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 raw = _mm_mul_ps (_mm_load_ps (harmonics + i), _mm_load_ps (seriesStretch + i));
        const int below = _mm_movemask_ps (_mm_cmplt_ps (raw, highest));
        if (below != 0)
            modes = i + 32 - std::countl_zero (static_cast<unsigned> (below));
        const __m128 partial = _mm_min_ps (raw, highest);
        const __m128 p2 = _mm_mul_ps (partial, partial);
        const __m128 g = _mm_mul_ps (
            partial,
            _mm_add_ps (_mm_set1_ps (kTanPi0),
                        _mm_mul_ps (p2, _mm_add_ps (_mm_set1_ps (kTanPi2), _mm_mul_ps (_mm_set1_ps (kTanPi4), p2)))));
        _mm_store_ps (filters.partial + i, partial);
        _mm_store_ps (filters.g + i, g);
        _mm_store_ps (filters.gSquared + i, _mm_mul_ps (g, g));
        _mm_store_ps (filters.g2 + i, _mm_add_ps (g, g));
    }
#endif
    for (; i < count; ++i)
    {
        float partial = harmonics[i] * seriesStretch[i];
        if (partial < kHighestPartial)
            modes = i + 1;
        else
            partial = kHighestPartial;
        const float g = tanPiModal (partial);
        filters.partial[i] = partial;
        filters.g[i] = g;
        filters.gSquared[i] = g * g;
        filters.g2[i] = g + g;
    }
    tuned = true;
    tunedFrequency = frequency;
}

bool Resonator::seriesFits (const Resonator& r, int count) const noexcept
{
    return seriesValid && seriesStructure == r.structure && seriesBrightness == r.brightness
           && seriesDamping == r.damping && seriesCount == count;
}

void Resonator::workOutSeries (int count) noexcept
{
    const float qDamp = structure * (2.0f - structure) * 0.1f;
    const float soft = 1.0f - structure;
    const float soft2 = soft * soft;
    const float soft4 = soft2 * soft2;
    const float b = brightness * (1.0f - 0.2f * (soft4 * soft4));
    const float qLoss = b * (2.0f - b) * 0.85f + 0.15f;
    const float q = 500.0f * interpolate (kFourDecades, damping * 256.0f);
    qualitySeries (qDamp, qLoss, q, count, seriesQuality);
    seriesValid = true;
    seriesStructure = structure;
    seriesBrightness = brightness;
    seriesDamping = damping;
    seriesCount = count;
}

const Resonator* Resonator::findSeries (const Resonator* const* others, int otherCount, int count) noexcept
{
    if (seriesFits (*this, count))
        return this;
    for (int k = 0; k < otherCount; ++k)
        if (others[k]->seriesFits (*this, count))
            return others[k];
    workOutSeries (count);
    return this;
}

inline bool Resonator::designMoved (int modeCount) noexcept
{
    // Brightness and damping first: a fast LFO moves them every block.
    if (designed && designedBrightness == brightness && designedDamping == damping && designedFrequency == frequency
        && designedStructure == structure && designedCount == modeCount)
        return false;
    designed = true;
    designedFrequency = frequency;
    designedStructure = structure;
    designedBrightness = brightness;
    designedDamping = damping;
    designedCount = modeCount;
    return true;
}

inline bool Resonator::redesign (int modeCount, int width) noexcept
{
    // While the design holds, so does the tuning it was made with (every
    // design tunes first): only a move of the frequency, the structure or
    // the mode count retunes, and only then can the block's size change.
    const bool retuning =
        ! designed || designedFrequency != frequency || designedStructure != structure || designedCount != modeCount;
    if (retuning)
    {
        tune (modeCount);
        designed = true;
        designedFrequency = frequency;
        designedStructure = structure;
        designedCount = modeCount;
    }
    if (retuning || sizedWidth != width)
        sizeBlock (width);
    if (! retuning && designedBrightness == brightness && designedDamping == damping)
        return false;
    designedBrightness = brightness;
    designedDamping = damping;
    return true;
}

void Resonator::designTogether (Resonator* const* members, int count) noexcept
{
    Design designs[kMaxTogether];
    int designing = 0;
    // The bank gives every voice the same structure, brightness and damping,
    // so the quality series the member before used normally serves the next.
    const Resonator* lender = nullptr;
    for (int j = 0; j < count; ++j)
    {
        Resonator& r = *members[j];
        const int modeCount = std::clamp (static_cast<int> (r.resolution), 0, kMaxModes);
        if (! r.designMoved (modeCount))
            continue;
        r.tune (modeCount);
        if (lender == nullptr || ! lender->seriesFits (r, modeCount))
            lender = r.findSeries (members, j, modeCount);
        // Quality and tuning meet per mode, independent across modes, worked
        // out below for every member at once. Only the designed records
        // change; those past the resolution keep their coefficients from
        // before (a pair can still step the first of them).
        designs[designing++] = { &r.filters, lender->seriesQuality, modeCount };
    }
    designModes (designs, designing);
}

void Resonator::silenceTail (bool silence) noexcept
{
    const int from = std::max (blockLanes - kTailLanes, 0);
    float* const fields[] = { filters.state1 + from, filters.state2 + from, filters.gh + from };
    float* const kept[] = { keep1 + from, keep2 + from, keepGh + from };
#if VEL_SSE2_PATHS
    // Selects with masks of the lanes at or past the active modes.
    const __m128i threshold = _mm_set1_epi32 (blockActive - from - 1);
    const __m128i low = _mm_cmpgt_epi32 (_mm_setr_epi32 (0, 1, 2, 3), threshold);
    const __m128i high = _mm_cmpgt_epi32 (_mm_setr_epi32 (4, 5, 6, 7), threshold);
    const __m128 masks[] = { _mm_castsi128_ps (low), _mm_castsi128_ps (high) };
    for (int f = 0; f < 3; ++f)
    {
        for (int half = 0; half < 2; ++half)
        {
            float* const field = fields[f] + 4 * half;
            float* const keep = kept[f] + 4 * half;
            const __m128 mask = masks[half];
            const __m128 current = _mm_loadu_ps (field);
            const __m128 replacement = silence ? _mm_setzero_ps() : _mm_loadu_ps (keep);
            if (silence)
                _mm_storeu_ps (keep, current);
            _mm_storeu_ps (field, _mm_or_ps (_mm_and_ps (mask, replacement), _mm_andnot_ps (mask, current)));
        }
    }
#else
    for (int f = 0; f < 3; ++f)
    {
        for (int m = 0; m < kTailLanes; ++m)
        {
            if (from + m < blockActive)
                continue;
            if (silence)
            {
                kept[f][m] = fields[f][m];
                fields[f][m] = 0.0f;
            }
            else
            {
                fields[f][m] = kept[f][m];
            }
        }
    }
#endif
}

inline void Resonator::sizeBlock (int width) noexcept
{
    // Modes run in pairs, so an odd count also steps the mode above it.
    blockActive = std::min ((modes + 1) & ~1, kMaxModes);
    // Widths are powers of two.
    blockLanes = (blockActive + width - 1) & -width;
    sizedWidth = width;
}

inline void Resonator::holdWeights() noexcept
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

const float* Resonator::sharedWeights (int lanes) noexcept
{
    // Kept as holdWeights keeps them: the weights of the first
    // weightedModes lanes, zeros after them, so the two serve each other.
    if (! weighted || position != weightedPosition || lanes != weightedModes)
    {
        amplitudeRow (amplitudeCoefficient (position), weights, lanes);
        std::fill (weights + lanes, weights + kMaxModes, 0.0f);
        weighted = true;
        weightedPosition = position;
        weightedModes = lanes;
    }
    return weights;
}

void Resonator::workOutRows (int n, int width) noexcept
{
    // Rows are worked out for every mode the resolution allows, so that one
    // set serves every resonator of the block with the same ramp.
    const int resolved = std::min ((std::clamp (static_cast<int> (resolution), 0, kMaxModes) + 1) / 2 * 2, kMaxModes);
    rowLanes = std::max (blockLanes, (resolved + width - 1) & -width);
    const float step = (position - previousPosition) / static_cast<float> (n);
    workOutRows (previousPosition, step, n, rowLanes);
}

void Resonator::workOutRows (float from, float step, int n, int lanes) noexcept
{
    if (weightRowsWide (from, step, n, rows, lanes))
        return;
    alignas (16) float coefficient[kMaxBlock];
    rampCoefficients (from, step, n, coefficient);
    amplitudeRows (coefficient, rows, lanes, n);
}

inline void Resonator::beginBlock (int n, int width, const Resonator* const* others, int otherCount) noexcept
{
    sizeBlock (width);

    // Mode weights, one row per sample, or a single row while the position
    // holds still. Stepped lanes beyond the active modes are silenced for
    // the block instead (no input, no state: they add exactly 0 whatever
    // their weight) and their states put back afterwards, so modes that do
    // not run keep their state and rows can serve resonators with fewer
    // modes.
    if (position == previousPosition)
    {
        holdWeights();
    }
    else
    {
        // The bank moves every voice along the same ramp: a resonator that
        // has just worked out rows for this block with at least as many
        // lanes lends them.
        blockRampFrom = previousPosition;
        blockRampTo = position;
        blockLength = n;
        blockRows = rows[0];
        blockStride = kMaxModes;
        rowLanes = 0;
        for (int k = 0; k < otherCount; ++k)
        {
            const Resonator& other = *others[k];
            if (other.blockStride != 0 && other.rowLanes >= blockLanes && other.blockRampFrom == blockRampFrom
                && other.blockRampTo == blockRampTo && other.blockLength == n)
            {
                blockRows = other.blockRows;
                break;
            }
        }

        if (blockRows == rows[0])
            workOutRows (n, width);
        previousPosition = position;
    }
}

void Resonator::stepBlock (Resonator* const* resonators, int count, const Lanes* lanes, int stepped, int n,
                           int widest) noexcept
{
    // The lanes past the active modes all lie in the last vector stepped, so
    // a fixed stretch of eight lanes ending there covers them where they are
    // silenced.
    const bool masked = masksTails (widest);
    if (! masked)
    {
        for (int j = 0; j < count; ++j)
        {
            Resonator& r = *resonators[j];
            if (r.blockActive != 0 && r.blockActive < r.blockLanes)
            {
                r.silenceTail (true);
                r.blockSilenced = true;
            }
        }
    }

    stepLanes (lanes, stepped, n, widest);

    if (! masked)
    {
        for (int j = 0; j < count; ++j)
        {
            Resonator& r = *resonators[j];
            if (r.blockSilenced)
            {
                r.silenceTail (false);
                r.blockSilenced = false;
            }
        }
    }
}

bool Resonator::stepUniform (const Job* members, int count, int offset, int n, int width) noexcept
{
    // Compared by their bits: equal bits give equal designs and ramps, and
    // the rare group that differs only in the sign of a zero takes the
    // general path.
    const auto bits = [] (float x) noexcept { return std::bit_cast<std::uint32_t> (x); };
    Resonator& lead = *members[0].resonator;
    const float* const input = members[0].x;
    const std::uint32_t structure = bits (lead.structure), brightness = bits (lead.brightness),
                        damping = bits (lead.damping), position = bits (lead.position),
                        previous = bits (lead.previousPosition);
    const std::int32_t resolution = lead.resolution;
    for (const Job* job = members + 1; job < members + count; ++job)
    {
        const Resonator& r = *job->resonator;
        const std::uint32_t differs = (bits (r.structure) ^ structure) | (bits (r.brightness) ^ brightness)
                                      | (bits (r.damping) ^ damping) | (bits (r.position) ^ position)
                                      | (bits (r.previousPosition) ^ previous)
                                      | static_cast<std::uint32_t> (r.resolution ^ resolution);
        if (differs != 0 || job->x != input)
            return false;
    }
    const int modeCount = std::clamp (static_cast<int> (resolution), 0, kMaxModes);

    // One quality series serves every member: the lead's, worked out first
    // where it does not fit. It is one long chain, and the member
    // bookkeeping and the weight rows below do not wait for it.
    if (! lead.seriesFits (lead, modeCount))
        lead.workOutSeries (modeCount);

    // One set of weights for all: the lead's cover every mode the resolution
    // allows, as many as any member steps; lanes past a member's active
    // modes count for nothing whatever their weight.
    SharedBlock block;
    block.n = n;
    const int resolved = std::min ((modeCount + 1) & ~1, kMaxModes);
    const int lanes = (resolved + width - 1) & -width;
    const bool moving = lead.position != lead.previousPosition;
    const float* rows = lead.rows[0];
    std::size_t stride = kMaxModes;
    if (moving)
    {
        lead.rowLanes = lanes;
        block.rows = lead.rows;
        block.from = lead.previousPosition;
        block.step = (lead.position - lead.previousPosition) / static_cast<float> (n);
        block.rowLanes = lanes;
    }
    else
    {
        rows = lead.sharedWeights (lanes);
        stride = 0;
    }

    alignas (16) float scaled[kMaxBlock];
    for (int s = 0; s < n; ++s)
        scaled[s] = input[offset + s] * kInputScale;

    int designing = 0, stepped = 0, widest = 0, narrowest = kMaxModes;
    Design* design = block.designs;
    for (const Job* job = members; job != members + count; ++job)
    {
        Resonator& r = *job->resonator;
        if (r.redesign (modeCount, width))
            *design++ = { &r.filters, lead.seriesQuality, modeCount };
    }
    designing = static_cast<int> (design - block.designs);
    Lanes* lane = block.lanes;
    for (const Job* job = members; job != members + count; ++job)
    {
        Resonator& r = *job->resonator;
        if (moving)
            r.previousPosition = r.position;
        if (r.blockActive != 0)
        {
            *lane++ = { &r.filters,        scaled,       rows,         stride, r.sums, job->out + offset,
                        job->aux + offset, r.blockLanes, r.blockActive };
            widest = std::max (widest, r.blockLanes);
            narrowest = std::min (narrowest, r.blockLanes);
        }
    }
    stepped = static_cast<int> (lane - block.lanes);
    block.designing = designing;
    block.stepped = stepped;
    block.widest = widest;
    block.narrowest = narrowest;

    if (stepShared (block))
        return true;
    // The same parts one after the other on the other paths.
    if (moving)
        lead.workOutRows (block.from, block.step, n, lanes);
    designModes (block.designs, block.designing);
    Resonator* resonators[kMaxTogether];
    for (int j = 0; j < count; ++j)
        resonators[j] = members[j].resonator;
    stepBlock (resonators, count, block.lanes, block.stepped, n, block.widest);
    return true;
}

void Resonator::processTogether (const Job* jobs, int count, int n) noexcept
{
    const int width = vectorWidth();
    for (int first = 0; first < count; first += kMaxTogether)
    {
        const int group = std::min (kMaxTogether, count - first);
        const Job* const members = jobs + first;
        // Listed only for the general path: the shared one reads the jobs.
        Resonator* resonators[kMaxTogether];
        bool listed = false;
        for (int offset = 0; offset < n; offset += kMaxBlock)
        {
            const int piece = std::min (kMaxBlock, n - offset);
            if (stepUniform (members, group, offset, piece, width))
                continue;
            if (! listed)
            {
                for (int j = 0; j < group; ++j)
                    resonators[j] = members[j].resonator;
                listed = true;
            }
            designTogether (resonators, group);

            Lanes lanes[kMaxTogether];
            // The inputs scaled by 1/8 on the way in; resonators that share
            // an input share its scaled copy.
            alignas (16) float scaled[kMaxTogether][kMaxBlock];
            const float* scaledFor = nullptr;
            const float* scaledInput = nullptr;
            int stepped = 0;
            int widest = 0;
            for (int j = 0; j < group; ++j)
            {
                Resonator& r = *resonators[j];
                r.beginBlock (piece, width, resonators, j);
                if (r.blockActive == 0)
                    continue;
                const float* const x = members[j].x + offset;
                if (x != scaledFor)
                {
                    float* const into = scaled[j];
                    for (int s = 0; s < piece; ++s)
                        into[s] = x[s] * kInputScale;
                    scaledFor = x;
                    scaledInput = into;
                }
                lanes[stepped++] = { &r.filters,
                                     scaledInput,
                                     r.blockRows,
                                     static_cast<std::size_t> (r.blockStride),
                                     r.sums,
                                     members[j].out + offset,
                                     members[j].aux + offset,
                                     r.blockLanes,
                                     r.blockActive };
                widest = std::max (widest, r.blockLanes);
            }
            stepBlock (resonators, group, lanes, stepped, piece, widest);
        }
    }
}

void Resonator::process (const float* x, float* out, float* aux, int n) noexcept
{
    const Job job{ this, x, out, aux };
    processTogether (&job, 1, n);
}
} // namespace reso
