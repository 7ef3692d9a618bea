// What the kit's controls tell screen readers: a handler that adds the
// control's tooltip as its help text and a "checked" state while the control is lit, and
// value interfaces over a bound parameter or over a short list of choices,
// through which an accessibility client reads and sets the value.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorla::ui
{
class ControlAccessibility : public juce::AccessibilityHandler
{
public:
    ControlAccessibility (juce::Component& wrapped, juce::AccessibilityRole controlRole,
                          juce::AccessibilityActions controlActions = {}, Interfaces controlInterfaces = {},
                          std::function<bool()> checked = {});

    [[nodiscard]] juce::String getHelp() const override;
    [[nodiscard]] juce::AccessibleState getCurrentState() const override;

private:
    juce::Component& owner;
    std::function<bool()> isChecked;
};

// The parameter's plain value over its range, its own value text, and
// changes handed to `send` as normalised values (the control decides how
// they become gestures).
class ParameterAccessValue : public juce::AccessibilityValueInterface
{
public:
    ParameterAccessValue (juce::RangedAudioParameter& parameter, std::function<void (float)> send);

    [[nodiscard]] bool isReadOnly() const override { return false; }
    [[nodiscard]] double getCurrentValue() const override;
    [[nodiscard]] juce::String getCurrentValueAsString() const override;
    void setValue (double newValue) override;
    void setValueAsString (const juce::String& newValue) override;
    [[nodiscard]] AccessibleValueRange getRange() const override;

private:
    juce::RangedAudioParameter& parameter;
    std::function<void (float)> send;
};

// An index into a fixed list of names (the a/b pages, uni/bi).
class ChoiceAccessValue : public juce::AccessibilityValueInterface
{
public:
    ChoiceAccessValue (juce::StringArray names, std::function<int()> current, std::function<void (int)> choose);

    [[nodiscard]] bool isReadOnly() const override { return false; }
    [[nodiscard]] double getCurrentValue() const override;
    [[nodiscard]] juce::String getCurrentValueAsString() const override;
    void setValue (double newValue) override;
    void setValueAsString (const juce::String& newValue) override;
    [[nodiscard]] AccessibleValueRange getRange() const override;

private:
    juce::StringArray names;
    std::function<int()> current;
    std::function<void (int)> choose;
};
} // namespace vorla::ui
