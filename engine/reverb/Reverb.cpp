// The reverb's per-sample loop. Positions are offsets from the write
// position, which moves down one word per sample, so "read p" is the value
// written p samples ago.
#include "engine/reverb/Reverb.h"

#include "engine/ParameterCurves.h"
#include "engine/dsp/VectorPaths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#if defined(__GNUC__) || defined(__clang__)
    #define VEL_ALWAYS_INLINE __attribute__ ((always_inline))
    #define VEL_NEVER_INLINE __attribute__ ((noinline))
#else
    #define VEL_ALWAYS_INLINE
    #define VEL_NEVER_INLINE
#endif

namespace reso
{
namespace
{
    // The AVX build wherever the processor has it; tests may choose the other.
    dsplib::AvxChoice vectorChoice;
} // namespace

namespace
{
    constexpr float kWordScale = 32768.0f;
    constexpr float kReadScale = 1.0f / 32768.0f;

    // The LFOs advance once per 32 samples (on write positions that are
    // multiples of 32), which sets their pitch: c = 2 cos(2 pi f 32 / 48000).
    constexpr int kLfoStepMask = 31;

    // Four diffusion all-passes: (read, write) offsets.
    constexpr int kDiffusers[4][2] = { { 149, 0 }, { 364, 151 }, { 684, 366 }, { 1212, 686 } };

    // Saturate rather than wrap. Only finite values arrive here (process
    // keeps non-finite input out of the loop), so the conversion is defined.
    [[nodiscard]] std::int16_t toWord (float x) noexcept
    {
        const float v = std::clamp (x * kWordScale, -32768.0f, 32767.0f);
        return static_cast<std::int16_t> (v); // truncates towards zero
    }

    // The read and write offsets of every tap that does not move, for the
    // wrap-around search; the modulated reads check their words themselves.
    // The diffusers come first, in their order, reading and writing.
    // Padded to whole vectors of four for the per-run look-up of their words.
    constexpr int kFixedTapCount = 18;
    alignas (16) constexpr int kFixedTaps[20] = { 149,   0,    364,  151,   684,   366,   1212, 686,   3395, 1214,
                                                  13114, 6086, 3397, 15312, 10590, 13116, 6088, 15314, 0,    0 };

    constexpr int kFarthestFixedTap = []
    {
        int farthest = 0;
        for (int k = 0; k < kFixedTapCount; ++k)
            farthest = std::max (farthest, kFixedTaps[k]);
        return farthest;
    }();

    [[nodiscard]] constexpr bool diffusersLeadTheTaps() noexcept
    {
        for (int s = 0; s < 4; ++s)
            if (kFixedTaps[2 * s] != kDiffusers[s][0] || kFixedTaps[2 * s + 1] != kDiffusers[s][1])
                return false;
        return true;
    }
    static_assert (diffusersLeadTheTaps());

    // Where a fixed tap's offset stands in kFixedTaps.
    template <int offset>
    constexpr int kSlot = []
    {
        for (int k = 0; k < kFixedTapCount; ++k)
            if (kFixedTaps[k] == offset)
                return k;
        return -1;
    }();

    // For each fixed tap, the slot of the tap two words before it where
    // there is one, else its own.
    constexpr auto kPairedWith = []
    {
        std::array<int, std::size (kFixedTaps)> paired{};
        for (int k = 0; k < static_cast<int> (std::size (kFixedTaps)); ++k)
        {
            paired[static_cast<std::size_t> (k)] = k;
            for (int j = 0; j < kFixedTapCount; ++j)
                if (k < kFixedTapCount && kFixedTaps[j] == kFixedTaps[k] - 2)
                    paired[static_cast<std::size_t> (k)] = j;
        }
        return paired;
    }();
    static_assert (kPairedWith[3] == 0 && kPairedWith[17] == 13, "151 pairs with 149, 15314 with 15312");

    // The fixed taps that write, diffusers first.
    constexpr int kWrites[10] = { 0, 151, 366, 686, 1214, 10590, 3397, 13116, 6088, 15314 };
    static_assert (
        []
        {
            for (const int offset : kWrites)
                if (std::find (kFixedTaps, kFixedTaps + kFixedTapCount, offset) == kFixedTaps + kFixedTapCount)
                    return false;
            for (int s = 0; s < 4; ++s)
                if (kWrites[s] != kDiffusers[s][1])
                    return false;
            return true;
        }(),
        "every write is a fixed tap");

    [[nodiscard]] inline float fromWord (std::int16_t word) noexcept
    {
        return static_cast<float> (word) * kReadScale;
    }

#if VEL_SSE2_PATHS
    // The vectors of four samples hold them in reverse, sample i + 3 in
    // lane 0 and sample i in lane 3: the ring runs down as the samples go
    // on, so that way round each tap's four words lie in lane order.

    // The floats of the words at last[-3], last[-2], last[-1], last[0]:
    // samples i + 3 .. i of a tap whose word for sample i is last[0]. The
    // AVX build widens the words with one sign extension.
    template <bool wide>
    [[nodiscard]] __m128 readFour (const std::int16_t* last) noexcept;

    template <>
    [[nodiscard]] inline __m128 readFour<false> (const std::int16_t* last) noexcept
    {
        const __m128i words = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (last - 3));
        const __m128i wide = _mm_srai_epi32 (_mm_unpacklo_epi16 (words, words), 16);
        return _mm_mul_ps (_mm_cvtepi32_ps (wide), _mm_set1_ps (kReadScale));
    }

    #if VEL_AVX_PATHS

