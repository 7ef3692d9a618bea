// Reduced motion: GTK's animation setting read from the configuration
// folder, the three-second cache, and popup menus that fade or jump.
#include "KitTestSupport.h"

#include "kit/ui/Motion.h"

#include <gtest/gtest.h>

namespace
{
using vorla::ui::Motion;

struct GtkFolder
{
    kittest::TempSettingsFolder folder;
    kittest::ScopedEnv env{ "XDG_CONFIG_HOME", folder.folder.getFile().getFullPathName() };

    juce::File settings() const { return folder.folder.getFile().getChildFile ("gtk-3.0/settings.ini"); }
    void write (const juce::String& text) const
    {
        settings().getParentDirectory().createDirectory();
        settings().replaceWithText (text);
    }
};

// Polls reduced() until it gives `wanted`; the milliseconds it took, or -1.
int millisecondsUntil (bool wanted, int limit)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (Motion::reduced() != wanted)
    {
        if (static_cast<int> (juce::Time::getMillisecondCounter() - start) > limit)
            return -1;
        juce::Thread::sleep (20);
    }
    return static_cast<int> (juce::Time::getMillisecondCounter() - start);
}
} // namespace

TEST (ReducedMotion, ReadFromGtkAnimationSetting)
{
    const std::vector<std::pair<const char*, bool>> cases{
        { "[Settings]\ngtk-enable-animations=false\n", true },
        { "[Settings]\ngtk-theme-name=Adwaita\ngtk-enable-animations = 0\n", true },
        { "[Settings]\n  gtk-enable-animations=FALSE\n", true },
        { "[Settings]\ngtk-enable-animations=true\n", false },
        { "[Settings]\ngtk-enable-animations=1\n", false },
        { "[Settings]\ngtk-enable-animations-extra=false\n", false },
        { "", false },
        { "\x01\x02\x03 garbage", false },
    };
    GtkFolder gtk;
    EXPECT_EQ (Motion::gtkSettingsFile(), gtk.settings());
    EXPECT_FALSE (Motion::querySystem()) << "a missing file means motion is on";
    for (const auto& [text, reduced] : cases)
    {
        gtk.write (text);
        EXPECT_EQ (Motion::querySystem(), reduced) << text;
    }

    // Unreadable: a folder where the file should be.
    gtk.settings().deleteFile();
    gtk.settings().createDirectory();
    EXPECT_FALSE (Motion::querySystem());
}

TEST (ReducedMotion, CachedForThreeSecondsAndMenusJumpWhenOn)
{
    GtkFolder gtk;
    gtk.write ("[Settings]\ngtk-enable-animations=true\n");
    ASSERT_GE (millisecondsUntil (false, 3500), 0);

    // Motion on: the menu starts transparent and is opaque after 90 ms.
    juce::Component menu;
    menu.setBounds (10, 10, 100, 60);
    Motion::fadeInMenu (menu);
    EXPECT_EQ (menu.getAlpha(), 0.0f);
    kittest::pumpMessages (400);
    EXPECT_EQ (menu.getAlpha(), 1.0f);
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (10, 10, 100, 60));

    // Reduced: the menu appears at full opacity at once. The answer turns
    // at the moment of a fresh system query.
    gtk.write ("[Settings]\ngtk-enable-animations=false\n");
    ASSERT_GE (millisecondsUntil (true, 3500), 0);
    juce::Component jumping;
    Motion::fadeInMenu (jumping);
    EXPECT_EQ (jumping.getAlpha(), 1.0f);
    kittest::pumpMessages (50);
    EXPECT_EQ (jumping.getAlpha(), 1.0f);

    // So a change made now is seen only when that answer is 3 s old.
    gtk.write ("[Settings]\ngtk-enable-animations=true\n");
    EXPECT_TRUE (Motion::reduced()) << "the change was noticed at once";
    const auto noticed = millisecondsUntil (false, 4000);
    EXPECT_GE (noticed, 2800) << "noticed too early";
    EXPECT_LE (noticed, 3300) << "not noticed within 3 s";
}
