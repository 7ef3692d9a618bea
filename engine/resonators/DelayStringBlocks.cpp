// DelayString::stepLanesBlocked: the strings' loop eight samples at a time.
// While every loop is longer than a group of eight samples, the reads of a
// group see only words written before it, so the reads, the Hermite
// interpolation, the writes and the pick-up run across time, string by
// string, on whole rows of the line. Only the damping FIR and the loop
// low-pass, the recurrences, step sample by sample with the strings side by
// side. A chunk's last few samples past its whole groups run as one partial
// group. Held notes under steady controls (or with only the position
// moving) whose loops are all longer than the chunk take each string's
// reads, and then its writes, over the whole chunk at once. Every value is formed by the same float operations, in the
// same order, as in stepLanesWide, so the paths agree bit for bit.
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

    // The shortest tail past whole groups, and the shortest chunk without
    // them, that run as a partial group rather than sample by sample: a
    // partial group costs about what a whole one does, the per-sample loop
    // about a third of that per sample once it is set up.
    constexpr int kShortestPartialTail = 2;
    constexpr int kShortestPartialChunk = 3;
    static_assert (kShortestPartialTail >= 2 && kShortestPartialChunk >= 2,
                   "a partial group holds the chunk's last two samples");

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

    // The recurrences' running values, carried from group to group.
    struct Recurrence
    {
        __m256 g, r, h;
        __m256 s1, s2, state1, state2;
        // Standing ramps: one damping and one pair of FIR factors for the chunk.
        __m256 damping, brightFactor, darkFactor;
    };

    // The loop filters as the lanes left them; with the ramps standing, also
    // the chunk's one damping and pair of FIR factors (else zero, as moving
    // ramps read theirs per sample).
    template <bool Still, typename Lanes>
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline Recurrence recurrenceFrom (const Lanes& lanes,
                                                                                     const BlockedRows& rows) noexcept
    {
        const auto& fields = lanes.fields;
        Recurrence loop;
        loop.g = _mm256_load_ps (fields[Lanes::kFilterG]);
        loop.r = _mm256_load_ps (fields[Lanes::kFilterR]);
        loop.h = _mm256_load_ps (fields[Lanes::kFilterH]);
        loop.s1 = _mm256_load_ps (fields[Lanes::kFirPrevious1]);
        loop.s2 = _mm256_load_ps (fields[Lanes::kFirPrevious2]);
        loop.state1 = _mm256_load_ps (fields[Lanes::kFilterState1]);
        loop.state2 = _mm256_load_ps (fields[Lanes::kFilterState2]);
        if constexpr (Still)
        {
            loop.damping = _mm256_load_ps (rows.dampings[0]);
            loop.brightFactor = _mm256_load_ps (rows.brightFactors[0]);
            loop.darkFactor = _mm256_load_ps (rows.darkFactors[0]);
        }
        else
            loop.damping = loop.brightFactor = loop.darkFactor = _mm256_setzero_ps();
        return loop;
    }

    // Words first .. 7 of a group's row into the line from start on, modulo
    // the line, for the rare rows that run past its end. Apart, so that
    // the groups do not work out its indices before every group.
    VEL_TARGET_AVX __attribute__ ((noinline)) void writeAcrossTheEnd (float* line, int start, int first,
                                                                      __m256 row) noexcept
    {
        constexpr int mask = DelayString::kDelayMask;
        alignas (32) float words[kGroup];
        _mm256_store_ps (words, row);
        for (int j = first; j < kGroup; ++j)
            line[static_cast<std::size_t> ((start + j) & mask)] = words[j];
    }

    // Lanes 0 .. count - 1 set: the samples of a group in time order.
    VEL_TARGET_AVX inline __m256i firstLanes (int count) noexcept
    {
        return _mm256_castps_si256 (_mm256_cmp_ps (_mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f),
                                                   _mm256_set1_ps (static_cast<float> (count)), _CMP_LT_OQ));
    }

    // One group of `count` samples from i0 on: whole groups (Partial false)
    // pass the constant 8. A partial group (the chunk's last, 2 <= count < 8)
    // runs the same reads, transposes and writes on whole vectors, its lanes
    // past the chunk's end reading and forming values that are thrown away:
    // the recurrences step only the real samples, and the line, out and aux
    // take only their words.
    template <bool Still, bool Partial, typename Lanes>
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline void stepGroup (Lanes& lanes, const BlockedRows& rows,
                                                                          Recurrence& loop, int i0, int count, int n,
                                                                          bool endsChunk) noexcept
    {
        constexpr int mask = DelayString::kDelayMask;
        const int used = lanes.active;
        // Known when the code is built, so that neither kind tests for the other.
        constexpr bool partial = Partial;
        // A group that ends the chunk leaves its last two outputs and pick-ups
        // straight in the lanes' fields, where scatterLanes would otherwise
        // copy them from the rows. A partial group always ends it.
        const bool keepsLast = partial || (endsChunk && i0 + kGroup == n);
        // In time order (out, aux, the input) and in word order (the line).
        const __m256i inTime = partial ? firstLanes (count) : __m256i{};
        const __m256i inWords = partial ? _mm256_castps_si256 (reversed (_mm256_castsi256_ps (inTime))) : __m256i{};

        // In a column, lane j holds sample i0 + 7 - j: the line runs downwards,
        // so that puts the lanes in word order.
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
            const __m256 x = partial ? _mm256_maskload_ps (lanes.x[k] + i0, inTime) : _mm256_loadu_ps (lanes.x[k] + i0);
            sums[k] = _mm256_add_ps (read, reversed (x));
        }
        // The rows past the real strings as zeros, stored one by one: as a
        // loop from `used` on the compiler makes a call to memset of it, with
        // the vector registers saved around the call. Lane 0 is always a real
        // string.
        const __m256 none = _mm256_setzero_ps();
    #pragma GCC unroll 8
        for (int k = 1; k < kGroup; ++k)
            if (k >= used)
                sums[k] = none;
        dsplib::transpose8 (sums);

        // The recurrences, sample by sample across the strings.
        for (int q = 0; q < kGroup; ++q)
        {
            if (q >= count)
            {
                written[kGroup - 1 - q] = _mm256_setzero_ps();
                continue;
            }
            const __m256 s = sums[kGroup - 1 - q];
            if constexpr (! Still)
            {
                const int i = i0 + q;
                loop.damping = _mm256_load_ps (rows.dampings[i]);
                loop.brightFactor = _mm256_load_ps (rows.brightFactors[i]);
                loop.darkFactor = _mm256_load_ps (rows.darkFactors[i]);
            }
            const __m256 y = _mm256_mul_ps (
                loop.damping, _mm256_add_ps (_mm256_mul_ps (loop.brightFactor, loop.s1),
                                             _mm256_mul_ps (loop.darkFactor, _mm256_add_ps (s, loop.s2))));
            loop.s2 = loop.s1;
            loop.s1 = s;
            written[kGroup - 1 - q] = loopLowPass (y, loop.g, loop.r, loop.h, loop.state1, loop.state2);
        }
        // scatterLanes and the per-sample loop after the groups keep the
        // chunk's last two outputs.
        if (keepsLast)
        {
            // Sample q is row kGroup - 1 - q: the chunk's last is count - 1.
            _mm256_store_ps (lanes.fields[Lanes::kPreviousOutput], written[kGroup + 1 - count]);
            _mm256_store_ps (lanes.fields[Lanes::kNewestOutput], written[kGroup - count]);
        }
        else if (i0 + kGroup >= n - 1)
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
            {
                if (partial)
                    _mm256_maskstore_ps (line + start, inWords, written[k]);
                else
                    _mm256_storeu_ps (line + start, written[k]);
            }
            else
            {
                writeAcrossTheEnd (line, start, kGroup - count, written[k]);
            }
            float* const out = lanes.out[k] + i0;
            if (partial)
                _mm256_maskstore_ps (out, inTime,
                                     _mm256_add_ps (_mm256_maskload_ps (out, inTime), reversed (written[k])));
            else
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
            const __m256 pickupWords = _mm256_add_ps (tap[0], _mm256_mul_ps (_mm256_sub_ps (tap[1], tap[0]), frac));
            const __m256 pickupNewest = reversed (pickupWords);
            float* const aux = lanes.aux[k] + i0;
            if (partial)
                _mm256_maskstore_ps (aux, inTime, _mm256_add_ps (_mm256_maskload_ps (aux, inTime), pickupNewest));
            else
                _mm256_storeu_ps (aux, _mm256_add_ps (_mm256_loadu_ps (aux), pickupNewest));

            // scatterLanes keeps the chunk's last two pick-up samples.
            if (partial)
            {
                alignas (32) float values[kGroup];
                _mm256_store_ps (values, pickupNewest);
                lanes.fields[Lanes::kNewestPickup][k] = values[count - 1];
                lanes.fields[Lanes::kPreviousPickup][k] = values[count - 2];
            }
            else if (keepsLast)
            {
                // In word order the group's last sample is lane 0.
                const __m128 last = _mm256_castps256_ps128 (pickupWords);
                _mm_store_ss (lanes.fields[Lanes::kNewestPickup] + k, last);
                _mm_store_ss (lanes.fields[Lanes::kPreviousPickup] + k, _mm_movehdup_ps (last));
            }
            else if (i0 + kGroup >= n - 1)
            {
                alignas (32) float values[kGroup];
                _mm256_store_ps (values, pickupNewest);
                for (int q = std::max (n - 2 - i0, 0); q < count; ++q)
                    lanes.pickupOutput[i0 + q][k] = values[q];
            }
            lanes.write[k] = (w - count) & mask;
        }
    }

    // The groups of a chunk from sample `from` up to `to` (of n in the
    // blocked part), built for ramps that still move and for ramps that
    // stand, where every group reads at the same distances; and once more
    // for a partial last group alone, apart, so that the whole groups' code
    // stays as it is without one.
    template <bool Still, bool Partial, typename Lanes>
    VEL_TARGET_AVX __attribute__ ((noinline)) void stepGroups (Lanes& lanes, int from, int to, int n, bool endsChunk,
                                                               const BlockedRows& rows) noexcept
    {
        auto& fields = lanes.fields;
        Recurrence loop = recurrenceFrom<Still> (lanes, rows);

        if constexpr (Partial)
            stepGroup<Still, true> (lanes, rows, loop, from, to - from, n, endsChunk);
        else
            for (int i0 = from; i0 < to; i0 += kGroup)
                stepGroup<Still, false> (lanes, rows, loop, i0, kGroup, n, endsChunk);

        _mm256_store_ps (fields[Lanes::kFirPrevious1], loop.s1);
        _mm256_store_ps (fields[Lanes::kFirPrevious2], loop.s2);
        _mm256_store_ps (fields[Lanes::kFilterState1], loop.state1);
        _mm256_store_ps (fields[Lanes::kFilterState2], loop.state2);
    }

    // A still chunk whose every loop reads from further back than the chunk
    // is long: all of its reads see only words written before it began, so
    // each string's reads and Hermite interpolation run over the whole
    // chunk at once, then the recurrences group by group, then each
    // string's writes and pick-ups over the whole chunk. The same values as
    // stepGroups, formed by the same operations; only each string's line,
    // read positions and fractions are looked up once a chunk instead of
    // once a group, and the rows need no wrap test while a string's whole
    // chunk lies inside its line. Partial: the chunk ends on a group of 1 to
    // 7 samples, whose lanes past the chunk's end are thrown away as in
    // stepGroups; built apart, so that chunks of whole groups test for none.
    // StillPickup false: the pick-up's ramp moves (the rest stand), and each
    // pick-up reads at its own distance, as in stepGroups. Length, where
    // not 0, is the chunk's length fixed at build time (it then equals
    // chunk): its loops over groups then unroll, a partial group needs no
    // test of its count, and the rows stand at known places instead of
    // being copied out of the arrays.
    constexpr int kMaxGroups = BlockedRows::kMaxSamples / kGroup;

    template <bool Partial, bool StillPickup, int Length, typename Lanes>
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline void stepStillChunk (Lanes& lanes, const BlockedRows& rows,
                                                                               int chunk) noexcept
    {
        static_assert (Length == 0 || (Partial == (Length % kGroup != 0) && Length <= BlockedRows::kMaxSamples),
                       "a fixed length agrees with the build");
        const int n = Length != 0 ? Length : chunk;
        constexpr int mask = DelayString::kDelayMask;
        constexpr int length = DelayString::kDelayLength;
        const int used = lanes.active;
        const int whole = n / kGroup;                                // groups of eight
        const int last = Partial ? n - whole * kGroup : 0;           // samples past them
        const int lastStart = Partial ? whole * kGroup : n - kGroup; // the last group's first sample
        const __m256i inTime = Partial ? firstLanes (last) : __m256i{};
        const __m256i inWords = Partial ? _mm256_castps_si256 (reversed (_mm256_castsi256_ps (inTime))) : __m256i{};

        // The reads plus the input, group g's row of string k in word order:
        // lane j is sample 8 g + 7 - j.
        __m256 sums[kMaxGroups][kGroup];
        for (int k = 0; k < used; ++k)
        {
            const float* const line = lanes.memory[k];
            const float* const x = lanes.x[k];
            const __m256 t = _mm256_broadcast_ss (rows.stillFraction + k);
            // Group g's taps start 8 g words below the first group's.
            const int first = (lanes.write[k] - kGroup + rows.stillWhole[k]) & mask;
            const auto sum = [&] (int g, const __m256 (&tap)[4], bool cut) noexcept VEL_TARGET_AVX
            {
                const __m256 input =
                    cut ? _mm256_maskload_ps (x + g * kGroup, inTime) : _mm256_loadu_ps (x + g * kGroup);
                sums[g][k] = _mm256_add_ps (hermite (tap, t), reversed (input));
            };
            const auto rowsAt = [] (const float* p, __m256 (&tap)[4]) noexcept VEL_TARGET_AVX
            {
                for (int q = 0; q < 4; ++q)
                    tap[q] = _mm256_loadu_ps (p + q);
            };
            __m256 tap[4];
            if (first >= lastStart && first <= length - (kGroup + 3))
            {
                for (int g = 0; g < whole; ++g)
                {
                    rowsAt (line + first - g * kGroup, tap);
                    sum (g, tap, false);
                }
                if constexpr (Partial)
                {
                    rowsAt (line + first - whole * kGroup, tap);
                    sum (whole, tap, true);
                }
            }
            else
            {
                for (int g = 0; g < whole; ++g)
                {
                    readRows<4> (line, (first - g * kGroup) & mask, tap);
                    sum (g, tap, false);
                }
                if constexpr (Partial)
                {
                    readRows<4> (line, (first - whole * kGroup) & mask, tap);
                    sum (whole, tap, true);
                }
            }
        }
        // The rows past the real strings as zeros, one by one (see stepGroup).
        const __m256 none = _mm256_setzero_ps();
    #pragma GCC unroll 8
        for (int k = 1; k < kGroup; ++k)
            if (k >= used)
                for (auto& row : sums)
                    row[k] = none;

        // The recurrences, sample by sample across the strings, as in
        // stepGroups. Group g's written row of string k, in word order.
        auto& fields = lanes.fields;
        Recurrence loop = recurrenceFrom<true> (lanes, rows);
        const auto step = [&loop] (__m256 s) noexcept VEL_TARGET_AVX
        {
            const __m256 y = _mm256_mul_ps (
                loop.damping, _mm256_add_ps (_mm256_mul_ps (loop.brightFactor, loop.s1),
                                             _mm256_mul_ps (loop.darkFactor, _mm256_add_ps (s, loop.s2))));
            loop.s2 = loop.s1;
            loop.s1 = s;
            return loopLowPass (y, loop.g, loop.r, loop.h, loop.state1, loop.state2);
        };
        __m256 written[kMaxGroups][kGroup];
        // Sample q of a group is row 7 - q before the turn into strings.
        __m256 newest = _mm256_load_ps (fields[Lanes::kNewestOutput]), beforeNewest = newest;
        for (int g = 0; g < whole; ++g)
        {
            __m256 s[kGroup];
            for (int k = 0; k < kGroup; ++k)
                s[k] = sums[g][k];
            dsplib::transpose8 (s);
            for (int q = 0; q < kGroup; ++q)
                s[kGroup - 1 - q] = step (s[kGroup - 1 - q]);
            beforeNewest = s[1];
            newest = s[0];
            dsplib::transpose8 (s);
            for (int k = 0; k < kGroup; ++k)
                written[g][k] = s[k];
        }
        if constexpr (Partial)
        {
            __m256 s[kGroup];
            for (int k = 0; k < kGroup; ++k)
                s[k] = sums[whole][k];
            dsplib::transpose8 (s);
    #pragma GCC unroll 8
            for (int q = 0; q < kGroup; ++q)
            {
                if (q >= last)
                {
                    s[kGroup - 1 - q] = none;
                    continue;
                }
                beforeNewest = newest;
                newest = s[kGroup - 1 - q] = step (s[kGroup - 1 - q]);
            }
            dsplib::transpose8 (s);
            for (int k = 0; k < kGroup; ++k)
                written[whole][k] = s[k];
        }
        _mm256_store_ps (fields[Lanes::kPreviousOutput], beforeNewest);
        _mm256_store_ps (fields[Lanes::kNewestOutput], newest);
        _mm256_store_ps (fields[Lanes::kFirPrevious1], loop.s1);
        _mm256_store_ps (fields[Lanes::kFirPrevious2], loop.s2);
        _mm256_store_ps (fields[Lanes::kFilterState1], loop.state1);
        _mm256_store_ps (fields[Lanes::kFilterState2], loop.state2);

        // A moving pick-up (the position control moving under a held note)
        // reads at its own distance in every sample: group g's distances of
        // string k in word order, as stepGroups turns them.
        __m256 pickupColumns[kMaxGroups][kGroup];
        if constexpr (! StillPickup)
            for (int g = 0; g < whole + (Partial ? 1 : 0); ++g)
            {
                for (int j = 0; j < kGroup; ++j)
                    pickupColumns[g][j] = _mm256_load_ps (rows.pickupDelays[g * kGroup + kGroup - 1 - j]);
                dsplib::transpose8 (pickupColumns[g]);
            }

        // Each string's words into its line, group by group, each group's
        // pick-up after its words, which it may read. Lane j of group g is
        // written at w - 8 g - 7 + j and its pick-up reads from
        // w - 8 g - 8 + j + tap on.
        for (int k = 0; k < used; ++k)
        {
            float* const line = lanes.memory[k];
            const int w = lanes.write[k];
            float* const out = lanes.out[k];
            float* const aux = lanes.aux[k];
            const __m256 stillFrac =
                StillPickup ? _mm256_broadcast_ss (rows.stillPickupFraction + k) : _mm256_setzero_ps();
            const int firstWrite = w - (kGroup - 1);
            const int firstPickup = StillPickup ? (w - kGroup + rows.stillTap[k]) & mask : lastStart;
            // The chunk's pick-ups so far, in word order (sample 7 of the
            // group in lane 0), and the group's before them.
            __m256 pickupWords = _mm256_setzero_ps(), pickupWordsBefore = pickupWords;
            const auto group = [&] (int g, bool inside, bool cut) noexcept VEL_TARGET_AVX
            {
                const __m256 row = written[g][k];
                __m256 tap[2];
                if (inside)
                {
                    float* const at = line + firstWrite - g * kGroup;
                    if (cut)
                        _mm256_maskstore_ps (at, inWords, row);
                    else
                        _mm256_storeu_ps (at, row);
                    if constexpr (StillPickup)
                    {
                        const float* const p = line + firstPickup - g * kGroup;
                        tap[0] = _mm256_loadu_ps (p);
                        tap[1] = _mm256_loadu_ps (p + 1);
                    }
                }
                else
                {
                    const int start = (firstWrite - g * kGroup) & mask;
                    if (start <= length - kGroup)
                    {
                        if (cut)
                            _mm256_maskstore_ps (line + start, inWords, row);
                        else
                            _mm256_storeu_ps (line + start, row);
                    }
                    else
                        writeAcrossTheEnd (line, start, cut ? kGroup - last : 0, row);
                    if constexpr (StillPickup)
                        readRows<2> (line, (firstPickup - g * kGroup) & mask, tap);
                }
                __m256 frac = stillFrac;
                if constexpr (! StillPickup)
                {
                    const __m256 column = pickupColumns[g][k];
                    frac = _mm256_sub_ps (column, _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (column)));
                    readColumns<2> (line, w - kGroup - g * kGroup, column, tap);
                }
                float* const o = out + g * kGroup;
                float* const a = aux + g * kGroup;
                pickupWordsBefore = pickupWords;
                pickupWords = _mm256_add_ps (tap[0], _mm256_mul_ps (_mm256_sub_ps (tap[1], tap[0]), frac));
                const __m256 pickupNewest = reversed (pickupWords);
                if (cut)
                {
                    _mm256_maskstore_ps (o, inTime, _mm256_add_ps (_mm256_maskload_ps (o, inTime), reversed (row)));
                    _mm256_maskstore_ps (a, inTime, _mm256_add_ps (_mm256_maskload_ps (a, inTime), pickupNewest));
                }
                else
                {
                    _mm256_storeu_ps (o, _mm256_add_ps (_mm256_loadu_ps (o), reversed (row)));
                    _mm256_storeu_ps (a, _mm256_add_ps (_mm256_loadu_ps (a), pickupNewest));
                }
            };
            if (firstWrite >= lastStart && firstPickup >= lastStart && firstPickup <= length - (kGroup + 1))
            {
                for (int g = 0; g < whole; ++g)
                    group (g, true, false);
                if constexpr (Partial)
                    group (whole, true, true);
            }
            else
            {
                for (int g = 0; g < whole; ++g)
                    group (g, false, false);
                if constexpr (Partial)
                    group (whole, false, true);
            }
            // The chunk's last two pick-up samples.
            float* const newestPickup = fields[Lanes::kNewestPickup] + k;
            float* const previousPickup = fields[Lanes::kPreviousPickup] + k;
            if constexpr (Partial)
            {
                // The last group's sample q is lane 7 - q, the one before
                // it lane 0 of the group before.
                alignas (32) float values[2 * kGroup];
                _mm256_store_ps (values, pickupWords);
                _mm256_store_ps (values + kGroup, pickupWordsBefore);
                const float before = last >= 2 ? values[kGroup - last + 1] : whole > 0 ? values[kGroup] : *newestPickup;
                *newestPickup = values[kGroup - last];
                *previousPickup = before;
            }
            else
            {
                const __m128 lastWords = _mm256_castps256_ps128 (pickupWords);
                _mm_store_ss (newestPickup, lastWords);
                _mm_store_ss (previousPickup, _mm_movehdup_ps (lastWords));
            }
            lanes.write[k] = (w - n) & mask;
        }
    }

    // The still chunks, apart from stepLanesBlocked, one build for each
    // length the engine's chunks mostly have (24, 16 and 8 at 48 kHz and
    // in small host blocks; 21 and 22 at the end of each 44.1 kHz render
    // call) and one for any other (Length 0). Each build is a function of
    // its own: built into one function, they would leave too little room
    // for the compiler to build each group's steps in, and a call costs
    // less than the loops of a length known only at run time.
    template <int Length, typename Lanes>
    VEL_TARGET_AVX __attribute__ ((noinline)) void stepPartialStillChunk (Lanes& lanes, const BlockedRows& rows,
                                                                          int n) noexcept
    {
        stepStillChunk<true, true, Length> (lanes, rows, n);
    }

    template <int Length, typename Lanes>
    VEL_TARGET_AVX __attribute__ ((noinline)) void stepWholeStillChunk (Lanes& lanes, const BlockedRows& rows,
                                                                        int n) noexcept
    {
        stepStillChunk<false, true, Length> (lanes, rows, n);
    }

    template <typename Lanes>
    VEL_TARGET_AVX __attribute__ ((noinline)) void stepWholeStillChunks (Lanes& lanes, const BlockedRows& rows,
                                                                         int n) noexcept
    {
        if (n == 3 * kGroup)
            stepWholeStillChunk<3 * kGroup> (lanes, rows, n);
        else if (n == 2 * kGroup)
            stepWholeStillChunk<2 * kGroup> (lanes, rows, n);
        else if (n == kGroup)
            stepWholeStillChunk<kGroup> (lanes, rows, n);
        else
            stepWholeStillChunk<0> (lanes, rows, n);
    }

    template <typename Lanes>
    VEL_TARGET_AVX __attribute__ ((noinline)) void stepPartialStillChunks (Lanes& lanes, const BlockedRows& rows,
                                                                           int n) noexcept
    {
        if (n == 2 * kGroup + 5)
            stepPartialStillChunk<2 * kGroup + 5> (lanes, rows, n);
        else if (n == 2 * kGroup + 6)
            stepPartialStillChunk<2 * kGroup + 6> (lanes, rows, n);
        else
            stepPartialStillChunk<0> (lanes, rows, n);
    }

    template <bool Still, typename Lanes>
    VEL_TARGET_AVX inline void stepAllGroups (Lanes& lanes, int n, bool endsChunk, const BlockedRows& rows) noexcept
    {
        const int whole = n / kGroup * kGroup;
        if (whole > 0)
            stepGroups<Still, false> (lanes, 0, whole, n, endsChunk, rows);
        if (whole < n)
            stepGroups<Still, true> (lanes, whole, n, n, endsChunk, rows);
    }
    // The running values of the five ramps, or their steps.
    struct Ramps
    {
        __m256 delay, pickup, compensation, damping, brightness;
    };

    // The ramps' rows for `count` samples, lane by lane as in the per-sample
    // loop, the values moved past them; returns the shortest read.
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline __m256 makeRows (BlockedRows& rows, int count, Ramps& value,
                                                                           const Ramps& step) noexcept
    {
        const __m256 one = _mm256_set1_ps (1.0f);
        const __m256 half = _mm256_set1_ps (0.5f);
        const __m256 quarter = _mm256_set1_ps (0.25f);
        __m256 shortest = _mm256_set1_ps (static_cast<float> (DelayString::kDelayLength));
        for (int i = 0; i < count; ++i)
        {
            value.delay = _mm256_add_ps (value.delay, step.delay);
            value.pickup = _mm256_add_ps (value.pickup, step.pickup);
            value.compensation = _mm256_add_ps (value.compensation, step.compensation);
            const __m256 readDelay = _mm256_sub_ps (_mm256_mul_ps (value.delay, value.compensation), one);
            shortest = _mm256_min_ps (shortest, readDelay);
            _mm256_store_ps (rows.readDelays[i], readDelay);
            _mm256_store_ps (rows.pickupDelays[i], _mm256_max_ps (one, _mm256_mul_ps (value.delay, value.pickup)));
            _mm256_store_ps (rows.dampings[i], value.damping);
            _mm256_store_ps (rows.brightFactors[i], _mm256_mul_ps (_mm256_add_ps (one, value.brightness), half));
            _mm256_store_ps (rows.darkFactors[i], _mm256_mul_ps (_mm256_sub_ps (one, value.brightness), quarter));
            value.damping = _mm256_add_ps (value.damping, step.damping);
            value.brightness = _mm256_add_ps (value.brightness, step.brightness);
        }
        return shortest;
    }

    template <typename Lanes>
    VEL_TARGET_AVX __attribute__ ((always_inline)) inline void storeRamps (Lanes& lanes, const Ramps& value) noexcept
    {
        auto& fields = lanes.fields;
        _mm256_store_ps (fields[Lanes::kDelay], value.delay);
        _mm256_store_ps (fields[Lanes::kPickup], value.pickup);
        _mm256_store_ps (fields[Lanes::kCompensation], value.compensation);
        _mm256_store_ps (fields[Lanes::kDamping], value.damping);
        _mm256_store_ps (fields[Lanes::kBrightness], value.brightness);
    }

    // stepLanesBlocked for chunks whose ramps move, apart, so that the still
    // chunks' code is built without theirs: a row per sample. Where only the
    // pick-up's ramp moves (the position control moving under a held note)
    // and every loop reads from further back than the chunk is long, the
    // loop's reads are those of a still chunk, every row of them alike (a
    // ramp's steps all go one way, so one that ends where it began never
    // moved), and the whole-chunk path runs it, but for a chunk of one
    // group, which costs less in stepGroups.
    template <typename Lanes>
    VEL_TARGET_AVX __attribute__ ((noinline)) int stepMovingRamps (Lanes& lanes, int n, int blocked, Ramps value,
                                                                   const Ramps& step) noexcept
    {
        BlockedRows rows;
        const Ramps start = value;
        const __m256 shortest = makeRows (rows, blocked, value, step);
        if (_mm256_movemask_ps (_mm256_cmp_ps (shortest, _mm256_set1_ps (kShortestBlockedRead), _CMP_GE_OQ)) != 0xff)
            return 0;
        // A partial group's lanes past the chunk's end read the last row
        // again, so that they form only values the chunk itself has.
        for (int i = blocked; i % kGroup != 0; ++i)
            for (auto* row :
                 { rows.readDelays, rows.pickupDelays, rows.dampings, rows.brightFactors, rows.darkFactors })
                std::copy_n (row[blocked - 1], kGroup, row[i]);
        storeRamps (lanes, value);

        const bool onlyPickup = allEqual (start.delay, value.delay) && allEqual (start.compensation, value.compensation)
                                && allEqual (start.damping, value.damping)
                                && allEqual (start.brightness, value.brightness);
        if (onlyPickup && blocked == n && n > kGroup
            && _mm256_movemask_ps (_mm256_cmp_ps (shortest, _mm256_set1_ps (static_cast<float> (n + 1)), _CMP_GE_OQ))
                   == 0xff)
        {
            const __m256 readDelay = _mm256_load_ps (rows.readDelays[0]);
            const __m256i whole = _mm256_cvttps_epi32 (readDelay);
            _mm256_store_si256 (reinterpret_cast<__m256i*> (rows.stillWhole), whole);
            _mm256_store_ps (rows.stillFraction, _mm256_sub_ps (readDelay, _mm256_cvtepi32_ps (whole)));
            if (n % kGroup == 0)
                stepStillChunk<false, false, 0> (lanes, rows, n);
            else
                stepStillChunk<true, false, 0> (lanes, rows, n);
            lanes.lastKept = true;
            return n;
        }
        const bool endsChunk = blocked == n;
        stepAllGroups<false> (lanes, blocked, endsChunk, rows);
        // The group that ends the chunk, whole or partial, kept its last two.
        lanes.lastKept = endsChunk;
        return blocked;
    }

} // namespace

