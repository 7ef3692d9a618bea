// Kaiser-window design (the window's beta and the tap count from the
// attenuation and transition width) and the per-sample convolution.
#include "engine/rate/AntiAliasFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vel
{
namespace
{
    // Modified Bessel function of the first kind, order 0, by its series.
    double besselI0 (double x) noexcept
    {
        double sum = 1.0, term = 1.0;
        const double quarter = x * x / 4.0;
        // The k-th term is (x²/4)^k / (k!)², built from the one before. Summing stops once a term
        // no longer matters at double precision, or after 63 terms; x = 0 gives exactly 1.
        for (int k = 1; k < 64 && term > sum * 1e-17; ++k)
        {
            term *= quarter / (static_cast<double> (k) * static_cast<double> (k));
            sum += term;
        }
        return sum;
    }

    double kaiserBeta (double attenuationDb) noexcept
    {
        if (attenuationDb > 50.0)
            return 0.1102 * (attenuationDb - 8.7);
        if (attenuationDb >= 21.0)
            return 0.5842 * std::pow (attenuationDb - 21.0, 0.4) + 0.07886 * (attenuationDb - 21.0);
        return 0.0;
    }
} // namespace

void AntiAliasFilter::prepare (double rate, double passHz, double stopHz, double attenuationDb)
{
    // Cleared before the arguments are checked, so a rejected design leaves length 0 and process()
    // passes samples through unchanged. The negated comparisons also reject NaN.
    length = 0;
    coefficients.reset();
    line.reset();
    if (! (rate > 0.0) || ! (stopHz > passHz) || passHz <= 0.0)
        return;

    const double transition = 2.0 * std::numbers::pi * (stopHz - passHz) / rate;
    // At 48 kHz with a 20 to 24 kHz transition and 80 dB, transition is 0.524, the quotient 60.2,
    // and taps goes 61, 62, then 63: a delay of 31 samples.
    int taps = static_cast<int> (std::ceil ((attenuationDb - 8.0) / (2.285 * transition))) + 1;
    taps |= 1; // odd: a whole-sample delay
    length = taps;

    const double cutoff = 0.5 * (passHz + stopHz) / rate; // cycles per sample
    const double beta = kaiserBeta (attenuationDb);
    const double centre = 0.5 * (taps - 1);
    const double norm = besselI0 (beta);

    coefficients = std::make_unique<float[]> (static_cast<size_t> (taps));
    double sum = 0.0;
    std::unique_ptr<double[]> exact (new double[static_cast<size_t> (taps)]);
    for (int k = 0; k < taps; ++k)
    {
        const double t = static_cast<double> (k) - centre;
        // At the centre tap the quotient would be 0 / 0, so its limit is used.
        const double sinc =
            t == 0.0 ? 2.0 * cutoff : std::sin (2.0 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
        const double ratio = t / centre;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - ratio * ratio))) / norm;
        exact[static_cast<size_t> (k)] = sinc * window;
        sum += exact[static_cast<size_t> (k)];
    }
    // Dividing by the sum makes the taps add up to 1, so a constant input keeps its level.
    for (int k = 0; k < taps; ++k)
        coefficients[static_cast<size_t> (k)] = static_cast<float> (exact[static_cast<size_t> (k)] / sum);

    line = std::make_unique<float[]> (static_cast<size_t> (2 * taps));
    reset();
}

void AntiAliasFilter::reset() noexcept
{
    if (line != nullptr)
        std::fill (line.get(), line.get() + 2 * length, 0.0f);
    position = 0;
}

void AntiAliasFilter::process (float* samples, int n) noexcept
{
    if (length == 0)
        return;

    const float* taps = coefficients.get();
    for (int i = 0; i < n; ++i)
    {
        // Stepping backwards and storing each sample twice, length apart, keeps the newest length
        // samples contiguous from position, with no wrap in the inner loop. With 63 taps, position
        // 0 wraps to 62, writes 62 and 125, and reads 62 to 124.
        position = position == 0 ? length - 1 : position - 1;
        line[static_cast<size_t> (position)] = samples[i];
        line[static_cast<size_t> (position + length)] = samples[i];

        // Newest first; four partial sums keep the adds from queueing on one another.
        const float* x = line.get() + position;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        int k = 0;
        for (; k + 4 <= length; k += 4)
        {
            s0 += taps[k] * x[k];
            s1 += taps[k + 1] * x[k + 1];
            s2 += taps[k + 2] * x[k + 2];
            s3 += taps[k + 3] * x[k + 3];
        }
        // The odd length always leaves one or three taps here.
        for (; k < length; ++k)
            s0 += taps[k] * x[k];
        // Overwriting the input is harmless, as the line already holds it.
        samples[i] = (s0 + s1) + (s2 + s3);
    }
}
} // namespace vel
