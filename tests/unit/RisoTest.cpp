// The riso primitives: rough outlines (tolerance, determinism, step counts,
// and the band of a rendered outline), the tile caches and sizes, and what
// menu rows, boxes and text-field outlines put on the pixels.
#include "KitTestSupport.h"

#include "kit/ui/Riso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
namespace riso = vorla::ui::riso;
using vorla::ui::Palette;

struct Elements
{
    int starts = 0, lines = 0, closes = 0, curves = 0;
    std::vector<juce::Point<float>> vertices;
};

Elements elementsOf (const juce::Path& path)
{
    Elements e;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                ++e.starts;
                break;
            case juce::Path::Iterator::lineTo:
                ++e.lines;
                break;
            case juce::Path::Iterator::closePath:
                ++e.closes;
                // A close carries no point of its own, so it skips the push_back below, which
                // would otherwise store stale coordinates.
                continue;
            default:
                // Quadratic and cubic segments both count here. For them x1, y1 is a control point
                // and not the end, so vertices describes the outline only when curves is 0.
                ++e.curves;
                break;
        }
        e.vertices.push_back ({ it.x1, it.y1 });
    }
    return e;
}

// Chebyshev distance from p to the outline of an axis-aligned rectangle.
float distanceToOutline (juce::Point<float> p, juce::Rectangle<float> r)
{
    // How far v lies outside the span lo..hi, and 0 when it is inside.
    const auto toSpan = [] (float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
    const float dx = toSpan (p.x, r.getX(), r.getRight()), dy = toSpan (p.y, r.getY(), r.getBottom());
    const float toVertical = std::min (std::abs (p.x - r.getX()), std::abs (p.x - r.getRight()));
    const float toHorizontal = std::min (std::abs (p.y - r.getY()), std::abs (p.y - r.getBottom()));
    // Each edge's distance is the larger of the two axes, and the nearer pair of edges wins. For a
    // rectangle spanning x 10..50 and y 10..30, the point (9.8, 15) gives min (max (0.2, 0), max
    // (5, 0.2)) = 0.2. Just off the corner, (9.8, 9.7) gives 0.3. A point inside is measured to
    // its closest edge.
    return std::min (std::max (toVertical, dy), std::max (toHorizontal, dx));
}
} // namespace

TEST (Rough, EmptyPathStaysEmpty)
{
    EXPECT_TRUE (riso::rough (juce::Path()).isEmpty());
}

TEST (Rough, RectangleVerticesStayWithinTheToleranceAndTheSubPathCloses)
{
    // The second rectangle has a negative, fractional x and a narrow, tall shape, so the limit is
    // also checked away from round, positive coordinates.
    for (const auto& r : { juce::Rectangle<float> (10, 10, 40, 20), juce::Rectangle<float> (-73.5f, 211, 9, 130) })
    {
        juce::Path source;
        source.addRectangle (r);
        const auto e = elementsOf (riso::rough (source));
        EXPECT_EQ (e.starts, 1);
        EXPECT_EQ (e.closes, 1);
        EXPECT_EQ (e.curves, 0);
        float worst = 0.0f, moved = 0.0f;
        for (auto v : e.vertices)
        {
            worst = std::max (worst, distanceToOutline (v, r));
            // Only movement across an edge adds up here; a vertex that slides along its edge still
            // lies on the outline and adds 0.
            moved += distanceToOutline (v, r);
        }
        // The distance takes the larger axis, so x and y may each move by the full amount. The
        // small extra absorbs float rounding at coordinates in the hundreds.
        EXPECT_LE (worst, riso::kRoughAmount + 1.0e-4f) << r.toString();
        EXPECT_GT (moved / static_cast<float> (e.vertices.size()), 0.02f) << "the outline does not wobble";
    }
}

TEST (Rough, SamePathSameResultAndTheWobbleFollowsPosition)
{
    juce::Path a;
    a.addRoundedRectangle (3.0f, 4.0f, 50.0f, 30.0f, 3.0f);
    // Compares the whole path as text, so any random state carried from one call to the next would
    // show as a difference.
    EXPECT_EQ (riso::rough (a).toString(), riso::rough (a).toString());

    auto b = a;
    b.applyTransform (juce::AffineTransform::translation (7.0f, 0.0f));
    EXPECT_NE (riso::rough (b).toString(), riso::rough (a).toString());
}

