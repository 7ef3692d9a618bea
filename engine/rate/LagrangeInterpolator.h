// Five-point (fourth-order) Lagrange resampler used by the rate bridge in
// both directions: it steps a read phase through a stream of queued samples
// and evaluates the polynomial through the last five of them.
#pragma once

#if (defined(__SSE2__) || defined(_M_X64)) && ! defined(VELMORA_NO_VECTOR_PATHS)
    #include <emmintrin.h>
    #define VEL_LAGRANGE_SSE 1
#else
    #define VEL_LAGRANGE_SSE 0
#endif

namespace vel
{
class LagrangeInterpolator
{
public:
    static constexpr int kHistory = 5;

    // Clears the history. A start phase of 1 reads the first sample two
    // samples late; each step below 1 adds that much more delay.
    void reset (double startPhase = 1.0) noexcept
    {
        for (auto& x : history)
            x = 0.0f;
        writeIndex = 0;
        phase = startPhase;
    }

    // Writes `count` samples to `out`, advancing the read phase by `step`
    // source samples per output sample, and takes source samples from
    // `source` as the phase needs them. Returns how many were taken; the
    // caller guarantees `available` covers them: `count` outputs take at
    // most floor(1 + count * step) samples, as the phase stays below 1 + step.
    int process (const float* source, int available, float* out, int count, double step) noexcept
    {
        int taken = 0;
        for (int i = 0; i < count; ++i)
        {
            while (phase >= 1.0)
            {
                // A caller that under-supplies gets silence, never a read past the queue.
                history[writeIndex] = taken < available ? source[taken] : 0.0f;
                ++taken;
                writeIndex = writeIndex == kHistory - 1 ? 0 : writeIndex + 1;
                phase -= 1.0;
            }
            out[i] = valueAt (static_cast<float> (phase));
            phase += step;
        }
        return taken < available ? taken : available;
    }

    // Both channels of a stereo stream at once: with the same phase and the
    // same number of queued samples they step alike, so each output's
    // weights serve the two. Returns the samples taken from each source.
    // Otherwise (never the case in the bridge) each steps on its own.
    static int processPair (LagrangeInterpolator& left, LagrangeInterpolator& right, const float* sourceLeft,
                            const float* sourceRight, int available, float* outLeft, float* outRight, int count,
                            double step) noexcept
    {
        if (left.phase != right.phase)
        {
            left.process (sourceLeft, available, outLeft, count, step);
            return right.process (sourceRight, available, outRight, count, step);
        }

#if VEL_LAGRANGE_SSE
        // The pieces are sized for such steps from a phase that one of them
        // left (below 1 + step): a phase from a larger step takes the old way.
        if (step > 0.0 && step <= kMaxVectorStep && left.phase < 1.0 + kMaxVectorStep)
            return processPairVector (left, right, sourceLeft, sourceRight, available, outLeft, outRight, count, step);
#endif

        // The histories oldest first, as a shift register.
        float l[kHistory], r[kHistory];
        for (int k = 0; k < kHistory; ++k)
        {
            l[k] = left.history[(left.writeIndex + k) % kHistory];
            r[k] = right.history[(right.writeIndex + k) % kHistory];
        }
        double phase = left.phase;
        int taken = 0;
        for (int i = 0; i < count; ++i)
        {
            while (phase >= 1.0)
            {
                for (int k = 0; k < kHistory - 1; ++k)
                {
                    l[k] = l[k + 1];
                    r[k] = r[k + 1];
                }
                l[kHistory - 1] = taken < available ? sourceLeft[taken] : 0.0f;
                r[kHistory - 1] = taken < available ? sourceRight[taken] : 0.0f;
                ++taken;
                phase -= 1.0;
            }
            const Weights w (static_cast<float> (phase));
            outLeft[i] = w.apply (l);
            outRight[i] = w.apply (r);
            phase += step;
        }

        for (auto* side : { &left, &right })
        {
            side->phase = phase;
            side->writeIndex = 0;
        }
        for (int k = 0; k < kHistory; ++k)
        {
            left.history[k] = l[k];
            right.history[k] = r[k];
        }
        return taken < available ? taken : available;
    }

