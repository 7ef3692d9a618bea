// The stereo resampler of the rate bridge. The read phase is a chain of
// double additions and has to be stepped output by output, but nothing else
// is: once the phases of a batch of outputs and the number of samples taken
// before each are known, every output is the same polynomial through five
// neighbouring samples of one run (the history followed by the new
// samples), so eight outputs are formed at a time (four without AVX).
#include "engine/rate/LagrangeInterpolator.h"

#include "engine/dsp/AvxTranspose.h"
#include "engine/dsp/VectorPaths.h"

#include <algorithm>

namespace vel
{
namespace
{
    // Outputs per batch. With the phase below 1 + step at the start of a
    // batch, which it always is once stepping, a batch shifts in fewer than
    // (batch + 1) * step samples; steps up to 4 (192 kHz in) fit the run.
    constexpr int kBatch = 64;
    constexpr int kLongestStep = 4;
    // Eight outputs load eight words from where each reads, three past its
    // five: the run keeps that many words beyond its end.
    constexpr int kRowSpill = 3;
    constexpr int kRunLength = LagrangeInterpolator::kHistory + (kBatch + 1) * kLongestStep + 4;
    static_assert (kRunLength >= LagrangeInterpolator::kHistory + (kBatch + 1) * kLongestStep + kRowSpill);

#if VEL_AVX_PATHS
    // Eight outputs to a vector while eight remain, with the weights made
    // and the taps summed in the order of the four-wide loop below; each
    // output's five taps come from a row of eight words, turned to columns.
    // Returns how many outputs it formed.
    VEL_TARGET_AVX int formEights (const float* x, const int* first, const float* runLeft, const float* runRight,
                                   float* toLeft, float* toRight, int outputs) noexcept
    {
        const __m256 one = _mm256_set1_ps (1.0f), two = _mm256_set1_ps (2.0f);
        const __m256 sixth = _mm256_set1_ps (-1.0f / 6.0f), quarter = _mm256_set1_ps (1.0f / 4.0f);
        const __m256 twentyFourth = _mm256_set1_ps (1.0f / 24.0f);
        int i = 0;
        for (; i + 8 <= outputs; i += 8)
        {
            const __m256 c = _mm256_load_ps (x + i);
            const __m256 a = _mm256_add_ps (c, two), b = _mm256_add_ps (c, one);
            const __m256 d = _mm256_sub_ps (c, one), e = _mm256_sub_ps (c, two);
            const __m256 ab = _mm256_mul_ps (a, b);
            const __m256 w0 = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (b, c), d), e), twentyFourth);
            const __m256 w1 = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (a, c), d), e), sixth);
            const __m256 w2 = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (ab, d), e), quarter);
            const __m256 abc = _mm256_mul_ps (ab, c);
            const __m256 w3 = _mm256_mul_ps (_mm256_mul_ps (abc, e), sixth);
            const __m256 w4 = _mm256_mul_ps (_mm256_mul_ps (abc, d), twentyFourth);

            for (int side = 0; side < 2; ++side)
            {
                const float* run = side == 0 ? runLeft : runRight;
                __m256 taps[8];
                for (int j = 0; j < 8; ++j)
                    taps[j] = _mm256_loadu_ps (run + first[i + j]);
                dsplib::transpose8 (taps);
                const __m256 sum =
                    _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (w0, taps[0]),
                                                                                _mm256_mul_ps (w1, taps[1])),
                                                                 _mm256_mul_ps (w2, taps[2])),
                                                  _mm256_mul_ps (w3, taps[3])),
                                   _mm256_mul_ps (w4, taps[4]));
                _mm256_storeu_ps ((side == 0 ? toLeft : toRight) + i, sum);
            }
        }
        return i;
    }
#endif
} // namespace

int LagrangeInterpolator::processPair (LagrangeInterpolator& left, LagrangeInterpolator& right, const float* sourceLeft,
                                       const float* sourceRight, int available, float* outLeft, float* outRight,
                                       int count, double step) noexcept
{
    if (left.phase != right.phase || ! (step > 0.0 && step <= kLongestStep) || ! (left.phase < 1.0 + kLongestStep))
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
    for (int done = 0; done < count; done += kBatch)
    {
        const int outputs = std::min (kBatch, count - done);

        // The serial part: the phase of each output and how many samples
        // the register has shifted in before it.
        alignas (32) float x[kBatch];
        alignas (16) int first[kBatch];
        int shifted = 0;
        for (int i = 0; i < outputs; ++i)
        {
            while (phase >= 1.0)
            {
                ++shifted;
                phase -= 1.0;
            }
            first[i] = shifted;
            x[i] = static_cast<float> (phase);
            phase += step;
        }

        // The new samples after the history; a caller that under-supplies
        // gets silence, never a read past the queue.
        const int present = std::clamp (available - taken, 0, shifted);
        std::copy_n (sourceLeft + taken, present, runLeft + kHistory);
        std::copy_n (sourceRight + taken, present, runRight + kHistory);
        std::fill (runLeft + kHistory + present, runLeft + kHistory + shifted + kRowSpill, 0.0f);
        std::fill (runRight + kHistory + present, runRight + kHistory + shifted + kRowSpill, 0.0f);

        float* const toLeft = outLeft + done;
        float* const toRight = outRight + done;
        int i = 0;
#if VEL_AVX_PATHS
        if (dsplib::processorHasAvx())
            i = formEights (x, first, runLeft, runRight, toLeft, toRight, outputs);
#endif
#if VEL_SSE2_PATHS
        // Weights as Weights makes them and sums in apply's order, four
        // outputs to a vector.
        const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f);
        const __m128 sixth = _mm_set1_ps (-1.0f / 6.0f), quarter = _mm_set1_ps (1.0f / 4.0f);
        const __m128 twentyFourth = _mm_set1_ps (1.0f / 24.0f);
        for (; i + 4 <= outputs; i += 4)
        {
            const __m128 c = _mm_load_ps (x + i);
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
                const float* r0 = run + first[i];
                const float* r1 = run + first[i + 1];
                const float* r2 = run + first[i + 2];
                const float* r3 = run + first[i + 3];
                // Rows of four neighbours, one per output, turned into the
                // first four taps of all four; the fifth word by word.
                __m128 t0 = _mm_loadu_ps (r0), t1 = _mm_loadu_ps (r1), t2 = _mm_loadu_ps (r2), t3 = _mm_loadu_ps (r3);
                _MM_TRANSPOSE4_PS (t0, t1, t2, t3);
                const __m128 t4 = _mm_setr_ps (r0[4], r1[4], r2[4], r3[4]);
                const __m128 sum = _mm_add_ps (
                    _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (w0, t0), _mm_mul_ps (w1, t1)), _mm_mul_ps (w2, t2)),
                                _mm_mul_ps (w3, t3)),
                    _mm_mul_ps (w4, t4));
                _mm_storeu_ps ((side == 0 ? toLeft : toRight) + i, sum);
            }
        }
#endif
        for (; i < outputs; ++i)
        {
            const Weights w (x[i]);
            toLeft[i] = w.apply (runLeft + first[i]);
            toRight[i] = w.apply (runRight + first[i]);
        }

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
