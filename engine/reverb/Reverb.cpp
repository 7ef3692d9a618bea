// The reverb's per-sample loop. Positions are offsets from the write
// position, which moves down one word per sample, so "read p" is the value
// written p samples ago.
#include "engine/reverb/Reverb.h"

#include "engine/ParameterCurves.h"

#include <algorithm>
#include <cmath>

#if (defined(__SSE2__) || defined(_M_X64)) && ! defined(VELMORA_NO_VECTOR_PATHS)
    #include <emmintrin.h>
    #define REVERB_USE_SSE 1
#else
    #define REVERB_USE_SSE 0
#endif

namespace reso
{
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

#if REVERB_USE_SSE
    // Eight 16-bit words in the opposite order.
    [[nodiscard]] inline __m128i reversed (__m128i v) noexcept
    {
        v = _mm_shuffle_epi32 (v, _MM_SHUFFLE (0, 1, 2, 3));
        v = _mm_shufflelo_epi16 (v, _MM_SHUFFLE (2, 3, 0, 1));
        return _mm_shufflehi_epi16 (v, _MM_SHUFFLE (2, 3, 0, 1));
    }

    // out[0..7] from the words at last[0], last[-1], ..., last[-7].
    inline void readEight (const std::int16_t* last, float* out) noexcept
    {
        const __m128i words = reversed (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (last - 7)));
        const __m128 scale = _mm_set1_ps (kReadScale);
        const __m128i low = _mm_srai_epi32 (_mm_unpacklo_epi16 (words, words), 16);
        const __m128i high = _mm_srai_epi32 (_mm_unpackhi_epi16 (words, words), 16);
        _mm_storeu_ps (out, _mm_mul_ps (_mm_cvtepi32_ps (low), scale));
        _mm_storeu_ps (out + 4, _mm_mul_ps (_mm_cvtepi32_ps (high), scale));
    }

    // The words at last[0], last[-1], ..., last[-7] from in[0..7], rounded
    // and saturated as toWord does (the clamp keeps the conversion in range,
    // so the saturating pack changes nothing).
    inline void writeEight (const float* in, std::int16_t* last) noexcept
    {
        const __m128 scale = _mm_set1_ps (kWordScale);
        const __m128 lowest = _mm_set1_ps (-32768.0f);
        const __m128 highest = _mm_set1_ps (32767.0f);
        const __m128 a = _mm_max_ps (_mm_min_ps (_mm_mul_ps (_mm_loadu_ps (in), scale), highest), lowest);
        const __m128 b = _mm_max_ps (_mm_min_ps (_mm_mul_ps (_mm_loadu_ps (in + 4), scale), highest), lowest);
        const __m128i words = _mm_packs_epi32 (_mm_cvttps_epi32 (a), _mm_cvttps_epi32 (b));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (last - 7), reversed (words));
    }
#endif
} // namespace

Reverb::Reverb()
    : ring (new std::int16_t[kRingSize]())
{
}

void Reverb::reset() noexcept
{
    std::fill (ring.get(), ring.get() + kRingSize, std::int16_t{ 0 });
    writePos = 0;
}

void Reverb::setTime (float reverbTime) noexcept
{
    // At the top of the knob the loop is lossless: it holds what it has
    // until the 16-bit saturation limits it.
    const bool freeze = vel::curves::reverbFrozen (reverbTime);
    time = freeze ? 1.0f : 0.4f + 0.59f * reverbTime;
    damping = freeze ? 1.0f : 0.72f;
}

// The words at one offset for the m samples that follow the current write
// position. Each sample moves the position down, so the words run downwards
// through the ring; a run that passes word 0 goes on from the top.
void Reverb::readRun (int offset, float* out, int m) const noexcept
{
    int at = index (offset - 1);
    for (int i = 0; i < m;)
    {
        const int count = std::min (m - i, at + 1);
        const std::int16_t* word = ring.get() + at;
        int k = 0;
#if REVERB_USE_SSE
        for (; k + 8 <= count; k += 8)
            readEight (word - k, out + i + k);
#endif
        for (; k < count; ++k)
            out[i + k] = static_cast<float> (word[-k]) * kReadScale;
        i += count;
        at = kRingSize - 1;
    }
}

void Reverb::writeRun (int offset, const float* in, int m) noexcept
{
    int at = index (offset - 1);
    for (int i = 0; i < m;)
    {
        const int count = std::min (m - i, at + 1);
        std::int16_t* word = ring.get() + at;
        int k = 0;
#if REVERB_USE_SSE
        for (; k + 8 <= count; k += 8)
            writeEight (in + i + k, word - k);
#endif
        for (; k < count; ++k)
            word[-k] = toWord (in[i + k]);
        i += count;
        at = kRingSize - 1;
    }
}

