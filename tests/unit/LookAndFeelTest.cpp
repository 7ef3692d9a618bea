// The two look-and-feel classes: tooltip placement, text-button washes,
// colour ids, fonts, that the product's class draws exactly like the kit's,
// and the window fit of keepOnScreen.
#include "KitTestSupport.h"

#include "kit/ui/KeepOnScreen.h"
#include "kit/ui/KitLookAndFeel.h"
#include "kit/ui/VelmoraLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using vorla::ui::KitLookAndFeel;
using vorla::ui::Theme;

// Members are built in declaration order and each one leans on an earlier one: the theme takes its
// settings from the folder, and both look-and-feels hold on to the same theme. Reordering them
// would hand a constructor an object that does not exist yet. Because the theme is shared, a test
// that changes its palette changes it for both classes and must then call refresh() on each.
struct Looks
{
    kittest::TempSettingsFolder folder;
    Theme theme{ folder.settings() };
    KitLookAndFeel kit{ theme };
    VelmoraLookAndFeel product{ theme };
};

// Compares pixel by pixel over the size of a. A b that is larger than a could match on all those
// pixels, so the bounds are compared as well before the images count as equal.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return a.getBounds() == b.getBounds();
}
} // namespace

TEST (Tooltips, OpenTowardsTheParentsCentreAndStayInside)
{
    Looks looks;
    const juce::Rectangle<int> parent (0, 0, 560, 560);
    const juce::String tip = "decay of the strings";
    // The text width depends on the typeface, so it is measured here with the theme's 12-point
    // font instead of being written as a number. The 14 is the room the tooltip adds to its text.
    const int w = juce::roundToInt (looks.theme.font (12.0f).getStringWidthFloat (tip)) + 14;

    struct Case
    {
        juce::Point<int> point;
        juce::Rectangle<int> expected;
    };
    // The side is chosen separately for x and y, by comparing the point with the parent's centre
    // (280, 280). Going right and down the offsets are +14 and +16, so (100, 100) gives (114,
    // 116). Going left, the right edge ends 12 before the point. Going up, the top is 26 above it:
    // the height of 20 plus a gap of 6, so y = 500 gives 474.
    const std::vector<Case> cases{
        { { 100, 100 }, { 114, 116, w, 20 } },            // below right of the point
        { { 280, 280 }, { 294, 296, w, 20 } },            // the centre itself counts as left and top
        { { 400, 100 }, { 400 - (w + 12), 116, w, 20 } }, // right of centre: to the left
        { { 100, 500 }, { 114, 500 - 26, w, 20 } },       // below centre: above
        { { 555, 555 }, { 555 - (w + 12), 529, w, 20 } }, // the corner
        { { 100, 559 }, { 114, 533, w, 20 } },            // the bottom edge
    };
    // The casts give both pointers one type, which the braced list needs, and the calls then go
    // through the virtual functions, as JUCE itself makes them.
    for (auto* lf : { static_cast<juce::LookAndFeel*> (&looks.kit), static_cast<juce::LookAndFeel*> (&looks.product) })
        for (const auto& c : cases)
        {
            const auto r = lf->getTooltipBounds (tip, c.point, parent);
            EXPECT_EQ (r, c.expected) << c.point.toString();
            EXPECT_TRUE (parent.contains (r)) << c.point.toString();
        }

    // Clamped into a small parent, and capped at its size.
    const juce::Rectangle<int> small (50, 50, 100, 30);
    // The parent spans y 50 to 80 with its centre at (100, 65), so the point (140, 75) asks for a
    // tooltip to the left and above. Its top would be 75 - 26 = 49, one pixel outside the parent,
    // so the vertical clamp has to act here.
    const auto r = looks.kit.getTooltipBounds (tip, { 140, 75 }, small);
    EXPECT_TRUE (small.contains (r)) << r.toString();
    EXPECT_EQ (r.getWidth(), std::min (w, 100));
    EXPECT_EQ (r.getHeight(), 20);
}

