// SegView: a choice parameter shown as a row of equal segments with a lit
// selection box that slides to the chosen one. Click a segment or turn the
// wheel to choose; disabled segments are skipped.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorla::ui
{
class Theme;

class SegView : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    SegView (Theme& theme, juce::RangedAudioParameter& parameter, juce::String label, juce::StringArray items);
    ~SegView() override;

    // Items for which this returns true are drawn greyed and cannot be chosen.
    std::function<bool (int)> isDisabled;
    // When set and not negative, the index shown instead of the parameter's.
    std::function<int()> shownIndex;

    // The index the selection box heads for.
    [[nodiscard]] int currentIndex() const;
    // The selection box's position in slots (-1 until first painted).
    [[nodiscard]] float getPosition() const noexcept { return position; }
    // The framed box: below the label when there is one, else everything.
    [[nodiscard]] juce::Rectangle<float> boxArea() const;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void timerCallback() override;
    using juce::Timer::isTimerRunning;

private:
    [[nodiscard]] bool disabled (int k) const { return isDisabled != nullptr && isDisabled (k); }
    // The next enabled index from i in direction (+1 or -1), or -1.
    [[nodiscard]] int stepFrom (int i, int direction) const;
    void choose (int k);

    Theme& theme;
    juce::RangedAudioParameter& parameter;
    juce::String label;
    juce::StringArray items;
    juce::ParameterAttachment attachment;
    float position = -1.0f;
    juce::uint32 lastWheelMs = 0;
};
} // namespace vorla::ui
