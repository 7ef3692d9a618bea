// DelayString::processTogether: up to eight strings stepping side by side in
// SSE2 vectors (four lanes) or AVX vectors (eight lanes, chosen at run time),
// with their tuning searches taken in turn.
#include "engine/resonators/DelayString.h"

#include "engine/resonators/DelayStringLanes.h"
#include "engine/resonators/DelayStringTuning.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace vel
{
namespace
{
    // The AVX build wherever the processor has it; tests may choose the other.
    dsplib::AvxChoice vectorChoice;
} // namespace

using namespace stringtuning;

#if VEL_SSE2_PATHS
namespace
{
    // Rows of four consecutive line samples from start[l] on (modulo the
    // line), one row per lane, turned into vectors: tap 0 of all lanes, tap
    // 1, and so on. Only the first `real` lanes are read (the rest repeat
    // lane 0 and are thrown away). The masked read serves the rare samples
    // where some row would run past the end of the line.
    template <int Taps>
    inline void readRows (float* const* memory, __m128i start, int real, __m128* taps) noexcept
    {
        constexpr int length = DelayString::kDelayLength;
        constexpr int mask = DelayString::kDelayMask;
        alignas (16) int index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), start);
        const bool nearEnd = _mm_movemask_epi8 (_mm_cmpgt_epi32 (start, _mm_set1_epi32 (length - 4))) != 0;
        __m128 row[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
        if (! nearEnd)
        {
            for (int l = 0; l < 4; ++l)
                if (l < real)
                    row[l] = _mm_loadu_ps (memory[l] + index[l]);
        }
        else
        {
            for (int l = 0; l < 4; ++l)
            {
                if (l >= real)
                    continue;
                const float* line = memory[l];
                const int i = index[l];
                row[l] = _mm_setr_ps (line[i], line[(i + 1) & mask], line[(i + 2) & mask], line[(i + 3) & mask]);
            }
        }
        const __m128 low01 = _mm_unpacklo_ps (row[0], row[1]);
        const __m128 low23 = _mm_unpacklo_ps (row[2], row[3]);
        taps[0] = _mm_movelh_ps (low01, low23);
        taps[1] = _mm_movehl_ps (low23, low01);
        if constexpr (Taps == 4)
        {
            const __m128 high01 = _mm_unpackhi_ps (row[0], row[1]);
            const __m128 high23 = _mm_unpackhi_ps (row[2], row[3]);
            taps[2] = _mm_movelh_ps (high01, high23);
            taps[3] = _mm_movehl_ps (high23, high01);
        }
    }
} // namespace

void DelayString::gatherLanes (Lanes& lanes, int n, float pickupTarget, bool held, bool steps) noexcept
{
    bool holding = held;
    if (! holding)
    {
        holding = lanes.held == lanes.active;
        for (int k = 0; k < lanes.active; ++k)
            holding = holding && lanes.heldStrings[k] == lanes.strings[k];
    }
    auto& fields = lanes.fields;
    // While the lanes stay held, those past the real strings need no fresh
    // copy of lane 0: their ramps step exactly as lane 0's do (the same
    // values, steps and targets since holdLanes), so they answer the
    // eight-sample groups' checks as lane 0 does, and nothing else of
    // theirs reaches a real string (their loop filters drift from lane 0's,
    // their write indices go stale, their reads and outputs are thrown away).
    if (! holding)
        holdLanes (lanes);
    if (! steps)
        return;

    // Each of these loops advances once per sample, so its ramps land on
    // their targets in n steps: prepare()'s increments, lane by lane.
    const float perAdvance = 1.0f / static_cast<float> (n);
    constexpr int ramps[4][3] = { { Lanes::kDelay, Lanes::kDelayStep, Lanes::kDelayTarget },
                                  { Lanes::kCompensation, Lanes::kCompensationStep, Lanes::kCompensationTarget },
                                  { Lanes::kDamping, Lanes::kDampingStep, Lanes::kDampingTarget },
                                  { Lanes::kBrightness, Lanes::kBrightnessStep, Lanes::kBrightnessTarget } };
    for (const auto& ramp : ramps)
        for (int k = 0; k < Lanes::kWidth; ++k)
            fields[ramp[1]][k] = (fields[ramp[2]][k] - fields[ramp[0]][k]) * perAdvance;
    for (int k = 0; k < Lanes::kWidth; ++k)
        fields[Lanes::kPickupStep][k] = (pickupTarget - fields[Lanes::kPickup][k]) * perAdvance;
}