TEST (TextButtons, LitBoxWhenToggledAndWashesOnlyWhenOff)
{
    Looks looks;
    const auto& p = looks.theme.palette;
    juce::TextButton button ("ok");
    button.setBounds (0, 0, 60, 24);

    struct Case
    {
        bool toggled, highlighted, down;
        juce::Colour centre;
    };
    // The toggled state wins over the other two flags, and when the button is off, pressed wins
    // over highlighted. The hover colour is laid over the field at 0x99 (60 %) for highlighted and
    // 0xE6 (90 %) for pressed.
    const std::vector<Case> cases{
        { true, true, true, p.teal },
        { true, false, false, p.teal },
        { false, false, false, p.field },
        { false, true, false, p.field.overlaidWith (p.hover.withAlpha (static_cast<juce::uint8> (0x99))) },
        { false, true, true, p.field.overlaidWith (p.hover.withAlpha (static_cast<juce::uint8> (0xE6))) },
        { false, false, true, p.field.overlaidWith (p.hover.withAlpha (static_cast<juce::uint8> (0xE6))) },
    };
    for (const auto& c : cases)
    {
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // Only the toggle state is read from the button; highlighted and down arrive as arguments.
        // The red passed as background colour must leave no trace, since every expected colour
        // comes from the palette.
        const auto image =
            kittest::render (60, 24,
                             [&] (juce::Graphics& g) {
                                 looks.kit.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
                             });
        // The pixel in the middle of the 60 x 24 box is clear of outline and corners. A distance
        // of 1 allows for rounding when the wash is blended.
        EXPECT_LE (kittest::rgbDistance (image.getPixelAt (30, 12), c.centre), 1)
            << "toggled " << c.toggled << " highlighted " << c.highlighted << " down " << c.down;
    }
}

TEST (LookColours, RefreshWritesThePaletteIntoTheColourIds)
{
    Looks looks;
    looks.theme.palette = looks.theme.paletteFor (false);
    looks.theme.palette.teal = juce::Colour (0xFF102030);
    // The order matters: the focus colour is a copy of teal, so it has to be derived again after
    // teal changes, and refresh() has to come last because it carries the finished palette into
    // the colour ids.
    looks.theme.palette.deriveCopies();
    looks.kit.refresh();
    looks.product.refresh();
    const auto& p = looks.theme.palette;

    const std::vector<std::pair<int, juce::Colour>> shared{
        { juce::PopupMenu::backgroundColourId, p.field },
        { juce::PopupMenu::headerTextColourId, p.label },
        { juce::PopupMenu::highlightedBackgroundColourId, p.hover },
        { juce::AlertWindow::backgroundColourId, p.panel },
        { juce::AlertWindow::textColourId, p.heading },
        { juce::TextEditor::focusedOutlineColourId, p.focus },
        { juce::TextButton::textColourOffId, p.buttonText },
        { juce::TooltipWindow::outlineColourId, p.fieldOutline },
    };
    for (const auto& [id, colour] : shared)
    {
        EXPECT_COLOUR (looks.kit.findColour (id), colour.getARGB()) << std::hex << id;
        EXPECT_COLOUR (looks.product.findColour (id), colour.getARGB()) << std::hex << id;
    }
    // A literal value, because the loop above compares with the palette itself and would also
    // agree if the focus colour had kept its old value. This shows that the new teal went through
    // deriveCopies() and refresh().
    EXPECT_COLOUR (looks.kit.findColour (juce::TextEditor::focusedOutlineColourId), 0xFF102030);
    EXPECT_COLOUR (looks.kit.findColour (juce::ResizableWindow::backgroundColourId), p.paper.getARGB());
    EXPECT_COLOUR (looks.kit.findColour (juce::DocumentWindow::textColourId), p.heading.getARGB());
    EXPECT_NE (looks.product.findColour (juce::ResizableWindow::backgroundColourId), p.paper)
        << "the product's class leaves the window colours to LookAndFeel_V4";
}

TEST (LookFonts, SizesFromTheThemesSansFace)
{
    Looks looks;
    juce::TextButton button;
    for (auto* lf : { static_cast<juce::LookAndFeel*> (&looks.kit), static_cast<juce::LookAndFeel*> (&looks.product) })
    {
        EXPECT_FLOAT_EQ (lf->getTextButtonFont (button, 24).getHeight(), 13.0f);
        EXPECT_FLOAT_EQ (lf->getAlertWindowTitleFont().getHeight(), 15.0f);
        EXPECT_FLOAT_EQ (lf->getAlertWindowMessageFont().getHeight(), 13.0f);
        EXPECT_FLOAT_EQ (lf->getPopupMenuFont().getHeight(), 13.0f);
        // Compares typeface pointers, so the font must use the very face object the theme holds
        // and not merely one with the same name.
        EXPECT_EQ (lf->getPopupMenuFont().getTypefacePtr(), looks.theme.sans);
    }
    EXPECT_FLOAT_EQ (looks.kit.getAlertWindowFont().getHeight(), 13.0f);
    EXPECT_EQ (looks.kit.getAlertWindowButtonHeight(), 24);
}

