// SmallButton: a text button of the kit that sinks a little while pressed.
// The owner lights it (`on`) and reacts through the callbacks.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorla::ui
{
class Theme;

class SmallButton : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    SmallButton (Theme& theme, const char* label);
    ~SmallButton() override;

    std::function<void()> onClick;
    std::function<void()> onPress;
    std::function<void()> onRelease;

    float fontSize = 8.47f;
    juce::Justification justification = juce::Justification::centred;

    void setLabel (const juce::String& text);
    [[nodiscard]] const juce::String& getLabel() const noexcept { return label; }
    void setOn (bool lit);
    [[nodiscard]] bool isOn() const noexcept { return on; }
    [[nodiscard]] bool isOver() const noexcept { return over; }
    [[nodiscard]] bool isDown() const noexcept { return down; }
    [[nodiscard]] float getPressAmount() const noexcept { return pressAmount; }

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Public so the owner and tests can drive the press animation a tick at a time.
    void timerCallback() override;
    using juce::Timer::isTimerRunning;

private:
    // A press and release from the keyboard or an accessibility client.
    void click();

    Theme& theme;
    juce::String label;
    bool on = false;
    bool over = false;
    bool down = false;
    float pressAmount = 0.0f;
};
} // namespace vorla::ui
