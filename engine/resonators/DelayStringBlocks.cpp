// DelayString::stepLanesBlocked: the strings' loop eight samples at a time.
// While every loop is longer than a group of eight samples, the reads of a
// group see only words written before it, so the reads, the Hermite
// interpolation, the writes and the pick-up run across time, string by
// string, on whole rows of the line. Only the damping FIR and the loop
// low-pass, the recurrences, step sample by sample with the strings side by
// side. Every value is formed by the same float operations, in the same
// order, as in stepLanesWide, so the two paths agree bit for bit.
#include "engine/resonators/DelayStringLanes.h"

#include "engine/dsp/AvxTranspose.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#if VEL_AVX_PATHS
namespace vel
{
namespace
{
    constexpr int kGroup = 8;

    // The Hermite read of sample i takes words from whole - 1 samples back
    // on; with whole >= 9 even the group's last sample reads only words
    // written before the group began.
    constexpr float kShortestBlockedRead = 9.0f;

    // The eight values in the opposite order.
    VEL_TARGET_AVX inline __m256 reversed (__m256 v) noexcept
    {
        return _mm256_permute_ps (_mm256_permute2f128_ps (v, v, 0x01), _MM_SHUFFLE (0, 1, 2, 3));
    }

    // Whether the two agree in all eight lanes.
    VEL_TARGET_AVX inline bool allEqual (__m256 a, __m256 b) noexcept
    {
        return _mm256_movemask_ps (_mm256_cmp_ps (a, b, _CMP_EQ_OQ)) == 0xff;
    }

    // Whether all eight values equal the first.
    VEL_TARGET_AVX inline bool allAsFirst (__m256 v) noexcept
    {
        return allEqual (v, _mm256_set1_ps (_mm256_cvtss_f32 (v)));
    }

    // Rows of Count words from one start for all lanes: lane j of row q is
    // the word at start + j + q (modulo the line).
    template <int Count>
    VEL_TARGET_AVX inline void readRows (const float* line, int start, __m256* rows) noexcept
    {
        constexpr int mask = DelayString::kDelayMask;
        if (start <= DelayString::kDelayLength - (kGroup + Count - 1))
        {
            for (int q = 0; q < Count; ++q)
                rows[q] = _mm256_loadu_ps (line + start + q);
            return;
        }
        constexpr auto rowCount = static_cast<std::size_t> (Count);
        alignas (32) float words[rowCount][kGroup];
        for (int j = 0; j < kGroup; ++j)
            for (int q = 0; q < Count; ++q)
                words[q][j] = line[static_cast<std::size_t> ((start + j + q) & mask)];
        for (int q = 0; q < Count; ++q)
            rows[q] = _mm256_load_ps (words[q]);
    }

    // Rows of Count words for a column of lane positions: lane j of row q is
    // the word at base + j + q + offset_j (modulo the line), offset_j the
    // whole part of the column's lane j. Whole rows while every offset is
    // the same; word by word otherwise.
    template <int Count>
    VEL_TARGET_AVX inline void readColumns (const float* line, int base, __m256 positions, __m256* rows) noexcept
    {
        constexpr int mask = DelayString::kDelayMask;
        const __m256i offsets = _mm256_cvttps_epi32 (positions);
        if (allAsFirst (_mm256_cvtepi32_ps (offsets)))
        {
            readRows<Count> (line, (base + _mm_cvtsi128_si32 (_mm256_castsi256_si128 (offsets))) & mask, rows);
            return;
        }
        alignas (32) int starts[kGroup];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (starts), offsets);
        constexpr auto rowCount = static_cast<std::size_t> (Count);
        alignas (32) float words[rowCount][kGroup];
        for (int j = 0; j < kGroup; ++j)
            for (int q = 0; q < Count; ++q)
                words[q][j] = line[static_cast<std::size_t> ((base + starts[j] + j + q) & mask)];
        for (int q = 0; q < Count; ++q)
            rows[q] = _mm256_load_ps (words[q]);
    }

