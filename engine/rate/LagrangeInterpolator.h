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
    // weights serve the two. Returns the samples taken from each source;
    // the outputs equal what process() gives each channel, bit for bit.
    // Otherwise (never the case in the bridge) each steps on its own.
    static int processPair (LagrangeInterpolator& left, LagrangeInterpolator& right, const float* sourceLeft,
                            const float* sourceRight, int available, float* outLeft, float* outRight, int count,
                            double step) noexcept;

    // Both channels read where they lie, for a caller that keeps each
    // stream's history in front of its queue: the five samples before
    // `left` and `right` are the history, oldest first, and `phase` the
    // read phase the two share. Outputs, samples taken and the phase after
    // them are those of processPair on interpolators holding that history
    // and phase; reads stop at `available` (silence beyond, as there).
    static int processRuns (double& phase, const float* left, const float* right, int available, float* outLeft,
                            float* outRight, int count, double step) noexcept;
    // The same with every output limited to -ceiling .. ceiling, as
    // std::clamp would limit it afterwards.
    static int processRunsWithin (double& phase, const float* left, const float* right, int available, float* outLeft,
                                  float* outRight, int count, double step, float ceiling) noexcept;

    // Whether the batched forms take the AVX build (where the processor
    // has it) or the SSE2 one, which give the same outputs; returns the
    // choice in effect.
    static bool useWideVectors (bool wide) noexcept;
    // Whether the AVX build takes its AVX2 form for the steps near 1 that
    // it serves (where the processor has AVX2), which gives the same
    // outputs again; returns the choice in effect.
    static bool useAvx2 (bool wanted) noexcept;

    [[nodiscard]] double readPhase() const noexcept { return phase; }

    // The five weights for a read position x in [0, 1): the samples are the
    // nodes -2 .. 2, so x lies between the middle sample and the next, two
    // samples behind the newest. Public for the batched forms, which make
    // them the same way.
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

private:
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
