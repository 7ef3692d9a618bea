// The product's look-and-feel: the kit's drawing for the widgets it
// overrides, and the colour table's first 18 rows.
#include "kit/ui/VelmoraLookAndFeel.h"

#include "kit/ui/LookDrawing.h"
#include "kit/ui/Motion.h"
#include "kit/ui/Riso.h"

using namespace vorla::ui;

// Routes JUCE's font and drawing calls to the kit's routines, adding the theme's fonts and colours
// to the arguments. Colours travel two ways: the drawing overrides read theme.palette at the time
// of the call, while refresh() writes them into JUCE's colour table, where they stay until it is
// called again. Only a reference to the Theme is held, so the Theme must outlive this object.
VelmoraLookAndFeel::VelmoraLookAndFeel (Theme& t)
    : theme (t)
{
    refresh();
}

void VelmoraLookAndFeel::refresh()
{
    // Widgets drawn by LookAndFeel_V4 itself look their colours up in this table; without a
    // refresh they would keep the old palette beside overridden widgets that already show the new
    // one.
    look::setColours (*this, theme.palette, 18);
}

juce::Font VelmoraLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The button height is ignored, so the text has one size on tall and short buttons.
    return theme.font (look::kButtonFont);
}

juce::Font VelmoraLookAndFeel::getAlertWindowTitleFont()
{
    return theme.font (look::kAlertTitleFont);
}

juce::Font VelmoraLookAndFeel::getAlertWindowMessageFont()
{
    return theme.font (look::kAlertMessageFont);
}

void VelmoraLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    riso::textEditorOutline (g, width, height, editor, theme.palette);
}

void VelmoraLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    riso::menuBackground (g, width, height, theme.palette);
}

void VelmoraLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable*, const juce::Colour*)
{
    // The icon and the text colour of an item are not passed on. The font is the one JUCE's
    // default item sizing measures with, so the drawn text fits the width reserved for it.
    riso::menuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText,
                    getPopupMenuFont(), theme.palette);
}

juce::Font VelmoraLookAndFeel::getPopupMenuFont()
{
    return theme.font (look::kMenuFont);
}

void VelmoraLookAndFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    // JUCE calls this for each menu window it creates, submenus included.
    Motion::fadeInMenu (newWindow);
}

juce::Rectangle<int> VelmoraLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    // The size chosen here comes back as width and height in drawTooltip, so a change to the
    // tooltip's font or wrapping has to suit both.
    return look::tooltipBounds (tipText, screenPos, parentArea, theme);
}

void VelmoraLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    riso::tooltip (g, text, width, height, theme.font (look::kTooltipFont), theme.palette,
                   juce::Justification::centred);
}

void VelmoraLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    look::cornerResizer (g, w, h, theme.palette);
}
