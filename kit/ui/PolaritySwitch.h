// PolaritySwitch: the "uni" / "bi" switch of an LFO box. It shows what the
// owner set and reports a press on the other half; the owner changes it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorla::ui
{
class Theme;

class PolaritySwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PolaritySwitch (Theme& theme);

    std::function<void (bool)> onChange;

    void setUnipolar (bool uni);
    [[nodiscard]] bool isUnipolar() const noexcept { return unipolar; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void request (bool uni);

    Theme& theme;
    bool unipolar = false;
};
} // namespace vorla::ui
