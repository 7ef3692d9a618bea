// The two texture caches: halftone dot tiles per (colour, spacing, radius)
// and one paper-grain tile per mode. Both live for the whole process and are
// shared by every editor in it (message thread only, so no lock).
#include "kit/ui/Riso.h"

#include "kit/ui/ValueNoise.h"

#include <array>
#include <map>
#include <tuple>

namespace vorla::ui::riso
{
namespace
{
    // Counts the builds made through grainTile; direct calls of makeGrainTile leave it alone.
    int grainBuilds = 0;
} // namespace

juce::Image makeGrainTile (bool light)
{
    const int size = kGrainTileSize;
    // The image must start cleared, because the loop skips pixels with no opacity and leaves them
    // as they are.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // Fixed colours: the grain does not follow the user's palette.
    const juce::Colour ink (light ? 0xFF24263Au : 0xFFECE6D8u);
    const juce::Colour speck (light ? 0xFFFF4FA3u : 0xFFFF6DB4u);
    // Upper limit of the opacity: in light mode no pixel gets an alpha above 0.6 * 255 = 153.
    const float strength = light ? 0.6f : 0.5f;

    for (int y = 0; y < size; ++y)
    {
        const auto fy = static_cast<float> (y);
        for (int x = 0; x < size; ++x)
        {
            // The two fibre weights add up to 1. A mix of 0.7 gives 0.2 * 0.85 + 0.08 = 0.25,
            // while a mix below about 0.406 is cut to zero and leaves the paper bare.
            const auto fx = static_cast<float> (x);
            // The periods are floor (1024 x frequency), so the tile wraps
            // without a seam.
            const float fibres = juce::jlimit (0.0f, 1.0f,
                                               (0.62f * noise (0.65f * fx, 0.65f * fy, 11, 665)
                                                + 0.38f * noise (1.3f * fx, 1.3f * fy, 12, 1331) - 0.5f)
                                                       * 0.85f
                                                   + 0.08f);
            // Only the peaks of the noise survive, which makes the specks rare: 0.955 or less
            // gives 0, and 0.98 gives 0.025 * 24 = 0.6.
            const float s1 = juce::jlimit (0.0f, 1.0f, (noise (0.25f * fx, 0.25f * fy, 21, 256) - 0.955f) * 24.0f);
            const float s2 = juce::jlimit (0.0f, 1.0f, (noise (0.225f * fx, 0.225f * fy, 5, 230) - 0.945f) * 22.0f);
            const float m = std::max (s2, fibres);

            // The stronger layer takes the whole pixel and the two are never blended; on a tie the
            // ink wins.
            const bool isSpeck = s1 > m;
            const float opacity = strength * (isSpeck ? s1 : m);
            if (opacity <= 0.0f)
                continue;
            const auto colour = isSpeck ? speck : ink;
            const auto alpha = static_cast<juce::uint8> (juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0f)));
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            pixel->setARGB (alpha, colour.getRed(), colour.getGreen(), colour.getBlue());
            // JUCE's ARGB images hold premultiplied colours, so the channels are scaled by alpha
            // after being set; without this, faint grain would come out far too bright.
            pixel->premultiply();
        }
    }
    return image;
}

// The returned reference stays valid when more tiles are added, since a std::map does not move its
// elements. Nothing is ever removed, so each new colour or size adds to the memory held.
const juce::Image& dotTile (juce::Colour colour, float spacing, float dotRadius)
{
    using Key = std::tuple<juce::uint32, int, int>;
    static std::map<Key, juce::Image> cache;

    // Sizes are compared in hundredths, so spacings of 2.4 and 2.401 share the tile that was drawn
    // first.
    const Key key{ colour.getARGB(), juce::roundToInt (spacing * 100.0f), juce::roundToInt (dotRadius * 100.0f) };
    if (const auto found = cache.find (key); found != cache.end())
        return found->second;

    // A spacing of 2.4 gives 48 pixels. A tile needs a whole number of pixels, and with five cells
    // the rounding error is spread over five dots: 2.43 gives 48.6, so 49 pixels and cells of 9.8.
    const int n = std::max (1, juce::roundToInt (spacing * 5.0f * kDotOversampling));
    juce::Image image (juce::Image::ARGB, n, n, true);
    {
        // The inner scope ends the drawing context before the image goes into the cache.
        juce::Graphics g (image);
        g.setColour (colour);
        const float cell = static_cast<float> (n) / 5.0f;
        const float r = dotRadius * kDotOversampling;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
            {
                const float cx = cell * (static_cast<float> (i) + 0.5f);
                const float cy = cell * (static_cast<float> (j) + 0.5f);
                // Centres sit half a cell in, so dots no wider than a cell are not cut at the edge
                // and the spacing carries on into the next tile.
                g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
            }
    }
    return cache.emplace (key, image).first->second;
}

const juce::Image& grainTile (bool light)
{
    static std::array<juce::Image, 2> tiles;
    auto& tile = tiles[light ? 1 : 0];
    // A default-constructed image is invalid, which marks a mode whose tile has not been built
    // yet.
    if (! tile.isValid())
    {
        tile = makeGrainTile (light);
        ++grainBuilds;
    }
    return tile;
}

int grainTilesBuilt()
{
    return grainBuilds;
}
} // namespace vorla::ui::riso