TEST (Rough, OneLinePerStepOfAtMostOnePointTwoFiveUnits)
{
    // The count is the length divided by 1.25, rounded up: 1.3 / 1.25 = 1.04 gives 2, and 10.1 /
    // 1.25 = 8.08 gives 9. At 1.25 and 10 the division is exact, and rounding errors must not add
    // a line.
    const std::vector<std::pair<float, int>> cases{ { 0.4f, 1 },  { 1.0f, 1 },  { 1.25f, 1 },  { 1.3f, 2 },
                                                    { 10.0f, 8 }, { 10.1f, 9 }, { 100.0f, 80 } };
    for (const auto& [length, lines] : cases)
    {
        juce::Path line;
        line.startNewSubPath (5.0f, 7.0f);
        // (0.6, 0.8) has length 1, so the line is exactly length units long. The slant makes sure
        // steps are measured along the line and not along one axis.
        line.lineTo (5.0f + length * 0.6f, 7.0f + length * 0.8f);
        const auto e = elementsOf (riso::rough (line));
        EXPECT_EQ (e.lines, lines) << "length " << length;
        EXPECT_EQ (e.starts, 1);
        EXPECT_EQ (e.closes, 0) << "an open path stays open";
    }
}

TEST (Rough, RenderedOutlineOfABoxStaysInItsBand)
{
    // Edges on half units let a stroke one unit wide cover whole pixels at scale 1, before the
    // wobble shifts it.
    const juce::Rectangle<float> outline (10.5f, 10.5f, 39.0f, 19.0f);
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = kittest::render (
            60, 40, [&] (juce::Graphics& g) { riso::roughRoundedRectangle (g, outline, 0.0f, juce::Colours::black); },
            scale);
        // Half the stroke, the wobble, and a pixel's half diagonal for the
        // antialiased edge.
        const float band = 0.5f + riso::kRoughAmount + 0.71f / scale;
        float worst = 0.0f;
        kittest::forEachInked (image,
                               [&] (int x, int y, juce::Colour)
                               {
                                   // Takes the pixel's centre back to drawing units: at scale 2,
                                   // pixel 21 is (21 + 0.5) / 2 = 10.75.
                                   const juce::Point<float> centre ((static_cast<float> (x) + 0.5f) / scale,
                                                                    (static_cast<float> (y) + 0.5f) / scale);
                                   worst = std::max (worst, distanceToOutline (centre, outline));
                               });
        EXPECT_LE (worst, band) << "scale " << scale;

        // And the outline is unbroken: every column crossing the top and
        // bottom edges has ink there.
        for (int x = juce::roundToInt (12 * scale); x < juce::roundToInt (48 * scale); ++x)
            for (float edge : { outline.getY(), outline.getBottom() })
            {
                int ink = 0;
                for (int y = juce::roundToInt ((edge - 1.5f) * scale); y <= juce::roundToInt ((edge + 1.5f) * scale);
                     ++y)
                    ink = std::max (ink, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
                // The strongest alpha in the window is enough. A wobbling line often splits its
                // ink over two rows, so the limit is well below 255.
                EXPECT_GT (ink, 96) << "column " << x << " at scale " << scale;
            }
    }
}

TEST (Tiles, DotTilesAreOversampledAndCachedPerRoundedKey)
{
    const juce::Colour c (0x4224263Au);
    // The reference is compared by address after more tiles have been made, so the cache must not
    // move an entry when it grows.
    const auto& a = riso::dotTile (c, 2.4f, 0.5f);
    // A tile holds 5 x 5 cells at four pixels per unit: 2.4 * 5 * 4 = 48, and for a spacing of 2.0
    // it is 40.
    EXPECT_EQ (a.getWidth(), 48);
    EXPECT_EQ (a.getHeight(), 48);
    EXPECT_EQ (riso::dotTile (c, 2.0f, 0.62f).getWidth(), 40);
    // The key is rounded, so 2.401 and 0.501 find the existing tile while 2.41 makes a new one.
    // The colour's alpha is part of the key too.
    EXPECT_EQ (&riso::dotTile (c, 2.401f, 0.5f), &a);
    EXPECT_EQ (&riso::dotTile (c, 2.4f, 0.501f), &a);
    EXPECT_NE (&riso::dotTile (c, 2.41f, 0.5f), &a);
    EXPECT_NE (&riso::dotTile (c.withAlpha (0.5f), 2.4f, 0.5f), &a);

    // 25 dots: the centre of each cell is inked, the cell corners are not.
    const auto& tile = riso::dotTile (juce::Colours::black, 2.4f, 0.5f);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
        {
            // A cell is 2.4 * 4 = 9.6 pixels wide. Taking off 0.5 turns a position into the index
            // of the pixel centred nearest to it: cell 1's centre is at 14.4, which gives 13.9 and
            // so pixel 14.
            const int cx = juce::roundToInt (9.6f * (static_cast<float> (i) + 0.5f) - 0.5f);
            const int cy = juce::roundToInt (9.6f * (static_cast<float> (j) + 0.5f) - 0.5f);
            EXPECT_EQ (tile.getPixelAt (cx, cy).getAlpha(), 255) << i << ", " << j;
            EXPECT_EQ (tile.getPixelAt (juce::roundToInt (9.6f * static_cast<float> (i)),
                                        juce::roundToInt (9.6f * static_cast<float> (j)))
                           .getAlpha(),
                       0);
        }
}

