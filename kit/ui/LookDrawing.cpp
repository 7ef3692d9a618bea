// The widget drawing both look-and-feel classes share.
#include "kit/ui/LookDrawing.h"

#include "kit/ui/Riso.h"

namespace vorla::ui::look
{
// `rows` counts entries from the top of the table, so the order of the table matters: the window
// background and title colour must stay the last two of the 20, or a caller passing 18 would get a
// different set. New entries also shift what such a caller receives.
void setColours (juce::LookAndFeel& lf, const Palette& p, int rows)
{
    const std::pair<int, juce::Colour> table[]{
        { juce::PopupMenu::backgroundColourId, p.field },
        { juce::PopupMenu::textColourId, p.text },
        { juce::PopupMenu::headerTextColourId, p.label },
        { juce::PopupMenu::highlightedBackgroundColourId, p.hover },
        { juce::PopupMenu::highlightedTextColourId, p.menuHighlightText },
        { juce::AlertWindow::backgroundColourId, p.panel },
        { juce::AlertWindow::textColourId, p.heading },
        { juce::AlertWindow::outlineColourId, p.alertOutline },
        { juce::TextEditor::backgroundColourId, p.field },
        { juce::TextEditor::textColourId, p.text },
        { juce::TextEditor::outlineColourId, p.fieldOutline },
        { juce::TextEditor::focusedOutlineColourId, p.focus },
        { juce::TextButton::buttonColourId, p.field },
        { juce::TextButton::textColourOffId, p.buttonText },
        { juce::ComboBox::outlineColourId, p.fieldOutline },
        { juce::TooltipWindow::backgroundColourId, p.field },
        { juce::TooltipWindow::textColourId, p.text },
        { juce::TooltipWindow::outlineColourId, p.fieldOutline },
        { juce::ResizableWindow::backgroundColourId, p.paper },
        { juce::DocumentWindow::textColourId, p.heading },
    };
    // The limit keeps a count above the table's size from reading past its end; zero or less
    // writes nothing.
    for (int i = 0; i < juce::jmin (rows, static_cast<int> (std::size (table))); ++i)
        lf.setColour (table[i].first, table[i].second);
}

// The hover tint is laid over the box only while the button is off, so a lit button looks the same
// when hovered or pressed. The tint has about 90 % opacity when pressed (0xE6) and 60 % when
// merely highlighted (0x99).
void buttonBackground (juce::Graphics& g, juce::Button& button, const Palette& palette, bool highlighted, bool down)
{
    const bool lit = button.getToggleState();
    const auto w = static_cast<float> (button.getWidth()), h = static_cast<float> (button.getHeight());
    riso::box (g, { 0.0f, 0.0f, w, h }, palette, lit, 2.0f);
    if ((highlighted || down) && ! lit)
    {
        g.setColour (palette.hover.withAlpha (static_cast<juce::uint8> (down ? 0xE6 : 0x99)));
        // The one-pixel inset leaves the box's edge visible, and jmax keeps the size from going
        // negative on buttons narrower or lower than 2 pixels.
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 1.5f);
    }
}

void buttonText (juce::Graphics& g, juce::TextButton& button, const Theme& theme)
{
    g.setFont (theme.font (kButtonFont));
    // Reads the same toggle state as buttonBackground(), so the text changes together with the box
    // behind it. Text that does not fit ends in an ellipsis.
    g.setColour (button.getToggleState() ? theme.palette.onAccent : theme.palette.text);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void alertBox (juce::Graphics& g, int width, int height, juce::Rectangle<int> textArea, juce::TextLayout& layout,
               const Palette& palette)
{
    riso::menuBackground (g, width, height, palette);
    g.setColour (palette.heading);
    layout.draw (g, textArea.toFloat());
}

void popupMenuSectionHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& name, const Theme& theme)
{
    g.setFont (theme.font (kMenuHeaderFont));
    g.setColour (theme.palette.hint);
    // The name gets a 10-pixel margin on both sides; an area narrower than 20 pixels yields an
    // empty rectangle rather than a negative width.
    g.drawText (
        name,
        juce::Rectangle<int> (area.getX() + 10, area.getY(), juce::jmax (0, area.getWidth() - 20), area.getHeight()),
        juce::Justification::centredLeft, true);
}

// For a parent area of 800 by 600 at the origin and text 66 pixels wide, w is 80. The point (100,
// 500) is left of the centre and below it, so the box goes to x = 114 and y = 500 - 26 = 474. From
// x = 700 it would start at 608 and end 12 pixels left of the point.
juce::Rectangle<int> tooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                    juce::Rectangle<int> parentArea, const Theme& theme)
{
    const int w = juce::roundToInt (theme.font (kTooltipFont).getStringWidthFloat (text)) + 14;
    const int h = 20;
    const int x = screenPos.x <= parentArea.getCentreX() ? screenPos.x + 14 : screenPos.x - (w + 12);
    const int y = screenPos.y <= parentArea.getCentreY() ? screenPos.y + 16 : screenPos.y - (h + 6);
    // The offsets alone can still push a long text over the edge, so the box is finally moved, or
    // shrunk if it is larger than the area, to fit.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void cornerResizer (juce::Graphics& g, int w, int h, const Palette& palette)
{
    g.setColour (palette.hint);
    // Draws three parallel diagonals that get shorter towards the bottom right corner. In a 20 by
    // 20 area they run from (15, 1) to (1, 15), from (15, 5) to (5, 15) and from (15, 9) to (9,
    // 15).
    for (const int k : { 1, 5, 9 })
        g.drawLine (static_cast<float> (w - 5), static_cast<float> (k), static_cast<float> (k),
                    static_cast<float> (h - 5), 1.0f);
}
} // namespace vorla::ui::look