    [[nodiscard]] double readPhase() const noexcept
    {
        return phase;
    }

private:
#if VEL_LAGRANGE_SSE
    // processPair in pieces of kPiece outputs, each in two passes: first the
    // read phases and where each output's five samples start (the phase is a
    // recurrence, and alone it runs quickly), then the weights of four
    // outputs at a time and the sums of both channels side by side, from
    // the samples laid out left, right, left, right. The samples of a window
    // are those the shift register would hold, and every weight and sum is
    // formed with the operations of Weights, in their order.
    static constexpr int kPiece = 32;
    static constexpr double kMaxVectorStep = 4.0;
    // Samples one piece may take: each output takes at most the whole part
    // of a phase below 1 + kMaxVectorStep.
    static constexpr int kMaxPieceTaken = static_cast<int> (kPiece * kMaxVectorStep) + 2;

    static int processPairVector (LagrangeInterpolator& left, LagrangeInterpolator& right, const float* sourceLeft,
                                  const float* sourceRight, int available, float* outLeft, float* outRight, int count,
                                  double step) noexcept
    {
        // The window history first, then the piece's new samples.
        alignas (16) float pairs[2 * (kHistory + kMaxPieceTaken)];
        for (int k = 0; k < kHistory; ++k)
        {
            pairs[2 * k] = left.history[(left.writeIndex + k) % kHistory];
            pairs[2 * k + 1] = right.history[(right.writeIndex + k) % kHistory];
        }

        const __m128 two = _mm_set1_ps (2.0f);
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 k0 = _mm_set1_ps (1.0f / 24.0f);
        const __m128 k1 = _mm_set1_ps (-1.0f / 6.0f);
        const __m128 k2 = _mm_set1_ps (1.0f / 4.0f);

        double phase = left.phase;
        int taken = 0;
        for (int start = 0; start < count; start += kPiece)
        {
            const int pieceCount = count - start < kPiece ? count - start : kPiece;
            alignas (16) float positions[kPiece];
            int starts[kPiece];
            const int firstTaken = taken;
            for (int j = 0; j < pieceCount; ++j)
            {
                while (phase >= 1.0)
                {
                    ++taken;
                    phase -= 1.0;
                }
                positions[j] = static_cast<float> (phase);
                starts[j] = taken - firstTaken;
                phase += step;
            }
            // Whole groups of four: the padding repeats the last output.
            const int groups = (pieceCount + 3) & ~3;
            for (int j = pieceCount; j < groups; ++j)
            {
                positions[j] = positions[pieceCount - 1];
                starts[j] = starts[pieceCount - 1];
            }

            const int fresh = taken - firstTaken;
            int s = 0;
            if (firstTaken + fresh <= available)
                for (; s + 4 <= fresh; s += 4)
                {
                    const __m128 l = _mm_loadu_ps (sourceLeft + firstTaken + s);
                    const __m128 r = _mm_loadu_ps (sourceRight + firstTaken + s);
                    _mm_storeu_ps (pairs + 2 * (kHistory + s), _mm_unpacklo_ps (l, r));
                    _mm_storeu_ps (pairs + 2 * (kHistory + s) + 4, _mm_unpackhi_ps (l, r));
                }
            for (; s < fresh; ++s)
            {
                const int at = firstTaken + s;
                pairs[2 * (kHistory + s)] = at < available ? sourceLeft[at] : 0.0f;
                pairs[2 * (kHistory + s) + 1] = at < available ? sourceRight[at] : 0.0f;
            }

            for (int j = 0; j < groups; j += 4)
            {
                const __m128 x = _mm_load_ps (positions + j);
                const __m128 a = _mm_add_ps (x, two);
                const __m128 b = _mm_add_ps (x, one);
                const __m128 d = _mm_sub_ps (x, one);
                const __m128 e = _mm_sub_ps (x, two);
                const __m128 ab = _mm_mul_ps (a, b);
                const __m128 abc = _mm_mul_ps (ab, x);
                const __m128 w[kHistory] = {
                    _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_mul_ps (b, x), d), e), k0),
                    _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_mul_ps (a, x), d), e), k1),
                    _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (ab, d), e), k2),
                    _mm_mul_ps (_mm_mul_ps (abc, e), k1),
                    _mm_mul_ps (_mm_mul_ps (abc, d), k0),
                };

                // Lanes: left and right of output j, then of output j + 1.
                const auto sums = [&pairs, &starts, &w] (int first, bool high) noexcept
                {
                    const float* p0 = pairs + 2 * starts[first];
                    const float* p1 = pairs + 2 * starts[first + 1];
                    __m128 sum = _mm_setzero_ps();
                    for (int k = 0; k < kHistory; ++k)
                    {
                        const __m128 weight = high ? _mm_unpackhi_ps (w[k], w[k]) : _mm_unpacklo_ps (w[k], w[k]);
                        __m128 samples = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p0 + 2 * k));
                        samples = _mm_loadh_pi (samples, reinterpret_cast<const __m64*> (p1 + 2 * k));
                        const __m128 term = _mm_mul_ps (weight, samples);
                        sum = k == 0 ? term : _mm_add_ps (sum, term);
                    }
                    return sum;
                };
                const __m128 low = sums (j, false);
                const __m128 high = sums (j + 2, true);
                const __m128 lefts = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
                const __m128 rights = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
                if (j + 4 <= pieceCount)
                {
                    _mm_storeu_ps (outLeft + start + j, lefts);
                    _mm_storeu_ps (outRight + start + j, rights);
                }
                else
                {
                    alignas (16) float tailLeft[4], tailRight[4];
                    _mm_store_ps (tailLeft, lefts);
                    _mm_store_ps (tailRight, rights);
                    for (int t = 0; t < pieceCount - j; ++t)
                    {
                        outLeft[start + j + t] = tailLeft[t];
                        outRight[start + j + t] = tailRight[t];
                    }
                }
            }

            // The next piece's history: the window after the last sample taken.
            for (int k = 0; k < 2 * kHistory; ++k)
                pairs[k] = pairs[2 * fresh + k];
        }

        for (auto* side : { &left, &right })
        {
            side->phase = phase;
            side->writeIndex = 0;
        }
        for (int k = 0; k < kHistory; ++k)
        {
            left.history[k] = pairs[2 * k];
            right.history[k] = pairs[2 * k + 1];
        }
        return taken < available ? taken : available;
    }
