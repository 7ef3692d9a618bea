// The framed box and sliding selection of the segmented controls.
#include "kit/ui/ControlDrawing.h"

#include "kit/ui/Riso.h"
#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vorla::ui::controls
{
// Computes and paints the pieces of a segmented control: a framed row of equal slots and one lit
// box that may sit between two of them. A caller advances a fractional slot position with
// stepToward and passes it to drawSelectionBox, which gets its rectangle from selectionBoxArea. No
// state is kept here, so the caller holds the position between ticks.
float stepToward (float current, float target, float step, bool jump) noexcept
{
    if (jump || std::abs (target - current) <= step)
        return target;
    return current + (target > current ? step : -step);
}

void drawFrame (juce::Graphics& g, juce::Rectangle<float> box, const Palette& palette)
{
    g.setColour (palette.field);
    g.fillRoundedRectangle (box, 1.5f);

    riso::roughRoundedRectangle (g,
                                 { box.getX() + 0.5f, box.getY() + 0.5f, std::max (0.0f, box.getWidth() - 1.0f),
                                   std::max (0.0f, box.getHeight() - 1.0f) },
                                 1.5f, palette.keyInk);
}

juce::Rectangle<float> selectionBoxArea (juce::Rectangle<float> box, int slots, float position) noexcept
{
    const auto x0 = box.getX();
    const auto w = box.getWidth();
    const auto k = static_cast<float> (std::max (slots, 1));
    // Both edges stay a pixel inside the frame, and the 1.2 taken off the width below leaves room
    // for the shifted underprint. With a box at x 0, 100 wide, two slots and position 1, left is
    // 50, right 99 and the width 47.8, so the underprint ends at 99.
    const auto left = std::max (x0 + position * w / k, x0 + 1.0f);
    const auto right = std::min (x0 + (position + 1.0f) * w / k, x0 + w - 1.0f);
    return { left, box.getY() + 1.0f, std::max (0.0f, right - left - 1.2f), std::max (0.0f, box.getHeight() - 3.0f) };
}

void drawSelectionBox (juce::Graphics& g, juce::Rectangle<float> box, int slots, float position, const Palette& palette)
{
    const auto area = selectionBoxArea (box, slots, position);
    // The underprint goes down first, so the teal hides all of it but a strip at the right and
    // bottom.
    g.setColour (palette.underprint);
    g.fillRoundedRectangle (area.translated (1.2f, 1.0f), 1.0f);
    g.setColour (palette.teal);
    g.fillRoundedRectangle (area, 1.0f);
}

juce::Rectangle<float> slotTextArea (juce::Rectangle<float> box, int slots, int i) noexcept
{
    const auto slotWidth = box.getWidth() / static_cast<float> (std::max (slots, 1));
    return { box.getX() + static_cast<float> (i) * slotWidth + 1.0f, box.getY() + 1.0f,
             std::max (0.0f, slotWidth - 2.0f), std::max (0.0f, box.getHeight() - 2.0f) };
}
} // namespace vorla::ui::controls
