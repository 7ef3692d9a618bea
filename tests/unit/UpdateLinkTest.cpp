// The update link: shown only while the shared checker knows a newer
// version, placed beside a point, underlined on hover, and opening the
// downloads page only when the mouse is released inside it.
#include "ControlTestSupport.h"

#include "kit/Updates.h"
#include "kit/ui/UpdateLink.h"

#include <gtest/gtest.h>

namespace
{
using controltest::Pointer;

// A checker reading a cache of today (so it never connects) that names
// `latest` as the current version.
struct UpdateLinkTest : controltest::ThemedTest
{
    juce::File cacheFolder = folder.folder.getFile().getChildFile ("cache");

    void announce (const juce::String& latest)
    {
        cacheFolder.createDirectory();
        const auto day = juce::Time::currentTimeMillis() / 86400000;
        cacheFolder.getChildFile ("updates.json")
            .replaceWithText ("{\"day\": " + juce::String (day) + ", \"latest\": {\"velmora\": \"" + latest + "\"}}");
        vorla::Updates::Setup s;
        s.baseUrl = "http://127.0.0.1:9"; // never contacted: the cache is today's
        s.folder = cacheFolder;
        s.settingsFile = folder.settings();
        vorla::Updates::setSharedSetup (s);
    }

    void TearDown() override { vorla::Updates::setSharedSetup (std::nullopt); }
};

TEST_F (UpdateLinkTest, ShownOnlyWhileANewerVersionIsKnown)
{
    struct Case
    {
        const char* latest;
        bool shown;
    };
    for (const auto& c : { Case{ "1.1", true }, Case{ "1.0.0", false }, Case{ "", false }, Case{ "0.9.9", false } })
    {
        SCOPED_TRACE (c.latest);
        announce (c.latest);
        vorla::ui::UpdateLink link (theme);
        EXPECT_FALSE (link.checker().isThreadRunning());
        // The constructor looks once at once.
        EXPECT_EQ (link.isVisible(), c.shown);

        // Shown by an owner that shows all its children, it hides itself
        // again when there is nothing to announce.
        link.setVisible (true);
        EXPECT_EQ (link.isVisible(), c.shown);
        link.setVisible (false);
        link.timerCallback();
        EXPECT_EQ (link.isVisible(), c.shown);
    }
}

TEST_F (UpdateLinkTest, TextTooltipAndPlace)
{
    announce ("1.1");
    vorla::ui::UpdateLink link (theme);
    EXPECT_EQ (link.getTitle(), "update available");
    EXPECT_EQ (link.getTooltip(), "a new version is in your downloads at " + vorla::Updates::siteName());
    EXPECT_EQ (link.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    link.placeBeside (560, 535, 16);
    const auto tw = juce::roundToInt (theme.font (8.47f).getStringWidthFloat ("update available"));
    EXPECT_EQ (link.getBounds(), juce::Rectangle<int> (560 - tw - 90, 535, tw + 8, 16));
}

TEST_F (UpdateLinkTest, OpensTheDownloadsPageOnlyOnAReleaseInside)
{
    announce ("1.1");
    vorla::ui::UpdateLink link (theme);
    link.setBounds (0, 0, 80, 16);
    std::vector<juce::String> opened;
    link.openPage = [&] (const juce::URL& page) { opened.push_back (page.toString (true)); };

    Pointer pointer (link);
    pointer.down ({ 40.0f, 8.0f });
    pointer.up ({ 120.0f, 8.0f }); // dragged off before the release
    EXPECT_TRUE (opened.empty());
    pointer.down ({ 40.0f, 8.0f });
    pointer.up ({ 40.0f, -2.0f });
    EXPECT_TRUE (opened.empty());

    pointer.click ({ 40.0f, 8.0f });
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], "http://127.0.0.1:9/downloads/");
}

TEST_F (UpdateLinkTest, HoverDarkensInTheLightModeAndUnderlines)
{
    announce ("1.1");
    vorla::ui::UpdateLink link (theme);
    link.setBounds (0, 0, 90, 16);
    const auto font = theme.font (8.47f);
    const int underlineY = static_cast<int> ((16.0f + font.getHeight()) / 2.0f);
    const int textLeft = 90 - juce::roundToInt (font.getStringWidthFloat ("update available"));
    const juce::Rectangle<int> underlineRow (textLeft + 1, underlineY, 90 - textLeft - 2, 1);

    for (const bool light : { true, false })
    {
        SCOPED_TRACE (light ? "light" : "dark");
        theme.light = light;
        theme.palette = theme.paletteFor (light);
        const auto focus = theme.palette.focus;

        Pointer pointer (link);
        const auto idle = controltest::render (link);
        pointer.enter ({ 10.0f, 8.0f });
        EXPECT_TRUE (link.isOver());
        const auto hovered = controltest::render (link);
        pointer.exit ({ 200.0f, 8.0f });
        EXPECT_FALSE (link.isOver());

        // The underline row is inked along its whole length only while over.
        int idleInk = 0, hoverInk = 0;
        for (int x = underlineRow.getX(); x < underlineRow.getRight(); ++x)
        {
            // The line starts at a fractional y: most of it lies in this row.
            idleInk += idle.getPixelAt (x, underlineY).getAlpha() > 120 ? 1 : 0;
            hoverInk += hovered.getPixelAt (x, underlineY).getAlpha() > 120 ? 1 : 0;
        }
        EXPECT_EQ (hoverInk, underlineRow.getWidth());
        EXPECT_LT (idleInk, underlineRow.getWidth() / 2);

        // Colours: focus at rest; its brightness times 0.8 (light) or 1.2 (dark) while over.
        const auto hoverColour = hovered.getPixelAt (underlineRow.getCentreX(), underlineY);
        const auto expected = focus.withBrightness (std::min (1.0f, focus.getBrightness() * (light ? 0.8f : 1.2f)));
        EXPECT_LE (kittest::rgbDistance (hoverColour, expected), 2)
            << kittest::hex (hoverColour) << " against " << kittest::hex (expected);
        EXPECT_LE (kittest::rgbDistance (controltest::strongestPixel (idle, idle.getBounds()), focus), 2);
    }
}
} // namespace