void DelayString::gatherInputs (Lanes& lanes, int from, int n, int width) noexcept
{
    // Four strings' inputs at a time, four samples at a time, turned from
    // rows per string into rows per sample, for the samples from `from` on.
    // The lanes past the real strings repeat lane 0.
    for (int k = lanes.active; k < width; ++k)
        lanes.x[k] = lanes.x[0];
    for (int base = 0; base < width; base += 4)
    {
        const float* const* x = lanes.x + base;
        int i = from;
    #if VEL_SSE2_PATHS
        for (; i + 4 <= n; i += 4)
        {
            __m128 r0 = _mm_loadu_ps (x[0] + i), r1 = _mm_loadu_ps (x[1] + i);
            __m128 r2 = _mm_loadu_ps (x[2] + i), r3 = _mm_loadu_ps (x[3] + i);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            _mm_store_ps (lanes.input[i] + base, r0);
            _mm_store_ps (lanes.input[i + 1] + base, r1);
            _mm_store_ps (lanes.input[i + 2] + base, r2);
            _mm_store_ps (lanes.input[i + 3] + base, r3);
        }
    #endif
        for (; i < n; ++i)
            for (int l = 0; l < 4; ++l)
                lanes.input[i][base + l] = x[l][i];
    }
}

void DelayString::scatterLanes (Lanes& lanes, int from, int n) noexcept
{
    // The last two output and pick-up pairs are the chunk's last two rows,
    // taken here rather than carried through the loop, where four more live
    // vectors would push the filter state out of registers.
    auto& fields = lanes.fields;
    constexpr auto row = sizeof (fields[0]);
    if (! lanes.lastKept)
    {
        if (n >= 2)
        {
            std::memcpy (fields[Lanes::kPreviousOutput], lanes.output[n - 2], row);
            std::memcpy (fields[Lanes::kPreviousPickup], lanes.pickupOutput[n - 2], row);
        }
        else if (n == 1)
        {
            std::memcpy (fields[Lanes::kPreviousOutput], fields[Lanes::kNewestOutput], row);
            std::memcpy (fields[Lanes::kPreviousPickup], fields[Lanes::kNewestPickup], row);
        }
        if (n >= 1)
        {
            std::memcpy (fields[Lanes::kNewestOutput], lanes.output[n - 1], row);
            std::memcpy (fields[Lanes::kNewestPickup], lanes.pickupOutput[n - 1], row);
        }
    }

    // The outputs of the samples from `from` on back from rows per sample to
    // rows per string, four by four, each added in string order as process()
    // would add it. (The eight-sample groups usually leave none.)
    if (from >= n)
        return;
    for (int base = 0; base < lanes.active; base += 4)
    {
        const int real = std::min (lanes.active - base, 4);
        int i = from;
    #if VEL_SSE2_PATHS
        for (; i + 4 <= n; i += 4)
        {
            for (int which = 0; which < 2; ++which)
            {
                const auto& rows = which == 0 ? lanes.output : lanes.pickupOutput;
                float* const* target = (which == 0 ? lanes.out : lanes.aux) + base;
                __m128 r[4] = { _mm_load_ps (rows[i] + base), _mm_load_ps (rows[i + 1] + base),
                                _mm_load_ps (rows[i + 2] + base), _mm_load_ps (rows[i + 3] + base) };
                _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
                for (int l = 0; l < real; ++l)
                    _mm_storeu_ps (target[l] + i, _mm_add_ps (_mm_loadu_ps (target[l] + i), r[l]));
            }
        }
    #endif
        for (; i < n; ++i)
            for (int l = 0; l < real; ++l)
            {
                lanes.out[base + l][i] += lanes.output[i][base + l];
                lanes.aux[base + l][i] += lanes.pickupOutput[i][base + l];
            }
    }
}