    // The ramps of the blocked part of a chunk, one row per sample (or a single
    // row while they stand), and for standing ramps the read distances of every
    // string, the same for every group.
    struct BlockedRows
    {
        static constexpr int kMaxSamples = 24;
        int blocked;
        alignas (32) float readDelays[kMaxSamples][kGroup];
        alignas (32) float pickupDelays[kMaxSamples][kGroup];
        alignas (32) float dampings[kMaxSamples][kGroup];
        alignas (32) float brightFactors[kMaxSamples][kGroup]; // (1 + b) / 2
        alignas (32) float darkFactors[kMaxSamples][kGroup];   // (1 - b) / 4
        alignas (32) int stillWhole[kGroup];
        alignas (32) int stillTap[kGroup];
        alignas (32) float stillFraction[kGroup];
        alignas (32) float stillPickupFraction[kGroup];
    };

    // The groups of a chunk, built twice: for ramps that still move and for
    // ramps that stand, where every group reads at the same distances.
    template <bool Still, typename Lanes>
    VEL_TARGET_AVX void stepGroups (Lanes& lanes, int n, const BlockedRows& rows) noexcept
    {
        constexpr int mask = DelayString::kDelayMask;
        const int blocked = rows.blocked;
        const int used = lanes.active;
        auto& fields = lanes.fields;

        const __m256 g = _mm256_load_ps (fields[Lanes::kFilterG]);
        const __m256 r = _mm256_load_ps (fields[Lanes::kFilterR]);
        const __m256 h = _mm256_load_ps (fields[Lanes::kFilterH]);
        __m256 s1 = _mm256_load_ps (fields[Lanes::kFirPrevious1]);
        __m256 s2 = _mm256_load_ps (fields[Lanes::kFirPrevious2]);
        __m256 state1 = _mm256_load_ps (fields[Lanes::kFilterState1]);
        __m256 state2 = _mm256_load_ps (fields[Lanes::kFilterState2]);
        // Standing ramps: one damping and one pair of FIR factors for the chunk.
        __m256 damping{}, brightFactor{}, darkFactor{};
        if constexpr (Still)
        {
            damping = _mm256_load_ps (rows.dampings[0]);
            brightFactor = _mm256_load_ps (rows.brightFactors[0]);
            darkFactor = _mm256_load_ps (rows.darkFactors[0]);
        }

        // In a column, lane j holds sample i0 + 7 - j: the line runs downwards,
        // so that puts the lanes in word order.
        for (int i0 = 0; i0 < blocked; i0 += kGroup)
        {
            __m256 reads[kGroup], pickups[kGroup], sums[kGroup], written[kGroup];
            if constexpr (! Still)
            {
                for (int j = 0; j < kGroup; ++j)
                {
                    reads[j] = _mm256_load_ps (rows.readDelays[i0 + kGroup - 1 - j]);
                    pickups[j] = _mm256_load_ps (rows.pickupDelays[i0 + kGroup - 1 - j]);
                }
                dsplib::transpose8 (reads);
                dsplib::transpose8 (pickups);
            }

            // The loop's read plus the input, string by string. Lane j's write
            // index is w - 7 + j, its Hermite taps from there + whole - 1 on.
            for (int k = 0; k < used; ++k)
            {
                __m256 t, tap[4];
                if constexpr (Still)
                {
                    t = _mm256_broadcast_ss (rows.stillFraction + k);
                    readRows<4> (lanes.memory[k], (lanes.write[k] - kGroup + rows.stillWhole[k]) & mask, tap);
                }
                else
                {
                    t = _mm256_sub_ps (reads[k], _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (reads[k])));
                    readColumns<4> (lanes.memory[k], lanes.write[k] - kGroup, reads[k], tap);
                }
                const __m256 read = hermite (tap, t);
                sums[k] = _mm256_add_ps (read, reversed (_mm256_loadu_ps (lanes.x[k] + i0)));
            }
            for (int k = used; k < kGroup; ++k)
                sums[k] = _mm256_setzero_ps();
            dsplib::transpose8 (sums);

            // The recurrences, sample by sample across the strings.
            for (int q = 0; q < kGroup; ++q)
            {
                const __m256 s = sums[kGroup - 1 - q];
                if constexpr (! Still)
                {
                    const int i = i0 + q;
                    damping = _mm256_load_ps (rows.dampings[i]);
                    brightFactor = _mm256_load_ps (rows.brightFactors[i]);
                    darkFactor = _mm256_load_ps (rows.darkFactors[i]);
                }
                const __m256 y =
                    _mm256_mul_ps (damping, _mm256_add_ps (_mm256_mul_ps (brightFactor, s1),
                                                           _mm256_mul_ps (darkFactor, _mm256_add_ps (s, s2))));
                s2 = s1;
                s1 = s;
                written[kGroup - 1 - q] = loopLowPass (y, g, r, h, state1, state2);
            }
            // scatterLanes and the per-sample loop after the groups keep the
            // chunk's last two outputs.
            if (i0 + kGroup >= n - 1)
                for (int q = 0; q < kGroup; ++q)
                    _mm256_store_ps (lanes.output[i0 + q], written[kGroup - 1 - q]);
            dsplib::transpose8 (written);

            // The group's words into the lines, then the pick-up, which may read
            // them. Lane j's pick-up reads from w - 8 + j + tap on.
            for (int k = 0; k < used; ++k)
            {
                float* const line = lanes.memory[k];
                const int w = lanes.write[k];
                const int start = (w - (kGroup - 1)) & mask;
                if (start <= DelayString::kDelayLength - kGroup)
                    _mm256_storeu_ps (line + start, written[k]);
                else
                {
                    alignas (32) float words[kGroup];
                    _mm256_store_ps (words, written[k]);
                    for (int j = 0; j < kGroup; ++j)
                        line[static_cast<std::size_t> ((start + j) & mask)] = words[j];
                }
                float* const out = lanes.out[k] + i0;
                _mm256_storeu_ps (out, _mm256_add_ps (_mm256_loadu_ps (out), reversed (written[k])));

                __m256 frac, tap[2];
                if constexpr (Still)
                {
                    frac = _mm256_broadcast_ss (rows.stillPickupFraction + k);
                    readRows<2> (line, (w - kGroup + rows.stillTap[k]) & mask, tap);
                }
                else
                {
                    frac = _mm256_sub_ps (pickups[k], _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (pickups[k])));
                    readColumns<2> (line, w - kGroup, pickups[k], tap);
                }
                const __m256 pickupNewest =
                    reversed (_mm256_add_ps (tap[0], _mm256_mul_ps (_mm256_sub_ps (tap[1], tap[0]), frac)));
                float* const aux = lanes.aux[k] + i0;
                _mm256_storeu_ps (aux, _mm256_add_ps (_mm256_loadu_ps (aux), pickupNewest));

                // scatterLanes keeps the chunk's last two pick-up samples.
                if (i0 + kGroup >= n - 1)
                {
                    alignas (32) float values[kGroup];
                    _mm256_store_ps (values, pickupNewest);
                    for (int q = std::max (n - 2 - i0, 0); q < kGroup; ++q)
                        lanes.pickupOutput[i0 + q][k] = values[q];
                }
                lanes.write[k] = (w - kGroup) & mask;
            }
        }

        _mm256_store_ps (fields[Lanes::kFirPrevious1], s1);
        _mm256_store_ps (fields[Lanes::kFirPrevious2], s2);
        _mm256_store_ps (fields[Lanes::kFilterState1], state1);
        _mm256_store_ps (fields[Lanes::kFilterState2], state2);
    }
} // namespace