VEL_TARGET_AVX int DelayString::stepLanesBlocked (Lanes& lanes, int n, float pickupTarget) noexcept
{
    static_assert (Lanes::kWidth == kGroup, "a group of samples is as wide as a vector of strings");
    auto& fields = lanes.fields;
    // The ramps' steps, as gatherLanes makes them for the other paths: each
    // loop here advances once per sample, so its ramps land on their targets
    // in n steps. The per-sample loop reads them from the fields.
    const __m256 perAdvance = _mm256_set1_ps (1.0f / static_cast<float> (n));
    const auto stepTowards = [&fields, perAdvance] (int value, int step, __m256 target) noexcept VEL_TARGET_AVX
    {
        const __m256 increment = _mm256_mul_ps (_mm256_sub_ps (target, _mm256_load_ps (fields[value])), perAdvance);
        _mm256_store_ps (fields[step], increment);
        return increment;
    };
    const __m256 delayStep =
        stepTowards (Lanes::kDelay, Lanes::kDelayStep, _mm256_load_ps (fields[Lanes::kDelayTarget]));
    const __m256 pickupStep = stepTowards (Lanes::kPickup, Lanes::kPickupStep, _mm256_set1_ps (pickupTarget));
    const __m256 compensationStep = stepTowards (Lanes::kCompensation, Lanes::kCompensationStep,
                                                 _mm256_load_ps (fields[Lanes::kCompensationTarget]));
    const __m256 dampingStep =
        stepTowards (Lanes::kDamping, Lanes::kDampingStep, _mm256_load_ps (fields[Lanes::kDampingTarget]));
    const __m256 brightnessStep =
        stepTowards (Lanes::kBrightness, Lanes::kBrightnessStep, _mm256_load_ps (fields[Lanes::kBrightnessTarget]));

    const int tail = n % kGroup;
    const int blocked = tail >= (n > kGroup ? kShortestPartialTail : kShortestPartialChunk) ? n : n - tail;
    if (blocked == 0)
        return 0;

    // The ramps first, kept for every sample; the shortest read tells whether
    // the groups may run. A ramp whose step no longer moves it (a held note
    // under steady controls) has the same value at every sample, and one row
    // serves them all.
    static_assert (Lanes::kMaxSamples <= BlockedRows::kMaxSamples, "a chunk fits the rows");
    Ramps value{ _mm256_load_ps (fields[Lanes::kDelay]), _mm256_load_ps (fields[Lanes::kPickup]),
                 _mm256_load_ps (fields[Lanes::kCompensation]), _mm256_load_ps (fields[Lanes::kDamping]),
                 _mm256_load_ps (fields[Lanes::kBrightness]) };
    const Ramps step{ delayStep, pickupStep, compensationStep, dampingStep, brightnessStep };
    bool still = true;
    for (const auto& [v, s] :
         { std::pair{ value.delay, step.delay }, std::pair{ value.pickup, step.pickup },
           std::pair{ value.compensation, step.compensation }, std::pair{ value.damping, step.damping },
           std::pair{ value.brightness, step.brightness } })
        still = still && allEqual (_mm256_add_ps (v, s), v);
    if (! still)
        return stepMovingRamps (lanes, n, blocked, value, step);

    BlockedRows rows;
    const __m256 shortest = makeRows (rows, 1, value, step);
    // The lanes past the real strings repeat lane 0, so all eight can be
    // asked. Nothing is stored yet: a short loop leaves the whole chunk to
    // the per-sample loop.
    if (_mm256_movemask_ps (_mm256_cmp_ps (shortest, _mm256_set1_ps (kShortestBlockedRead), _CMP_GE_OQ)) != 0xff)
        return 0;
    // The groups read none of these; stored first, they need not outlive
    // the calls below in spilled registers.
    storeRamps (lanes, value);

    const __m256 readDelay = _mm256_load_ps (rows.readDelays[0]);
    const __m256 pickupDelay = _mm256_load_ps (rows.pickupDelays[0]);
    const __m256i whole = _mm256_cvttps_epi32 (readDelay);
    const __m256i tap = _mm256_cvttps_epi32 (pickupDelay);
    _mm256_store_si256 (reinterpret_cast<__m256i*> (rows.stillWhole), whole);
    _mm256_store_si256 (reinterpret_cast<__m256i*> (rows.stillTap), tap);
    _mm256_store_ps (rows.stillFraction, _mm256_sub_ps (readDelay, _mm256_cvtepi32_ps (whole)));
    _mm256_store_ps (rows.stillPickupFraction, _mm256_sub_ps (pickupDelay, _mm256_cvtepi32_ps (tap)));
    // Reads from more than n samples back see only words written before the
    // chunk, whatever its length. A chunk shorter than a group, one partial
    // group, costs less as stepGroups runs it.
    const __m256 chunkLong = _mm256_set1_ps (static_cast<float> (n + 1));
    if (n >= kGroup && _mm256_movemask_ps (_mm256_cmp_ps (shortest, chunkLong, _CMP_GE_OQ)) == 0xff)
    {
        if (n % kGroup == 0)
            stepWholeStillChunks (lanes, rows, n);
        else
            stepPartialStillChunks (lanes, rows, n);
        lanes.lastKept = true;
        return n;
    }
    const bool endsChunk = blocked == n;
    stepAllGroups<true> (lanes, blocked, endsChunk, rows);
    // The group that ends the chunk, whole or partial, kept its last two.
    lanes.lastKept = endsChunk;
    return blocked;
}

} // namespace vel
#endif
