// Rough outlines, offset prints, boxes, dots and shadows.
#include "kit/ui/Riso.h"

#include "kit/ui/ValueNoise.h"

#include <algorithm>
#include <cmath>

namespace vorla::ui::riso
{
namespace
{
    // Noise sampled at 0.42 per unit moves vertices smoothly along an outline;
    // the offsets decorrelate the two axes.
    juce::Point<float> displaced (float x, float y)
    {
        constexpr float frequency = 0.42f;
        constexpr int period = 4096;
        // With noise between 0 and 1, taking off 0.5 and doubling gives -1 to 1, so a vertex moves
        // at most kRoughAmount along each axis: a noise value of 0.75 gives 0.32 * 2 * 0.25 =
        // 0.16.
        const float dx = kRoughAmount * 2.0f * (noise (frequency * x, frequency * y, 3, period) - 0.5f);
        const float dy = kRoughAmount * 2.0f * (noise (frequency * x + 40.0f, frequency * y + 17.0f, 5, period) - 0.5f);
        return { x + dx, y + dy };
    }

    // The insets taken off by callers can exceed a small area; a width of 1 less 1.2 becomes 0
    // here instead of -0.2.
    juce::Rectangle<float> clampedRect (float x, float y, float w, float h)
    {
        return { x, y, std::max (0.0f, w), std::max (0.0f, h) };
    }

} // namespace

// Displacement depends on position alone, so the end of one segment and the start of the next land
// on the same spot and the outline has no gaps.
juce::Path rough (const juce::Path& source, float flatness, float step)
{
    juce::Path result;
    juce::PathFlatteningIterator it (source, juce::AffineTransform(), flatness);
    bool started = false;

    while (it.next())
    {
        // Only the first segment of a sub-path places its start point; later ones continue from
        // the vertex the last lineTo left behind.
        if (it.subPathIndex == 0)
        {
            result.startNewSubPath (displaced (it.x1, it.y1));
            started = true;
        }

        const float dx = it.x2 - it.x1, dy = it.y2 - it.y1;
        const float length = std::sqrt (dx * dx + dy * dy);
        // Rounding up keeps pieces within step: length 3 at step 1.25 gives 3 pieces of 1. The
        // minimum of 1 keeps a zero-length segment from dividing by zero below. The step itself
        // must be above zero.
        const int n = std::max (1, static_cast<int> (std::ceil (length / step)));
        for (int k = 1; k <= n; ++k)
        {
            const float t = static_cast<float> (k) / static_cast<float> (n);
            result.lineTo (displaced (it.x1 + t * dx, it.y1 + t * dy));
        }

        if (it.closesSubPath && started)
            result.closeSubPath();
    }
    return result;
}

void roughOutline (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float thickness)
{
    g.setColour (colour);
    g.strokePath (rough (shape),
                  juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void roughRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour colour,
                            float thickness)
{
    juce::Path shape;
    shape.addRoundedRectangle (area, cornerSize);
    roughOutline (g, shape, colour, thickness);
}

void offsetPrint (juce::Graphics& g, juce::Rectangle<float> area, const Palette& palette, float cornerSize)
{
    // A 20 x 10 area gives a copy of 18.8 x 9. The underprint then spans 1.2 to 20 across and 1 to
    // 10 down, and the teal drawn after it leaves only its right and bottom edges showing.
    const auto copy = clampedRect (area.getX(), area.getY(), area.getWidth() - 1.2f, area.getHeight() - 1.0f);
    g.setColour (palette.underprint);
    g.fillRoundedRectangle (copy.translated (1.2f, 1.0f), cornerSize);
    g.setColour (palette.teal);
    g.fillRoundedRectangle (copy, cornerSize);
}

void box (juce::Graphics& g, juce::Rectangle<float> area, const Palette& palette, bool on, float cornerSize)
{
    if (on)
    {
        offsetPrint (g, area, palette, cornerSize);
        return;
    }
    g.setColour (palette.field);
    g.fillRoundedRectangle (area, cornerSize);
    // The half-unit inset keeps a stroke 1 thick inside the area, apart from the wobble.
    roughRoundedRectangle (
        g, clampedRect (area.getX() + 0.5f, area.getY() + 0.5f, area.getWidth() - 1.0f, area.getHeight() - 1.0f),
        cornerSize, palette.keyInk);
}

juce::FillType tileFill (const juce::Image& tile, float oversampling)
{
    // The scale brings tile pixels back to logical units: a 48-pixel tile at oversampling 4 covers
    // 12 units. Without a translation the pattern starts at the origin, whatever shape is filled.
    return juce::FillType (tile, juce::AffineTransform::scale (1.0f / oversampling));
}

void fillDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float spacing, float dotRadius)
{
    g.setFillType (tileFill (dotTile (colour, spacing, dotRadius), kDotOversampling));
    g.fillRect (area);
}

void panelShadow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float cornerSize)
{
    // Only the shape is moved, not the dot pattern. Callers draw this before the panel, which then
    // hides all but the strip at the right and bottom.
    g.setFillType (tileFill (dotTile (colour, 2.0f, 0.62f), kDotOversampling));
    g.fillRoundedRectangle (area.translated (2.5f, 2.5f), cornerSize);
}
} // namespace vorla::ui::riso