    template <>
    [[nodiscard]] VEL_TARGET_AVX inline __m128 readFour<true> (const std::int16_t* last) noexcept
    {
        const __m128i words = _mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (last - 3)));
        return _mm_mul_ps (_mm_cvtepi32_ps (words), _mm_set1_ps (kReadScale));
    }
    #endif

    // The same four words as whole numbers, not yet scaled.
    template <bool wide>
    [[nodiscard]] __m128 readFourWords (const std::int16_t* last) noexcept;

    template <>
    [[nodiscard]] inline __m128 readFourWords<false> (const std::int16_t* last) noexcept
    {
        const __m128i words = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (last - 3));
        return _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (words, words), 16));
    }

    #if VEL_AVX_PATHS
    template <>
    [[nodiscard]] VEL_TARGET_AVX inline __m128 readFourWords<true> (const std::int16_t* last) noexcept
    {
        return _mm_cvtepi32_ps (_mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (last - 3))));
    }
    #endif

    // The same four words from x, truncated and saturated as toWord does.
    // Only the top needs clamping: below -32768 the conversion gives
    // either the truncated value or (from -2^31 down) INT_MIN, and the
    // saturating pack turns both into -32768; a NaN, which no finite loop
    // makes, becomes 32767 through the min.
    inline void writeFour (__m128 x, std::int16_t* last) noexcept
    {
        const __m128 capped = _mm_min_ps (_mm_mul_ps (x, _mm_set1_ps (kWordScale)), _mm_set1_ps (32767.0f));
        const __m128i words = _mm_packs_epi32 (_mm_cvttps_epi32 (capped), _mm_setzero_si128());
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (last - 3), words);
    }

    [[nodiscard]] inline __m128 reversed (__m128 v) noexcept
    {
        return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3));
    }

    // The modulated read of one branch for four samples (reversed, as
    // above): the words at base + floor(position) and the next one
    // (positions are always positive, so truncation is the floor), top
    // being sample i's write position less one. The four positions usually
    // share their whole part (the LFOs step once per 32 samples and move it
    // far more rarely), and then the four word pairs are two runs of four
    // words.
    #if VEL_AVX_PATHS
    // Eight samples to a vector for stepEights, in reverse as above: lane j
    // is sample i + 7 - j, and a tap's eight words lie in lane order.
    // The words as whole numbers, not yet scaled.
    [[nodiscard]] VEL_TARGET_AVX inline __m256 readEightWords (const std::int16_t* last) noexcept
    {
        const __m128i low = _mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (last - 7)));
        const __m128i high = _mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (last - 3)));
        return _mm256_cvtepi32_ps (_mm256_insertf128_si256 (_mm256_castsi128_si256 (low), high, 1));
    }

    [[nodiscard]] VEL_TARGET_AVX inline __m256 readEight (const std::int16_t* last) noexcept
    {
        return _mm256_mul_ps (readEightWords (last), _mm256_set1_ps (kReadScale));
    }

    // As writeFour, eight words.
    VEL_TARGET_AVX inline void writeEight (__m256 x, std::int16_t* last) noexcept
    {
        const __m256 capped = _mm256_min_ps (_mm256_mul_ps (x, _mm256_set1_ps (kWordScale)), _mm256_set1_ps (32767.0f));
        const __m256i whole = _mm256_cvttps_epi32 (capped);
        const __m128i words = _mm_packs_epi32 (_mm256_castsi256_si128 (whole), _mm256_extractf128_si256 (whole, 1));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (last - 7), words);
    }

    // writeEight for an eight that may be partial: the words of its spare
    // samples (where `spare` is set) keep what the ring holds.
    template <bool partial>
    VEL_TARGET_AVX inline void writeEightIn (__m256 x, std::int16_t* last, __m128i spare) noexcept
    {
        if constexpr (partial)
        {
            const __m256 capped =
                _mm256_min_ps (_mm256_mul_ps (x, _mm256_set1_ps (kWordScale)), _mm256_set1_ps (32767.0f));
            const __m256i whole = _mm256_cvttps_epi32 (capped);
            const __m128i words = _mm_packs_epi32 (_mm256_castsi256_si128 (whole), _mm256_extractf128_si256 (whole, 1));
            __m128i* const at = reinterpret_cast<__m128i*> (last - 7);
            _mm_storeu_si128 (at, _mm_blendv_epi8 (words, _mm_loadu_si128 (at), spare));
        }
        else
            writeEight (x, last);
    }

    [[nodiscard]] VEL_TARGET_AVX inline __m256 reversedEight (__m256 v) noexcept
    {
        return _mm256_permute_ps (_mm256_permute2f128_ps (v, v, 1), _MM_SHUFFLE (0, 1, 2, 3));
    }

    // The lanes of the first `keep` samples of an eight (in sample order, as
    // the buffers hold them), and the loads and stores of a partial eight
    // that touch those alone; the spare lanes read as 0.
    [[nodiscard]] VEL_TARGET_AVX inline __m256i realLanes (int keep) noexcept
    {
        const __m128i count = _mm_set1_epi32 (keep);
        return _mm256_insertf128_si256 (_mm256_castsi128_si256 (_mm_cmplt_epi32 (_mm_setr_epi32 (0, 1, 2, 3), count)),
                                        _mm_cmplt_epi32 (_mm_setr_epi32 (4, 5, 6, 7), count), 1);
    }

    // The words of an eight's spare samples, as a tap's eight words lie
    // (the spare samples' words lowest).
    [[nodiscard]] VEL_TARGET_AVX inline __m128i spareWords (int keep) noexcept
    {
        return _mm_cmplt_epi16 (_mm_setr_epi16 (0, 1, 2, 3, 4, 5, 6, 7),
                                _mm_set1_epi16 (static_cast<short> (8 - keep)));
    }

    template <bool partial>
    [[nodiscard]] VEL_TARGET_AVX inline __m256 loadSamples (const float* at, __m256i real) noexcept
    {
        if constexpr (partial)
            return _mm256_maskload_ps (at, real);
        else
            return _mm256_loadu_ps (at);
    }

    template <bool partial>
    VEL_TARGET_AVX inline void storeSamples (float* at, __m256i real, __m256 value) noexcept
    {
        if constexpr (partial)
            _mm256_maskstore_ps (at, real, value);
        else
            _mm256_storeu_ps (at, value);
    }

    [[nodiscard]] VEL_TARGET_AVX inline __m256 joined (__m128 low, __m128 high) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
    }
    #endif

    // Where a modulated read sits for four samples: its whole and
    // fractional parts per lane (positions are always positive, so
    // truncation is the floor), and whether the four share the whole part.
    // It follows the LFO values alone, so it is worked out again only when
    // they step.
    struct TapPosition
    {
        __m128i whole;
        __m128 fraction;
        int first;
        bool shared;
    };

    [[nodiscard]] inline TapPosition tapPosition (float centre, float depth, __m128 lfo) noexcept
    {
        const __m128 position =
            _mm_add_ps (_mm_set1_ps (centre), _mm_mul_ps (_mm_set1_ps (depth), _mm_add_ps (lfo, _mm_set1_ps (0.5f))));
        const __m128i whole = _mm_cvttps_epi32 (position);
        const int first = _mm_cvtsi128_si32 (whole);
        return { whole, _mm_sub_ps (position, _mm_cvtepi32_ps (whole)), first,
                 _mm_movemask_epi8 (_mm_cmpeq_epi32 (whole, _mm_set1_epi32 (first))) == 0xffff };
    }

    // The modulated read of one branch for four samples (reversed, as
    // above): the words at base + whole and the next one, top being sample
    // i's write position less one. The four positions usually share their
    // whole part (the LFOs step once per 32 samples and move it far more
    // rarely), and then the four word pairs are two runs of four words.
    // With inWords, the read is left in word units (not yet scaled by
    // kReadScale): scaling by a power of two commutes exactly with the
    // blend, so the caller folds the scale into the gain that follows.
    template <bool wide, bool inWords = false>
    [[nodiscard]] VEL_ALWAYS_INLINE inline __m128 modulatedFour (const std::int16_t* words, int top, int base,
                                                                 const TapPosition& tap) noexcept
    {
        constexpr int mask = Reverb::kRingSize - 1;
        const int at = (top + base + tap.first) & mask; // sample i's word, if all four share the whole part
        __m128 lower, upper;
        if (tap.shared && at >= 3 && at < mask) [[likely]]
        {
            if constexpr (inWords)
            {
                lower = readFourWords<wide> (words + at);
                upper = readFourWords<wide> (words + at + 1);
            }
            else
            {
                lower = readFour<wide> (words + at);
                upper = readFour<wide> (words + at + 1);
            }
        }
        else
        {
            alignas (16) int wholes[4], lowerWords[4], upperWords[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (wholes), tap.whole);
            for (int j = 0; j < 4; ++j)
            {
                const int lane = (top + base + wholes[j] - (3 - j)) & mask;
                lowerWords[j] = words[lane];
                upperWords[j] = words[(lane + 1) & mask];
            }
            lower = _mm_cvtepi32_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (lowerWords)));
            upper = _mm_cvtepi32_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (upperWords)));
            if constexpr (! inWords)
            {
                const __m128 scale = _mm_set1_ps (kReadScale);
                lower = _mm_mul_ps (lower, scale);
                upper = _mm_mul_ps (upper, scale);
            }
        }
        return _mm_add_ps (lower, _mm_mul_ps (_mm_sub_ps (upper, lower), tap.fraction));
    }

    // The two branches' read positions: LFO 2 moves the left one, LFO 1 the
    // right one.
    [[nodiscard]] inline TapPosition leftTap (__m128 lfo2) noexcept
    {
        return tapPosition (6261.0f, 50.0f, lfo2);
    }
    [[nodiscard]] inline TapPosition rightTap (__m128 lfo1) noexcept
    {
        return tapPosition (4460.0f, 40.0f, lfo1);
    }

    // What tapPosition gives for one LFO value in all four lanes, from the
    // parts placeSteadyTaps worked out with the same operations.
    [[nodiscard]] inline TapPosition steadyTap (int whole, float fraction) noexcept
    {
        return { _mm_set1_epi32 (whole), _mm_set1_ps (fraction), whole, true };
    }

    #if VEL_AVX_PATHS
    // The modulated read of one branch for eight samples in word units, at
    // a position the eight share (no LFO step among them): where neither
    // run passes an end of the ring, sample i's eight words and their
    // successors are two runs of eight, else it is two reads of four.
    [[nodiscard]] VEL_TARGET_AVX VEL_ALWAYS_INLINE inline __m256
        modulatedEight (const std::int16_t* words, int top, int base, const TapPosition& tap) noexcept
    {
        constexpr int mask = Reverb::kRingSize - 1;
        const int at = (top + base + tap.first) & mask; // sample i's word
        if (at >= 7 && at < mask) [[likely]]
        {
            const __m256 lower = readEightWords (words + at);
            const __m256 upper = readEightWords (words + at + 1);
            const __m256 fraction = _mm256_insertf128_ps (_mm256_castps128_ps256 (tap.fraction), tap.fraction, 1);
            return _mm256_add_ps (lower, _mm256_mul_ps (_mm256_sub_ps (upper, lower), fraction));
        }
        return joined (modulatedFour<true, true> (words, top - 4, base, tap),
                       modulatedFour<true, true> (words, top, base, tap));
    }
    #endif
