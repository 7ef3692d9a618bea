// The grain scheduler and the six grain slots of "bacterio".
#include "engine/excite/Terrazzo.h"

#include "engine/dsp/VectorPaths.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace vel
{
namespace
{
    // The AVX build wherever the processor has it; tests may choose the other.
    dsplib::AvxChoice vectorChoice;
    // Steady grains summed together in one pass; tests may sum them one
    // by one.
    bool together = true;
} // namespace

namespace
{
    constexpr float kRate = 48000.0f;
    constexpr double kRing = static_cast<double> (kGrainBufferLength);
    // Shortest grain (10 ms), the plucky attack (2 ms) and the guard kept
    // between a grain's reads and the write head.
    constexpr unsigned kShortestGrain = 480;
    constexpr float kAttack = 96.0f;
    constexpr double kGuard = 480.0;
    // Grains start at most half a second further back than they need to.
    constexpr double kScatter = 24000.0;
    // How far past the current stretch a grain's next words are fetched.
    constexpr std::int32_t kPrefetchSamples = 16;
    constexpr auto kLength = static_cast<std::int32_t> (kGrainBufferLength);

    [[nodiscard]] double wrapped (double position) noexcept
    {
        while (position < 0.0)
            position += kRing;
        while (position >= kRing)
            position -= kRing;
        return position;
    }

    // sin^2 (pi x) for x in 0 .. 1, as cos^2 (pi (x - 1/2)) by its series to
    // the z^10 term: within 5e-7 of the true curve.
    [[nodiscard]] float smoothEnvelope (float x) noexcept
    {
        const float z = std::numbers::pi_v<float> * (x - 0.5f);
        const float z2 = z * z;
        const float c =
            1.0f
            + z2 * (-0.5f + z2 * (1.0f / 24.0f + z2 * (-1.0f / 720.0f + z2 * (1.0f / 40320.0f - z2 / 3628800.0f))));
        return c * c;
    }

    // Words j, j + Step, j + 2 Step ... and each one's successor, blended by
    // t, for count samples; none of them past either end of the ring.
    template <int Step>
    void readStrided (const float* ringL, const float* ringR, std::int32_t j, float t, float* readL, float* readR,
                      std::size_t count) noexcept
    {
        const float* const left = ringL + j;
        const float* const right = ringR + j;
        for (std::size_t k = 0; k < count; ++k)
        {
            const auto at = static_cast<std::ptrdiff_t> (k) * Step;
            readL[k] = left[at] + (left[at + 1] - left[at]) * t;
            readR[k] = right[at] + (right[at + 1] - right[at]) * t;
        }
    }

    constexpr bool wholeSpeeds()
    {
        for (const double speed : Terrazzo::kSpeed)
            if (speed != 1.0 && speed != 2.0)
                return false;
        return true;
    }
    static_assert (wholeSpeeds(), "grains read evenly spaced words at 1 or 2 samples per sample");

    // Each slot's step through the ring, in words per sample.
    constexpr std::array<std::int32_t, kGrainSlotCount> kSteps{ 1, -1, 2, 1, -2, -1 };
    constexpr bool stepsMatch()
    {
        for (std::size_t k = 0; k < kGrainSlotCount; ++k)
            if (static_cast<double> (kSteps[k]) != Terrazzo::kSpeed[k] * Terrazzo::kDir[k])
                return false;
        return true;
    }
    static_assert (stepsMatch(), "a slot's step is its speed times its direction");

    void readEvenly (const float* ringL, const float* ringR, std::int32_t j, std::int32_t step, float t, float* readL,
                     float* readR, std::size_t count) noexcept
    {
        switch (step)
        {
            case 1:
                readStrided<1> (ringL, ringR, j, t, readL, readR, count);
                break;
            case -1:
                readStrided<-1> (ringL, ringR, j, t, readL, readR, count);
                break;
            case 2:
                readStrided<2> (ringL, ringR, j, t, readL, readR, count);
                break;
            default:
                readStrided<-2> (ringL, ringR, j, t, readL, readR, count);
                break;
        }
    }

    // The smooth grain's whole stretch in one pass: read, envelope and sum,
    // with nothing stored between them; the same operations as reading,
    // enveloping and summing in turn.
    template <int Step>
    inline float sumSmoothOne (const float* left, const float* right, std::int32_t k, float t, std::int32_t age,
                               float inverseLength, float leftGain, float rightGain, float* outL, float* outR) noexcept
    {
        const auto at = static_cast<std::ptrdiff_t> (k) * Step;
        const float readL = left[at] + (left[at + 1] - left[at]) * t;
        const float readR = right[at] + (right[at + 1] - right[at]) * t;
        const float envelope = smoothEnvelope (static_cast<float> (age + k) * inverseLength);
        outL[k] += envelope * readL * leftGain;
        outR[k] += envelope * readR * rightGain;
        return envelope;
    }

#if VEL_SSE2_PATHS
    // Four samples' words at k and their successors: two loads and a
    // shuffle whatever the step, inside the span the caller checked.
    template <int Step>
    inline void wordsAt (const float* ring, std::int32_t k, __m128& word, __m128& next) noexcept
    {
        if constexpr (Step == 1)
        {
            word = _mm_loadu_ps (ring + k);
            next = _mm_loadu_ps (ring + k + 1);
        }
        else if constexpr (Step == -1)
        {
            const __m128 reversed = _mm_loadu_ps (ring - k - 3);
            const __m128 reversedNext = _mm_loadu_ps (ring - k - 2);
            word = _mm_shuffle_ps (reversed, reversed, _MM_SHUFFLE (0, 1, 2, 3));
            next = _mm_shuffle_ps (reversedNext, reversedNext, _MM_SHUFFLE (0, 1, 2, 3));
        }
        else if constexpr (Step == 2)
        {
            const __m128 low = _mm_loadu_ps (ring + 2 * k);
            const __m128 high = _mm_loadu_ps (ring + 2 * k + 4);
            word = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
            next = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
        }
        else
        {
            const __m128 low = _mm_loadu_ps (ring - 2 * k - 6);
            const __m128 high = _mm_loadu_ps (ring - 2 * k - 2);
            word = _mm_shuffle_ps (high, low, _MM_SHUFFLE (0, 2, 0, 2));
            next = _mm_shuffle_ps (high, low, _MM_SHUFFLE (1, 3, 1, 3));
        }
    }

    inline __m128 smoothEnvelope4 (__m128 x) noexcept
    {
        const __m128 z = _mm_mul_ps (_mm_set1_ps (std::numbers::pi_v<float>), _mm_sub_ps (x, _mm_set1_ps (0.5f)));
        const __m128 z2 = _mm_mul_ps (z, z);
        __m128 c = _mm_sub_ps (_mm_set1_ps (1.0f / 40320.0f), _mm_div_ps (z2, _mm_set1_ps (3628800.0f)));
        c = _mm_add_ps (_mm_set1_ps (-1.0f / 720.0f), _mm_mul_ps (z2, c));
        c = _mm_add_ps (_mm_set1_ps (1.0f / 24.0f), _mm_mul_ps (z2, c));
        c = _mm_add_ps (_mm_set1_ps (-0.5f), _mm_mul_ps (z2, c));
        c = _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (z2, c));
        return _mm_mul_ps (c, c);
    }

    // Where a steady grain reads in this stretch (its words from the
    // first one on and the fraction between neighbours) and its position.
    // While a grain is steady its position stays inside the ring with no
    // wrapping (see findSteadyStretch), and so do its words and the words
    // asked for ahead.
    struct SteadyRead
    {
        const float* left;
        const float* right;
        float fraction;
        double position;
    };

    template <int Step>
    inline SteadyRead steadyRead (const GrainSlot& g, const float* ringL, const float* ringR,
                                  std::int32_t total) noexcept
    {
        // The position's whole part and fraction as findSteadyStretch left
        // them for the steady stretch (see there).
        const float* const left = ringL + g.steadyWhole;
        const float* const right = ringR + g.steadyWhole;
        // Six grains read twelve streams far behind the write head, too many
        // for the processor to follow on its own; the words of the next
        // chunk or two are asked for now.
        const std::ptrdiff_t ahead = Step * (total - 1 + kPrefetchSamples);
        _mm_prefetch (reinterpret_cast<const char*> (left + ahead), _MM_HINT_T0);
        _mm_prefetch (reinterpret_cast<const char*> (right + ahead), _MM_HINT_T0);
        return { left, right, g.steadyFraction, g.readPosition };
    }

    // A steady grain's slot after a stretch of total samples whose last
    // envelope was last, as sumEachSlot leaves it (whose wrap of the
    // position a steady grain never needs). Its speed is its step, so its
    // speed times total is exactly the step times total.
    template <int Step>
    inline void finishSteady (GrainSlot& g, double position, std::int32_t total, float last) noexcept
    {
        g.envelope = last;
        g.age += static_cast<unsigned> (total);
        g.active = g.age < g.length;
        g.readPosition = position + static_cast<double> (Step * total);
        g.steadyWhole += Step * total;
    }

    // Four samples of a steady grain from k on added into the sums (or,
    // where they are still to be cleared, into 0), with the operations of
    // sumSmoothStrided; returns their envelopes.
    template <int Step>
    inline __m128 addSteadyFour (const SteadyRead& run, const GrainSlot& g, std::int32_t k, float* sumL, float* sumR,
                                 bool clear) noexcept
    {
        __m128 wordL, nextL, wordR, nextR;
        wordsAt<Step> (run.left, k, wordL, nextL);
        wordsAt<Step> (run.right, k, wordR, nextR);
        const __m128 fraction = _mm_set1_ps (run.fraction);
        const __m128 readL = _mm_add_ps (wordL, _mm_mul_ps (_mm_sub_ps (nextL, wordL), fraction));
        const __m128 readR = _mm_add_ps (wordR, _mm_mul_ps (_mm_sub_ps (nextR, wordR), fraction));
        const __m128i ages =
            _mm_add_epi32 (_mm_set1_epi32 (static_cast<std::int32_t> (g.age) + k), _mm_setr_epi32 (0, 1, 2, 3));
        const __m128 envelope = smoothEnvelope4 (_mm_mul_ps (_mm_cvtepi32_ps (ages), _mm_set1_ps (g.inverseLength)));
        const __m128 beforeL = clear ? _mm_setzero_ps() : _mm_loadu_ps (sumL + k);
        const __m128 beforeR = clear ? _mm_setzero_ps() : _mm_loadu_ps (sumR + k);
        _mm_storeu_ps (sumL + k,
                       _mm_add_ps (beforeL, _mm_mul_ps (_mm_mul_ps (envelope, readL), _mm_set1_ps (g.leftGain))));
        _mm_storeu_ps (sumR + k,
                       _mm_add_ps (beforeR, _mm_mul_ps (_mm_mul_ps (envelope, readR), _mm_set1_ps (g.rightGain))));
        return envelope;
    }

    [[nodiscard]] inline float lastOfFour (__m128 x) noexcept
    {
        return _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    // Samples from k to total one by one; returns the last envelope.
    template <int Step>
    inline float addSteadySingles (const SteadyRead& run, const GrainSlot& g, std::int32_t k, std::int32_t total,
                                   float* sumL, float* sumR, bool clear, float last) noexcept
    {
        const auto age = static_cast<std::int32_t> (g.age);
        for (; k < total; ++k)
        {
            if (clear)
                sumL[k] = sumR[k] = 0.0f;
            last = sumSmoothOne<Step> (run.left, run.right, k, run.fraction, age, g.inverseLength, g.leftGain,
                                       g.rightGain, sumL, sumR);
        }
        return last;
    }

    // One steady grain's whole stretch added into the sums, four samples
    // at a time and then one by one, and its slot moved on.
    template <int Step>
    inline void addSteadyGrain (GrainSlot& g, const float* ringL, const float* ringR, float* sumL, float* sumR,
                                std::int32_t total, bool clear) noexcept
    {
        const SteadyRead run = steadyRead<Step> (g, ringL, ringR, total);
        std::int32_t k = 0;
        float last = 0.0f;
        for (; k + 4 <= total; k += 4)
            last = lastOfFour (addSteadyFour<Step> (run, g, k, sumL, sumR, clear));
        last = addSteadySingles<Step> (run, g, k, total, sumL, sumR, clear, last);
        finishSteady<Step> (g, run.position, total, last);
    }

    // Every active grain in slot order (the order in which the
    // grain-by-grain pass adds them), each with its own step known here.
    // Sums still to be cleared take the first grain as it is added to 0.
    template <std::size_t... K>
    inline void addSteadyGrains (GrainSlot* slots, const float* ringL, const float* ringR, float* sumL, float* sumR,
                                 std::int32_t total, bool clear, std::index_sequence<K...>) noexcept
    {
        ((slots[K].active
              ? (addSteadyGrain<kSteps[K]> (slots[K], ringL, ringR, sumL, sumR, total, clear), clear = false)
              : false),
         ...);
        if (clear)
            std::fill_n (sumL, total, 0.0f), std::fill_n (sumR, total, 0.0f);
    }

    #if VEL_AVX_PATHS
    // x end for end.
    VEL_TARGET_AVX inline __m256 reversed8 (__m256 x) noexcept
    {
        return _mm256_permute_ps (_mm256_permute2f128_ps (x, x, 0x01), _MM_SHUFFLE (0, 1, 2, 3));
    }

    // Eight samples' words at k and their successors, from two loads and
    // fixed permutations whatever the step, inside the span the caller
    // checked: a reverse read turns its vector end for end, a double-speed
    // read gathers the even and the odd words of sixteen.
    template <int Step>
    VEL_TARGET_AVX inline void wordsAt8 (const float* ring, std::int32_t k, __m256& word, __m256& next) noexcept
    {
        if constexpr (Step == 1)
        {
            word = _mm256_loadu_ps (ring + k);
            next = _mm256_loadu_ps (ring + k + 1);
        }
        else if constexpr (Step == -1)
        {
            word = reversed8 (_mm256_loadu_ps (ring - k - 7));
            next = reversed8 (_mm256_loadu_ps (ring - k - 6));
        }
        else if constexpr (Step == 2)
        {
            const __m256 a = _mm256_loadu_ps (ring + 2 * k);
            const __m256 b = _mm256_loadu_ps (ring + 2 * k + 8);
            const __m256 early = _mm256_permute2f128_ps (a, b, 0x20);
            const __m256 late = _mm256_permute2f128_ps (a, b, 0x31);
            word = _mm256_shuffle_ps (early, late, _MM_SHUFFLE (2, 0, 2, 0));
            next = _mm256_shuffle_ps (early, late, _MM_SHUFFLE (3, 1, 3, 1));
        }
        else
        {
            const __m256 low = _mm256_loadu_ps (ring - 2 * k - 14);
            const __m256 high = _mm256_loadu_ps (ring - 2 * k - 6);
            const __m256 early = _mm256_permute2f128_ps (high, low, 0x20);
            const __m256 late = _mm256_permute2f128_ps (high, low, 0x31);
            word = _mm256_shuffle_ps (late, early, _MM_SHUFFLE (0, 2, 0, 2));
            next = _mm256_shuffle_ps (late, early, _MM_SHUFFLE (1, 3, 1, 3));
        }
    }

    VEL_TARGET_AVX inline __m256 smoothEnvelope8 (__m256 x) noexcept
    {
        const __m256 z =
            _mm256_mul_ps (_mm256_set1_ps (std::numbers::pi_v<float>), _mm256_sub_ps (x, _mm256_set1_ps (0.5f)));
        const __m256 z2 = _mm256_mul_ps (z, z);
        __m256 c = _mm256_sub_ps (_mm256_set1_ps (1.0f / 40320.0f), _mm256_div_ps (z2, _mm256_set1_ps (3628800.0f)));
        c = _mm256_add_ps (_mm256_set1_ps (-1.0f / 720.0f), _mm256_mul_ps (z2, c));
        c = _mm256_add_ps (_mm256_set1_ps (1.0f / 24.0f), _mm256_mul_ps (z2, c));
        c = _mm256_add_ps (_mm256_set1_ps (-0.5f), _mm256_mul_ps (z2, c));
        c = _mm256_add_ps (_mm256_set1_ps (1.0f), _mm256_mul_ps (z2, c));
        return _mm256_mul_ps (c, c);
    }

    // Eight samples' words blended by the fraction. Blending is the same
    // lane by lane, so a reverse read blends its words as they lie and
    // turns the blend end for end, once instead of twice.
    template <int Step>
    VEL_TARGET_AVX inline __m256 readAt8 (const float* ring, std::int32_t k, __m256 fraction) noexcept
    {
        if constexpr (Step == -1)
        {
            const __m256 word = _mm256_loadu_ps (ring - k - 7);
            const __m256 next = _mm256_loadu_ps (ring - k - 6);
            return reversed8 (_mm256_add_ps (word, _mm256_mul_ps (_mm256_sub_ps (next, word), fraction)));
        }
        else
        {
            __m256 word, next;
            wordsAt8<Step> (ring, k, word, next);
            return _mm256_add_ps (word, _mm256_mul_ps (_mm256_sub_ps (next, word), fraction));
        }
    }

    // Eight samples of a steady grain from k on, as addSteadyFour does
    // four. The ages are whole numbers far below 2^24, so the age of the
    // first sample plus 0 .. 7 in float is exactly each age converted.
    template <int Step>
    VEL_TARGET_AVX inline __m256 addSteadyEight (const SteadyRead& run, const GrainSlot& g, std::int32_t k, float* sumL,
                                                 float* sumR, bool clear) noexcept
    {
        const __m256 fraction = _mm256_set1_ps (run.fraction);
        const __m256 readL = readAt8<Step> (run.left, k, fraction);
        const __m256 readR = readAt8<Step> (run.right, k, fraction);
        const auto first = static_cast<float> (static_cast<std::int32_t> (g.age) + k);
        const __m256 ages =
            _mm256_add_ps (_mm256_set1_ps (first), _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
        const __m256 envelope = smoothEnvelope8 (_mm256_mul_ps (ages, _mm256_broadcast_ss (&g.inverseLength)));
        const __m256 beforeL = clear ? _mm256_setzero_ps() : _mm256_loadu_ps (sumL + k);
        const __m256 beforeR = clear ? _mm256_setzero_ps() : _mm256_loadu_ps (sumR + k);
        _mm256_storeu_ps (sumL + k, _mm256_add_ps (beforeL, _mm256_mul_ps (_mm256_mul_ps (envelope, readL),
                                                                           _mm256_broadcast_ss (&g.leftGain))));
        _mm256_storeu_ps (sumR + k, _mm256_add_ps (beforeR, _mm256_mul_ps (_mm256_mul_ps (envelope, readR),
                                                                           _mm256_broadcast_ss (&g.rightGain))));
        return envelope;
    }

    // What a stretch's length is known to be: anything, a whole number of
    // eights (no tails), or one eight (no loop), the render call of the
    // 8-sample control chunks.
    enum class Stretch
    {
        any,
        wholeEights,
        oneEight
    };

    // addSteadyGrain eight samples at a time, then (for any length) four
    // and then one by one.
    template <int Step, Stretch Known>
    VEL_TARGET_AVX inline void addSteadyGrainAvx (GrainSlot& g, const float* ringL, const float* ringR, float* sumL,
                                                  float* sumR, std::int32_t count, bool clear) noexcept
    {
        const std::int32_t total = Known == Stretch::oneEight ? 8 : count;
        const SteadyRead run = steadyRead<Step> (g, ringL, ringR, total);
        std::int32_t k = 0;
        float last = 0.0f;
        if (Known != Stretch::any || total >= 8)
        {
            __m256 envelope;
            do
            {
                envelope = addSteadyEight<Step> (run, g, k, sumL, sumR, clear);
                k += 8;
            } while (k + 8 <= total);
            last = lastOfFour (_mm256_extractf128_ps (envelope, 1));
        }
        if constexpr (Known == Stretch::any)
        {
            if (k + 4 <= total)
            {
                last = lastOfFour (addSteadyFour<Step> (run, g, k, sumL, sumR, clear));
                k += 4;
            }
            last = addSteadySingles<Step> (run, g, k, total, sumL, sumR, clear, last);
        }
        finishSteady<Step> (g, run.position, total, last);
    }

    // Always inlined, so that playSteadyBlockAvx is one function;
    // addSteadyGrainsAvx is the same for callers without AVX.
    template <Stretch Known, std::size_t... K>
    [[gnu::always_inline]] VEL_TARGET_AVX inline void
        addSteadyGrainsInlineAvx (GrainSlot* slots, const float* ringL, const float* ringR, float* sumL, float* sumR,
                                  std::int32_t total, bool clear, std::index_sequence<K...>) noexcept
    {
        ((slots[K].active
              ? (addSteadyGrainAvx<kSteps[K], Known> (slots[K], ringL, ringR, sumL, sumR, total, clear), clear = false)
              : false),
         ...);
        if (clear)
            std::fill_n (sumL, total, 0.0f), std::fill_n (sumR, total, 0.0f);
    }

    template <Stretch Known, std::size_t... K>
    VEL_TARGET_AVX void addSteadyGrainsAvx (GrainSlot* slots, const float* ringL, const float* ringR, float* sumL,
                                            float* sumR, std::int32_t total, bool clear,
                                            std::index_sequence<K...> order) noexcept
    {
        addSteadyGrainsInlineAvx<Known> (slots, ringL, ringR, sumL, sumR, total, clear, order);
    }

    // The constants of smoothEnvelope8 and the ages' ramp, set up once for
    // a block rather than for each grain.
    struct EnvelopeTerms
    {
        __m256 ramp, minusHalf, pi, divisor, c8, c6, c4, one;
    };

    VEL_TARGET_AVX inline EnvelopeTerms envelopeTerms() noexcept
    {
        EnvelopeTerms terms{ _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f),
                             _mm256_set1_ps (-0.5f),
                             _mm256_set1_ps (std::numbers::pi_v<float>),
                             _mm256_set1_ps (3628800.0f),
                             _mm256_set1_ps (1.0f / 40320.0f),
                             _mm256_set1_ps (-1.0f / 720.0f),
                             _mm256_set1_ps (1.0f / 24.0f),
                             _mm256_set1_ps (1.0f) };
        // Left as known constants, they would be broadcast again inside
        // each grain's branch; hidden from the optimiser, they are set up
        // here once (kept in registers, or on the stack where they serve
        // as memory operands).
        const auto hide = [] (__m256& term) noexcept { asm("" : "+x"(term)); };
        hide (terms.ramp);
        hide (terms.minusHalf);
        hide (terms.pi);
        hide (terms.divisor);
        hide (terms.c8);
        hide (terms.c6);
        hide (terms.c4);
        hide (terms.one);
        return terms;
    }

    // A steady grain's one eight of a block of eight added into sums held
    // in registers, with the operations of addSteadyEight (x - 0.5 is
    // x + -0.5 to the bit), and its slot moved on as addSteadyGrainAvx
    // leaves it. The age is whole and far below 2^24: broadcast as an
    // integer and converted in all lanes, it is the float the one-lane
    // conversion gives.
    template <int Step>
    VEL_TARGET_AVX inline void addSteadyEightHeld (GrainSlot& g, const float* ringL, const float* ringR, __m256& sumL,
                                                   __m256& sumR, const EnvelopeTerms& e) noexcept
    {
        const SteadyRead run = steadyRead<Step> (g, ringL, ringR, 8);
        const __m256 fraction = _mm256_set1_ps (run.fraction);
        const __m256 readL = readAt8<Step> (run.left, 0, fraction);
        const __m256 readR = readAt8<Step> (run.right, 0, fraction);
        const __m256 age = _mm256_cvtepi32_ps (_mm256_set1_epi32 (static_cast<std::int32_t> (g.age)));
        const __m256 x = _mm256_mul_ps (_mm256_add_ps (age, e.ramp), _mm256_broadcast_ss (&g.inverseLength));
        const __m256 z = _mm256_mul_ps (e.pi, _mm256_add_ps (x, e.minusHalf));
        const __m256 z2 = _mm256_mul_ps (z, z);
        __m256 c = _mm256_sub_ps (e.c8, _mm256_div_ps (z2, e.divisor));
        c = _mm256_add_ps (e.c6, _mm256_mul_ps (z2, c));
        c = _mm256_add_ps (e.c4, _mm256_mul_ps (z2, c));
        c = _mm256_add_ps (e.minusHalf, _mm256_mul_ps (z2, c));
        c = _mm256_add_ps (e.one, _mm256_mul_ps (z2, c));
        const __m256 envelope = _mm256_mul_ps (c, c);
        sumL = _mm256_add_ps (sumL, _mm256_mul_ps (_mm256_mul_ps (envelope, readL), _mm256_broadcast_ss (&g.leftGain)));
        sumR =
            _mm256_add_ps (sumR, _mm256_mul_ps (_mm256_mul_ps (envelope, readR), _mm256_broadcast_ss (&g.rightGain)));
        finishSteady<Step> (g, run.position, 8, lastOfFour (_mm256_extractf128_ps (envelope, 1)));
    }

    // A whole block of a steady cloud in one pass, its length a whole
    // number of eights: the grains' sums, then recording and mixing as
    // processBlock does four samples at a time. A block of one eight (the
    // render call of 8-sample control chunks) keeps its sums in registers;
    // they start at 0 and take each grain in slot order, as the sums in
    // memory do.
    template <std::size_t... K>
    VEL_TARGET_AVX void playSteadyBlockAvx (GrainSlot* slots, const float* ringL, const float* ringR, float* left,
                                            float* right, float* recordL, float* recordR, std::int32_t n, float mix,
                                            std::index_sequence<K...> order) noexcept
    {
        const __m256 amount = _mm256_set1_ps (mix);
        const __m256 share = _mm256_set1_ps (0.75f);
        if (n == 8)
        {
            const EnvelopeTerms terms = envelopeTerms();
            __m256 sumL = _mm256_setzero_ps(), sumR = _mm256_setzero_ps();
            ((slots[K].active ? addSteadyEightHeld<kSteps[K]> (slots[K], ringL, ringR, sumL, sumR, terms) : void()),
             ...);
            const __m256 l = _mm256_loadu_ps (left);
            const __m256 r = _mm256_loadu_ps (right);
            _mm256_storeu_ps (recordL, l);
            _mm256_storeu_ps (recordR, r);
            _mm256_storeu_ps (
                left, _mm256_add_ps (l, _mm256_mul_ps (_mm256_sub_ps (_mm256_mul_ps (share, sumL), l), amount)));
            _mm256_storeu_ps (
                right, _mm256_add_ps (r, _mm256_mul_ps (_mm256_sub_ps (_mm256_mul_ps (share, sumR), r), amount)));
            return;
        }
        alignas (32) float sumL[32], sumR[32];
        addSteadyGrainsInlineAvx<Stretch::wholeEights> (slots, ringL, ringR, sumL, sumR, n, true, order);
        for (std::int32_t i = 0; i < n; i += 8)
        {
            const __m256 l = _mm256_loadu_ps (left + i);
            const __m256 r = _mm256_loadu_ps (right + i);
            _mm256_storeu_ps (recordL + i, l);
            _mm256_storeu_ps (recordR + i, r);
            _mm256_storeu_ps (
                left + i,
                _mm256_add_ps (
                    l, _mm256_mul_ps (_mm256_sub_ps (_mm256_mul_ps (share, _mm256_load_ps (sumL + i)), l), amount)));
            _mm256_storeu_ps (
                right + i,
                _mm256_add_ps (
                    r, _mm256_mul_ps (_mm256_sub_ps (_mm256_mul_ps (share, _mm256_load_ps (sumR + i)), r), amount)));
        }
    }

    #endif
#endif

    // Returns the envelope of the last sample (count > 0).
    template <int Step>
    float sumSmoothStrided (const float* ringL, const float* ringR, std::int32_t j, float t, std::int32_t age,
                            float inverseLength, float leftGain, float rightGain, float* outL, float* outR,
                            std::size_t count) noexcept
    {
        const float* const left = ringL + j;
        const float* const right = ringR + j;
        const auto total = static_cast<std::int32_t> (count);
        std::int32_t k = 0;
        float last = 0.0f;
#if VEL_SSE2_PATHS
        const __m128 fraction = _mm_set1_ps (t);
        const __m128 inverse = _mm_set1_ps (inverseLength);
        const __m128 gainL = _mm_set1_ps (leftGain);
        const __m128 gainR = _mm_set1_ps (rightGain);
        __m128i ages = _mm_add_epi32 (_mm_set1_epi32 (age), _mm_setr_epi32 (0, 1, 2, 3));
        for (; k + 4 <= total; k += 4)
        {
            __m128 wordL, nextL, wordR, nextR;
            wordsAt<Step> (left, k, wordL, nextL);
            wordsAt<Step> (right, k, wordR, nextR);
            const __m128 readL = _mm_add_ps (wordL, _mm_mul_ps (_mm_sub_ps (nextL, wordL), fraction));
            const __m128 readR = _mm_add_ps (wordR, _mm_mul_ps (_mm_sub_ps (nextR, wordR), fraction));
            const __m128 envelope = smoothEnvelope4 (_mm_mul_ps (_mm_cvtepi32_ps (ages), inverse));
            ages = _mm_add_epi32 (ages, _mm_set1_epi32 (4));
            last = _mm_cvtss_f32 (_mm_shuffle_ps (envelope, envelope, _MM_SHUFFLE (3, 3, 3, 3)));
            _mm_storeu_ps (outL + k,
                           _mm_add_ps (_mm_loadu_ps (outL + k), _mm_mul_ps (_mm_mul_ps (envelope, readL), gainL)));
            _mm_storeu_ps (outR + k,
                           _mm_add_ps (_mm_loadu_ps (outR + k), _mm_mul_ps (_mm_mul_ps (envelope, readR), gainR)));
        }
#endif
        for (; k < total; ++k)
            last = sumSmoothOne<Step> (left, right, k, t, age, inverseLength, leftGain, rightGain, outL, outR);
        return last;
    }

    float sumSmoothEvenly (const float* ringL, const float* ringR, std::int32_t j, std::int32_t step, float t,
                           std::int32_t age, float inverseLength, float leftGain, float rightGain, float* outL,
                           float* outR, std::size_t count) noexcept
    {
        switch (step)
        {
            case 1:
                return sumSmoothStrided<1> (ringL, ringR, j, t, age, inverseLength, leftGain, rightGain, outL, outR,
                                            count);
            case -1:
                return sumSmoothStrided<-1> (ringL, ringR, j, t, age, inverseLength, leftGain, rightGain, outL, outR,
                                             count);
            case 2:
                return sumSmoothStrided<2> (ringL, ringR, j, t, age, inverseLength, leftGain, rightGain, outL, outR,
                                            count);
            default:
                return sumSmoothStrided<-2> (ringL, ringR, j, t, age, inverseLength, leftGain, rightGain, outL, outR,
                                             count);
        }
    }

    // What a stretch changes, field by field: copying the whole record back
    // would read the working copy's freshly written fields with wider loads,
    // which stall until the narrow stores reach the cache.
    inline void storeProgress (GrainSlot& grain, const GrainSlot& g) noexcept
    {
        grain.active = g.active;
        grain.readPosition = g.readPosition;
        grain.age = g.age;
        grain.envelope = g.envelope;
        grain.decay = g.decay;
    }

} // namespace

Terrazzo::Terrazzo()
    : bufferL (kGrainBufferLength, 0.0f)
    , bufferR (kGrainBufferLength, 0.0f)
{
}

bool Terrazzo::useWideVectors (bool wide) noexcept
{
    return vectorChoice.choose (wide);
}

void Terrazzo::sumTogether (bool inOnePass) noexcept
{
    together = inOnePass;
}

void Terrazzo::setSettings (bool plucky, float grainSeconds, float grainHz, float mix) noexcept
{
    pluckySetting = plucky;
    lengthSeconds = grainSeconds;
    rateHz = grainHz;
    mixAmount = mix;
}

void Terrazzo::sync (double beatsPerGrain, double hostBpm, bool hostPlaying, double hostBeat) noexcept
{
    if (beatsPerGrain <= 0.0)
        return;
    rateHz = static_cast<float> (hostBpm / 60.0 / beatsPerGrain);
    if (! hostPlaying)
        return;

    const double beats = hostBeat / beatsPerGrain;
    const auto phase = static_cast<float> (beats - std::floor (beats));
    if (phase >= 0.0f)
    {
        // The phase fell back: a division boundary passed since the last chunk.
        if (phase < spawnPhase - 0.5f)
            spawn();
        spawnPhase = phase;
    }
}

void Terrazzo::spawn() noexcept
{
    const auto k = static_cast<std::size_t> (nextSlot);
    nextSlot = (nextSlot + 1) % kGrainSlotCount;
    steadyFor = 0;
    auto& grain = slots[k];

    grain.length = std::max (static_cast<unsigned> (lengthSeconds * kRate), kShortestGrain);
    grain.age = 0;
    grain.plucky = pluckySetting;
    grain.speed = kSpeed[k] * kDir[k];

    const double length = grain.length;
    grain.decay = 1.0;
    grain.decayStep = std::exp (-5.0 / length);
    grain.inverseLength = 1.0f / static_cast<float> (grain.length);

    const double theta = (std::clamp (static_cast<double> (kPan[k]), -1.0, 1.0) + 1.0) * 0.25 * std::numbers::pi;
    grain.leftGain = static_cast<float> (std::cos (theta));
    grain.rightGain = static_cast<float> (std::sin (theta));

    // Start far enough behind the write head that the grain never reads
    // what is being written: a fast forward grain gains on the head, a
    // reverse one moves away from it but starts its whole span back.
    const double span = length * kSpeed[k];
    double lead, room;
    if (kDir[k] > 0)
    {
        lead = std::max (span - length, 0.0) + kGuard;
        room = kRing - lead - kGuard;
    }
    else
    {
        lead = kGuard;
        room = kRing - kGuard - span - kGuard;
    }

    auto x = randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState = x;
    const double u = (static_cast<double> (static_cast<std::int32_t> (x)) / 2147483648.0 + 1.0) * 0.5;
    const double offset = lead + u * std::clamp (room, 0.0, kScatter);

    grain.readPosition = static_cast<double> (writeAt) - offset;
    grain.active = true;
}

void Terrazzo::process (float* left, float* right, std::size_t n) noexcept
{
    // Render calls are mostly one block: straight there, with nothing kept
    // for a loop that does not run.
    if (n > 0 && n <= kBlock)
        return processBlock (left, right, n);
    processInBlocks (left, right, n);
}

void Terrazzo::processInBlocks (float* left, float* right, std::size_t n) noexcept
{
    for (std::size_t done = 0; done < n;)
    {
        const std::size_t count = std::min (n - done, kBlock);
        processBlock (left + done, right + done, count);
        done += count;
    }
}

// Every grain reads at least 480 samples behind the write head, so what it
// reads is the same whenever in the block the block is recorded; it is
// recorded last, in the same pass as the mix. The slots run one after the
// other over the stretches between spawns, with their state in registers.
void Terrazzo::processBlock (float* left, float* right, std::size_t n) noexcept
{
    const float phaseStep = rateHz / kRate;
#if VEL_AVX_PATHS
    // The render call of 8-sample control chunks, when it starts no grain
    // (the phase after eight steps is below 1, and so then is every one
    // before it, whichever way it moves) in a steady cloud away from the
    // ring's end: straight to the one pass.
    if (n == 8)
    {
        float eighth = spawnPhase;
        for (int k = 0; k < 8; ++k)
            eighth += phaseStep;
        const std::size_t first = writeAt;
        if (eighth < 1.0f && first + 8 <= kGrainBufferLength && vectorChoice.wide())
        {
            spawnPhase = eighth;
            if (! holdsSteady (8))
                return renderBlock (left, right, n, false, false);
            writeAt = first + 8 == kGrainBufferLength ? 0 : first + 8;
            return playSteadyBlockAvx (slots.data(), bufferL.data(), bufferR.data(), left, right,
                                       bufferL.data() + first, bufferR.data() + first, 8, mixAmount,
                                       std::make_index_sequence<kGrainSlotCount>{});
        }
    }
#endif

    // Most blocks start no grain: found ahead, the whole block is one
    // stretch whose sums need no clearing first.
    float phase = spawnPhase;
    std::size_t spawnAt = 0;
    // A phase that only grows reaches 1 inside eight or four steps only if
    // it has reached it after them: eight steps a test, then four, then
    // step by step from the steps that got there.
    if (phaseStep >= 0.0f)
    {
        for (; spawnAt + 8 <= n; spawnAt += 8)
        {
            float eighth = phase;
            for (int k = 0; k < 8; ++k)
                eighth += phaseStep;
            if (eighth >= 1.0f)
                break;
            phase = eighth;
        }
        for (; spawnAt + 4 <= n; spawnAt += 4)
        {
            const float fourth = phase + phaseStep + phaseStep + phaseStep + phaseStep;
            if (fourth >= 1.0f)
                break;
            phase = fourth;
        }
    }
    for (; spawnAt < n; ++spawnAt)
    {
        phase += phaseStep;
        if (phase >= 1.0f)
            break;
    }
    if (spawnAt < n)
        return renderBlock (left, right, n, true, true);

    spawnPhase = phase;
#if VEL_AVX_PATHS
    // The block of a steady cloud between spawns, in whole eights and away
    // from the ring's end, as the render calls of 8-sample control chunks
    // are: summed, recorded and mixed in one pass.
    const std::size_t first = writeAt;
    if ((n & 7) == 0 && first + n <= kGrainBufferLength && vectorChoice.wide())
    {
        if (! holdsSteady (static_cast<std::int32_t> (n)))
            return renderBlock (left, right, n, false, false);
        const std::size_t end = first + n;
        writeAt = end == kGrainBufferLength ? 0 : end;
        return playSteadyBlockAvx (slots.data(), bufferL.data(), bufferR.data(), left, right, bufferL.data() + first,
                                   bufferR.data() + first, static_cast<std::int32_t> (n), mixAmount,
                                   std::make_index_sequence<kGrainSlotCount>{});
    }
#endif
    renderBlock (left, right, n, false, true);
}

// The rest of processBlock: the block in stretches between the grains it
// starts (spawning), else as one stretch the side-by-side pass could not
// take (or, unless trySteady, is known not to take), then recorded and
// mixed.
void Terrazzo::renderBlock (float* left, float* right, std::size_t n, bool spawning, bool trySteady) noexcept
{
    const std::size_t first = writeAt;
    alignas (16) std::array<float, kBlock> sumL, sumR;
    const float phaseStep = rateHz / kRate;
    if (! spawning)
    {
        if (! trySteady || ! sumSmoothSlots (sumL.data(), sumR.data(), 0, n, true))
        {
            sumL.fill (0.0f);
            sumR.fill (0.0f);
            sumEachSlot (sumL.data(), sumR.data(), 0, n);
        }
    }
    else
    {
        sumL.fill (0.0f);
        sumR.fill (0.0f);
        std::size_t from = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            spawnPhase += phaseStep;
            if (spawnPhase >= 1.0f)
            {
                spawnPhase -= 1.0f;
                sumSlots (sumL.data(), sumR.data(), from, i);
                writeAt = (first + i) % kGrainBufferLength;
                spawn();
                from = i;
            }
        }
        sumSlots (sumL.data(), sumR.data(), from, n);
    }

    std::size_t i = 0;
    if (first + n <= kGrainBufferLength)
    {
        float* const recordL = bufferL.data() + first;
        float* const recordR = bufferR.data() + first;
#if VEL_SSE2_PATHS
        const __m128 mix = _mm_set1_ps (mixAmount);
        const __m128 share = _mm_set1_ps (0.75f);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 l = _mm_loadu_ps (left + i);
            const __m128 r = _mm_loadu_ps (right + i);
            _mm_storeu_ps (recordL + i, l);
            _mm_storeu_ps (recordR + i, r);
            _mm_storeu_ps (
                left + i,
                _mm_add_ps (l, _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (share, _mm_load_ps (sumL.data() + i)), l), mix)));
            _mm_storeu_ps (
                right + i,
                _mm_add_ps (r, _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (share, _mm_load_ps (sumR.data() + i)), r), mix)));
        }