template <int Groups>
void DelayString::stepLanes (Lanes& lanes, int n) noexcept
{
    constexpr int mask = kDelayMask;
    constexpr int groups = Groups;
    const int used = lanes.active;
    auto& fields = lanes.fields;
    auto& input = lanes.input;
    auto& output = lanes.output;
    auto& pickupOutput = lanes.pickupOutput;
    int* const write = lanes.write;
    float* const* const memory = lanes.memory;

    // Every field as one vector per group of four strings.
    __m128 delay[2], pickup[2], compensation[2], delayStep[2], pickupStep[2], compensationStep[2], s1[2], s2[2],
        damping[2], dampingStep[2], brightness[2], brightnessStep[2], g[2], r[2], h[2], state1[2], state2[2];
    __m128i writeAt[2];
    for (int j = 0; j < groups; ++j)
    {
        const int at = 4 * j;
        delay[j] = _mm_load_ps (fields[0] + at);
        pickup[j] = _mm_load_ps (fields[1] + at);
        compensation[j] = _mm_load_ps (fields[2] + at);
        delayStep[j] = _mm_load_ps (fields[3] + at);
        pickupStep[j] = _mm_load_ps (fields[4] + at);
        compensationStep[j] = _mm_load_ps (fields[5] + at);
        s1[j] = _mm_load_ps (fields[6] + at);
        s2[j] = _mm_load_ps (fields[7] + at);
        damping[j] = _mm_load_ps (fields[8] + at);
        dampingStep[j] = _mm_load_ps (fields[9] + at);
        brightness[j] = _mm_load_ps (fields[10] + at);
        brightnessStep[j] = _mm_load_ps (fields[11] + at);
        g[j] = _mm_load_ps (fields[12] + at);
        r[j] = _mm_load_ps (fields[13] + at);
        h[j] = _mm_load_ps (fields[14] + at);
        state1[j] = _mm_load_ps (fields[15] + at);
        state2[j] = _mm_load_ps (fields[16] + at);
        writeAt[j] = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (write + at));
    }

    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 quarter = _mm_set1_ps (0.25f);
    const __m128i minusOne = _mm_set1_epi32 (-1);
    const __m128i maskV = _mm_set1_epi32 (mask);
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < groups; ++j)
        {
            const int at = 4 * j;
            delay[j] = _mm_add_ps (delay[j], delayStep[j]);
            pickup[j] = _mm_add_ps (pickup[j], pickupStep[j]);
            compensation[j] = _mm_add_ps (compensation[j], compensationStep[j]);

            // Hermite read, as in run(): truncation is the floor here too.
            const __m128 readDelay = _mm_sub_ps (_mm_mul_ps (delay[j], compensation[j]), one);
            const __m128i whole = _mm_cvttps_epi32 (readDelay);
            const __m128 t = _mm_sub_ps (readDelay, _mm_cvtepi32_ps (whole));
            const int real = std::min (used - at, 4);
            __m128 tap[4];
            readRows<4> (memory + at,
                         _mm_and_si128 (_mm_add_epi32 (writeAt[j], _mm_add_epi32 (whole, minusOne)), maskV), real, tap);
            const __m128 xm1 = tap[0], x0 = tap[1], x1 = tap[2], x2 = tap[3];
            const __m128 c1 = _mm_mul_ps (_mm_sub_ps (x1, xm1), half);
            const __m128 v = _mm_sub_ps (x0, x1);
            const __m128 w = _mm_add_ps (c1, v);
            const __m128 a = _mm_add_ps (_mm_add_ps (w, v), _mm_mul_ps (_mm_sub_ps (x2, x0), half));
            const __m128 read = _mm_add_ps (
                _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_mul_ps (a, t), _mm_add_ps (w, a)), t), c1), t), x0);

            const __m128 s = _mm_add_ps (read, _mm_load_ps (input[i] + at));
            const __m128 y = _mm_mul_ps (
                damping[j],
                _mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_add_ps (one, brightness[j]), half), s1[j]),
                            _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (one, brightness[j]), quarter), _mm_add_ps (s, s2[j]))));
            s2[j] = s1[j];
            s1[j] = s;
            damping[j] = _mm_add_ps (damping[j], dampingStep[j]);
            brightness[j] = _mm_add_ps (brightness[j], brightnessStep[j]);

            // The loop low-pass: TwoPoleFilter::step, lp output.
            const __m128 hp = _mm_mul_ps (
                _mm_sub_ps (_mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (r[j], state1[j])), _mm_mul_ps (g[j], state1[j])),
                            state2[j]),
                h[j]);
            const __m128 bp = _mm_add_ps (_mm_mul_ps (g[j], hp), state1[j]);
            state1[j] = _mm_add_ps (_mm_mul_ps (g[j], hp), bp);
            const __m128 lp = _mm_add_ps (_mm_mul_ps (g[j], bp), state2[j]);
            state2[j] = _mm_add_ps (_mm_mul_ps (g[j], bp), lp);

            // Only the real strings write: the repeated lanes share lane 0's
            // line and must leave it alone.
            alignas (16) float written[4];
            alignas (16) int writeIndex[4];
            _mm_store_ps (written, lp);
            _mm_store_si128 (reinterpret_cast<__m128i*> (writeIndex), writeAt[j]);
            for (int l = 0; l < real; ++l)
                memory[at + l][writeIndex[l]] = written[l];
            writeAt[j] = _mm_and_si128 (_mm_add_epi32 (writeAt[j], minusOne), maskV);

            // max (1, x) keeps std::max (x, 1)'s answer for every x.
            const __m128 pickupDelay = _mm_max_ps (one, _mm_mul_ps (delay[j], pickup[j]));
            const __m128i whole2 = _mm_cvttps_epi32 (pickupDelay);
            const __m128 frac = _mm_sub_ps (pickupDelay, _mm_cvtepi32_ps (whole2));
            readRows<2> (memory + at, _mm_and_si128 (_mm_add_epi32 (writeAt[j], whole2), maskV), real, tap);
            const __m128 pickupNewest = _mm_add_ps (tap[0], _mm_mul_ps (_mm_sub_ps (tap[1], tap[0]), frac));

            _mm_store_ps (output[i] + at, lp);
            _mm_store_ps (pickupOutput[i] + at, pickupNewest);
        }
    }

    for (int j = 0; j < groups; ++j)
    {
        const int at = 4 * j;
        _mm_store_ps (fields[0] + at, delay[j]);
        _mm_store_ps (fields[1] + at, pickup[j]);
        _mm_store_ps (fields[2] + at, compensation[j]);
        _mm_store_ps (fields[6] + at, s1[j]);
        _mm_store_ps (fields[7] + at, s2[j]);
        _mm_store_ps (fields[8] + at, damping[j]);
        _mm_store_ps (fields[10] + at, brightness[j]);
        _mm_store_ps (fields[15] + at, state1[j]);
        _mm_store_ps (fields[16] + at, state2[j]);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (write + at), writeAt[j]);
    }
}
#endif

