// PalettePanel: hex fields bound to the family settings' colour keys, the
// save, reset and close buttons, and the swatches of both modes.
#include "kit/ui/PalettePanel.h"

#include "kit/ui/FamilySettings.h"
#include "kit/ui/Panel.h"
#include "kit/ui/Riso.h"
#include "kit/ui/TextEditorStyle.h"
#include "kit/ui/Theme.h"

namespace vorla::ui
{
namespace
{
    // Turns hex typed into a field into a stored colour key, rebuilds the Theme's palette from the
    // settings and tells the owner through onChange. The opposite path is fill(), which writes the
    // settings' colours into the fields; the constructor does not call it, so the fields stay
    // empty and unstyled until the owner does. The filling flag keeps the two paths apart.
    // Painting reads both modes from the settings again, so the swatches follow stored values
    // rather than half-typed text.
    constexpr int kRowsPerColumn = (kTokenCount + 1) / 2;
    constexpr int kHexDigits = 6;

    // The swatch is inset by 3 px above and below, so a 20 px row gives 14 px of height. The
    // outline is inset by another half pixel so that its stroke runs along the edge of the fill.
    void paintSwatch (juce::Graphics& g, juce::Rectangle<int> row, int x, juce::Colour colour, juce::Colour ink)
    {
        const auto fx = static_cast<float> (row.getX() + x);
        const auto fy = static_cast<float> (row.getY() + 3);
        const auto h = static_cast<float> (row.getHeight());
        g.setColour (colour);
        g.fillRoundedRectangle (fx, fy, 12.0f, h - 6.0f, 1.5f);
        riso::roughRoundedRectangle (g, { fx + 0.5f, fy + 0.5f, 11.0f, h - 7.0f }, 1.5f, ink);
    }
} // namespace

PalettePanel::PalettePanel (Theme& t)
    : theme (t)
    , save (t, "save")
    , reset (t, "reset")
    , close (t, "close")
{
    // Writes only if typed() has left changes pending; the result is dropped on purpose, so a
    // failed write is not reported here.
    save.onClick = [this] { (void) theme.settings.file.saveIfNeeded(); };
    reset.onClick = [this] { resetColours(); };
    close.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };
    for (auto* b : { &save, &reset, &close })
        addAndMakeVisible (b);

    for (int i = 0; i < kTokenCount; ++i)
        for (const bool light : { false, true })
        {
            auto& e = field (light, i);
            e.setInputRestrictions (kHexDigits, "0123456789abcdefABCDEF");
            e.setIndents (3, 1);
            e.setTitle (juce::String (tokenName (i)) + (light ? ", light" : ", dark"));
            // The mode and index are captured by value because the handler outlives the loop.
            e.onTextChange = [this, light, i] { typed (light, i); };
            e.onReturnKey = [] { juce::Component::unfocusAllComponents(); };
            addAndMakeVisible (e);
        }
}

juce::TextEditor& PalettePanel::field (bool light, int token)
{
    auto& editors = light ? lightEditors : darkEditors;
    // The clamp keeps the array access in range: -1 gives the first field and 9 the last.
    return editors[static_cast<size_t> (juce::jlimit (0, kTokenCount - 1, token))];
}

void PalettePanel::typed (bool light, int token)
{
    const auto text = field (light, token).getText();
    // A partly typed colour such as "ff00" is ignored, so the setting keeps its last complete
    // value until the sixth digit arrives.
    if (filling || text.length() != kHexDigits)
        return;

    // In memory only: "save" writes the file.
    theme.settings.file.setValue (FamilySettings::colourKey (light, token), text.toLowerCase());
    // Rebuilds the palette of the mode on screen, even when the edited field belongs to the other
    // one; the repaint below then updates the swatch of either mode.
    theme.palette = theme.paletteFor (theme.light);
    if (onChange != nullptr)
        onChange();
    repaint();
}

