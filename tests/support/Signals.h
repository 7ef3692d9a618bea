// What the tests share for making and measuring signals: test signals
// (sines, seeded noise, impulses), spectra (a Hann-windowed DFT magnitude
// at one frequency, the strongest peak near a frequency), a least-squares
// sine fit, level and step measures, and readable names for parameterised
// cases. Header only, standard library only, so every test program can use it.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace vel::test
{
inline constexpr double kEngineHz = 48000.0;

//==============================================================================
// Signals.

// amplitude * sin (2 pi hz i / rate + phase), i = 0 .. length - 1.
[[nodiscard]] inline std::vector<float> sine (std::size_t length, double hz, double rate = kEngineHz,
                                              double amplitude = 1.0, double phase = 0.0)
{
    std::vector<float> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = static_cast<float> (amplitude
                                   * std::sin (2.0 * std::numbers::pi * hz * static_cast<double> (i) / rate + phase));
    return x;
}

// Uniform noise in [-level, level) from a seeded linear congruential
// generator: the same seed gives the same samples on every platform.
[[nodiscard]] inline std::vector<float> noise (std::size_t length, std::uint32_t seed, float level = 0.5f)
{
    std::vector<float> x (length);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (static_cast<float> (seed >> 8) / 16777216.0f - 0.5f) * 2.0f * level;
    }
    return x;
}

// A unit impulse at sample 0, then silence.
[[nodiscard]] inline std::vector<float> impulse (std::size_t length)
{
    std::vector<float> x (length, 0.0f);
    if (length > 0)
        x[0] = 1.0f;
    return x;
}

//==============================================================================
// Spectra.

// x[start .. start + length) under a (symmetric) Hann window.
[[nodiscard]] inline std::vector<double> hannWindowed (const std::vector<float>& x, std::size_t start,
                                                       std::size_t length)
{
    std::vector<double> windowed (length);
    const double span = length > 1 ? static_cast<double> (length - 1) : 1.0;
    for (std::size_t i = 0; i < length; ++i)
        windowed[i] = static_cast<double> (x[start + i])
                      * (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (i) / span));
    return windowed;
}

// |DTFT| of an already windowed stretch at one frequency (Goertzel).
[[nodiscard]] inline double magnitudeAt (const std::vector<double>& windowed, double hz, double rate = kEngineHz)
{
    const double coefficient = 2.0 * std::cos (2.0 * std::numbers::pi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (const double sample : windowed)
    {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt (std::max (s1 * s1 + s2 * s2 - coefficient * s1 * s2, 0.0));
}

// |DTFT| of the whole of x under a Hann window, at one frequency.
[[nodiscard]] inline double magnitudeAt (const std::vector<float>& x, double hz, double rate = kEngineHz)
{
    return magnitudeAt (hannWindowed (x, 0, x.size()), hz, rate);
}

// The frequency of the strongest windowed magnitude within +-halfWidthCents
// of hz, on a grid of `steps` points each side.
[[nodiscard]] inline double peakNear (const std::vector<float>& x, double hz, double halfWidthCents,
                                      double rate = kEngineHz, int steps = 40)
{
    const auto windowed = hannWindowed (x, 0, x.size());
    double best = hz, bestMagnitude = -1.0;
    for (int k = -steps; k <= steps; ++k)
    {
        const double f = hz * std::exp2 (halfWidthCents * k / steps / 1200.0);
        const double m = magnitudeAt (windowed, f, rate);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }
    return best;
}

// Levels in dB (re a full-scale sine) of x[start .. start + n) under a
// 4-term Blackman-Harris window (sidelobes below -92 dB), one value per FFT
// bin k = 0 .. n/2 at k * rate / n Hz; n must be a power of two.
[[nodiscard]] inline std::vector<double> spectrumDb (const std::vector<float>& x, std::size_t start, std::size_t n)
{
    std::vector<std::complex<double>> bins (n);
    constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * std::numbers::pi * static_cast<double> (i) / static_cast<double> (n);
        const double w = a0 - a1 * std::cos (t) + a2 * std::cos (2.0 * t) - a3 * std::cos (3.0 * t);
        bins[i] = static_cast<double> (x[start + i]) * w;
    }

    // Iterative radix-2 FFT.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (bins[i], bins[j]);
    }
    for (std::size_t size = 2; size <= n; size <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * std::numbers::pi / static_cast<double> (size));
        for (std::size_t begin = 0; begin < n; begin += size)
        {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < size / 2; ++k)
            {
                const auto even = bins[begin + k];
                const auto odd = bins[begin + k + size / 2] * w;
                bins[begin + k] = even + odd;
                bins[begin + k + size / 2] = even - odd;
                w *= step;
            }
        }
    }

    std::vector<double> levels (n / 2 + 1);
    const double fullScale = static_cast<double> (n) * a0 / 2.0;
    for (std::size_t k = 0; k < levels.size(); ++k)
        levels[k] = 20.0 * std::log10 (std::max (std::abs (bins[k]) / fullScale, 1e-30));
    return levels;
}

//==============================================================================
// Fits and levels.

struct SineFit
{
    double amplitude = 0.0;
    double phase = 0.0; // of sin (w i + phase)
};

// Least-squares fit of a sin (w i) + b cos (w i) to x[from .. to); the
// indices are absolute, so a fit's phase compares across stretches.
[[nodiscard]] inline SineFit fitSine (const std::vector<float>& x, std::size_t from, std::size_t to, double hz,
                                      double rate = kEngineHz)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (std::size_t i = from; i < to; ++i)
    {
        const double w = 2.0 * std::numbers::pi * hz * static_cast<double> (i) / rate;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += static_cast<double> (x[i]) * s;
        xc += static_cast<double> (x[i]) * c;
    }
    const double det = ss * cc - sc * sc;
    if (det <= 0.0)
        return {};
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    return { std::hypot (a, b), std::atan2 (b, a) };
}

[[nodiscard]] inline double toDb (double linear)
{
    return 20.0 * std::log10 (std::max (linear, 1e-30));
}

// Largest |x| over [from, to).
[[nodiscard]] inline float peakOf (const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (std::size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

// Largest one-sample step |x[i] - x[i - 1]| over [from, to).
[[nodiscard]] inline float largestStep (const std::vector<float>& x, std::size_t from = 1, std::size_t to = SIZE_MAX)
{
    float step = 0.0f;
    for (std::size_t i = std::max<std::size_t> (from, 1); i < std::min (to, x.size()); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

//==============================================================================
// Case names: a value as a test-name fragment ("44100", "0p5", "minus6",
// "minus0p25"), since test names allow only letters, digits and '_'.
[[nodiscard]] inline std::string caseName (double value)
{
    std::string text = std::to_string (std::abs (value));
    text.erase (text.find_last_not_of ('0') + 1);
    if (! text.empty() && text.back() == '.')
        text.pop_back();
    std::replace (text.begin(), text.end(), '.', 'p');
    return (value < 0.0 ? "minus" : "") + text;
}
} // namespace vel::test