#if VEL_AVX_PATHS
namespace
{
    // readRows for eight lanes: rows of lanes 0-3 in the low halves, 4-7 in
    // the high halves, so the same in-half transpose yields all eight.
    template <int Taps>
    VEL_TARGET_AVX inline void readRowsWide (float* const* memory, __m128i startLow, __m128i startHigh, int real,
                                             __m256* taps) noexcept
    {
        constexpr int length = DelayString::kDelayLength;
        constexpr int mask = DelayString::kDelayMask;
        alignas (16) int index[8];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), startLow);
        _mm_store_si128 (reinterpret_cast<__m128i*> (index + 4), startHigh);
        const __m128i last = _mm_set1_epi32 (length - 4);
        const bool nearEnd =
            _mm_movemask_epi8 (_mm_or_si128 (_mm_cmpgt_epi32 (startLow, last), _mm_cmpgt_epi32 (startHigh, last))) != 0;
        __m128 row[8];
        for (int l = 0; l < 8; ++l)
        {
            if (l >= real)
            {
                row[l] = _mm_setzero_ps();
                continue;
            }
            const float* line = memory[l];
            const int i = index[l];
            row[l] = ! nearEnd
                         ? _mm_loadu_ps (line + i)
                         : _mm_setr_ps (line[i], line[(i + 1) & mask], line[(i + 2) & mask], line[(i + 3) & mask]);
        }
        __m256 both[4];
        for (int l = 0; l < 4; ++l)
            both[l] = _mm256_insertf128_ps (_mm256_castps128_ps256 (row[l]), row[l + 4], 1);
        const __m256 low01 = _mm256_unpacklo_ps (both[0], both[1]);
        const __m256 low23 = _mm256_unpacklo_ps (both[2], both[3]);
        taps[0] = _mm256_shuffle_ps (low01, low23, _MM_SHUFFLE (1, 0, 1, 0));
        taps[1] = _mm256_shuffle_ps (low01, low23, _MM_SHUFFLE (3, 2, 3, 2));
        if constexpr (Taps == 4)
        {
            const __m256 high01 = _mm256_unpackhi_ps (both[0], both[1]);
            const __m256 high23 = _mm256_unpackhi_ps (both[2], both[3]);
            taps[2] = _mm256_shuffle_ps (high01, high23, _MM_SHUFFLE (1, 0, 1, 0));
            taps[3] = _mm256_shuffle_ps (high01, high23, _MM_SHUFFLE (3, 2, 3, 2));
        }
    }

} // namespace