TEST (Tiles, GrainIsBuiltOncePerModeWithItsOwnColoursAndStrength)
{
    const auto& light = riso::grainTile (true);
    const auto& dark = riso::grainTile (false);
    EXPECT_EQ (&riso::grainTile (true), &light);
    EXPECT_EQ (&riso::grainTile (false), &dark);
    // Two builds after four calls, one per mode. A tile built earlier by another test in the same
    // process does not alter the count.
    EXPECT_EQ (riso::grainTilesBuilt(), 2);
    ASSERT_EQ (light.getWidth(), 1024);
    ASSERT_EQ (dark.getHeight(), 1024);

    struct Mode
    {
        const juce::Image& tile;
        juce::Colour ink, speck;
        int maxAlpha;
    };
    for (const auto& m : { Mode{ light, juce::Colour (0xFF24263Au), juce::Colour (0xFFFF4FA3u), 153 },
                           Mode{ dark, juce::Colour (0xFFECE6D8u), juce::Colour (0xFFFF6DB4u), 128 } })
    {
        int inked = 0, specks = 0, strongest = 0, strays = 0;
        // Every third pixel both ways is enough: 342 x 342 samples, at a fraction of the cost of
        // reading them all.
        for (int y = 0; y < 1024; y += 3)
            for (int x = 0; x < 1024; x += 3)
            {
                const auto c = m.tile.getPixelAt (x, y);
                if (c.getAlpha() == 0)
                    continue;
                ++inked;
                strongest = std::max (strongest, static_cast<int> (c.getAlpha()));
                // Premultiplied storage loses colour precision at low alpha.
                const int tolerance = 255 / c.getAlpha() + 2;
                if (kittest::rgbDistance (c, m.speck) <= tolerance)
                    ++specks;
                else if (kittest::rgbDistance (c, m.ink) > tolerance)
                    ++strays;
            }
        EXPECT_LE (strongest, m.maxAlpha);
        // The lower bound catches a tile that keeps under its limit only because it is far too
        // faint.
        EXPECT_GT (strongest, m.maxAlpha / 3);
        EXPECT_GT (inked, 1000);
        EXPECT_GT (specks, 0);
        EXPECT_LT (specks, inked / 10);
        EXPECT_EQ (strays, 0);
    }

    // The tile wraps without a seam: the step across the edge is like any
    // other step.
    auto step = [&] (int x0, int x1)
    {
        // Mean alpha difference between two columns over the full height.
        double sum = 0;
        for (int y = 0; y < 1024; ++y)
            sum += std::abs (light.getPixelAt (x0, y).getAlpha() - light.getPixelAt (x1, y).getAlpha());
        return sum / 1024.0;
    };
    // Columns 1023 and 0 become neighbours when the tile repeats, while 500 and 501 are ordinary
    // neighbours. The factor and the 2 added levels leave room for the randomness of the grain.
    EXPECT_LT (step (1023, 0), 3.0 * step (500, 501) + 2.0);
}

TEST (Boxes, LitBoxIsAnOffsetPrintCoveringItsArea)
{
    const auto p = Palette::defaults (true);
    const auto image = kittest::render (40, 30,
                                        [&] (juce::Graphics& g) {
                                            riso::box (g, { 5, 5, 30, 20 }, p, true, 2.0f);
                                        });
    EXPECT_EQ (kittest::rgbDistance (image.getPixelAt (15, 15), p.teal), 0);
    // The box spans x 5..35 and y 5..25, and with an offset of 2 each copy is 28 x 18. The teal
    // one starts at (5, 5) and ends before column 33, the pink one starts at (7, 7) and reaches
    // column 34, so only pink is left at the right and bottom edges.
    EXPECT_EQ (kittest::rgbDistance (image.getPixelAt (34, 15), p.underprint), 0); // the right edge shows pink
    EXPECT_EQ (kittest::rgbDistance (image.getPixelAt (15, 24), p.underprint), 0); // and the bottom edge
    // Row 24 is below the teal copy, which ends at y 23, and column 5 is left of the pink one,
    // which starts at x 7.
    EXPECT_EQ (image.getPixelAt (5, 24).getAlpha(), 0) << "bottom-left corner past both copies";
    EXPECT_EQ (image.getPixelAt (36, 15).getAlpha(), 0);
}

