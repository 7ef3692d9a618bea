// PageSwitch: the "a" / "b" page switch of an LFO box. It shows the page the
// owner reports and asks the owner to change it; letters of active pages take
// their LFO's accent ink.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorla::ui
{
class Theme;

class PageSwitch : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit PageSwitch (Theme& theme);
    ~PageSwitch() override;

    std::function<int()> currentPage;
    std::function<void (int)> onSelect;
    std::function<bool (int)> isActive;
    std::function<juce::Colour (int)> pageColour;

    // Accent indices of the letters "a" and "b".
    int accentA = 0;
    int accentB = 1;

    [[nodiscard]] int page() const { return currentPage != nullptr ? currentPage() : 0; }
    // The selection box's position in slots (-1 until first painted).
    [[nodiscard]] float getPosition() const noexcept { return position; }
    // The colour letter q (0 = "a", 1 = "b") is drawn in.
    [[nodiscard]] juce::Colour letterColour (int q) const;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void timerCallback() override;
    using juce::Timer::isTimerRunning;

private:
    void select (int q);

    Theme& theme;
    float position = -1.0f;
};
} // namespace vorla::ui
