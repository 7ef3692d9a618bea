// TitleView: the product's name in the serif face, printed twice with a
// slight offset like a misregistered print. It may be clicked.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorla::ui
{
class Theme;

class TitleView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit TitleView (Theme& theme, juce::String text = {});

    std::function<void()> onClick;

    void setText (const juce::String& newText);
    [[nodiscard]] const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    Theme& theme;
    juce::String text;
};
} // namespace vorla::ui