TEST (Boxes, OffBoxIsAFieldWithAnInkOutline)
{
    const auto p = Palette::defaults (false);
    const auto image = kittest::render (40, 30,
                                        [&] (juce::Graphics& g) {
                                            riso::box (g, { 5, 5, 30, 20 }, p, false, 2.0f);
                                        });
    EXPECT_EQ (kittest::rgbDistance (image.getPixelAt (20, 15), p.field), 0);
    // Row 5 is the box's top edge. The wobble blends the outline with its surroundings, so the
    // colour is only required to be close.
    EXPECT_LT (kittest::rgbDistance (image.getPixelAt (20, 5), p.keyInk), 60);
    int tealPixels = 0;
    kittest::forEachInked (image,
                           [&] (int, int, juce::Colour c) { tealPixels += kittest::rgbDistance (c, p.teal) < 30; });
    EXPECT_EQ (tealPixels, 0);
}

TEST (Menus, SeparatorDrawsOnlyItsDashedLine)
{
    const auto p = Palette::defaults (true);
    const auto font = juce::Font (13.0f);
    const auto image =
        kittest::render (120, 12,
                         [&] (juce::Graphics& g) {
                             // The flags are separator, active, highlighted, ticked and sub-menu.
                             // All are on, with a text and a shortcut as well, so the separator
                             // has to override everything else.
                             riso::menuItem (g, { 0, 0, 120, 12 }, true, true, true, true, true, "text", "S", font, p);
                         });
    int gaps = 0, previous = 255;
    kittest::forEachInked (image,
                           [&] (int x, int y, juce::Colour)
                           {
                               // The line sits at half the row's height, 12 / 2 = 6, and keeps 5
                               // units clear at either end.
                               EXPECT_TRUE (y == 6 || y == 7) << x << ", " << y;
                               EXPECT_GE (x, 5);
                               EXPECT_LE (x, 114);
                           });
    for (int x = 6; x < 114; ++x)
    {
        const int a = image.getPixelAt (x, 6).getAlpha();
        // Counts each change from ink to clear, which is one per gap however wide it is. A dash
        // and its gap take 3.5 units, so about 30 fit into the 108 columns, and 20 leaves a
        // margin.
        gaps += (previous > 0 && a == 0);
        previous = a;
    }
    EXPECT_GT (gaps, 20) << "dashes of 2 on, 1.5 off";
}

TEST (Menus, HighlightOnlyForActiveItemsAndHintTextOtherwise)
{
    const auto p = Palette::defaults (true);
    const auto font = juce::Font (13.0f);
    struct Case
    {
        bool active, highlighted;
        bool box;
        juce::Colour text;
    };
    // The second case is the special one: an inactive row under the pointer gets neither the box
    // nor the accent text.
    for (const auto& c : { Case{ true, true, true, p.onAccent }, Case{ false, true, false, p.hint },
                           Case{ true, false, false, p.text }, Case{ false, false, false, p.hint } })
    {
        SCOPED_TRACE (std::string ("active ") + (c.active ? "yes" : "no") + ", highlighted "
                      + (c.highlighted ? "yes" : "no"));
        const auto image = kittest::render (120, 20,
                                            [&] (juce::Graphics& g)
                                            {
                                                // The panel is painted first so that the edges of
                                                // the glyphs blend with a real background and every
                                                // pixel has a colour to compare.
                                                g.fillAll (p.panel);
                                                riso::menuItem (g, { 0, 0, 120, 20 }, false, c.active, c.highlighted,
                                                                false, false, "WWWW", "", font, p);
                                            });
        // Column 100 is well to the right of the text, so it shows the row's background alone.
        EXPECT_EQ (kittest::rgbDistance (image.getPixelAt (100, 10), p.teal) == 0, c.box);
        // The glyph pixel nearest the text colour is that colour.
        int nearest = 255;
        for (int y = 3; y < 17; ++y)
            for (int x = 10; x < 50; ++x)
                nearest = std::min (nearest, kittest::rgbDistance (image.getPixelAt (x, y), c.text));
        // Wide letters have some pixels that are almost fully covered; the small allowance is for
        // antialiasing.
        EXPECT_LT (nearest, 12);
    }
}

