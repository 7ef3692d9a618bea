// The product's own look-and-feel, set on the editor and its tooltip
// window: the kit's drawing of popup menus, text fields, tooltips, the
// corner resizer and button and alert fonts; everything else is plain
// LookAndFeel_V4. It must outlive every component it is set on.
#pragma once

#include "kit/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VelmoraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit VelmoraLookAndFeel (vorla::ui::Theme& theme);

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void preparePopupMenuWindow (juce::Component& newWindow) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // Writes the current palette into the colour table; call after the
    // Theme's palette was replaced, then repaint.
    void refresh();

private:
    vorla::ui::Theme& theme;
};
