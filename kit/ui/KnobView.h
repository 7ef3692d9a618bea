// KnobView: the rotary control bound to one parameter. A label above a
// 30-pixel face with its value arc and pointer, the value text below while
// hovered; dragged vertically (Shift for fine), turned with the wheel, glided
// back to its default by a double click on the face, typed into after a
// double click on the value text. An assigned LFO lends it its accent colour
// and a second arc to the modulated value.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vorla::ui
{
class Theme;

class KnobView : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    KnobView (Theme& theme, juce::RangedAudioParameter& parameter, juce::String label);
    ~KnobView() override;

    std::function<void (bool)> onHover;
    std::function<juce::String()> valueText;
    std::function<int()> lfoIndex;
    std::function<float()> modulatedValue;
    std::function<bool()> claimClick;

    void beginTyping();
    void endTyping (bool commit);

    [[nodiscard]] juce::TextEditor* getTypingField() const noexcept { return typing.get(); }
    [[nodiscard]] bool isDragging() const noexcept { return dragging; }
    [[nodiscard]] bool isGliding() const noexcept { return gliding; }
    [[nodiscard]] bool isHovered() const noexcept { return hovered; }
    [[nodiscard]] float getHoverAmount() const noexcept { return hoverAmount; }
    [[nodiscard]] const juce::String& getLabel() const noexcept { return label; }
    // The text shown under the face: valueText() when set, else the parameter's.
    [[nodiscard]] juce::String shownValueText() const;

    // The angle in radians, clockwise from 12 o'clock, of normalised value t.
    [[nodiscard]] static float angleFor (float t) noexcept;

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void timerCallback() override;
    using juce::Timer::isTimerRunning;

private:
    [[nodiscard]] bool inValueText (juce::Point<float> p) const noexcept;
    [[nodiscard]] int currentLfo() const;
    void updateHover();
    void startAnimating();
    void stopGlide();
    // A single complete gesture to normalised v, unless it changes nothing.
    void sendNow (float v);

    Theme& theme;
    juce::RangedAudioParameter& parameter;
    juce::String label;
    juce::ParameterAttachment attachment;
    std::unique_ptr<juce::TextEditor> typing;
    float dragStart = 0.0f;
    bool clickClaimed = false;
    bool pressInText = false;
    bool endingTyping = false;
    bool dragging = false;
    bool gliding = false;
    bool hovered = false;
    // Set between mouseEnter and mouseExit, so hover also follows events
    // delivered by an owner rather than by the desktop's mouse.
    bool pointerInside = false;
    float hoverAmount = 0.0f;
    float glideFrom = 0.0f, glideTo = 0.0f, glideProgress = 0.0f;
};
} // namespace vorla::ui