TEST (Menus, TickIsAnOffsetDotAndASubMenuShowsAnArrowInstead)
{
    const auto p = Palette::defaults (true);
    const auto font = juce::Font (13.0f);
    auto row = [&] (bool ticked, bool subMenu)
    {
        return kittest::render (
            100, 20,
            [&] (juce::Graphics& g) {
                riso::menuItem (g, { 0, 0, 100, 20 }, false, true, false, ticked, subMenu, "", "", font, p);
            });
    };
    const auto ticked = row (true, false);
    EXPECT_EQ (kittest::rgbDistance (ticked.getPixelAt (88, 10), p.teal), 0);       // dot at (e, mid), e = 88
    // The copy is shifted by 2 both ways, so (90, 12) lies in the pink dot but outside the teal
    // one.
    EXPECT_LT (kittest::rgbDistance (ticked.getPixelAt (90, 12), p.underprint), 8); // its pink copy
    const auto both = row (true, true);
    EXPECT_GT (kittest::rgbDistance (both.getPixelAt (88, 10), p.teal), 40) << "no tick with a sub-menu";
    int arrow = 0;
    // Columns 85 to 90 surround the tick's place at 88, which the arrow takes over. The text is
    // empty, so no letters add to the count.
    kittest::forEachInked (both, [&] (int x, int, juce::Colour) { arrow += (x >= 85 && x <= 90); });
    EXPECT_GT (arrow, 4);
}

TEST (TextFields, OutlineIsSkippedWhenDisabledAndInkWhenNotFocused)
{
    const auto p = Palette::defaults (true);
    juce::Component parent;
    juce::TextEditor editor;
    // The editor needs a real parent, because a component counts as enabled only while all its
    // parents are, and the last check relies on that.
    parent.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 60, 20);
    // Renders again on each call, so every check sees the editor's state at that moment.
    auto outline = [&]
    { return kittest::render (60, 20, [&] (juce::Graphics& g) { riso::textEditorOutline (g, 60, 20, editor, p); }); };

    int inked = 0;
    kittest::forEachInked (outline(),
                           [&] (int, int, juce::Colour c) { inked += kittest::rgbDistance (c, p.keyInk) < 4; });
    // The edge of a 60 x 20 field is about 156 pixels long, so more than 100 of them must be plain
    // ink.
    EXPECT_GT (inked, 100);

    editor.setReadOnly (true);
    // Read-only is not the same as disabled: the outline stays.
    EXPECT_LT (kittest::rgbDistance (outline().getPixelAt (30, 0), p.keyInk), 4);

    parent.setEnabled (false);
    inked = 0;
    kittest::forEachInked (outline(), [&] (int, int, juce::Colour) { ++inked; });
    EXPECT_EQ (inked, 0) << "a disabled parent disables the field";
}

TEST (Tooltips, BoxOutlineAndCentredText)
{
    const auto p = Palette::defaults (false);
    const auto image =
        kittest::render (80, 20, [&] (juce::Graphics& g) { riso::tooltip (g, "wwww", 80, 20, juce::Font (12.0f), p); });
    EXPECT_EQ (kittest::rgbDistance (image.getPixelAt (4, 10), p.field), 0);
    EXPECT_LT (kittest::rgbDistance (image.getPixelAt (40, 0), p.keyInk), 90);
    // The text is centred: ink on both sides of the middle, none near the ends.
    int left = 0, right = 0, ends = 0;
    kittest::forEachInked (image,
                           [&] (int x, int y, juce::Colour c)
                           {
                               // Leaves out the rows of the box's own outline and any pixel not
                               // close to the text colour, so that only glyphs are counted.
                               if (y < 3 || y > 16 || kittest::rgbDistance (c, p.text) > 60)
                                   return;
                               (x < 40 ? left : right)++;
                               // Both bands start 4 pixels in from the sides, so the vertical
                               // outline is not mistaken for text. Text set to the left or right
                               // would put ink in one of them.
                               ends += (x > 3 && x < 20) || (x > 60 && x < 77);
                           });
    EXPECT_GT (left, 5);
    EXPECT_GT (right, 5);
    EXPECT_EQ (ends, 0);
}
