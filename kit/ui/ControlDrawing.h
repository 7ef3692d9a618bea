// Drawing and animation pieces the segmented controls share: the framed box,
// the offset-printed selection box over equal slots, the text area of a slot,
// and the fixed-step easing the sliding selections and press animations use.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorla::ui
{
struct Palette;

namespace controls
{
    // One 16 ms tick moves a sliding selection by this many slots.
    inline constexpr float kSlideStep = 0.114285715f;
    inline constexpr int kTimerMs = 16;
    inline constexpr float kSmallText = 8.47f;
    inline constexpr float kLabelText = 9.68f;

    // Moves current toward target by step, landing exactly once within one
    // step; jumps straight there when jump is true.
    [[nodiscard]] float stepToward (float current, float target, float step, bool jump) noexcept;

    // The box filled with `field` and its rough outline inset by half a pixel.
    void drawFrame (juce::Graphics& g, juce::Rectangle<float> box, const Palette& palette);

    // The lit box of slot `position` (fractional while sliding) of `slots`
    // equal slots across box, printed offset in underprint and teal.
    void drawSelectionBox (juce::Graphics& g, juce::Rectangle<float> box, int slots, float position,
                           const Palette& palette);

    [[nodiscard]] juce::Rectangle<float> selectionBoxArea (juce::Rectangle<float> box, int slots,
                                                           float position) noexcept;

    // Where the text of slot i sits.
    [[nodiscard]] juce::Rectangle<float> slotTextArea (juce::Rectangle<float> box, int slots, int i) noexcept;
} // namespace controls
} // namespace vorla::ui