#endif
        for (; i < n; ++i)
        {
            recordL[i] = left[i];
            recordR[i] = right[i];
            left[i] += (0.75f * sumL[i] - left[i]) * mixAmount;
            right[i] += (0.75f * sumR[i] - right[i]) * mixAmount;
        }
    }
    else
    {
        // In two pieces: up to the end of the ring, then from its start.
        const std::size_t beforeEnd = kGrainBufferLength - first;
        std::copy (left, left + beforeEnd, bufferL.begin() + static_cast<std::ptrdiff_t> (first));
        std::copy (right, right + beforeEnd, bufferR.begin() + static_cast<std::ptrdiff_t> (first));
        std::copy (left + beforeEnd, left + n, bufferL.begin());
        std::copy (right + beforeEnd, right + n, bufferR.begin());
        for (; i < n; ++i)
        {
            left[i] += (0.75f * sumL[i] - left[i]) * mixAmount;
            right[i] += (0.75f * sumR[i] - right[i]) * mixAmount;
        }
    }
    // A block is far shorter than the ring: one wrap at most.
    const std::size_t end = first + n;
    writeAt = end >= kGrainBufferLength ? end - kGrainBufferLength : end;
}

// Whether every active grain is smooth and plays at least the next total
// samples whole and evenly, away from the ring's ends; if so, steadyFor is
// how many samples all of that holds from here on, so that the next calls
// need not look again, and each position is wrapped into the ring. Whole
// steps of a position p starting between the integers w and w + 1 keep it
// between w + j and w + j + 1 whatever the rounding, so its first word
// may come out one later than counted: a word of slack at each end,
// beyond the reach of the words asked for ahead, also keeps every
// position inside the ring unwrapped.
bool Terrazzo::findSteadyStretch (std::int32_t total) noexcept
{
    if (! together)
        return false;
    std::int32_t steady = std::numeric_limits<std::int32_t>::max();
    for (std::size_t k = 0; k < kGrainSlotCount; ++k)
    {
        const GrainSlot& g = slots[k];
        if (! g.active)
            continue;
        if (g.plucky)
            return false;
        const auto whole = static_cast<std::int32_t> (wrapped (g.readPosition));
        const std::int32_t step = kSteps[k];
        // Samples until the words asked for ahead would leave the ring.
        std::int32_t inside;
        if (step > 0)
            inside = (kLength - 2 - whole) / step - (kPrefetchSamples - 1);
        else
            inside = whole + 3 > kLength ? 0 : whole / -step - (kPrefetchSamples - 1);
        // The steady passes take the position's whole part and fraction
        // worked out here, and step the whole part on by whole steps: the
        // same as working them out from the position each time while
        // adding whole steps leaves the position exact. Going down it
        // always does; going up it does up to the next power of two, where
        // the spacing of doubles widens (a position below 1 does not wait).
        if (step > 0)
        {
            const auto top =
                whole < 1 ? 1 : static_cast<std::int32_t> (std::bit_floor (static_cast<std::uint32_t> (whole)) << 1);
            inside = std::min (inside, (top - 1 - whole) / step);
        }
        const auto remaining = static_cast<std::int32_t> (g.length - g.age);
        steady = std::min (steady, std::min (inside, remaining));
    }
    if (steady < total)
        return false;
    // Every pass wraps a position before it reads; done here once.
    for (auto& g : slots)
        if (g.active)
        {
            g.readPosition = wrapped (g.readPosition);
            g.steadyWhole = static_cast<std::int32_t> (g.readPosition); // >= 0: truncation is the floor
            g.steadyFraction = static_cast<float> (g.readPosition - static_cast<double> (g.steadyWhole));
        }
    steadyFor = steady;
    return true;
}

