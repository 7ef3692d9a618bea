// A small in-place radix-2 FFT for the pictures' spectrograms. Sizes are
// powers of two; twiddles and the bit-reversal order are computed once.
#pragma once

#include <complex>
#include <vector>

namespace vel::render
{
class Fft
{
public:
    // size = 2^order, order 1 .. 20.
    explicit Fft (int order);

    [[nodiscard]] int size() const noexcept { return n; }

    // Forward transform, X[k] = sum x[j] e^(-2 pi i j k / n), unscaled.
    void forward (std::complex<float>* data) const noexcept;

private:
    int n;
    std::vector<std::complex<float>> twiddles; // e^(-2 pi i k / n), k < n / 2
    std::vector<int> reversed;                 // bit-reversed index of each index
};
} // namespace vel::render
