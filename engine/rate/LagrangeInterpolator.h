// Five-point (fourth-order) Lagrange resampler used by the rate bridge in
// both directions: it steps a read phase through a stream of queued samples
// and evaluates the polynomial through the last five of them.
#pragma once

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

        // Each channel's history, oldest first, and then the samples the
        // outputs of a piece take (zeros past the queue), side by side in a
        // window: the five samples output i reads start where the samples
        // taken before it end, so no register is shifted. The phases go
        // first, then the weights (no recurrence: the compiler vectorises
        // them), then the sums.
        constexpr int kWindow = 512;
        constexpr int kPiece = 128;
        float windowLeft[kWindow], windowRight[kWindow];
        for (int k = 0; k < kHistory; ++k)
        {
            windowLeft[k] = left.history[(left.writeIndex + k) % kHistory];
            windowRight[k] = right.history[(right.writeIndex + k) % kHistory];
        }
        // A piece takes at most 1 + piece * step samples.
        const double fits = (kWindow - kHistory - 2) / step;
        const int longest = fits >= kPiece ? kPiece : (fits >= 1.0 ? static_cast<int> (fits) : 1);

        double phase = left.phase;
        int taken = 0;
        for (int done = 0; done < count;)
        {
            const int piece = count - done < longest ? count - done : longest;
            int start[kPiece];
            float position[kPiece];
            int added = 0;
            for (int i = 0; i < piece; ++i)
            {
                // Whole samples to take, without a branch per sample: the
                // phase is never negative, and taking a whole number off it
                // at once is exact, as taking ones off one at a time is.
                const int whole = static_cast<int> (phase);
                added += whole;
                phase -= whole;
                start[i] = added;
                position[i] = static_cast<float> (phase);
                phase += step;
            }
            for (int j = 0; j < added; ++j)
            {
                const int at = taken + j;
                windowLeft[kHistory + j] = at < available ? sourceLeft[at] : 0.0f;
                windowRight[kHistory + j] = at < available ? sourceRight[at] : 0.0f;
            }

            float w0[kPiece], w1[kPiece], w2[kPiece], w3[kPiece], w4[kPiece];
            for (int i = 0; i < piece; ++i)
            {
                const Weights w (position[i]);
                w0[i] = w.w0;
                w1[i] = w.w1;
                w2[i] = w.w2;
                w3[i] = w.w3;
                w4[i] = w.w4;
            }
            for (int i = 0; i < piece; ++i)
            {
                const Weights w{ w0[i], w1[i], w2[i], w3[i], w4[i] };
                outLeft[done + i] = w.apply (windowLeft + start[i]);
                outRight[done + i] = w.apply (windowRight + start[i]);
            }

            // The newest five become the history of the next piece.
            for (int k = 0; k < kHistory; ++k)
            {
                windowLeft[k] = windowLeft[added + k];
                windowRight[k] = windowRight[added + k];
            }
            taken += added;
            done += piece;
        }

        for (auto* side : { &left, &right })
        {
            side->phase = phase;
            side->writeIndex = 0;
        }
        for (int k = 0; k < kHistory; ++k)
        {
            left.history[k] = windowLeft[k];
            right.history[k] = windowRight[k];
        }
        return taken < available ? taken : available;
    }

    [[nodiscard]] double readPhase() const noexcept { return phase; }

private:
    // The five weights for a read position x in [0, 1): the samples are the
    // nodes -2 .. 2, so x lies between the middle sample and the next, two
    // samples behind the newest.
    struct Weights
    {
        float w0, w1, w2, w3, w4;

        Weights (float a0, float a1, float a2, float a3, float a4) noexcept
            : w0 (a0)
            , w1 (a1)
            , w2 (a2)
            , w3 (a3)
            , w4 (a4)
        {
        }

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
