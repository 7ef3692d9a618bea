// Strict number parsing for command-line values: the whole text must be the
// number (no trailing units, no locale), and it must be finite.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vel::render
{
[[nodiscard]] std::optional<double> parseNumber (const juce::String& text);
[[nodiscard]] std::optional<int> parseInteger (const juce::String& text);
} // namespace vel::render
