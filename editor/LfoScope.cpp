// The scope maps the plot into the component with a 5.5-unit margin left and
// right and 7.5 above and below, so the 5-unit marker never leaves it.
#include "editor/LfoScope.h"

#include "core/Params.h"
#include "kit/ui/Riso.h"

#include <algorithm>
#include <cmath>

namespace vel::ui
{
namespace
{
    // The three tables run in parallel: entry i of each belongs to the LFO that index selects, so
    // a row added or moved in one must be added or moved in all.
    const char* const shapeIds[]{ vel::params::id::lfo1Morph, vel::params::id::lfo2Morph, vel::params::id::lfo3Morph,
                                  vel::params::id::lfo4Morph };
    const char* const uniIds[]{ vel::params::id::lfo1Uni, vel::params::id::lfo2Uni, vel::params::id::lfo3Uni,
                                vel::params::id::lfo4Uni };
    const char* const depthIds[]{ vel::params::id::lfo1Depth, vel::params::id::lfo2Depth, vel::params::id::lfo3Depth,
                                  vel::params::id::lfo4Depth };

    // Number of the last wave shape. The shapes count from 0, so the knob's 0 .. 1 range spreads
    // over 17 steps between 18 shapes.
    constexpr int lastShape = 17;
} // namespace

// The index is clamped to 0 .. 3 because paint() uses it unchecked in the id tables and for the
// accent colour.
LfoScope::LfoScope (vorla::ui::Theme& t, ProcessorLink& l, int i)
    : index (std::clamp (i, 0, 3))
    , theme (t)
    , link (l)
{
    setInterceptsMouseClicks (false, false);
}

LfoScope::~LfoScope() = default;

float LfoScope::Plot::y (float v) const noexcept
{
    // Screen y grows downwards, hence the minus: 1 lands at the top of the plot and -1 at the
    // bottom. The clamp keeps a value that overshoots on the edge.
    return midY - 0.5f * plotH * std::clamp (v, -1.0f, 1.0f);
}

LfoScope::Plot LfoScope::plotFor (float width, float height) noexcept
{
    // For the 92 x 44 scope in the editor this gives w = 91, h = 43, then plotW = 81, plotH = 29
    // and midY = 22. The curve therefore spans x 5.5 .. 86.5 and y 7.5 .. 36.5. A tiny component
    // yields 0, not a negative size.
    const float w = std::max (width - 1.0f, 0.0f), h = std::max (height - 1.0f, 0.0f);
    Plot p;
    p.plotW = std::max (w - 10.0f, 0.0f);
    p.plotH = std::max (h - 14.0f, 0.0f);
    p.midY = p.plotH / 2.0f + 7.5f;
    return p;
}

float LfoScope::uni (float v, bool unipolar, bool negativeDepth) noexcept
{
    if (! unipolar)
        return v;
    // A unipolar wave fills only half the plot: v = 0.5 becomes 0.75 in the upper half, or -0.75
    // in the lower half when the depth is negative.
    const float u = (v + 1.0f) / 2.0f;
    return negativeDepth ? -u : u;
}

juce::Path LfoScope::curve (const Plot& plot, float c, bool unipolar, bool negativeDepth,
                            const std::function<float (int, float)>& shape)
{
    // A NaN or infinity counts as 0 here, since converting it to int below would be undefined. For
    // c = 0.5, f is 8.5, so s = 8 and u = 0.5: halfway between shapes 8 and 9.
    const float f = std::clamp (std::isfinite (c) ? c : 0.0f, 0.0f, 1.0f) * (float) lastShape;
    const int s = (int) f;
    const float u = f - (float) s;

    juce::Path path;
    for (int k = 0; k <= 96; ++k)
    {
        const float t = (float) k / 96.0f;
        float w = shape (s, t);
        // At c = 1 s is already the last shape and u is 0, so the guard keeps shape 18 from being
        // requested.
        if (u > 0.0f && s < lastShape)
            w += u * (shape (s + 1, t) - w);
        const juce::Point<float> point (plot.x (t), plot.y (uni (w, unipolar, negativeDepth)));
        if (k == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    return path;
}

void LfoScope::paint (juce::Graphics& g)
{
    auto& params = link.processor.getParameters();
    const auto plain = [&params] (const char* id)
    {
        auto* p = params.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    };
    const auto& palette = theme.palette;
    const auto accent = palette.accent[(size_t) index];

    const bool unipolar = plain (uniIds[index]) > 0.5f;
    const bool negativeDepth = plain (depthIds[index]) < 0.0f;
    // The shape follows the processor's display value, the same one the knob reads as its
    // modulated value, so the curve moves with modulation. The index is used unchecked: each shape
    // id has to be a modulation target.
    const float c = link.processor.modDisplay[(size_t) vel::params::modTargetIndex (shapeIds[index])].load();
    const auto plot = plotFor ((float) getWidth(), (float) getHeight());

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.field);
    g.fillRoundedRectangle (bounds, 1.5f);
    juce::Path outline;
    outline.addRoundedRectangle (bounds.reduced (0.5f), 1.5f);
    g.setColour (palette.keyInk);
    g.strokePath (vorla::ui::riso::rough (outline),
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path midLine;
    midLine.startNewSubPath (5.5f, plot.midY + 0.5f);
    midLine.lineTo (5.5f + plot.plotW, plot.midY + 0.5f);
    juce::Path dashed;
    const float dashes[]{ 2.0f, 1.5f };
    // createDashedStroke() produces the outline of the dashes (2 units on, 1.5 off), so the result
    // is filled, not stroked.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, midLine, dashes, 2);
    g.setColour (palette.faint);
    g.fillPath (dashed);

    const auto shape = [this] (int s, float t) { return link.shapeValue (s, t); };
    const auto path = curve (plot, c, unipolar, negativeDepth, shape);
    const juce::PathStrokeType thick (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType thin (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (palette.yellow);
    // The wide yellow line goes first, shifted by one unit, so that the thin accent line lies on
    // top of it.
    g.strokePath (path, thick, juce::AffineTransform::translation (1.0f, 1.0f));
    g.setColour (accent);
    g.strokePath (path, thin);

    float out = link.scopeOutput (index);
    // Taking the offset off first lets the marker pass through the same uni() as the curve: an
    // output of 1.5 becomes 0.5, then 0.75.
    if (unipolar)
        out -= 1.0f; // the output carries the unipolar offset
    const float q = std::clamp (link.scopePhase (index), 0.0f, 1.0f);
    const juce::Point<float> marker (plot.x (q), plot.y (uni (out, unipolar, negativeDepth)));
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (marker));
}
} // namespace vel::ui