TEST (LookDrawing, TheProductsClassDrawsExactlyLikeTheKits)
{
    Looks looks;
    looks.theme.palette = looks.theme.paletteFor (false);
    looks.kit.refresh();
    looks.product.refresh();
    juce::TextEditor editor;
    editor.setBounds (0, 0, 80, 20);

    // Each entry takes the base class, so one and the same closure draws with either look-and-feel
    // and any difference in the images comes from the class alone.
    const std::vector<std::pair<const char*, std::function<void (juce::LookAndFeel&, juce::Graphics&)>>> drawings{
        { "tooltip", [] (juce::LookAndFeel& lf, juce::Graphics& g) { lf.drawTooltip (g, "grain size", 80, 20); } },
        { "menu background",
          [] (juce::LookAndFeel& lf, juce::Graphics& g) { lf.drawPopupMenuBackground (g, 80, 40); } },
        { "menu row",
          [] (juce::LookAndFeel& lf, juce::Graphics& g) {
              // The flags after the area mean: not a separator, active, highlighted, ticked, no
              // submenu. One row thus covers the highlight, the tick and the text together.
              lf.drawPopupMenuItem (g, { 0, 0, 80, 20 }, false, true, true, true, false, "antwerp", "", nullptr,
                                    nullptr);
          } },
        { "text field",
          [&] (juce::LookAndFeel& lf, juce::Graphics& g) { lf.drawTextEditorOutline (g, 80, 20, editor); } },
        { "resizer",
          [] (juce::LookAndFeel& lf, juce::Graphics& g) { lf.drawCornerResizer (g, 16, 16, false, false); } },
    };
    for (const auto& [name, draw] : drawings)
    {
        const auto kit = kittest::render (80, 40, [&] (juce::Graphics& g) { draw (looks.kit, g); });
        const auto product = kittest::render (80, 40, [&] (juce::Graphics& g) { draw (looks.product, g); });
        EXPECT_TRUE (sameImages (kit, product)) << name;
        // Two blank images would also be equal, so the drawing must leave more than ten inked
        // pixels. Counting the kit's image is enough, as the product's has just been compared with
        // it.
        int inked = 0;
        kittest::forEachInked (kit, [&] (int, int, juce::Colour) { ++inked; });
        EXPECT_GT (inked, 10) << name << " drew nothing";
    }
}

