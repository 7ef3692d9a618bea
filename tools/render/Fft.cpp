// Iterative Cooley-Tukey: bit-reversal permutation, then log2(n) passes of
// butterflies whose twiddle stride halves each pass. Twiddles are computed in
// double so that large sizes do not drift.
#include "render/Fft.h"

#include <cassert>
#include <cmath>
#include <numbers>
#include <utility>

namespace vel::render
{
Fft::Fft (int order)
    : n (1 << order)
{
    assert (order >= 1 && order <= 20);

    twiddles.resize ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
    {
        const double angle = -2.0 * std::numbers::pi * (double) k / (double) n;
        twiddles[(size_t) k] = { (float) std::cos (angle), (float) std::sin (angle) };
    }

    reversed.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int bit = 0; bit < order; ++bit)
            if (i & (1 << bit))
                r |= 1 << (order - 1 - bit);
        reversed[(size_t) i] = r;
    }
}

void Fft::forward (std::complex<float>* data) const noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const int r = reversed[(size_t) i];
        if (r > i)
            std::swap (data[i], data[r]);
    }

    for (int half = 1; half < n; half *= 2)
    {
        const int stride = n / (2 * half);
        for (int start = 0; start < n; start += 2 * half)
        {
            for (int k = 0; k < half; ++k)
            {
                const auto t = twiddles[(size_t) (k * stride)] * data[start + k + half];
                data[start + k + half] = data[start + k] - t;
                data[start + k] += t;
            }
        }
    }
}
} // namespace vel::render
