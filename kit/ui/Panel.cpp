// Panel: face, rough outline and title.
#include "kit/ui/Panel.h"

#include "kit/ui/ControlAccessibility.h"
#include "kit/ui/Riso.h"
#include "kit/ui/Theme.h"

namespace vorla::ui
{
// Draws the titled frame of an editor section and picks the colour of the shadow behind it.
// Panel::paint passes its size and title to paintPanelFrame, which other components can call too,
// while paintPanelShadows runs separately from an ancestor's painting and reads each panel's
// accentIndex and theme.
Panel::Panel (Theme& t, juce::String text)
    : theme (t)
    , title (std::move (text))
{
    setTitle (title);
}

void Panel::setTitleText (const juce::String& text)
{
    title = text;
    // The component title is kept equal to the drawn one, so assistive technology reads the same
    // text.
    setTitle (title);
    repaint();
}

void paintPanelFrame (juce::Graphics& g, const Theme& theme, float w, float h, const juce::String& heading,
                      juce::Rectangle<float> headingBox, bool ellipsis)
{
    const auto& palette = theme.palette;
    g.setColour (palette.panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    // Half a pixel of inset keeps the outline within the bounds; the max calls stop a panel
    // smaller than 1 px from giving a negative size.
    riso::roughRoundedRectangle (g, { 0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f) }, 3.0f,
                                 palette.keyInk);

    g.setColour (palette.heading);
    g.setFont (theme.font (10.89f));
    g.drawText (heading, headingBox, juce::Justification::centredLeft, ellipsis);
}

void Panel::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    paintPanelFrame (g, theme, w, h, title, { 8.0f, 8.0f, std::max (0.0f, w - 16.0f), 14.0f }, true);
}

void paintPanelShadows (juce::Graphics& g, juce::Component& root, juce::Component& parent)
{
    paintShadows (g, root, parent,
                  [] (juce::Component& c) -> std::optional<juce::Colour>
                  {
                      auto* panel = dynamic_cast<Panel*> (&c);
                      // No colour marks a component that casts no shadow itself.
                      if (panel == nullptr)
                          return std::nullopt;
                      const auto& palette = panel->getTheme().palette;
                      if (panel->accentIndex < 0)
                          return palette.teal;
                      // There are four accents, so an index of 7 uses the last one.
                      return palette.accent[static_cast<size_t> (std::min (panel->accentIndex, 3))];
                  });
}

std::unique_ptr<juce::AccessibilityHandler> Panel::createAccessibilityHandler()
{
    return std::make_unique<ControlAccessibility> (*this, juce::AccessibilityRole::group);
}
} // namespace vorla::ui