// stepLanes<2> with all eight lanes in one vector: the same operations in
// the same order, half the instructions. The delay-line indices stay in two
// four-lane halves (AVX has no eight-lane integer arithmetic).
VEL_TARGET_AVX void DelayString::stepLanesWide (Lanes& lanes, int from, int n) noexcept
{
    constexpr int mask = kDelayMask;
    const int used = lanes.active;
    auto& fields = lanes.fields;
    float* const* const memory = lanes.memory;

    __m256 delay = _mm256_load_ps (fields[0]);
    __m256 pickup = _mm256_load_ps (fields[1]);
    __m256 compensation = _mm256_load_ps (fields[2]);
    const __m256 delayStep = _mm256_load_ps (fields[3]);
    const __m256 pickupStep = _mm256_load_ps (fields[4]);
    const __m256 compensationStep = _mm256_load_ps (fields[5]);
    __m256 s1 = _mm256_load_ps (fields[6]);
    __m256 s2 = _mm256_load_ps (fields[7]);
    __m256 damping = _mm256_load_ps (fields[8]);
    const __m256 dampingStep = _mm256_load_ps (fields[9]);
    __m256 brightness = _mm256_load_ps (fields[10]);
    const __m256 brightnessStep = _mm256_load_ps (fields[11]);
    const __m256 g = _mm256_load_ps (fields[12]);
    const __m256 r = _mm256_load_ps (fields[13]);
    const __m256 h = _mm256_load_ps (fields[14]);
    __m256 state1 = _mm256_load_ps (fields[15]);
    __m256 state2 = _mm256_load_ps (fields[16]);
    __m128i writeLow = _mm_load_si128 (reinterpret_cast<const __m128i*> (lanes.write));
    __m128i writeHigh = _mm_load_si128 (reinterpret_cast<const __m128i*> (lanes.write + 4));

    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 quarter = _mm256_set1_ps (0.25f);
    const __m128i minusOne = _mm_set1_epi32 (-1);
    const __m128i maskV = _mm_set1_epi32 (mask);
    for (int i = from; i < n; ++i)
    {
        delay = _mm256_add_ps (delay, delayStep);
        pickup = _mm256_add_ps (pickup, pickupStep);
        compensation = _mm256_add_ps (compensation, compensationStep);

        const __m256 readDelay = _mm256_sub_ps (_mm256_mul_ps (delay, compensation), one);
        const __m256i whole = _mm256_cvttps_epi32 (readDelay);
        const __m256 t = _mm256_sub_ps (readDelay, _mm256_cvtepi32_ps (whole));
        const __m128i wholeLow = _mm256_castsi256_si128 (whole);
        const __m128i wholeHigh = _mm256_extractf128_si256 (whole, 1);
        __m256 tap[4];
        readRowsWide<4> (memory, _mm_and_si128 (_mm_add_epi32 (writeLow, _mm_add_epi32 (wholeLow, minusOne)), maskV),
                         _mm_and_si128 (_mm_add_epi32 (writeHigh, _mm_add_epi32 (wholeHigh, minusOne)), maskV), used,
                         tap);
        const __m256 read = hermite (tap, t);

        const __m256 s = _mm256_add_ps (read, _mm256_load_ps (lanes.input[i]));
        const __m256 y = _mm256_mul_ps (
            damping, _mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_add_ps (one, brightness), half), s1),
                                    _mm256_mul_ps (_mm256_mul_ps (_mm256_sub_ps (one, brightness), quarter),
                                                   _mm256_add_ps (s, s2))));
        s2 = s1;
        s1 = s;
        damping = _mm256_add_ps (damping, dampingStep);
        brightness = _mm256_add_ps (brightness, brightnessStep);

        const __m256 lp = loopLowPass (y, g, r, h, state1, state2);

        alignas (32) float written[8];
        alignas (16) int writeIndex[8];
        _mm256_store_ps (written, lp);
        _mm_store_si128 (reinterpret_cast<__m128i*> (writeIndex), writeLow);
        _mm_store_si128 (reinterpret_cast<__m128i*> (writeIndex + 4), writeHigh);
        for (int l = 0; l < used; ++l)
            memory[l][writeIndex[l]] = written[l];
        writeLow = _mm_and_si128 (_mm_add_epi32 (writeLow, minusOne), maskV);
        writeHigh = _mm_and_si128 (_mm_add_epi32 (writeHigh, minusOne), maskV);

        const __m256 pickupDelay = _mm256_max_ps (one, _mm256_mul_ps (delay, pickup));
        const __m256i tapAt = _mm256_cvttps_epi32 (pickupDelay);
        const __m256 frac = _mm256_sub_ps (pickupDelay, _mm256_cvtepi32_ps (tapAt));
        readRowsWide<2> (memory, _mm_and_si128 (_mm_add_epi32 (writeLow, _mm256_castsi256_si128 (tapAt)), maskV),
                         _mm_and_si128 (_mm_add_epi32 (writeHigh, _mm256_extractf128_si256 (tapAt, 1)), maskV), used,
                         tap);
        const __m256 pickupNewest = _mm256_add_ps (tap[0], _mm256_mul_ps (_mm256_sub_ps (tap[1], tap[0]), frac));

        _mm256_store_ps (lanes.output[i], lp);
        _mm256_store_ps (lanes.pickupOutput[i], pickupNewest);
    }

    _mm256_store_ps (fields[0], delay);
    _mm256_store_ps (fields[1], pickup);
    _mm256_store_ps (fields[2], compensation);
    _mm256_store_ps (fields[6], s1);
    _mm256_store_ps (fields[7], s2);
    _mm256_store_ps (fields[8], damping);
    _mm256_store_ps (fields[10], brightness);
    _mm256_store_ps (fields[15], state1);
    _mm256_store_ps (fields[16], state2);
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes.write), writeLow);
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes.write + 4), writeHigh);
}
#endif

