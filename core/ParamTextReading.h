// What a user types for a parameter, read back to its plain value: the
// inverse of the texts in Params.h, so that anything a host or the renderer
// shows can be typed back. Plain numbers are in the unit the text shows
// (percent, hertz, decibels, seconds, bpm), with or without the unit, in any
// letter case; the words of the texts ("off", "hp", "smooth", "host", "up",
// the shape names, note names) read too. Values out of range are clamped.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vel::params
{
struct TextReading
{
    float value = 0.0f;   // plain, within the parameter's range
    bool clamped = false; // the text asked for a value outside it
};

// Reads `text` as a value of the float parameter or of `root`; nullopt when
// the text cannot be read, or for parameters without a reader (choices and
// switches, whose option texts the framework reads).
[[nodiscard]] std::optional<TextReading> readValueText (const char* id, const juce::String& text);

// True for the parameters readValueText reads.
[[nodiscard]] bool hasValueTextReader (const char* id) noexcept;

// Accepted forms for the parameter, for messages: "hp 1.3 khz, lp 400 hz or off".
[[nodiscard]] juce::String valueTextExamples (const char* id);
} // namespace vel::params
