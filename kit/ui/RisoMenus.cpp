// Riso drawing of JUCE's own widgets: tooltips, popup-menu rows and their
// background (which alert windows share), and text-field outlines.
#include "kit/ui/Riso.h"

#include <algorithm>

namespace vorla::ui::riso
{
void tooltip (juce::Graphics& g, const juce::String& text, int width, int height, const juce::Font& font,
              const Palette& palette, juce::Justification justification)
{
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    g.setColour (palette.field);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 2.0f);
    // The stroke is centred on its path, so half a unit of inset keeps its outer half within the
    // tooltip; the clamps stop tiny sizes from going negative.
    roughRoundedRectangle (g, { 0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f) }, 2.0f,
                           palette.keyInk);
    g.setFont (font);
    g.setColour (palette.text);
    // The text keeps 7 pixels free on both sides, so a width of 100 leaves 86. Text that doesn't
    // fit ends in an ellipsis.
    g.drawText (text, juce::Rectangle<int> (7, 0, std::max (0, width - 14), height), justification, true);
}

void menuBackground (juce::Graphics& g, int width, int height, const Palette& palette)
{
    const juce::Rectangle<int> area (0, 0, width, height);
    g.setColour (palette.panel);
    g.fillRect (area);
    // The grain is partly transparent and needs the panel colour beneath it. The tiled fill stays
    // active until the outline below sets its own colour.
    g.setFillType (tileFill (grainTile (palette.light), kGrainOversampling));
    g.fillRect (area);
    // An inset of 0.75 less half the stroke leaves 0.25 for the wobble, so nearly all of the
    // outline stays within the menu.
    roughRoundedRectangle (g,
                           { 0.75f, 0.75f, std::max (0.0f, static_cast<float> (width) - 1.5f),
                             std::max (0.0f, static_cast<float> (height) - 1.5f) },
                           1.0f, palette.keyInk);
}

// The highlight is painted first, then the shortcut, the text and the mark at the right, since
// each later step draws on top of it. A separator ignores all the other flags.
void menuItem (juce::Graphics& g, juce::Rectangle<int> area, bool isSeparator, bool isActive, bool isHighlighted,
               bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
               const juce::Font& font, const Palette& palette)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto fx = static_cast<float> (x), fy = static_cast<float> (y), fw = static_cast<float> (w),
               fh = static_cast<float> (h);
    // The integer division keeps the middle on a whole pixel: a row 21 high at y 0 gives 10, not
    // 10.5.
    const auto mid = static_cast<float> (y + h / 2);
    // Horizontal centre shared by the submenu arrow and the tick dot, 12 in from the right edge.
    const float e = fx + fw - 12.0f;

    if (isSeparator)
    {
        const float dashes[] = { 2.0f, 1.5f };
        g.setColour (palette.keyInk.withAlpha (static_cast<juce::uint8> (0x66)));
        // As mid is whole, adding 0.5 makes the line, 1 thick, fill exactly one row of pixels.
        g.drawDashedLine ({ fx + 6.0f, mid + 0.5f, fx + fw - 6.0f, mid + 0.5f }, dashes, 2, 1.0f);
        return;
    }

    // A disabled row under the mouse stays unlit and keeps its hint colour.
    const bool lit = isActive && isHighlighted;
    if (lit)
        offsetPrint (g, { fx + 3.0f, fy + 1.0f, std::max (0.0f, fw - 6.0f), std::max (0.0f, fh - 2.0f) }, palette,
                     1.0f);
    const auto textColour = lit ? palette.onAccent : (isActive ? palette.text : palette.hint);

    g.setFont (font);
    // A row 120 wide leaves 100 for text, or 88 with a mark. That text ends at 98, clear of the
    // tick dot that starts at 105.5. The min keeps the width from going below zero in very narrow
    // rows.
    int textWidth = std::max (w - 20, 0);
    if (isTicked || hasSubMenu)
        textWidth -= std::min (textWidth, 12);
    const juce::Rectangle<int> textArea (x + 10, y, textWidth, h);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (lit ? palette.onAccent : palette.hint);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }

    g.setColour (textColour);
    g.drawText (text, textArea, juce::Justification::centredLeft, true);

    // The arrow takes the place of the tick, so a ticked row with a submenu shows the arrow only.
    if (hasSubMenu)
    {
        juce::Path arrow;
        arrow.startNewSubPath (e - 1.5f, mid - 3.0f);
        arrow.lineTo (e + 1.5f, mid);
        arrow.lineTo (e - 1.5f, mid + 3.0f);
        g.setColour (textColour);
        g.strokePath (arrow, juce::PathStrokeType (1.0f));
        return;
    }

    if (isTicked)
    {
        const juce::Rectangle<float> dot (e - 2.5f, mid - 2.5f, 5.0f, 5.0f);
        // A lit row is already filled with teal, where a teal dot would vanish, so the dot takes
        // the accent's text colour.
        if (lit)
        {
            g.setColour (palette.onAccent);
            g.fillEllipse (dot);
            return;
        }
        g.setColour (palette.underprint);
        g.fillEllipse (dot.translated (0.9f, 0.7f));
        g.setColour (palette.teal);
        g.fillEllipse (dot);
    }
}

void textEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor, const Palette& palette)
{
    // isEnabled is false when any parent is disabled too.
    if (! editor.isEnabled())
        return;
    // Passing true also counts focus held by a child of the editor. A read-only field keeps the
    // plain ink outline even when focused, as it takes no typing.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    roughRoundedRectangle (g,
                           { 0.5f, 0.5f, std::max (0.0f, static_cast<float> (width) - 1.0f),
                             std::max (0.0f, static_cast<float> (height) - 1.0f) },
                           1.5f, focused ? palette.teal : palette.keyInk);
}
} // namespace vorla::ui::riso