bool DelayString::useWideVectors (bool wide) noexcept
{
    return vectorChoice.choose (wide);
}

#if VEL_SSE2_PATHS
void DelayString::runLanes (Lanes& lanes, int n, float pickupTarget, bool held) noexcept
{
    #if VEL_AVX_PATHS
    lanes.lastKept = false;
    if (vectorChoice.wide())
    {
        // Held lanes need nothing gathered: the ramp steps are made below.
        if (! held)
            gatherLanes (lanes, n, pickupTarget, held, false);
        const int done = stepLanesBlocked (lanes, n, pickupTarget);
        if (done < n)
        {
            gatherInputs (lanes, done, n, 8);
            stepLanesWide (lanes, done, n);
        }
        // Blocked to the end, the chunk left nothing to scatter.
        if (done < n || ! lanes.lastKept)
            scatterLanes (lanes, done, n);
        return;
    }
    #endif
    const int width = lanes.active > 4 ? 8 : 4;
    gatherLanes (lanes, n, pickupTarget, held, true);
    gatherInputs (lanes, 0, n, width);
    if (width == 8)
        stepLanes<2> (lanes, n);
    else
        stepLanes<1> (lanes, n);
    scatterLanes (lanes, 0, n);
}
#endif

void DelayString::holdLanes (Lanes& lanes) noexcept
{
    if (lanes.held > 0)
        flushLanes (lanes);
    for (int k = 0; k < lanes.active; ++k)
        lanes.strings[k]->release();
    auto& fields = lanes.fields;
    for (int k = 0; k < Lanes::kWidth; ++k)
    {
        DelayString& s = *lanes.strings[k < lanes.active ? k : 0];
        lanes.memory[k] = s.line.data();
        lanes.write[k] = s.writeIndex;
        fields[Lanes::kDelay][k] = s.interpolatedDelay;
        fields[Lanes::kPickup][k] = s.interpolatedPosition;
        fields[Lanes::kCompensation][k] = s.compensation;
        fields[Lanes::kDamping][k] = s.runningDamping;
        fields[Lanes::kBrightness][k] = s.runningBrightness;
        fields[Lanes::kFirPrevious1][k] = s.firPrevious1;
        fields[Lanes::kFirPrevious2][k] = s.firPrevious2;
        fields[Lanes::kFilterG][k] = s.loopFilter.g;
        fields[Lanes::kFilterR][k] = s.loopFilter.r;
        fields[Lanes::kFilterH][k] = s.loopFilter.h;
        fields[Lanes::kFilterState1][k] = s.loopFilter.state1;
        fields[Lanes::kFilterState2][k] = s.loopFilter.state2;
        fields[Lanes::kDelayTarget][k] = s.loopDelay;
        fields[Lanes::kCompensationTarget][k] = s.loopCompensation;
        fields[Lanes::kDampingTarget][k] = s.loopDamping;
        fields[Lanes::kBrightnessTarget][k] = s.loopBrightness;
        fields[Lanes::kPreviousOutput][k] = s.previousOutput;
        fields[Lanes::kNewestOutput][k] = s.newestOutput;
        fields[Lanes::kPreviousPickup][k] = s.previousPickup;
        fields[Lanes::kNewestPickup][k] = s.newestPickup;
    }
    for (int k = 0; k < lanes.active; ++k)
    {
        lanes.heldStrings[k] = lanes.strings[k];
        lanes.strings[k]->heldBy = &lanes;
        lanes.strings[k]->heldLane = k;
    }
    lanes.held = lanes.active;
}

