// Spectral measures beside those of Signals.h: the complex Hann-windowed
// DFT at one frequency (for phases), the loudest frequency in a range, and
// the share of energy above a frequency.
#pragma once

#include "support/Signals.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace vel::test
{
[[nodiscard]] inline std::complex<double> dftAt (const std::vector<float>& x, double hz, double rate = kEngineHz)
{
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const std::complex<double> step = std::polar (1.0, -w);
    std::complex<double> phasor = 1.0, sum = 0.0;
    const double n = (double) x.size();
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / n);
        sum += phasor * (double) x[i] * window;
        phasor *= step;
    }
    return sum;
}

// The loudest frequency between lo and hi, searched in steps of `step` Hz.
[[nodiscard]] inline double loudestBetween (const std::vector<float>& x, double lo, double hi, double step)
{
    double best = lo, bestMagnitude = -1.0;
    for (double f = lo; f <= hi; f += step)
        if (const double m = magnitudeAt (x, f); m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    return best;
}

// The share of x's energy above hz, from a plain DFT over whole bins.
[[nodiscard]] inline double energyShareAbove (const std::vector<float>& x, double hz, double rate = kEngineHz)
{
    const size_t n = x.size();
    double above = 0.0, total = 0.0;
    for (size_t k = 1; k < n / 2; ++k)
    {
        const std::complex<double> step = std::polar (1.0, -2.0 * std::numbers::pi * (double) k / (double) n);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            sum += phasor * (double) x[i];
            phasor *= step;
        }
        const double e = std::norm (sum);
        total += e;
        if ((double) k * rate / (double) n > hz)
            above += e;
    }
    return total > 0.0 ? above / total : 0.0;
}
} // namespace vel::test
