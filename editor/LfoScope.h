// vel::ui::LfoScope: the small scope of an LFO box. It draws the LFO's
// blended wave shape and a dot at its current position; it paints only when
// the editor repaints it and lets clicks through to what lies below.
#pragma once

#include "editor/ProcessorLink.h"
#include "kit/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vel::ui
{
class LfoScope : public juce::Component
{
public:
    LfoScope (vorla::ui::Theme&, ProcessorLink&, int index);
    ~LfoScope() override;

    void paint (juce::Graphics&) override;

    // The plot of a scope of a given size: a value -1 .. 1 maps to y, a
    // phase 0 .. 1 to x.
    struct Plot
    {
        float plotW = 0.0f, plotH = 0.0f, midY = 0.0f;
        [[nodiscard]] float x (float t) const noexcept { return 5.5f + plotW * t; }
        [[nodiscard]] float y (float v) const noexcept;
    };
    [[nodiscard]] static Plot plotFor (float width, float height) noexcept;

    // The curve of 97 points for a shape knob value c (normalised 0 .. 1)
    // under the uni transform; `shape` gives one shape's value at a phase.
    [[nodiscard]] static juce::Path curve (const Plot&, float c, bool unipolar, bool negativeDepth,
                                           const std::function<float (int, float)>& shape);
    // The uni transform: (v + 1) / 2, negated for a negative depth.
    [[nodiscard]] static float uni (float v, bool unipolar, bool negativeDepth) noexcept;

    const int index;

private:
    vorla::ui::Theme& theme;
    ProcessorLink& link;
};
} // namespace vel::ui