#endif
} // namespace

Reverb::Reverb()
    : ring (new std::int16_t[kRingSize]())
{
    lfoValue1 = static_cast<float> (lfo1.y0);
    lfoValue2 = static_cast<float> (lfo2.y0);
    placeSteadyTaps();
}

void Reverb::placeSteadyTaps() noexcept
{
    // The positions of leftTap and rightTap, lane by lane the same steps.
    const float left = 6261.0f + 50.0f * (lfoValue2 + 0.5f);
    const float right = 4460.0f + 40.0f * (lfoValue1 + 0.5f);
    steady.wholeL = static_cast<int> (left);
    steady.wholeR = static_cast<int> (right);
    steady.fractionL = left - static_cast<float> (steady.wholeL);
    steady.fractionR = right - static_cast<float> (steady.wholeR);
}

bool Reverb::useWideVectors (bool wide) noexcept
{
    return vectorChoice.choose (wide);
}

void Reverb::reset() noexcept
{
    std::fill (ring.get(), ring.get() + kRingSize, std::int16_t{ 0 });
    writePos = 0;
    wrapFree = 0;
}

void Reverb::setTime (float reverbTime) noexcept
{
    // At the top of the knob the loop is lossless: it holds what it has
    // until the 16-bit saturation limits it.
    const bool freeze = vel::curves::reverbFrozen (reverbTime);
    time = freeze ? 1.0f : 0.4f + 0.59f * reverbTime;
    damping = freeze ? 1.0f : 0.72f;
}

// Inlined into process: once per render chunk, a call's set-up counts.
VEL_ALWAYS_INLINE inline void Reverb::processRun (float* L, float* R, int m) noexcept
{
    // The LFOs step on write positions that are multiples of 32.
    LfoCursor lfo{ (writePos - 1) & kLfoStepMask, lfoValue1, lfoValue2 };

    // Samples are taken four at a time, in two passes (see stepFours), and
    // the ring and the output still end up exactly as stepping one sample
    // at a time: a tap that reads what another writes reads it at least
    // 149 samples later, more than a run; and where a read and a write of
    // one word come within a few samples (each all-pass reads 2 words past
    // the next stage's write, the right branch's modulated read up to 42
    // words past the write at 10590), the read, which must come first,
    // comes earlier in the step or in the earlier pass. Where a fixed tap's
    // words pass the bottom of the ring, the steps are split there.
    if (wrapFree == 0)
        wrapFree = wrapFreeEnd (0, kRingSize);
    if (m <= wrapFree)
    {
        // The usual case: no fixed tap passes word 0 in this run, and every
        // one is m samples nearer to doing so after it.
        wrapFree -= m;
        int i = 0;
#if VEL_SSE2_PATHS
        i = stepFours (L, R, lfo, i, m);
#endif
        for (; i < m; ++i)
            stepOne (L, R, lfo, i);
        writePos = (writePos - m) & (kRingSize - 1);
        return;
    }
    wrapFree = 0;
    for (int start = 0; start < m;)
    {
        const int end = wrapFreeEnd (start, m);
        int i = start;
#if VEL_SSE2_PATHS
        i = stepFours (L, R, lfo, i, end);
#endif
        for (; i < end; ++i)
            stepOne (L, R, lfo, i);
        start = end;
    }

    writePos = (writePos - m) & (kRingSize - 1);
}