// The modulated read of one branch for the m samples of a run: the words at
// base + floor(position) and the next one. Positions are always positive,
// so truncation is the floor.
void Reverb::readInterpolatedRun (int base, float centre, float depth, const float* lfo, float* out,
                                  int m) const noexcept
{
    int i = 0;
#if REVERB_USE_SSE
    // Four at a time: the positions, fractions and blends as vectors, the
    // word pairs fetched one by one.
    const __m128 middle = _mm_set1_ps (centre);
    const __m128 swing = _mm_set1_ps (depth);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 scale = _mm_set1_ps (kReadScale);
    for (; i + 4 <= m; i += 4)
    {
        const __m128 position = _mm_add_ps (middle, _mm_mul_ps (swing, _mm_add_ps (_mm_loadu_ps (lfo + i), half)));
        const __m128i whole = _mm_cvttps_epi32 (position);
        const __m128 fraction = _mm_sub_ps (position, _mm_cvtepi32_ps (whole));
        alignas (16) int wholes[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (wholes), whole);
        alignas (16) int first[4], second[4];
        for (int k = 0; k < 4; ++k)
        {
            const int at = index (base + wholes[k] - 1 - (i + k));
            first[k] = ring[static_cast<std::size_t> (at)];
            second[k] = ring[static_cast<std::size_t> ((at + 1) & (kRingSize - 1))];
        }
        const __m128 a =
            _mm_mul_ps (_mm_cvtepi32_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (first))), scale);
        const __m128 b =
            _mm_mul_ps (_mm_cvtepi32_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (second))), scale);
        _mm_storeu_ps (out + i, _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction)));
    }
#endif
    for (; i < m; ++i)
    {
        const float position = centre + depth * (lfo[i] + 0.5f);
        const int whole = static_cast<int> (position);
        const int at = index (base + whole - 1 - i);
        const float a = static_cast<float> (ring[static_cast<std::size_t> (at)]) * kReadScale;
        const float b = static_cast<float> (ring[static_cast<std::size_t> ((at + 1) & (kRingSize - 1))]) * kReadScale;
        out[i] = a + (b - a) * (position - static_cast<float> (whole));
    }
}

void Reverb::process (float* L, float* R, size_t n) noexcept
{
    // Every delay is longer than kRun samples, so within a run no read sees
    // a word written in the same run: each step of the structure can run
    // over the whole run before the next, in the order the steps take per
    // sample, and the ring ends up exactly as sample by sample.
    for (size_t done = 0; done < n;)
    {
        const int m = static_cast<int> (std::min (n - done, static_cast<size_t> (kRun)));
        processRun (L + done, R + done, m);
        done += static_cast<size_t> (m);
    }
}

void Reverb::processRun (float* L, float* R, int m) noexcept
{
    const float a = diffusion;
    const float g = time;
    const float k = damping;

    float m1[kRun], m2[kRun], x[kRun], t[kRun];
    float tapL[kRun], tapR[kRun], xL[kRun], xR[kRun], yL[kRun], yR[kRun], tL[kRun], tR[kRun];

    // The LFOs step on write positions that are multiples of 32.
    for (int i = 0; i < m; ++i)
    {
        if (((writePos - 1 - i) & kLfoStepMask) == 0)
        {
            lfo1.advance();
            lfo2.advance();
        }
        m1[i] = static_cast<float> (lfo1.y0);
        m2[i] = static_cast<float> (lfo2.y0);
    }

    // A non-finite input would stay in the damping states for good (and
    // has no 16-bit word): the loop hears silence instead.
    for (int i = 0; i < m; ++i)
    {
        const float in = (L[i] + R[i]) * inputGain;
        x[i] = std::isfinite (in) ? in : 0.0f;
    }

    for (const auto& stage : kDiffusers)
    {
        readRun (stage[0], t, m);
        for (int i = 0; i < m; ++i)
            x[i] = x[i] + a * t[i];
        writeRun (stage[1], x, m);
        for (int i = 0; i < m; ++i)
            x[i] = t[i] - a * x[i];
    }

    // The two branches only meet through words written at least 4420
    // samples before they are read, so within a run neither sees what the
    // other writes: they step side by side, each in its own order, and the
    // two damping recurrences overlap instead of waiting on each other.
    const float* const d = x;
    readInterpolatedRun (15314, 6261.0f, 50.0f, m2, tapL, m); // the right branch's tail
    readInterpolatedRun (6088, 4460.0f, 40.0f, m1, tapR, m);  // the left branch's tail
    float dampedL = lowpassL, dampedR = lowpassR;
    for (int i = 0; i < m; ++i)
    {
        dampedL += k * (tapL[i] * g + d[i] - dampedL);
        dampedR += k * (tapR[i] * g + d[i] - dampedR);
        xL[i] = dampedL;
        xR[i] = dampedR;
    }
    lowpassL = dampedL;
    lowpassR = dampedR;

    readRun (3395, tL, m);
    readRun (13114, tR, m);
    for (int i = 0; i < m; ++i)
    {
        yL[i] = xL[i] - a * tL[i];
        yR[i] = xR[i] + a * tR[i];
    }
    writeRun (1214, yL, m);
    writeRun (10590, yR, m);
    for (int i = 0; i < m; ++i)
    {
        xL[i] = tL[i] + a * yL[i];
        xR[i] = tR[i] - a * yR[i];
    }

    readRun (6086, tL, m);
    readRun (15312, tR, m);
    for (int i = 0; i < m; ++i)
    {
        yL[i] = xL[i] + a * tL[i];
        yR[i] = xR[i] - a * tR[i];
    }
    writeRun (3397, yL, m);
    writeRun (13116, yR, m);
    for (int i = 0; i < m; ++i)
    {
        xL[i] = tL[i] - a * yL[i];
        xR[i] = tR[i] + a * yR[i];
    }
    writeRun (6088, xL, m);
    writeRun (15314, xR, m);

    for (int i = 0; i < m; ++i)
    {
        L[i] = L[i] + (2.0f * xL[i] - L[i]) * amount;
        R[i] = R[i] + (2.0f * xR[i] - R[i]) * amount;
    }

    writePos = (writePos - m) & (kRingSize - 1);
}
} // namespace reso