#endif

    // The five weights for a read position x in [0, 1): the samples are the
    // nodes -2 .. 2, so x lies between the middle sample and the next, two
    // samples behind the newest.
    struct Weights
    {
        float w0, w1, w2, w3, w4;

        explicit Weights (float x) noexcept
        {
            const float a = x + 2.0f; // distances to the five nodes
            const float b = x + 1.0f;
            const float c = x;
            const float d = x - 1.0f;
            const float e = x - 2.0f;

            w0 = b * c * d * e * (1.0f / 24.0f);
            w1 = a * c * d * e * (-1.0f / 6.0f);
            w2 = a * b * d * e * (1.0f / 4.0f);
            w3 = a * b * c * e * (-1.0f / 6.0f);
            w4 = a * b * c * d * (1.0f / 24.0f);
        }

        // The samples oldest first.
        [[nodiscard]] float apply (const float* x) const noexcept
        {
            return w0 * x[0] + w1 * x[1] + w2 * x[2] + w3 * x[3] + w4 * x[4];
        }
    };

    // The history ring's oldest sample sits at writeIndex.
    [[nodiscard]] float valueAt (float x) const noexcept
    {
        const float samples[kHistory] = { history[writeIndex], history[(writeIndex + 1) % kHistory],
                                          history[(writeIndex + 2) % kHistory], history[(writeIndex + 3) % kHistory],
                                          history[(writeIndex + 4) % kHistory] };
        return Weights (x).apply (samples);
    }

    float history[kHistory]{};
    int writeIndex = 0;
    double phase = 1.0;
};
} // namespace vel