// The common case of a steady cloud: every active grain smooth, sounding to
// the end of the stretch and reading away from the ring's ends. Then each
// grain runs its whole stretch vectorised, with the same operations as the
// grain-by-grain pass below; otherwise nothing is touched and false
// returned.
bool Terrazzo::sumSmoothSlots ([[maybe_unused]] float* sumL, [[maybe_unused]] float* sumR,
                               [[maybe_unused]] std::size_t from, [[maybe_unused]] std::size_t to,
                               [[maybe_unused]] bool fresh) noexcept
{
#if VEL_SSE2_PATHS
    const auto total = static_cast<std::int32_t> (to - from);
    if (total <= 0 || ! holdsSteady (total))
        return false;

    float* const outL = sumL + from;
    float* const outR = sumR + from;
    #if VEL_AVX_PATHS
    if (vectorChoice.wide())
    {
        constexpr auto slotOrder = std::make_index_sequence<kGrainSlotCount>{};
        // Render calls of whole eights are the common case: no tails.
        if (total == 8)
            addSteadyGrainsAvx<Stretch::oneEight> (slots.data(), bufferL.data(), bufferR.data(), outL, outR, total,
                                                   fresh, slotOrder);
        else if ((total & 7) == 0)
            addSteadyGrainsAvx<Stretch::wholeEights> (slots.data(), bufferL.data(), bufferR.data(), outL, outR, total,
                                                      fresh, slotOrder);
        else
            addSteadyGrainsAvx<Stretch::any> (slots.data(), bufferL.data(), bufferR.data(), outL, outR, total, fresh,
                                              slotOrder);
    }
    else
    #endif
        addSteadyGrains (slots.data(), bufferL.data(), bufferR.data(), outL, outR, total, fresh,
                         std::make_index_sequence<kGrainSlotCount>{});
    return true;
#else
    return false;
#endif
}

