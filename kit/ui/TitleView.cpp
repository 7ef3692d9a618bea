// TitleView: the offset-printed title.
#include "kit/ui/TitleView.h"

#include "kit/ui/ControlAccessibility.h"
#include "kit/ui/Theme.h"

namespace vorla::ui
{
// Shows a text as a two-layer print and lets it act as a button, through a mouse release inside
// the bounds or an accessibility press, both ending in onClick. The drawn text and the component's
// title are separate copies, so the constructor and setText update them together.
TitleView::TitleView (Theme& t, juce::String initialText)
    : theme (t)
    , text (std::move (initialText))
{
    setTitle (text);
}

void TitleView::setText (const juce::String& newText)
{
    text = newText;
    setTitle (text);
    repaint();
}

void TitleView::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setFont (theme.titleFont (20.8f));
    // The underprint goes down first, 0.9 to the right and 0.7 down, so that the main ink covers
    // it and only an edge shows. Its alpha is about 75 percent in light mode and 60 percent in
    // dark.
    g.setColour (palette.underprint.withAlpha (static_cast<juce::uint8> (palette.light ? 0xBF : 0x99)));
    g.drawText (text, juce::Rectangle<float> (0.9f, 0.7f, w, h), juce::Justification::centredLeft, false);
    g.setColour (palette.hoverInk);
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centredLeft, false);
}

void TitleView::mouseUp (const juce::MouseEvent& e)
{
    // Dragging off before letting go cancels the click.
    if (getLocalBounds().toFloat().contains (e.position) && onClick != nullptr)
        onClick();
}

std::unique_ptr<juce::AccessibilityHandler> TitleView::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::press,
                       [this]
                       {
                           if (onClick != nullptr)
                               onClick();
                       });
    return std::make_unique<ControlAccessibility> (*this, juce::AccessibilityRole::button, std::move (actions));
}
} // namespace vorla::ui
