// How the kit draws JUCE's own widgets, shared by KitLookAndFeel and the
// product's VelmoraLookAndFeel so that both draw alike. Every function reads
// the Theme's palette at the time it is called.
#pragma once

#include "kit/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorla::ui::look
{
// Font sizes of the widgets.
inline constexpr float kButtonFont = 13.0f, kAlertTitleFont = 15.0f, kAlertMessageFont = 13.0f, kAlertFont = 13.0f,
                       kMenuFont = 13.0f, kMenuHeaderFont = 11.0f, kTooltipFont = 12.0f;
inline constexpr int kAlertButtonHeight = 24;

// Writes the palette into the colour table; `rows` is 18 for the product's
// class and 20 (adding the window background and title text) for the kit's.
void setColours (juce::LookAndFeel& lookAndFeel, const Palette& palette, int rows);

void buttonBackground (juce::Graphics& g, juce::Button& button, const Palette& palette, bool highlighted, bool down);
void buttonText (juce::Graphics& g, juce::TextButton& button, const Theme& theme);
// An alert window's background and its text layout (the window's width and
// height; JUCE draws the buttons).
void alertBox (juce::Graphics& g, int width, int height, juce::Rectangle<int> textArea, juce::TextLayout& layout,
               const Palette& palette);
void popupMenuSectionHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& name,
                             const Theme& theme);

// A 20-pixel-high box beside the point, on the side facing the parent
// area's centre, kept inside the area.
[[nodiscard]] juce::Rectangle<int> tooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                  juce::Rectangle<int> parentArea, const Theme& theme);

void cornerResizer (juce::Graphics& g, int w, int h, const Palette& palette);
} // namespace vorla::ui::look
