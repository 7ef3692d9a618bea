// The kit's look-and-feel, drawing through the riso primitives.
#include "kit/ui/KitLookAndFeel.h"

#include "kit/ui/LookDrawing.h"
#include "kit/ui/Motion.h"
#include "kit/ui/Riso.h"

namespace vorla::ui
{
// Answers JUCE's look-and-feel callbacks by passing them to the look and riso drawing functions
// with the Theme's palette and fonts. Colours travel two ways: the drawing callbacks read the
// palette at each call, while refresh copies it into the colour table that JUCE looks up by ID.
// The Theme is held by reference, so it must outlive this object.
KitLookAndFeel::KitLookAndFeel (Theme& t)
    : theme (t)
{
    // Fills the colour table at once, so components never see the stock JUCE colours for the IDs
    // it sets.
    refresh();
}

// Without this call after a palette change, callbacks would draw in the new colours while anything
// using the colour table kept the old ones.
void KitLookAndFeel::refresh()
{
    look::setColours (*this, theme.palette, 20);
}

// The colour JUCE passes in is ignored, so a background colour set on a single button does not
// reach the drawing through that argument.
void KitLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool highlighted, bool down)
{
    look::buttonBackground (g, button, theme.palette, highlighted, down);
}

// The button height is ignored: text keeps one size however tall the button is.
juce::Font KitLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return theme.font (look::kButtonFont);
}

void KitLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    look::buttonText (g, button, theme);
}

void KitLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                   juce::TextLayout& layout)
{
    look::alertBox (g, alert.getWidth(), alert.getHeight(), textArea, layout, theme.palette);
}

int KitLookAndFeel::getAlertWindowButtonHeight()
{
    return look::kAlertButtonHeight;
}

juce::Font KitLookAndFeel::getAlertWindowTitleFont()
{
    return theme.font (look::kAlertTitleFont);
}

juce::Font KitLookAndFeel::getAlertWindowMessageFont()
{
    return theme.font (look::kAlertMessageFont);
}

juce::Font KitLookAndFeel::getAlertWindowFont()
{
    return theme.font (look::kAlertFont);
}

void KitLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    riso::textEditorOutline (g, width, height, editor, theme.palette);
}

void KitLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    riso::menuBackground (g, width, height, theme.palette);
}

// The icon and the per-item text colour are dropped, so menu items that carry them are drawn
// without them.
void KitLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable*, const juce::Colour*)
{
    riso::menuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText,
                    getPopupMenuFont(), theme.palette);
}

void KitLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                 const juce::String& sectionName)
{
    look::popupMenuSectionHeader (g, area, sectionName, theme);
}

// JUCE's default item sizing measures text with this font and drawPopupMenuItem draws with it, so
// a change here keeps width and text in step.
juce::Font KitLookAndFeel::getPopupMenuFont()
{
    return theme.font (look::kMenuFont);
}

void KitLookAndFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    Motion::fadeInMenu (newWindow);
}

// The size returned here comes back to drawTooltip as width and height, so a change to the
// tooltip's font or padding has to suit both.
juce::Rectangle<int> KitLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                       juce::Rectangle<int> parentArea)
{
    return look::tooltipBounds (tipText, screenPos, parentArea, theme);
}

void KitLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    riso::tooltip (g, text, width, height, theme.font (look::kTooltipFont), theme.palette,
                   juce::Justification::centred);
}

// The mouse states are ignored, so the resizer looks the same when hovered or dragged.
void KitLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    look::cornerResizer (g, w, h, theme.palette);
}
} // namespace vorla::ui