void Terrazzo::sumSlots (float* sumL, float* sumR, std::size_t from, std::size_t to) noexcept
{
    if (! sumSmoothSlots (sumL, sumR, from, to, false))
        sumEachSlot (sumL, sumR, from, to);
}

void Terrazzo::sumEachSlot (float* sumL, float* sumR, std::size_t from, std::size_t to) noexcept
{
    steadyFor = 0;
    const float* ringL = bufferL.data();
    const float* ringR = bufferR.data();
    for (auto& grain : slots)
    {
        if (! grain.active)
            continue;

        GrainSlot g = grain;
        // The last sample still sounds; the slot is idle after it.
        const std::size_t count = std::min<std::size_t> (to - from, g.length - g.age);

        // Every speed is a whole number of samples, so the fraction between
        // the two words a grain reads stays the same for its whole life and
        // a stretch reads evenly spaced words: away from the ring's end that
        // is a strided pass the compiler vectorises. The plucky decay is a
        // recurrence and runs apart from the sum, which has none.
        float readL[kBlock], readR[kBlock], envelope[kBlock];
        double p = wrapped (g.readPosition);
        const auto whole = static_cast<std::int32_t> (p); // p >= 0: truncation is the floor
        const auto t = static_cast<float> (p - static_cast<double> (whole));
        const auto step = static_cast<std::int32_t> (g.speed);
        const auto span = static_cast<std::int32_t> (count) - 1;
        const std::int32_t lowest = step > 0 ? whole : whole + step * span;
        const std::int32_t highest = (step > 0 ? whole + step * span : whole) + 1;
        const bool even = count > 0 && lowest >= 0 && highest < static_cast<std::int32_t> (kGrainBufferLength);
#if VEL_SSE2_PATHS
        {
            // Six grains read twelve streams far behind the write head, too
            // many for the processor to follow on its own; the words of the
            // next chunk or two are asked for now.
            const std::int32_t ahead = std::clamp (whole + step * (span + kPrefetchSamples), std::int32_t{ 0 },
                                                   static_cast<std::int32_t> (kGrainBufferLength) - 1);
            _mm_prefetch (reinterpret_cast<const char*> (ringL + ahead), _MM_HINT_T0);
            _mm_prefetch (reinterpret_cast<const char*> (ringR + ahead), _MM_HINT_T0);
        }
#endif
        if (even && ! g.plucky)
        {
            // The common case in one pass.
            g.envelope = sumSmoothEvenly (ringL, ringR, whole, step, t, static_cast<std::int32_t> (g.age),
                                          g.inverseLength, g.leftGain, g.rightGain, sumL + from, sumR + from, count);
            p += g.speed * static_cast<double> (count);
            if (p >= kRing)
                p -= kRing;
            else if (p < 0.0)
                p += kRing;
            g.age += static_cast<unsigned> (count);
            g.active = g.age < g.length;
            g.readPosition = p;
            storeProgress (grain, g);
            continue;
        }
        if (even)
        {
            readEvenly (ringL, ringR, whole, step, t, readL, readR, count);
            p += g.speed * static_cast<double> (count);
            if (p >= kRing)
                p -= kRing;
            else if (p < 0.0)
                p += kRing;
        }
        else
        {
            for (std::size_t k = 0; k < count; ++k)
            {
                const auto j = static_cast<std::size_t> (static_cast<std::int32_t> (p));
                const std::size_t next = j + 1 == kGrainBufferLength ? 0 : j + 1;
                readL[k] = ringL[j] + (ringL[next] - ringL[j]) * t;
                readR[k] = ringR[j] + (ringR[next] - ringR[j]) * t;
                // Speeds are at most 2 samples per sample: one wrap at most.
                p += g.speed;
                if (p >= kRing)
                    p -= kRing;
                else if (p < 0.0)
                    p += kRing;
            }
        }
        if (g.plucky)
        {
            for (std::size_t k = 0; k < count; ++k)
            {
                envelope[k] = std::min (static_cast<float> (g.age + k) / kAttack, 1.0f) * static_cast<float> (g.decay);
                g.decay *= g.decayStep;
            }
        }
        else
        {
            // Ages stay far below 2^24, so as 32-bit integers they convert
            // exactly and side by side.
            const float inverseLength = g.inverseLength;
            const auto age = static_cast<std::int32_t> (g.age);
            for (std::int32_t k = 0; k < static_cast<std::int32_t> (count); ++k)
                envelope[k] = smoothEnvelope (static_cast<float> (age + k) * inverseLength);
        }

        const float leftGain = g.leftGain;
        const float rightGain = g.rightGain;
        float* const outL = sumL + from;
        float* const outR = sumR + from;
        for (std::size_t k = 0; k < count; ++k)
        {
            outL[k] += envelope[k] * readL[k] * leftGain;
            outR[k] += envelope[k] * readR[k] * rightGain;
        }

        if (count > 0)
            g.envelope = envelope[count - 1];
        g.age += static_cast<unsigned> (count);
        g.active = g.age < g.length;
        g.readPosition = p;
        storeProgress (grain, g);
    }
}
} // namespace vel