void Reverb::process (float* L, float* R, size_t n) noexcept
{
#if VEL_AVX_PATHS
    if (vectorChoice.wide())
        return processWide (L, R, n);
#endif
    processRuns (L, R, n);
}

void Reverb::processRuns (float* L, float* R, size_t n) noexcept
{
    // Render chunks are one run; the loop is for longer calls.
    if (n <= static_cast<size_t> (kRun))
    {
        if (n > 0)
            processRun (L, R, static_cast<int> (n));
        return;
    }
    for (size_t done = 0; done < n;)
    {
        const int m = static_cast<int> (std::min (n - done, static_cast<size_t> (kRun)));
        processRun (L + done, R + done, m);
        done += static_cast<size_t> (m);
    }
}

int Reverb::wrapFreeEnd (int start, int m) const noexcept
{
    // At sample i a tap at offset p reads or writes word (w - 1 + p - i),
    // which reaches 0 at i = (w - 1 + p) mod 32768 and jumps to the top of
    // the ring on the sample after.
    int end = m;
    for (int k = 0; k < kFixedTapCount; ++k)
    {
        const int offset = kFixedTaps[k];
        const int wraps = index (offset - 1) + 1;
        if (wraps > start && wraps < end)
            end = wraps;
    }
    return end;
}

void Reverb::stepLfos (LfoCursor& lfo) noexcept
{
    lfo1.advance();
    lfo2.advance();
    lfoValue1 = static_cast<float> (lfo1.y0);
    lfoValue2 = static_cast<float> (lfo2.y0);
    placeSteadyTaps();
    lfo.value1 = lfoValue1;
    lfo.value2 = lfoValue2;
    lfo.nextStep += kLfoStepMask + 1;
}

void Reverb::stepOne (float* L, float* R, LfoCursor& lfo, int i) noexcept
{
    if (i == lfo.nextStep)
        stepLfos (lfo);
    const float a = diffusion;
    const float g = time;
    const float k = damping;
    const auto word = [this, i] (int offset) noexcept -> std::int16_t&
    { return ring[static_cast<std::size_t> (index (offset - 1 - i))]; };
    // The word at base + whole and the next one (placeSteadyTaps splits
    // the positions; they are always positive, so truncation is the floor).
    const auto modulated = [&word] (int base, int whole, float fraction) noexcept
    {
        const float first = fromWord (word (base + whole));
        const float second = fromWord (word (base + whole + 1));
        return first + (second - first) * fraction;
    };

    // A non-finite input would stay in the damping states for good (and
    // has no 16-bit word): the loop hears silence instead.
    const float in = (L[i] + R[i]) * inputGain;
    float x = std::isfinite (in) ? in : 0.0f;
    for (const auto& stage : kDiffusers)
    {
        const float t = fromWord (word (stage[0]));
        x = x + a * t;
        word (stage[1]) = toWord (x);
        x = t - a * x;
    }
    const float d = x;

    const float tapL = modulated (15314, steady.wholeL, steady.fractionL);
    const float tapR = modulated (6088, steady.wholeR, steady.fractionR);
    lowpassL += k * (tapL * g + d - lowpassL);
    lowpassR += k * (tapR * g + d - lowpassR);

    float tL = fromWord (word (3395));
    float tR = fromWord (word (13114));
    float yL = lowpassL - a * tL;
    float yR = lowpassR + a * tR;
    word (1214) = toWord (yL);
    word (10590) = toWord (yR);
    float xL = tL + a * yL;
    float xR = tR - a * yR;

    tL = fromWord (word (6086));
    tR = fromWord (word (15312));
    yL = xL + a * tL;
    yR = xR - a * tR;
    word (3397) = toWord (yL);
    word (13116) = toWord (yR);
    xL = tL - a * yL;
    xR = tR + a * yR;
    word (6088) = toWord (xL);
    word (15314) = toWord (xR);

    L[i] = L[i] + (2.0f * xL - L[i]) * amount;
    R[i] = R[i] + (2.0f * xR - R[i]) * amount;
}

