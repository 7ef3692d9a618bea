// The riso palette: the role colours every kit drawing routine reads at
// paint time, their built-in light and dark defaults, and the nine tokens a
// user may override (by name) in the family settings.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace vorla::ui
{
struct Palette
{
    juce::Colour paper, panel, alertOutline, hoverInk, heading, label, value, hint, field, fieldOutline, text,
        buttonText, glyph, focus, onAccent, hover, menuHighlightText, segmentText, segmentDisabled, surface, faint;
    std::array<juce::Colour, 4> accent, accentInk;
    juce::Colour keyInk, teal, underprint, overprint, yellow, dots;
    bool light = true;

    // The built-in colours of one mode, with the copied fields filled in.
    [[nodiscard]] static Palette defaults (bool light);

    // Copies the fields that follow a token (key ink, panel, teal, the first
    // two accents) and sets the per-mode text colour on teal fills.
    void deriveCopies();
};

// An editable colour that is a plain Palette member. The last two editable
// colours ("pink", "violet") are the first two accents and not in the table.
struct Token
{
    const char* name;
    juce::Colour Palette::*member;
};

// Every loop over the editable colours runs to tokens().size() + 2.
inline constexpr int kTokenCount = 9;

[[nodiscard]] const std::vector<Token>& tokens();

// The name of token i (0 .. 8), used verbatim, space included, in the
// settings keys; "" for an index out of range.
[[nodiscard]] const char* tokenName (int i);

// The palette field of token i; an index out of range is clamped to 0 .. 8.
[[nodiscard]] juce::Colour& tokenColour (Palette& palette, int i);

// The stored text of a colour: every hex digit (either case) shifts into a
// 32-bit value that starts as 0xff, wrapping, so six digits give an opaque
// colour, eight their own alpha, and other characters are skipped.
[[nodiscard]] juce::Colour parseStoredColour (const juce::String& text);
} // namespace vorla::ui