void DelayString::holdNewLoop() noexcept
{
    if (heldBy == nullptr)
        return;
    // This string's tuning has moved: the lanes no longer know that every
    // string they hold was tuned for their tone and decay.
    heldBy->tunedTone = heldBy->tunedDecay = std::numeric_limits<float>::quiet_NaN();
    // Below the loop rate the string leaves the lanes for its own loop.
    if (loopRatio != 1.0f)
    {
        release();
        return;
    }
    // The lanes hold copies of the loop settings, which setLoop has just
    // changed, beside the running values, which stay where they are: as
    // holdLanes would copy them after a flush, for the string's own lane
    // and, for lane 0, the lanes past the real strings, which repeat it.
    Lanes& lanes = *heldBy;
    auto& fields = lanes.fields;
    const auto put = [&fields, this] (int lane) noexcept
    {
        fields[Lanes::kDelayTarget][lane] = loopDelay;
        fields[Lanes::kCompensationTarget][lane] = loopCompensation;
        fields[Lanes::kDampingTarget][lane] = loopDamping;
        fields[Lanes::kBrightnessTarget][lane] = loopBrightness;
        fields[Lanes::kFilterG][lane] = loopFilter.g;
        fields[Lanes::kFilterR][lane] = loopFilter.r;
        fields[Lanes::kFilterH][lane] = loopFilter.h;
    };
    put (heldLane);
    if (heldLane == 0)
        for (int lane = lanes.held; lane < Lanes::kWidth; ++lane)
            put (lane);
}

void DelayString::flushLanes (Lanes& lanes) noexcept
{
    const auto& fields = lanes.fields;
    for (int k = 0; k < lanes.held; ++k)
    {
        DelayString& s = *lanes.heldStrings[k];
        s.phase = 1.0f;
        s.interpolatedDelay = fields[Lanes::kDelay][k];
        s.interpolatedPosition = fields[Lanes::kPickup][k];
        s.compensation = fields[Lanes::kCompensation][k];
        s.firPrevious1 = fields[Lanes::kFirPrevious1][k];
        s.firPrevious2 = fields[Lanes::kFirPrevious2][k];
        s.runningDamping = fields[Lanes::kDamping][k];
        s.runningBrightness = fields[Lanes::kBrightness][k];
        s.loopFilter.state1 = fields[Lanes::kFilterState1][k];
        s.loopFilter.state2 = fields[Lanes::kFilterState2][k];
        s.previousOutput = fields[Lanes::kPreviousOutput][k];
        s.newestOutput = fields[Lanes::kNewestOutput][k];
        s.previousPickup = fields[Lanes::kPreviousPickup][k];
        s.newestPickup = fields[Lanes::kNewestPickup][k];
        s.writeIndex = lanes.write[k];
        s.heldBy = nullptr;
    }
    lanes.held = 0;
}