TEST (CornerResizer, ThreeHintLinesAcrossTheCorner)
{
    Looks looks;
    const auto& p = looks.theme.palette;
    const auto image =
        kittest::render (16, 16, [&] (juce::Graphics& g) { looks.kit.drawCornerResizer (g, 16, 16, true, false); });
    // The lines run from (11, k) to (k, 11): x + y = 12, 16 and 20, through
    // the centres of the pixels whose indices add up to one less.
    for (const int sum : { 12, 16, 20 })
    {
        // Picks a pixel near the middle of each line: sum 12 gives (6, 5), whose centre (6.5, 5.5)
        // adds up to 12 and so lies on the line. The other two are (8, 7) and (10, 9).
        const int x = sum / 2, y = sum - 1 - x;
        EXPECT_GT (image.getPixelAt (x, y).getAlpha(), 100) << sum;
        EXPECT_LT (kittest::rgbDistance (image.getPixelAt (x, y), p.hint), 4) << sum;
    }
    // Pixel (14, 14) lies beyond the last line and (2, 2) before the first, so both must stay
    // fully transparent: the resizer paints no background.
    EXPECT_EQ (image.getPixelAt (14, 14).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}

//==============================================================================
struct FitCase
{
    // Empty limits mean that fitToScreen returns nothing at all; limits with an empty size mean
    // that the editor already fits and is not to be resized.
    int userWidth, userHeight, minSize, maxWidth, maxHeight, width, height;
    std::optional<std::pair<int, int>> limits;
    std::optional<std::pair<int, int>> size;
};

TEST (KeepOnScreen, LimitsAndSizeFollowTheUserArea)
{
    // The height loses 30 before the fit, the width nothing. For 1440 x 900 the scale is the
    // smallest of 1, 1440 / 1400 and 870 / 1400, which turns the maximum of 1400 into 870. An
    // editor that is too large shrinks in proportion: 1000 x 600 is scaled by 0.87 to 870 x 522.
    const std::vector<FitCase> cases{
        { 1440, 900, 280, 1400, 1400, 1000, 1000, std::pair{ 870, 870 }, std::pair{ 870, 870 } },
        { 1440, 900, 900, 1400, 1400, 1000, 1000, std::pair{ 900, 900 }, std::pair{ 900, 900 } }, // the minimum wins
        { 1440, 900, 280, 1400, 1400, 560, 560, std::pair{ 870, 870 }, std::nullopt },            // already fits
        { 1440, 900, 280, 1400, 1400, 1000, 600, std::pair{ 870, 870 }, std::pair{ 870, 522 } },
        { 3840, 2160, 280, 1400, 1400, 1000, 1000, std::pair{ 1400, 1400 }, std::nullopt }, // s capped at 1
        { 1000, 2000, 280, 1400, 1400, 1200, 1200, std::pair{ 1000, 1000 }, std::pair{ 1000, 1000 } },
        { 1440, 30, 280, 1400, 1400, 1000, 1000, std::nullopt, std::nullopt }, // H - 30 <= 0
        { 0, 900, 280, 1400, 1400, 1000, 1000, std::nullopt, std::nullopt },
        { 1440, 900, 280, 0, 1400, 1000, 1000, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto fit = vorla::ui::fitToScreen (c.userWidth, c.userHeight, c.minSize, c.minSize, c.maxWidth,
                                                 c.maxHeight, c.width, c.height);
        SCOPED_TRACE (std::to_string (c.userWidth) + " x " + std::to_string (c.userHeight) + ", editor "
                      + std::to_string (c.width) + " x " + std::to_string (c.height));
        // Must be fatal: the lines below dereference c.limits, which is only valid once both sides
        // are known to be present or absent together. The same holds for the size check further
        // down.
        ASSERT_EQ (fit.has_value(), c.limits.has_value());
        if (! fit)
            continue;
        EXPECT_EQ (std::pair (fit->maxWidth, fit->maxHeight), *c.limits);
        ASSERT_EQ (fit->size.has_value(), c.size.has_value());
        if (fit->size)
        {
            EXPECT_EQ (std::pair (fit->size->x, fit->size->y), *c.size);
        }
    }
}

TEST (KeepOnScreen, DisplayUnderTheMouse)
{
    auto display = [] (juce::Rectangle<int> area)
    {
        juce::Displays::Display d{};
        // Both areas are set alike, so the outcome does not depend on which of them the lookup
        // reads.
        d.totalArea = d.userArea = area;
        return d;
    };
    juce::Array<juce::Displays::Display> displays;
    displays.add (display ({ 0, 0, 1440, 900 }));
    displays.add (display ({ 1440, 0, 1920, 1080 }));
    displays.add (display ({ -1000, 0, 1000, 900 })); // its centre is as far left of x = 0 as the first's is right

    // Results are compared by address, so displayUnder has to return a pointer into the array it
    // was given, not to a copy.
    EXPECT_EQ (vorla::ui::displayUnder ({ 100, 100 }, displays), &displays.getReference (0));
    EXPECT_EQ (vorla::ui::displayUnder ({ 2000, 500 }, displays), &displays.getReference (1));
    // The point is on no display. The second display's centre (2400, 540) is 2600 away, the
    // first's (720, 450) more than 4200.
    EXPECT_EQ (vorla::ui::displayUnder ({ 5000, 540 }, displays), &displays.getReference (1)) << "nearest centre";
    // x = 110 is midway between the centres of the first and third displays, at x = 720 and x =
    // -500: both are 610 away sideways, and both have y = 450, so the distances are equal.
    EXPECT_EQ (vorla::ui::displayUnder ({ 110, 5000 }, displays), &displays.getReference (2))
        << "a tie goes to the later display";
    EXPECT_EQ (vorla::ui::displayUnder ({ 0, 0 }, {}), nullptr);
}
