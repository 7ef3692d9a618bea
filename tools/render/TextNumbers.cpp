// std::from_chars reads the C locale's number syntax whatever the user's
// locale is, which is what a command line shared between machines wants.
#include "render/TextNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vel::render
{
namespace
{
    // from_chars accepts no leading '+', people type one for gains.
    std::string withoutPlus (const juce::String& text)
    {
        auto s = text.trim().toStdString();
        if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+')
            s.erase (0, 1);
        return s;
    }
} // namespace

std::optional<double> parseNumber (const juce::String& text)
{
    const auto s = withoutPlus (text);
    if (s.empty())
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<int> parseInteger (const juce::String& text)
{
    const auto s = withoutPlus (text);
    if (s.empty())
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int> (value);
}
} // namespace vel::render
