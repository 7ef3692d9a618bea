// SignatureView: the maker's name, "vorla.music", in the serif face.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorla::ui
{
class Theme;

class SignatureView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit SignatureView (Theme& theme);

    std::function<void()> onClick;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    Theme& theme;
};
} // namespace vorla::ui
