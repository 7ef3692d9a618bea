// The three built-in programs, by index.
#pragma once

#include <array>

namespace vel::programs
{
inline constexpr std::array<const char*, 3> kNames{ "init", "antwerp", "dallas" };
} // namespace vel::programs
