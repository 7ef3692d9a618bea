// The two texture caches: halftone dot tiles per (colour, spacing, radius)
// and one paper-grain tile per mode. Both live for the whole process and are
// shared by every editor in it (message thread only, so no lock).
#include "kit/ui/Riso.h"

#include "kit/ui/ValueNoise.h"

#include <array>
#include <cmath>
#include <map>
#include <tuple>

namespace vorla::ui::riso
{
namespace
{
    int grainBuilds = 0;
} // namespace

juce::Image makeGrainTile (bool light)
{
    const int size = kGrainTileSize;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // Fixed colours: the grain does not follow the user's palette.
    const juce::Colour ink (light ? 0xFF24263Au : 0xFFECE6D8u);
    const juce::Colour speck (light ? 0xFFFF4FA3u : 0xFFFF6DB4u);
    const float strength = light ? 0.6f : 0.5f;

    for (int y = 0; y < size; ++y)
    {
        const auto fy = static_cast<float> (y);
        for (int x = 0; x < size; ++x)
        {
            const auto fx = static_cast<float> (x);
            // The periods are floor (1024 x frequency), so the tile wraps
            // without a seam.
            const float fibres = juce::jlimit (0.0f, 1.0f,
                                               (0.62f * noise (0.65f * fx, 0.65f * fy, 11, 665)
                                                + 0.38f * noise (1.3f * fx, 1.3f * fy, 12, 1331) - 0.5f)
                                                       * 0.85f
                                                   + 0.08f);
            const float s1 = juce::jlimit (0.0f, 1.0f, (noise (0.25f * fx, 0.25f * fy, 21, 256) - 0.955f) * 24.0f);
            const float s2 = juce::jlimit (0.0f, 1.0f, (noise (0.225f * fx, 0.225f * fy, 5, 230) - 0.945f) * 22.0f);
            const float m = std::max (s2, fibres);

            const bool isSpeck = s1 > m;
            const float opacity = strength * (isSpeck ? s1 : m);
            if (opacity <= 0.0f)
                continue;
            const auto colour = isSpeck ? speck : ink;
            const auto alpha = static_cast<juce::uint8> (juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0f)));
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            pixel->setARGB (alpha, colour.getRed(), colour.getGreen(), colour.getBlue());
            pixel->premultiply();
        }
    }
    return image;
}

const juce::Image& dotTile (juce::Colour colour, float spacing, float dotRadius)
{
    using Key = std::tuple<juce::uint32, int, int>;
    static std::map<Key, juce::Image> cache;

    const Key key{ colour.getARGB(), juce::roundToInt (spacing * 100.0f), juce::roundToInt (dotRadius * 100.0f) };
    if (const auto found = cache.find (key); found != cache.end())
        return found->second;

    const int n = std::max (1, juce::roundToInt (spacing * 5.0f * kDotOversampling));
    juce::Image image (juce::Image::ARGB, n, n, true);
    {
        juce::Graphics g (image);
        g.setColour (colour);
        const float cell = static_cast<float> (n) / 5.0f;
        const float r = dotRadius * kDotOversampling;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
            {
                const float cx = cell * (static_cast<float> (i) + 0.5f);
                const float cy = cell * (static_cast<float> (j) + 0.5f);
                g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
            }
    }
    return cache.emplace (key, image).first->second;
}

const juce::Image& grainTile (bool light)
{
    static std::array<juce::Image, 2> tiles;
    auto& tile = tiles[light ? 1 : 0];
    if (! tile.isValid())
    {
        tile = makeGrainTile (light);
        ++grainBuilds;
    }
    return tile;
}

juce::Image downsampled (const juce::Image& tile, int factor)
{
    if (factor <= 1)
        return tile;
    const int w = tile.getWidth() / factor, h = tile.getHeight() / factor;
    juce::Image result (juce::Image::ARGB, w, h, true);
    const juce::Image::BitmapData source (tile, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (result, juce::Image::BitmapData::writeOnly);
    const auto count = static_cast<juce::uint32> (factor * factor);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            juce::uint32 a = 0, r = 0, gr = 0, b = 0;
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i)
                {
                    const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (
                        source.getPixelPointer (x * factor + i, y * factor + j));
                    a += pixel->getAlpha();
                    r += pixel->getRed();
                    gr += pixel->getGreen();
                    b += pixel->getBlue();
                }
            const auto average = [count] (juce::uint32 sum)
            { return static_cast<juce::uint8> ((sum + count / 2) / count); };
            auto* out = reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x, y));
            out->setARGB (average (a), average (r), average (gr), average (b)); // already premultiplied
        }
    return result;
}