VEL_TARGET_AVX int DelayString::stepLanesBlocked (Lanes& lanes, int n) noexcept
{
    static_assert (Lanes::kWidth == kGroup, "a group of samples is as wide as a vector of strings");
    const int blocked = n / kGroup * kGroup;
    if (blocked == 0)
        return 0;
    auto& fields = lanes.fields;

    // The ramps first, lane by lane as in the per-sample loop, kept for every
    // sample; the shortest read tells whether the groups may run. A ramp
    // whose step no longer moves it (a held note under steady controls) has
    // the same value at every sample, and one row serves them all.
    static_assert (Lanes::kMaxSamples <= BlockedRows::kMaxSamples, "a chunk fits the rows");
    BlockedRows rows;
    rows.blocked = blocked;
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 quarter = _mm256_set1_ps (0.25f);
    __m256 delay = _mm256_load_ps (fields[Lanes::kDelay]);
    __m256 pickup = _mm256_load_ps (fields[Lanes::kPickup]);
    __m256 compensation = _mm256_load_ps (fields[Lanes::kCompensation]);
    __m256 damping = _mm256_load_ps (fields[Lanes::kDamping]);
    __m256 brightness = _mm256_load_ps (fields[Lanes::kBrightness]);
    bool still = true;
    {
        const __m256 delayStep = _mm256_load_ps (fields[Lanes::kDelayStep]);
        const __m256 pickupStep = _mm256_load_ps (fields[Lanes::kPickupStep]);
        const __m256 compensationStep = _mm256_load_ps (fields[Lanes::kCompensationStep]);
        const __m256 dampingStep = _mm256_load_ps (fields[Lanes::kDampingStep]);
        const __m256 brightnessStep = _mm256_load_ps (fields[Lanes::kBrightnessStep]);
        for (const auto& [value, step] : { std::pair{ delay, delayStep }, std::pair{ pickup, pickupStep },
                                           std::pair{ compensation, compensationStep },
                                           std::pair{ damping, dampingStep }, std::pair{ brightness, brightnessStep } })
            still = still && allEqual (_mm256_add_ps (value, step), value);

        const int rowCount = still ? 1 : blocked;
        __m256 shortest = _mm256_set1_ps (static_cast<float> (kDelayLength));
        for (int i = 0; i < rowCount; ++i)
        {
            delay = _mm256_add_ps (delay, delayStep);
            pickup = _mm256_add_ps (pickup, pickupStep);
            compensation = _mm256_add_ps (compensation, compensationStep);
            const __m256 readDelay = _mm256_sub_ps (_mm256_mul_ps (delay, compensation), one);
            shortest = _mm256_min_ps (shortest, readDelay);
            _mm256_store_ps (rows.readDelays[i], readDelay);
            _mm256_store_ps (rows.pickupDelays[i], _mm256_max_ps (one, _mm256_mul_ps (delay, pickup)));
            _mm256_store_ps (rows.dampings[i], damping);
            _mm256_store_ps (rows.brightFactors[i], _mm256_mul_ps (_mm256_add_ps (one, brightness), half));
            _mm256_store_ps (rows.darkFactors[i], _mm256_mul_ps (_mm256_sub_ps (one, brightness), quarter));
            damping = _mm256_add_ps (damping, dampingStep);
            brightness = _mm256_add_ps (brightness, brightnessStep);
        }
        // The lanes past the real strings repeat lane 0, so all eight can
        // be asked. Nothing is stored yet: a short loop leaves the whole
        // chunk to the per-sample loop.
        const __m256 longEnough = _mm256_cmp_ps (shortest, _mm256_set1_ps (kShortestBlockedRead), _CMP_GE_OQ);
        if (_mm256_movemask_ps (longEnough) != 0xff)
            return 0;
    }

    if (still)
    {
        const __m256 readDelay = _mm256_load_ps (rows.readDelays[0]);
        const __m256 pickupDelay = _mm256_load_ps (rows.pickupDelays[0]);
        const __m256i whole = _mm256_cvttps_epi32 (readDelay);
        const __m256i tap = _mm256_cvttps_epi32 (pickupDelay);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (rows.stillWhole), whole);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (rows.stillTap), tap);
        _mm256_store_ps (rows.stillFraction, _mm256_sub_ps (readDelay, _mm256_cvtepi32_ps (whole)));
        _mm256_store_ps (rows.stillPickupFraction, _mm256_sub_ps (pickupDelay, _mm256_cvtepi32_ps (tap)));
        stepGroups<true> (lanes, n, rows);
    }
    else
        stepGroups<false> (lanes, n, rows);

    _mm256_store_ps (fields[Lanes::kDelay], delay);
    _mm256_store_ps (fields[Lanes::kPickup], pickup);
    _mm256_store_ps (fields[Lanes::kCompensation], compensation);
    _mm256_store_ps (fields[Lanes::kDamping], damping);
    _mm256_store_ps (fields[Lanes::kBrightness], brightness);
    return blocked;
}

} // namespace vel
#endif
