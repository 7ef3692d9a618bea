// Smooth 2-D value noise in [0, 1) on a lattice that repeats every `period`
// cells: the wobble of rough outlines and the fibres and specks of the paper
// grain both come from it, so both are fixed functions of position.
#pragma once

#include <cmath>
#include <cstdint>

namespace vorla::ui::riso
{
[[nodiscard]] inline float latticeValue (int i, int j, std::uint32_t seed, int period) noexcept
{
    const auto wrap = [period] (int k)
    {
        const int r = k % period;
        return static_cast<std::uint32_t> (r < 0 ? r + period : r);
    };
    std::uint32_t h = (wrap (i) + 131u * seed) * 374761393u + (wrap (j) + 977u * seed) * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    return static_cast<float> ((h ^ (h >> 16)) & 0xFFFFFFu) / 16777216.0f;
}

[[nodiscard]] inline float noise (float u, float v, std::uint32_t seed, int period) noexcept
{
    const float fu0 = std::floor (u), fv0 = std::floor (v);
    const int iu = static_cast<int> (fu0), iv = static_cast<int> (fv0);
    const float fu = u - fu0, fv = v - fv0;
    const float su = fu * fu * (3.0f - 2.0f * fu);
    const float sv = fv * fv * (3.0f - 2.0f * fv);
    const float a = latticeValue (iu, iv, seed, period), b = latticeValue (iu + 1, iv, seed, period);
    const float c = latticeValue (iu, iv + 1, seed, period), d = latticeValue (iu + 1, iv + 1, seed, period);
    const float top = a + (b - a) * su;
    const float bottom = c + (d - c) * su;
    return top + (bottom - top) * sv;
}
} // namespace vorla::ui::riso