namespace
{
    // The whole factor from the tile's resolution down to the context's device
    // pixels, or 0 when there is none.
    int deviceFactor (juce::Graphics& g, const juce::Image& tile, float oversampling)
    {
        const float device = g.getInternalContext().getPhysicalPixelScaleFactor();
        const float ratio = oversampling / device;
        const int factor = juce::roundToInt (ratio);
        const bool whole = factor >= 1 && std::abs (ratio - static_cast<float> (factor)) < 1.0e-4f
                           && tile.getWidth() % factor == 0 && tile.getHeight() % factor == 0;
        return whole ? factor : 0;
    }

    using CopyKey = std::pair<const juce::ImagePixelData*, int>;

    // Kept for the process beside the tiles they come from, which are never
    // evicted either.
    const juce::Image& deviceTile (const juce::Image& tile, int factor)
    {
        static std::map<CopyKey, juce::Image> copies;
        const CopyKey key{ tile.getPixelData(), factor };
        auto found = copies.find (key);
        if (found == copies.end())
            found = copies.emplace (key, downsampled (tile, factor)).first;
        return found->second;
    }

    const juce::Image& deviceSheet (const juce::Image& tile, int factor)
    {
        static std::map<CopyKey, juce::Image> sheets;
        const CopyKey key{ tile.getPixelData(), factor };
        if (const auto found = sheets.find (key); found != sheets.end())
            return found->second;

        const auto& small = deviceTile (tile, factor);
        constexpr int minimum = 256;
        const int across = (minimum + small.getWidth() - 1) / small.getWidth();
        const int down = (minimum + small.getHeight() - 1) / small.getHeight();
        juce::Image sheet (juce::Image::ARGB, small.getWidth() * across, small.getHeight() * down, true);
        {
            juce::Graphics g (sheet);
            for (int j = 0; j < down; ++j)
                for (int i = 0; i < across; ++i)
                    g.drawImageAt (small, i * small.getWidth(), j * small.getHeight());
        }
        return sheets.emplace (key, sheet).first->second;
    }

    bool onDevicePixels (juce::Rectangle<float> area, float device)
    {
        const auto whole = [device] (float v) { return std::abs (v * device - std::round (v * device)) < 1.0e-3f; };
        return whole (area.getX()) && whole (area.getY()) && whole (area.getRight()) && whole (area.getBottom());
    }
} // namespace

juce::FillType tileFill (juce::Graphics& g, const juce::Image& tile, float oversampling)
{
    const int factor = deviceFactor (g, tile, oversampling);
    if (factor == 0)
        return juce::FillType (tile, juce::AffineTransform::scale (1.0f / oversampling));
    const float device = g.getInternalContext().getPhysicalPixelScaleFactor();
    return juce::FillType (deviceTile (tile, factor), juce::AffineTransform::scale (1.0f / device));
}

void fillWithTile (juce::Graphics& g, juce::Rectangle<float> area, const juce::Image& tile, float oversampling)
{
    const int factor = deviceFactor (g, tile, oversampling);
    const float device = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (factor == 0 || ! onDevicePixels (area, device) || area.isEmpty())
    {
        g.setFillType (tileFill (g, tile, oversampling));
        g.fillRect (area);
        return;
    }

    // Sheets sit at whole multiples of their size from the origin, so the
    // pattern is anchored where the tiled fill would anchor it.
    const auto& sheet = deviceSheet (tile, factor);
    const float w = static_cast<float> (sheet.getWidth()) / device, h = static_cast<float> (sheet.getHeight()) / device;
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.toNearestInt());
    g.setOpacity (1.0f);
    for (float y = std::floor (area.getY() / h) * h; y < area.getBottom(); y += h)
        for (float x = std::floor (area.getX() / w) * w; x < area.getRight(); x += w)
            g.drawImageTransformed (sheet, juce::AffineTransform::scale (1.0f / device).translated (x, y));
}

void fillShapeWithTile (juce::Graphics& g, const juce::Path& shape, const juce::Image& tile, float oversampling)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shape);
    fillWithTile (g, shape.getBounds().getSmallestIntegerContainer().toFloat(), tile, oversampling);
}

int grainTilesBuilt()
{
    return grainBuilds;
}
} // namespace vorla::ui::riso
