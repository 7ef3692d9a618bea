#include "engine/dsp/Tables.h"

#include <cmath>
#include <numbers>

namespace
{
template <size_t N, typename Formula>
std::array<float, N> tabulate (Formula formula)
{
    std::array<float, N> table{};
    for (size_t i = 0; i < N; ++i)
        table[i] = static_cast<float> (formula (static_cast<double> (i)));
    return table;
}

double stiffness (double index)
{
    const double g = index / 256.0;
    if (g < 0.25)
        return -(0.25 - g) * 0.25;
    if (g < 0.3)
        return 0.0;
    if (g < 0.9)
        return 0.01 * std::pow (10.0, 2.005 * (g - 0.3) / 0.6) - 0.01;
    const double x = (g - 0.9) / 0.1;
    return 1.5 - std::cos (std::numbers::pi * x * x) / 2.0;
}
} // namespace

namespace dsplib
{
const std::array<float, 256> kPitchRatioHigh = tabulate<256> ([] (double i) { return std::exp2 ((i - 128.0) / 12.0); });
const std::array<float, 256> kPitchRatioLow = tabulate<256> ([] (double i) { return std::exp2 (i / 3072.0); });
} // namespace dsplib

namespace reso
{
const Table257 kFourDecades = tabulate<257> ([] (double i) { return std::pow (10.0, 4.0 * i / 256.0); });
const Table257 kSvfShift =
    tabulate<257> ([] (double i) { return std::atan (std::exp2 (-i / 12.0)) / std::numbers::pi; });

// The last two entries are pinned at 2 so the interpolated read at the
// very top of the structure range stays flat.
const Table257 kStiffness = tabulate<257> ([] (double i) { return i >= 255.0 ? 2.0 : stiffness (i); });
} // namespace reso