#if VEL_SSE2_PATHS
template <bool wide, bool flat>
VEL_ALWAYS_INLINE inline int Reverb::stepFoursIn (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept
{
    // The same operations as stepOne, in the same order, four samples to a
    // vector (in reverse: lane j is sample i + 3 - j).
    const __m128 a = _mm_set1_ps (diffusion);
    const __m128 g = _mm_set1_ps (time);
    const __m128 k = _mm_set1_ps (damping);
    const __m128 gain = _mm_set1_ps (inputGain);
    const __m128 mix = _mm_set1_ps (amount);
    std::int16_t* const words = ring.get();
    // Lanes 0 and 1: the left and the right damping state.
    __m128 damped = _mm_setr_ps (lowpassL, lowpassR, 0.0f, 0.0f);

    // Held here: the vector stores may alias any member, so writePos
    // would be read back after each one. No fixed tap passes word 0 between
    // from and to, so sample i's word of one lies i - from below sample
    // from's; those are worked out once for the range, four taps at a time.
    const int first = writePos - 1 - from;
    alignas (16) int wordAtFrom[std::size (kFixedTaps)];
    if constexpr (! flat)
        for (std::size_t q = 0; q < std::size (kFixedTaps); q += 4)
            _mm_store_si128 (
                reinterpret_cast<__m128i*> (wordAtFrom + q),
                _mm_and_si128 (_mm_add_epi32 (_mm_set1_epi32 (first),
                                              _mm_load_si128 (reinterpret_cast<const __m128i*> (kFixedTaps + q))),
                               _mm_set1_epi32 (kRingSize - 1)));
    // Sample i's word of a fixed tap at its slot; with `flat` (see
    // stepEights) at the tap's offset from one pointer.
    const auto tapWord = [&wordAtFrom, words, first, from] (int slot, int i) noexcept
    {
        if constexpr (flat)
            return words + first - (i - from) + kFixedTaps[slot];
        else
            return words + wordAtFrom[slot] - (i - from);
    };

    // Two passes over the four-sample steps: the diffusers and the
    // modulated reads, whose steps do not wait on each other, then the
    // damping recurrences and the loop all-passes behind them. Split so,
    // each pass's steps overlap in the processor instead of queueing
    // behind one long chain; the order stays right because the only tap
    // the first pass reads near a word the second writes (the right
    // branch's modulated read, 1 to 42 words past the write at 10590)
    // must see the word before that write, which it does.
    alignas (16) float feedL[kRun], feedR[kRun];
    TapPosition steadyL = steadyTap (steady.wholeL, steady.fractionL);
    TapPosition steadyR = steadyTap (steady.wholeR, steady.fractionR);
    for (int i = from; i + 4 <= to; i += 4)
    {
        const int top = first - (i - from);
        const auto last = [&tapWord, i] (int slot) noexcept { return tapWord (slot, i); };

        // A non-finite input would stay in the damping states for good (and
        // has no 16-bit word): the loop hears silence instead. x - x is 0
        // exactly for the finite values.
        const __m128 in = reversed (_mm_mul_ps (_mm_add_ps (_mm_loadu_ps (L + i), _mm_loadu_ps (R + i)), gain));
        __m128 x = _mm_and_ps (in, _mm_cmpeq_ps (_mm_sub_ps (in, in), _mm_setzero_ps()));
        for (int stage = 0; stage < 4; ++stage)
        {
            const __m128 t = readFour<wide> (last (2 * stage));
            x = _mm_add_ps (x, _mm_mul_ps (a, t));
            writeFour (x, last (2 * stage + 1));
            x = _mm_sub_ps (t, _mm_mul_ps (a, x));
        }

        // Where the LFOs step within the four, the lanes from that sample
        // on take the new values; the positions for the new values then
        // serve until the next step.
        TapPosition tapL = steadyL, tapR = steadyR;
        if (lfo.nextStep < i + 4)
        {
            const __m128 before = _mm_cmplt_ps (_mm_setr_ps (3.0f, 2.0f, 1.0f, 0.0f),
                                                _mm_set1_ps (static_cast<float> (lfo.nextStep - i)));
            const __m128 oldValue1 = _mm_set1_ps (lfo.value1), oldValue2 = _mm_set1_ps (lfo.value2);
            stepLfos (lfo);
            const __m128 nextValue1 = _mm_set1_ps (lfo.value1), nextValue2 = _mm_set1_ps (lfo.value2);
            tapL = leftTap (_mm_or_ps (_mm_and_ps (before, oldValue2), _mm_andnot_ps (before, nextValue2)));
            tapR = rightTap (_mm_or_ps (_mm_and_ps (before, oldValue1), _mm_andnot_ps (before, nextValue1)));
            steadyL = steadyTap (steady.wholeL, steady.fractionL);
            steadyR = steadyTap (steady.wholeR, steady.fractionR);
        }
        const __m128 readL = modulatedFour<wide> (words, top, 15314, tapL);
        const __m128 readR = modulatedFour<wide> (words, top, 6088, tapR);
        _mm_store_ps (feedL + (i - from), _mm_add_ps (_mm_mul_ps (readL, g), x));
        _mm_store_ps (feedR + (i - from), _mm_add_ps (_mm_mul_ps (readR, g), x));
    }

    int i = from;
    for (; i + 4 <= to; i += 4)
    {
        const auto last = [&tapWord, i] (int slot) noexcept { return tapWord (slot, i); };
        const __m128 feedLeft = _mm_load_ps (feedL + (i - from));
        const __m128 feedRight = _mm_load_ps (feedR + (i - from));
        const __m128 inL = _mm_loadu_ps (L + i), inR = _mm_loadu_ps (R + i);
        // The damping low-passes are recurrences: sample by sample, the
        // two side by side in lanes 0 and 1 (lanes 2 and 3 are scratch).
        const __m128 feed32 = _mm_unpacklo_ps (feedLeft, feedRight); // L3 R3 L2 R2
        const __m128 feed10 = _mm_unpackhi_ps (feedLeft, feedRight); // L1 R1 L0 R0
        const auto dampStep = [k, &damped] (__m128 feed) noexcept
        {
            damped = _mm_add_ps (damped, _mm_mul_ps (k, _mm_sub_ps (feed, damped)));
            return damped;
        };
        const __m128 d0 = dampStep (_mm_movehl_ps (feed10, feed10));
        const __m128 d1 = dampStep (feed10);
        const __m128 d2 = dampStep (_mm_movehl_ps (feed32, feed32));
        const __m128 d3 = dampStep (feed32);
        const __m128 d32 = _mm_unpacklo_ps (d3, d2); // L3 L2 R3 R2
        const __m128 d10 = _mm_unpacklo_ps (d1, d0); // L1 L0 R1 R0
        const __m128 dampedL = _mm_movelh_ps (d32, d10);
        const __m128 dampedR = _mm_movehl_ps (d10, d32);

        __m128 tL = readFour<wide> (last (kSlot<3395>));
        __m128 tR = readFour<wide> (last (kSlot<13114>));
        __m128 yL = _mm_sub_ps (dampedL, _mm_mul_ps (a, tL));
        __m128 yR = _mm_add_ps (dampedR, _mm_mul_ps (a, tR));
        writeFour (yL, last (kSlot<1214>));
        writeFour (yR, last (kSlot<10590>));
        __m128 xL = _mm_add_ps (tL, _mm_mul_ps (a, yL));
        __m128 xR = _mm_sub_ps (tR, _mm_mul_ps (a, yR));

        tL = readFour<wide> (last (kSlot<6086>));
        tR = readFour<wide> (last (kSlot<15312>));
        yL = _mm_add_ps (xL, _mm_mul_ps (a, tL));
        yR = _mm_sub_ps (xR, _mm_mul_ps (a, tR));
        writeFour (yL, last (kSlot<3397>));
        writeFour (yR, last (kSlot<13116>));
        xL = _mm_sub_ps (tL, _mm_mul_ps (a, yL));
        xR = _mm_add_ps (tR, _mm_mul_ps (a, yR));
        writeFour (xL, last (kSlot<6088>));
        writeFour (xR, last (kSlot<15314>));

        const __m128 two = _mm_set1_ps (2.0f);
        const __m128 wetL = reversed (_mm_mul_ps (two, xL)), wetR = reversed (_mm_mul_ps (two, xR));
        _mm_storeu_ps (L + i, _mm_add_ps (inL, _mm_mul_ps (_mm_sub_ps (wetL, inL), mix)));
        _mm_storeu_ps (R + i, _mm_add_ps (inR, _mm_mul_ps (_mm_sub_ps (wetR, inR), mix)));
    }

    lowpassL = _mm_cvtss_f32 (damped);
    lowpassR = _mm_cvtss_f32 (_mm_shuffle_ps (damped, damped, _MM_SHUFFLE (1, 1, 1, 1)));
    return i;
}

int Reverb::stepFours (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept
{
    #if VEL_AVX_PATHS
    if (vectorChoice.wide())
    {
        // Most runs are whole eights; what is left goes as one padded eight
        // where it can, else as four and then one by one.
        const int done = stepEights (L, R, lfo, from, to);
        return done < to ? stepLeftOver (L, R, lfo, done, to) : done;
    }
    #endif
    const int first = writePos - 1 - from;
    if (first >= 0 && first + kFarthestFixedTap < kRingSize)
        return stepFoursIn<false, true> (L, R, lfo, from, to);
    return stepFoursIn<false, false> (L, R, lfo, from, to);
}

    #if VEL_AVX_PATHS
// The same steps in the three-operand AVX encoding, which needs none of the
// register copies of SSE2's two-operand forms.
VEL_TARGET_AVX int Reverb::stepFoursWide (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept
{
    const int first = writePos - 1 - from;
    if (first >= 0 && first + kFarthestFixedTap < kRingSize)
        return stepFoursIn<true, true> (L, R, lfo, from, to);
    return stepFoursIn<true, false> (L, R, lfo, from, to);
}
    #endif

    #if VEL_AVX_PATHS
// stepFours eight samples to a vector, with the same operations in the same
// order (lane j is sample i + 7 - j). AVX has no eight-lane integer
// arithmetic, so the words are widened and narrowed four at a time, and the
// modulated reads are two reads of four.
VEL_TARGET_AVX int Reverb::stepEights (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept
{
    // While no fixed tap's word at `from` lies past the top of the ring,
    // every tap's words sit at a fixed distance from one pointer, which
    // the steps address directly instead of setting up a pointer per tap.
    // That holds through about half of the ring's turn, so both kinds of
    // step come built for the usual counts of eights.
    const int first = writePos - 1 - from;
    if (first >= 0 && first + kFarthestFixedTap < kRingSize)
        return stepEightsCounted<true> (L, R, lfo, from, to);
    return stepEightsCounted<false> (L, R, lfo, from, to);
}

template <bool flat>
VEL_TARGET_AVX VEL_ALWAYS_INLINE inline int Reverb::stepEightsCounted (float* L, float* R, LfoCursor& lfo, int from,
                                                                       int to) noexcept
{
    // Render chunks are mostly one eight (at 8-sample control chunks),
    // three, or two (16 samples, and 21 or 22 at 44.1 kHz): with the count
    // known the loops' set-up drops out.
    const int eights = (to - from) / 8;
    if (eights == 1)
        return stepEightsIn<flat, false, 1> (L, R, lfo, from, to);
    if (eights == 3)
        return stepEightsIn<flat, false, 3> (L, R, lfo, from, to);
    if (eights == 2)
        return stepEightsIn<flat, false, 2> (L, R, lfo, from, to);
    return stepEightsIn<flat, false, 0> (L, R, lfo, from, to);
}

VEL_NEVER_INLINE int Reverb::stepLeftOver (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept
{
    // A run ending at `to` leaves wrapFree samples clear beyond it (none
    // where a fixed tap passes word 0 within the run: processRun then
    // splits it and sets wrapFree to 0, and a split part ends at `to`).
    if (from + 8 <= to + wrapFree)
    {
        LfoCursor held = heldPastEnd (lfo, to);
        stepLastFew (L, R, held, from, to);
        return to;
    }
    return from + 4 <= to ? stepFoursWide (L, R, lfo, from, to) : from;
}

VEL_TARGET_AVX void Reverb::stepLastFew (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept
{
    const int first = writePos - 1 - from;
    if (first >= 0 && first + kFarthestFixedTap < kRingSize)
        static_cast<void> (stepEightsIn<true, true, 1> (L, R, lfo, from, to));
    else
        static_cast<void> (stepEightsIn<false, true, 1> (L, R, lfo, from, to));
}

template <bool flat, bool partial, int eights>
VEL_TARGET_AVX VEL_ALWAYS_INLINE inline int Reverb::stepEightsIn (float* L, float* R, LfoCursor& lfo, int from,
                                                                  int to) noexcept
{
    // With `partial`, the last eight is partial: the real samples end at
    // `to`, the eights at from + 8 eights.
    [[maybe_unused]] const int realEnd = to;
    if constexpr (eights > 0)
        to = from + 8 * eights;
    const __m256 a = _mm256_set1_ps (diffusion);
    const __m128 k = _mm_set1_ps (damping);
    const __m256 gain = _mm256_set1_ps (inputGain);
    const __m256 mix = _mm256_set1_ps (amount);
    std::int16_t* const words = ring.get();
    __m128 damped = _mm_setr_ps (lowpassL, lowpassR, 0.0f, 0.0f);

    const int first = writePos - 1 - from;
    alignas (16) int wordAtFrom[std::size (kFixedTaps)];
    if constexpr (! flat)
        for (std::size_t q = 0; q < std::size (kFixedTaps); q += 4)
            _mm_store_si128 (
                reinterpret_cast<__m128i*> (wordAtFrom + q),
                _mm_and_si128 (_mm_add_epi32 (_mm_set1_epi32 (first),
                                              _mm_load_si128 (reinterpret_cast<const __m128i*> (kFixedTaps + q))),
                               _mm_set1_epi32 (kRingSize - 1)));
    // Sample i's word of a fixed tap at its slot (see stepFours). Without
    // `flat`, a tap two words past another takes that one's word and two
    // more: the pair never lies either side of the ring's end here (the
    // upper one would pass word 0 within two samples, and no fixed tap
    // does within an eight), and so ten words at `from` serve all eighteen.
    const auto tapWord = [&wordAtFrom, words, first, from] (int slot, int i) noexcept
    {
        if constexpr (flat)
            return words + first - (i - from) + kFixedTaps[slot];
        else
        {
            const int near = kPairedWith[static_cast<std::size_t> (slot)];
            return words + wordAtFrom[near] + (kFixedTaps[slot] - kFixedTaps[near]) - (i - from);
        }
    };

    // A partial eight reads and writes only its real samples (the spare
    // ones read as 0), and its spare samples' words keep what the ring
    // holds. Taking each tap's eight words at once, the vector steps read
    // every word that later samples write before they write it (see
    // stepFours), so the real samples see what they would see with the
    // spare ones written too.
    [[maybe_unused]] const auto realIn = [realEnd] (int i) noexcept { return std::min (realEnd - i, 8); };

    // The same two passes as stepFours, and for the same reasons: every
    // read that must come before a write of the same word still does.
    // Two floats a sample, and room for the last pair's scratch lanes.
    alignas (32) float feeds[2 * kRun + 4];
    // A lone eight's pairs stay in registers: samples 7, 6 and 3, 2 in
    // the one, 5, 4 and 1, 0 in the other.
    __m256 lowPairs, highPairs;
    const __m256 gWords = _mm256_set1_ps (time * kReadScale);
    TapPosition steadyL = steadyTap (steady.wholeL, steady.fractionL);
    TapPosition steadyR = steadyTap (steady.wholeR, steady.fractionR);
    // Each pass takes the whole eights, then (with `partial`) the partial
    // one: only that one pays for the masks and blends.
    const int wholeEnd = partial ? to - 8 : to;
    const auto passOne = [&] (int i, auto padding) noexcept VEL_ALWAYS_INLINE VEL_TARGET_AVX
    {
        const int top = first - (i - from);
        const auto last = [&tapWord, i] (int slot) noexcept { return tapWord (slot, i); };

        constexpr bool padded = decltype (padding)::value;
        const __m256i real = padded ? realLanes (realIn (i)) : _mm256_castps_si256 (_mm256_setzero_ps());
        const __m128i spare = padded ? spareWords (realIn (i)) : _mm_setzero_si128();
        const __m256 in = reversedEight (
            _mm256_mul_ps (_mm256_add_ps (loadSamples<padded> (L + i, real), loadSamples<padded> (R + i, real)), gain));
        __m256 x = _mm256_and_ps (in, _mm256_cmp_ps (_mm256_sub_ps (in, in), _mm256_setzero_ps(), _CMP_EQ_OQ));
        for (int stage = 0; stage < 4; ++stage)
        {
            const __m256 t = readEight (last (2 * stage));
            x = _mm256_add_ps (x, _mm256_mul_ps (a, t));
            writeEightIn<padded> (x, last (2 * stage + 1), spare);
            x = _mm256_sub_ps (t, _mm256_mul_ps (a, x));
        }

        // The modulated reads in word units (their scale is in gWords).
        __m256 readL, readR;
        if (lfo.nextStep >= i + 8) [[likely]]
        {
            readL = modulatedEight (words, top, 15314, steadyL);
            readR = modulatedEight (words, top, 6088, steadyR);
        }
        else
        {
            // The samples before the step read at the old positions, the
            // rest at the new ones. A lane's read follows its own position
            // alone, so two reads of eight blended lane by lane give what
            // reading each lane at its position gives.
            const __m256 oldL = modulatedEight (words, top, 15314, steadyL);
            const __m256 oldR = modulatedEight (words, top, 6088, steadyR);
            const __m256 before = _mm256_cmp_ps (_mm256_setr_ps (7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f),
                                                 _mm256_set1_ps (static_cast<float> (lfo.nextStep - i)), _CMP_LT_OQ);
            // Bitwise: the compiler takes a blend of a comparison's lanes
            // one by one, with branches.

            stepLfos (lfo);
            steadyL = steadyTap (steady.wholeL, steady.fractionL);
            steadyR = steadyTap (steady.wholeR, steady.fractionR);
            readL = _mm256_or_ps (_mm256_and_ps (before, oldL),
                                  _mm256_andnot_ps (before, modulatedEight (words, top, 15314, steadyL)));
            readR = _mm256_or_ps (_mm256_and_ps (before, oldR),
                                  _mm256_andnot_ps (before, modulatedEight (words, top, 6088, steadyR)));
        }
        // The feeds of the damping recurrences, stored as (left, right)
        // pairs: pass two takes each sample's pair with one load.
        const __m256 feedLeft = _mm256_add_ps (_mm256_mul_ps (readL, gWords), x);
        const __m256 feedRight = _mm256_add_ps (_mm256_mul_ps (readR, gWords), x);
        lowPairs = _mm256_unpacklo_ps (feedLeft, feedRight);
        highPairs = _mm256_unpackhi_ps (feedLeft, feedRight);
        if constexpr (eights != 1)
        {
            _mm256_store_ps (feeds + 2 * (i - from), lowPairs);
            _mm256_store_ps (feeds + 2 * (i - from) + 8, highPairs);
        }
    };
    for (int i = from; i + 8 <= wholeEnd; i += 8)
        passOne (i, std::false_type{});
    if constexpr (partial)
        passOne (wholeEnd, std::true_type{});

    // A partial eight's damping states sample by sample, to keep the last real one.
    [[maybe_unused]] __m128 states[8];
    const auto passTwo = [&] (int i, auto padding) noexcept VEL_ALWAYS_INLINE VEL_TARGET_AVX
    {
        const auto last = [&tapWord, i] (int slot) noexcept { return tapWord (slot, i); };
        constexpr bool padded = decltype (padding)::value;
        const __m256i real = padded ? realLanes (realIn (i)) : _mm256_castps_si256 (_mm256_setzero_ps());
        const __m128i spare = padded ? spareWords (realIn (i)) : _mm_setzero_si128();
        const __m256 inL = loadSamples<padded> (L + i, real), inR = loadSamples<padded> (R + i, real);

        // The damping recurrences sample by sample, both in lanes 0 and 1,
        // the earlier four samples first.
        __m128 dampedL[2], dampedR[2];
        // Each step is damped + k (feed - damped) as damped - k (damped -
        // feed): the same value bit for bit (negation is exact and rounding
        // symmetric, and the states never hold -0), with the pair loaded
        // inside the subtraction.
        const float* const pairs = feeds + 2 * (i - from);
        const __m128 lowest = _mm256_castps256_ps128 (lowPairs), lower = _mm256_castps256_ps128 (highPairs);
        const __m128 upper = _mm256_extractf128_ps (lowPairs, 1), uppermost = _mm256_extractf128_ps (highPairs, 1);
        const auto dampStep = [k, &damped, pairs, lowest, lower, upper, uppermost] (int sample) noexcept
        {
            __m128 pair;
            if constexpr (eights == 1)
            {
                // Samples 7 and 6, 5 and 4, 3 and 2, 1 and 0 share a half:
                // the odd one in its low two lanes, the even one above.
                const __m128 halves[4] = { lowest, lower, upper, uppermost };
                const __m128 half = halves[3 - sample / 2];
                pair = sample % 2 == 0 ? _mm_movehl_ps (half, half) : half;
            }
            else
            {
                // Where pass one's unpacking put sample i + 0 .. 7's pair.
                constexpr int kPairAt[8] = { 14, 12, 6, 4, 10, 8, 2, 0 };
                pair = _mm_loadu_ps (pairs + kPairAt[sample]);
            }
            damped = _mm_sub_ps (damped, _mm_mul_ps (k, _mm_sub_ps (damped, pair)));
            return damped;
        };
        for (int half = 1; half >= 0; --half)
        {
            const int earliest = (1 - half) * 4;
            const __m128 d0 = dampStep (earliest);
            const __m128 d1 = dampStep (earliest + 1);
            const __m128 d2 = dampStep (earliest + 2);
            const __m128 d3 = dampStep (earliest + 3);
            const __m128 d32 = _mm_unpacklo_ps (d3, d2); // L3 L2 R3 R2
            const __m128 d10 = _mm_unpacklo_ps (d1, d0); // L1 L0 R1 R0
            dampedL[half] = _mm_movelh_ps (d32, d10);
            dampedR[half] = _mm_movehl_ps (d10, d32);
            if constexpr (padded)
            {
                const int base = (1 - half) * 4;
                states[base] = d0;
                states[base + 1] = d1;
                states[base + 2] = d2;
                states[base + 3] = d3;
            }
        }

        __m256 tL = readEight (last (kSlot<3395>));
        __m256 tR = readEight (last (kSlot<13114>));
        __m256 yL = _mm256_sub_ps (joined (dampedL[0], dampedL[1]), _mm256_mul_ps (a, tL));
        __m256 yR = _mm256_add_ps (joined (dampedR[0], dampedR[1]), _mm256_mul_ps (a, tR));
        writeEightIn<padded> (yL, last (kSlot<1214>), spare);
        writeEightIn<padded> (yR, last (kSlot<10590>), spare);
        __m256 xL = _mm256_add_ps (tL, _mm256_mul_ps (a, yL));
        __m256 xR = _mm256_sub_ps (tR, _mm256_mul_ps (a, yR));

        tL = readEight (last (kSlot<6086>));
        tR = readEight (last (kSlot<15312>));
        yL = _mm256_add_ps (xL, _mm256_mul_ps (a, tL));
        yR = _mm256_sub_ps (xR, _mm256_mul_ps (a, tR));
        writeEightIn<padded> (yL, last (kSlot<3397>), spare);
        writeEightIn<padded> (yR, last (kSlot<13116>), spare);
        xL = _mm256_sub_ps (tL, _mm256_mul_ps (a, yL));
        xR = _mm256_add_ps (tR, _mm256_mul_ps (a, yR));
        writeEightIn<padded> (xL, last (kSlot<6088>), spare);
        writeEightIn<padded> (xR, last (kSlot<15314>), spare);

        const __m256 two = _mm256_set1_ps (2.0f);
        const __m256 wetL = reversedEight (_mm256_mul_ps (two, xL)), wetR = reversedEight (_mm256_mul_ps (two, xR));
        const __m256 outL = _mm256_add_ps (inL, _mm256_mul_ps (_mm256_sub_ps (wetL, inL), mix));
        const __m256 outR = _mm256_add_ps (inR, _mm256_mul_ps (_mm256_sub_ps (wetR, inR), mix));
        storeSamples<padded> (L + i, real, outL);
        storeSamples<padded> (R + i, real, outR);
    };
    int i = from;
    for (; i + 8 <= wholeEnd; i += 8)
        passTwo (i, std::false_type{});
    if constexpr (partial)
    {
        passTwo (i, std::true_type{});
        i += 8;
    }

    if constexpr (partial)
        damped = states[realIn (to - 8) - 1];
    lowpassL = _mm_cvtss_f32 (damped);
    lowpassR = _mm_cvtss_f32 (_mm_shuffle_ps (damped, damped, _MM_SHUFFLE (1, 1, 1, 1)));
    return i;
}

// processWide for a run that is not a whole number of eights (rarer: at
// 44.1 kHz the last chunk of every render call), out of line so that the
// whole eights keep processWide to themselves. Runs of 17 to 23 samples
// (21 and 22 at 44.1 kHz) take their last eight padded (see stepLastFew;
// the same needs) with the two before it in one call.
VEL_TARGET_AVX VEL_NEVER_INLINE void Reverb::processPadded (float* L, float* R, int m) noexcept
{
    wrapFree -= m;
    LfoCursor lfo{ (writePos - 1) & kLfoStepMask, lfoValue1, lfoValue2 };
    const int first = writePos - 1;
    const bool flat = first >= 0 && first + kFarthestFixedTap < kRingSize;
    if (m > 16 && m < 24 && 24 <= m + wrapFree)
    {
        LfoCursor held = heldPastEnd (lfo, m);
        const auto padThree = [&] (int real) noexcept VEL_ALWAYS_INLINE VEL_TARGET_AVX
        {
            if (flat)
                static_cast<void> (stepEightsIn<true, true, 3> (L, R, held, 0, real));
            else
                static_cast<void> (stepEightsIn<false, true, 3> (L, R, held, 0, real));
        };
        // 44.1 kHz's chunks of 21 and 22 samples come built for their
        // count, so that the padded eight's masks and its last real
        // sample's damping state are fixed when the steps are built.
        if (m == 22)
            padThree (22);
        else if (m == 21)
            padThree (21);
        else
            padThree (m);
    }
    else
    {
        int done = flat ? stepEightsCounted<true> (L, R, lfo, 0, m) : stepEightsCounted<false> (L, R, lfo, 0, m);
        for (done = stepLeftOver (L, R, lfo, done, m); done < m; ++done)
            stepOne (L, R, lfo, done);
    }
    writePos = (writePos - m) & (kRingSize - 1);
}

// process in the AVX build. The usual render chunk (at least one eight, no
// fixed tap passing word 0 of the ring) takes its steps here, inlined, so
// that the call sets up once for the whole chunk; anything else goes the
// general way.
VEL_TARGET_AVX void Reverb::processWide (float* L, float* R, size_t n) noexcept
{
    if (wrapFree == 0)
        wrapFree = wrapFreeEnd (0, kRingSize);
    const int m = static_cast<int> (n);
    if (n < 8 || n > static_cast<size_t> (kRun) || m > wrapFree) [[unlikely]]
        return processRuns (L, R, n);
    if ((m & 7) != 0) [[unlikely]]
        return processPadded (L, R, m);
    // As processRun leaves it.
    wrapFree -= m;
    LfoCursor lfo{ (writePos - 1) & kLfoStepMask, lfoValue1, lfoValue2 };
    const int first = writePos - 1;
    static_cast<void> (first >= 0 && first + kFarthestFixedTap < kRingSize
                           ? stepEightsCounted<true> (L, R, lfo, 0, m)
                           : stepEightsCounted<false> (L, R, lfo, 0, m));
    writePos = (writePos - m) & (kRingSize - 1);
}
    #endif
#endif
} // namespace reso
