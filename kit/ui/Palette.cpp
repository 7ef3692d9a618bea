// Built-in palettes, the token table and the parsing of stored colours.
#include "kit/ui/Palette.h"

namespace vorla::ui
{
namespace
{
    juce::Colour argb (juce::uint32 value)
    {
        return juce::Colour (value);
    }
} // namespace

// Only the base colours are listed here; the rest are filled in by deriveCopies(), which must come
// last because it reads keyInk, panel, teal, the first two accents and `light`.
Palette Palette::defaults (bool light)
{
    Palette p;
    const auto pick = [light] (juce::uint32 lightValue, juce::uint32 darkValue)
    { return argb (light ? lightValue : darkValue); };

    p.paper = pick (0xFFECE5D6, 0xFF121012);
    p.panel = pick (0xFFF7F3EA, 0xFF1B181B);
    p.label = pick (0xFF45475A, 0xFFBDB7AB);
    p.value = pick (0xFF575968, 0xFFA9A397);
    p.hint = pick (0xFF686770, 0xFF938D81);
    p.hover = pick (0xFFE2DCCB, 0xFF332E33);
    p.segmentText = pick (0xFF575968, 0xFFA9A397);
    p.segmentDisabled = pick (0xFFB9B4A8, 0xFF5A5550);
    // The leading byte is the opacity. In both modes `faint` and `dots` are keyInk made
    // translucent: 0x3D is about 24 % and 0x42 about 26 %.
    p.faint = pick (0x3D24263A, 0x33ECE6D8);
    p.accent[0] = pick (0xFFFF4FA3, 0xFFFF6DB4);
    p.accent[1] = pick (0xFF6B52A8, 0xFFB29CF2);
    p.accent[2] = pick (0xFFD9A400, 0xFFEBCB3C);
    p.accentInk[0] = pick (0xFFC02C6D, 0xFFFF8FC6);
    p.accentInk[1] = pick (0xFF5E4699, 0xFFBFAEF5);
    p.accentInk[2] = pick (0xFF8A6800, 0xFFEBCB3C);
    p.accentInk[3] = pick (0xFF00838A, 0xFF3EC4B6);
    p.keyInk = pick (0xFF24263A, 0xFFECE6D8);
    p.teal = pick (0xFF00838A, 0xFF3EC4B6);
    p.yellow = pick (0xFFFFE04A, 0xFFEBCB3C);
    p.dots = pick (0x4224263A, 0x21ECE6D8);
    p.light = light;
    p.deriveCopies();
    return p;
}

// Needs to run again after a base colour or `light` changes, or the copies keep the old colour.
// The fourth accent follows teal here, but its ink, accentInk[3], is not touched.
void Palette::deriveCopies()
{
    alertOutline = hoverInk = heading = fieldOutline = text = buttonText = glyph = menuHighlightText = keyInk;
    field = surface = panel;
    focus = accent[3] = teal;
    underprint = accent[0];
    overprint = accent[1];
    onAccent = argb (light ? 0xFFFFFFFF : 0xFF121012);
}

// The position in the table is the token's number in tokenName() and tokenColour(), so reordering
// it changes what a stored number refers to. Member pointers let one table serve every Palette
// object.
const std::vector<Token>& tokens()
{
    static const std::vector<Token> table{
        { "paper", &Palette::paper },   { "panel", &Palette::panel }, { "key ink", &Palette::keyInk },
        { "label", &Palette::label },   { "value", &Palette::value }, { "teal", &Palette::teal },
        { "yellow", &Palette::yellow },
    };
    return table;
}

const char* tokenName (int i)
{
    const auto& table = tokens();
    const auto tableSize = static_cast<int> (table.size());
    if (i >= 0 && i < tableSize)
        return table[static_cast<size_t> (i)].name;
    // The two accents follow the seven table entries: 7 is "pink" (accent[0]) and 8 is "violet"
    // (accent[1]). Other numbers give an empty name.
    if (i == tableSize)
        return "pink";
    if (i == tableSize + 1)
        return "violet";
    return "";
}

// Unlike tokenName(), this clamps a number out of range: -1 gives paper and 20 gives accent[1].
// The reference points into `palette`, so writing through it changes that one colour, and its
// copies follow only after deriveCopies().
juce::Colour& tokenColour (Palette& palette, int i)
{
    const auto& table = tokens();
    const auto tableSize = static_cast<int> (table.size());
    i = juce::jlimit (0, tableSize + 1, i);
    if (i < tableSize)
        return palette.*(table[static_cast<size_t> (i)].member);
    return palette.accent[static_cast<size_t> (i - tableSize)];
}

juce::Colour parseStoredColour (const juce::String& text)
{
    // The starting 0xFF becomes the opacity once six digits have pushed it up: "ECE5D6" gives
    // 0xFFECE5D6. Eight digits push it out altogether and bring their own opacity.
    juce::uint32 value = 0xFF;
    for (auto c : text)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (c);
        // Characters that are not hex digits, such as a leading "#", are skipped. With more than
        // eight digits the 32-bit value keeps the last eight.
        if (digit >= 0)
            value = value * 16u + static_cast<juce::uint32> (digit);
    }
    return juce::Colour (value);
}
} // namespace vorla::ui
