// With the system's reduced-motion setting on, every control's animation
// jumps to its end: the knob's glide and hover, the sliding selections and
// the button's press.
#include "ControlTestSupport.h"

#include "kit/ui/KnobView.h"
#include "kit/ui/Motion.h"
#include "kit/ui/PageSwitch.h"
#include "kit/ui/SegView.h"
#include "kit/ui/SmallButton.h"

#include <gtest/gtest.h>

namespace
{
using controltest::Pointer;
using vorla::ui::Motion;

struct ReducedMotionControls : controltest::ThemedTest
{
    // GTK's setting, read from this test's own configuration folder.
    void setAnimations (bool on) const
    {
        const auto file = folder.folder.getFile().getChildFile ("gtk-3.0/settings.ini");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::String ("[Settings]\ngtk-enable-animations=") + (on ? "true" : "false") + "\n");
    }

    // Waits out the three-second cache until the answer is `reduced`.
    static bool waitFor (bool reduced)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (Motion::reduced() != reduced)
        {
            if (juce::Time::getMillisecondCounter() - start > 4000)
                return false;
            juce::Thread::sleep (20);
        }
        return true;
    }

    // The cache outlives the test: leave motion on for the tests that follow.
    void TearDown() override
    {
        setAnimations (true);
        EXPECT_TRUE (waitFor (false));
    }
};

TEST_F (ReducedMotionControls, EveryAnimationJumpsToItsEnd)
{
    setAnimations (false);
    ASSERT_TRUE (waitFor (true));

    juce::RangedAudioParameter& level = *processor.level;
    vorla::ui::KnobView knob (theme, level, "level");
    knob.setBounds (0, 0, 50, 60);
    controltest::ParameterLog log (level);
    level.setValueNotifyingHost (0.9f);
    Pointer (knob).doubleClick ({ 25.0f, 29.0f });
    EXPECT_FALSE (knob.isGliding());
    EXPECT_EQ (level.getValue(), 0.5f);
    EXPECT_EQ (log.begins, log.ends);

    Pointer (knob).enter ({ 25.0f, 29.0f });
    knob.timerCallback();
    EXPECT_EQ (knob.getHoverAmount(), 1.0f);

    auto& shape = *processor.shape;
    vorla::ui::SegView seg (theme, shape, "", { "sine", "tri", "saw" });
    seg.setBounds (0, 0, 90, 20);
    (void) controltest::render (seg);
    shape = 2;
    (void) controltest::render (seg);
    seg.timerCallback();
    EXPECT_EQ (seg.getPosition(), 2.0f);
    EXPECT_FALSE (seg.isTimerRunning());

    vorla::ui::PageSwitch pages (theme);
    pages.setBounds (0, 0, 30, 14);
    int page = 0;
    pages.currentPage = [&page] { return page; };
    (void) controltest::render (pages);
    page = 1;
    (void) controltest::render (pages);
    pages.timerCallback();
    EXPECT_EQ (pages.getPosition(), 1.0f);

    vorla::ui::SmallButton button (theme, "save");
    button.setBounds (0, 0, 40, 16);
    Pointer (button).down ({ 10.0f, 8.0f });
    button.timerCallback();
    EXPECT_EQ (button.getPressAmount(), 1.0f);
    EXPECT_FALSE (button.isTimerRunning());
}
} // namespace