void DelayString::processTogether (const Job* jobs, int count, float tone, float decay, float position, int n) noexcept
{
    // The side-by-side loop keeps a chunk's samples in fixed arrays.
    if (n > Lanes::kMaxSamples)
    {
        for (int k = 0; k < count; ++k)
            jobs[k].string->process (jobs[k].f0, tone, decay, position, jobs[k].x, jobs[k].out, jobs[k].aux, n);
        return;
    }

#if VEL_SSE2_PATHS
    // The usual chunk (the same strings as the lanes hold, held notes under
    // steady controls) goes straight into the lanes, as the general path
    // below would put it there, in one pass. Held strings loop at the loop
    // rate, and were all tuned for the lanes' tone and decay.
    if (n > 0 && count > 0 && count == jobs[0].string->ownLanes->held)
    {
        Lanes& lanes = *jobs[0].string->ownLanes;
        bool steady = tone == lanes.tunedTone && decay == lanes.tunedDecay;
        for (int k = 0; k < count; ++k)
        {
            // The pitch compared bit for bit, which is cheaper and as good:
            // the same pitch is the same bits (the strings keep copies), and
            // a string at a NaN pitch never stays in the lanes. The lanes'
            // strings are read only when they take other strings, which the
            // path below fills in anew.
            const Job& job = jobs[k];
            steady = steady & (job.string == lanes.heldStrings[k])
                     & (std::bit_cast<std::uint32_t> (job.f0) == std::bit_cast<std::uint32_t> (job.string->tunedF0));
            lanes.x[k] = job.x;
            lanes.out[k] = job.out;
            lanes.aux[k] = job.aux;
        }
        if (steady)
        {
            lanes.active = count;
            runLanes (lanes, n, pickupPosition (position), true);
            return;
        }
    }
#endif

    // The strings whose pitch or controls moved search side by side; their
    // results go where prepare() looks for them.
    {
        DelayString* searched[kMaxJobs];
        int pending = 0;
        for (int k = 0; k < count; ++k)
        {
            DelayString& string = *jobs[k].string;
            if (pending < kMaxJobs
                && (jobs[k].f0 != string.tunedF0 || tone != string.tunedTone || decay != string.tunedDecay))
            {
                searched[pending++] = &string;
                string.tunedF0 = jobs[k].f0;
            }
        }
        // Held notes under steady controls search nothing.
        if (pending > 0)
        {
            TuningSearch searches[kMaxJobs];
            for (int j = 0; j < pending; ++j)
                searches[j].start (searched[j]->tunedF0);
            const TuningControls controls (tone, decay);
            for (int evaluation = 0; evaluation < kTuningEvaluations; ++evaluation)
                for (int j = 0; j < pending; ++j)
                    if (searches[j].searching)
                        searches[j].evaluate (controls);
            for (int j = 0; j < pending; ++j)
            {
                DelayString& string = *searched[j];
                string.tunedFrequency = searches[j].f;
                string.tunedTone = tone;
                string.tunedDecay = decay;
                string.setLoop (static_cast<float> (string.tunedFrequency), tone, decay);
                string.holdNewLoop();
            }
        }
    }

#if VEL_SSE2_PATHS
    // The strings whose loop advances every sample step side by side, and
    // prepare() is not needed for them: their ramps are made in gatherLanes.
    // A chunk of no samples changes none of them.
    // The first string's lane block keeps the lanes' running values between
    // chunks.
    Lanes& lanes = *jobs[0].string->ownLanes;
    lanes.active = 0;
    const float pickupTarget = pickupPosition (position);
    for (int k = 0; k < count; ++k)
    {
        const Job& job = jobs[k];
        // Below the loop rate the loop steps on its own phase: that string
        // keeps to the single-string loop.
        if (job.string->loopRatio != 1.0f)
        {
            job.string->process (job.f0, tone, decay, position, job.x, job.out, job.aux, n);
            continue;
        }
        if (n == 0)
            continue;
        const int lane = lanes.active++;
        lanes.strings[lane] = job.string;
        lanes.x[lane] = job.x;
        lanes.out[lane] = job.out;
        lanes.aux[lane] = job.aux;
        if (lanes.active == Lanes::kWidth)
        {
            runLanes (lanes, n, pickupTarget, false);
            lanes.active = 0;
        }
    }
    // Every string here is now tuned for these controls; with no more of
    // them than lanes, the lanes hold the ones that stepped in them.
    if (lanes.active > 0)
    {
        runLanes (lanes, n, pickupTarget, false);
        if (count <= Lanes::kWidth)
        {
            lanes.tunedTone = tone;
            lanes.tunedDecay = decay;
        }
    }
#else
    for (int k = 0; k < count; ++k)
        jobs[k].string->process (jobs[k].f0, tone, decay, position, jobs[k].x, jobs[k].out, jobs[k].aux, n);
#endif
}
} // namespace vel