// Removes the stored keys instead of writing default values, so paletteFor() falls back to the
// built-in colours. Unlike typing, this reaches the file at once. The palette is rebuilt before
// fill(), which restyles the fields from the theme.
void PalettePanel::resetColours()
{
    auto& file = theme.settings.file;
    for (const bool light : { false, true })
        for (int i = 0; i < kTokenCount; ++i)
            file.removeValue (FamilySettings::colourKey (light, i));
    (void) file.saveIfNeeded();
    theme.palette = theme.paletteFor (theme.light);
    fill();
    if (onChange != nullptr)
        onChange();
}

void PalettePanel::fill()
{
    // While this is set typed() returns early, so displaying a default never stores it as the
    // user's choice.
    filling = true;
    for (const bool light : { false, true })
    {
        auto palette = theme.paletteFor (light);
        for (int i = 0; i < kTokenCount; ++i)
        {
            auto& e = field (light, i);
            styleTextEditor (e, theme, 8.47f);
            // Without alpha the text has exactly the six digits that a field accepts; false
            // suppresses the change notification.
            e.setText (tokenColour (palette, i).toDisplayString (false).toLowerCase(), false);
        }
    }
    filling = false;
    repaint();
}

juce::Rectangle<int> PalettePanel::rowBounds (int i) const
{
    // Two equal columns between 8 px margins. At a width of 476, c is 230, so token 7 (column 1,
    // row 2) gets x 238, y 76 and width 222.
    const int c = (getWidth() - 16) / 2;
    return { 8 + c * (i / kRowsPerColumn), 36 + 20 * (i % kRowsPerColumn), c - 8, 20 };
}

void PalettePanel::resized()
{
    const int w = getWidth();
    close.setBounds (w - 44, 7, 36, 14);
    reset.setBounds (w - 84, 7, 36, 14);
    save.setBounds (w - 124, 7, 36, 14);
    for (int i = 0; i < kTokenCount; ++i)
    {
        const auto r = rowBounds (i);
        // The offsets 76 and 152 are repeated in paint() for the column captions, and its swatches
        // at 130 and 206 start 4 px after each 50 px field, so change them together.
        field (false, i).setBounds (r.getX() + 76, r.getY() + 2, 50, r.getHeight() - 4);
        field (true, i).setBounds (r.getX() + 152, r.getY() + 2, 50, r.getHeight() - 4);
    }
}

void PalettePanel::paint (juce::Graphics& g)
{
    paintPanelFrame (g, theme, static_cast<float> (getWidth()), static_cast<float> (getHeight()), "palette",
                     { 8.0f, 8.0f, 40.0f, 12.0f }, false);

    const auto& palette = theme.palette;
    g.setColour (palette.hint);
    g.setFont (theme.font (8.47f));
    // The width ends the hint at getWidth() - 144, 20 px before the save button.
    g.drawText ("hex, dark and light. save keeps them for every vorla.music plugin.",
                juce::Rectangle<int> (46, 8, std::max (0, getWidth() - 190), 12), juce::Justification::centredLeft,
                true);
    for (const int first : { 0, kRowsPerColumn })
    {
        const int x = rowBounds (first).getX();
        g.drawText ("dark", juce::Rectangle<int> (x + 76, 24, 50, 10), juce::Justification::centredLeft, false);
        g.drawText ("light", juce::Rectangle<int> (x + 152, 24, 50, 10), juce::Justification::centredLeft, false);
    }

    // Both swatches from the settings, whichever mode is showing.
    auto dark = theme.paletteFor (false);
    auto light = theme.paletteFor (true);
    g.setFont (theme.font (9.68f));
    for (int i = 0; i < kTokenCount; ++i)
    {
        const auto r = rowBounds (i);
        g.setColour (palette.label);
        g.drawText (tokenName (i), juce::Rectangle<int> (r.getX(), r.getY(), 76, r.getHeight()),
                    juce::Justification::centredLeft, false);
        // Both outlines use the key ink of the mode on screen, since they are drawn on that mode's
        // panel.
        paintSwatch (g, r, 130, tokenColour (dark, i), palette.keyInk);
        paintSwatch (g, r, 206, tokenColour (light, i), palette.keyInk);
    }
}
} // namespace vorla::ui
