// KnobView, driven by mouse, wheel and keyboard events on a real component
// bound to a parameter of a small processor: drag scale and clamping, the
// glide back to the default, typing, claimed clicks, LFO colours, the hit
// area and what it tells screen readers. Every gesture begun is ended.
#include "ControlTestSupport.h"

#include "kit/ui/KnobView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using controltest::ParameterLog;
using controltest::Pointer;
using vorla::ui::KnobView;

// Points inside a 50 x 60 knob: the middle of the round face, and the value text below it. They
// select different behaviour, since a double click on the face resets and one on the text opens
// typing.
constexpr juce::Point<float> kFace{ 25.0f, 29.0f };
constexpr juce::Point<float> kValueText{ 25.0f, 52.0f };

// Binds one knob, one log and one simulated pointer to the same parameter. Members are destroyed
// in reverse order, so the log and the pointer go before the knob they accompany, and the
// processor in the base outlives them all.
struct KnobTest : controltest::ThemedTest
{
    juce::RangedAudioParameter& level = *processor.level;
    KnobView knob{ theme, level, "level" };
    ParameterLog log{ level };
    Pointer pointer{ knob };

    KnobTest()
    {
        knob.setBounds (0, 0, 50, 60);
        knob.setVisible (true);
    }

    // Sets the starting value, then empties the log, so a test's counts cover only what the knob
    // itself sends afterwards.
    void setLevel (float v)
    {
        level.setValueNotifyingHost (v);
        log.clear();
    }

    // Calls the timer callback directly, which makes animation steps exact and independent of real
    // time or a message loop.
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            knob.timerCallback();
    }

    // Every begin needs its end, and no value may change outside a gesture. Equal counts also hold
    // when no gesture was begun, so tests that expect one check begins separately.
    void expectGesturesClosed() const
    {
        EXPECT_EQ (log.begins, log.ends);
        EXPECT_EQ (log.changesOutside, 0);
    }
};

// A drag in pixels, where negative dy is upward, and the normalised value it should end on.
struct DragCase
{
    float start;
    float dy;
    bool shift;
    float expected;
};

std::ostream& operator<< (std::ostream& os, const DragCase& c)
{
    return os << "from " << c.start << " by " << c.dy << (c.shift ? " with shift" : "") << " -> " << c.expected;
}

struct KnobDrag : KnobTest, ::testing::WithParamInterface<DragCase>
{
};

// The scale is 0.006 of the range per pixel: 100 pixels up from 0.2 gives 0.2 + 0.6 = 0.8. Shift
// makes it a fifth of that, so the same drag gives 0.32. Drags of 300 pixels would pass the ends
// and stop at 0 or 1.
TEST_P (KnobDrag, MovesByPixelsFromThePressValue)
{
    const auto c = GetParam();
    setLevel (c.start);
    const auto mods = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();

    pointer.down (kFace, mods);
    EXPECT_TRUE (knob.isDragging());
    // The halfway drag checks that movement is measured from the press. If each event added its
    // whole offset to the current value, the two together would move the knob one and a half times
    // too far.
    pointer.drag (kFace.translated (0.0f, c.dy / 2.0f), mods);
    pointer.drag (kFace.translated (0.0f, c.dy), mods);
    pointer.up (kFace.translated (0.0f, c.dy), mods);

    EXPECT_NEAR (level.getValue(), c.expected, 1.0e-5f);
    EXPECT_FALSE (knob.isDragging());
    EXPECT_EQ (log.begins, 1);
    expectGesturesClosed();
}

INSTANTIATE_TEST_SUITE_P (Cases, KnobDrag,
                          ::testing::Values (DragCase{ 0.2f, -100.0f, false, 0.8f },
                                             DragCase{ 0.2f, -100.0f, true, 0.32f },
                                             DragCase{ 0.8f, 50.0f, false, 0.5f },
                                             DragCase{ 0.2f, 300.0f, false, 0.0f },
                                             DragCase{ 0.2f, -300.0f, false, 1.0f }));

TEST_F (KnobTest, DragPastTheEndClampsAndSendsNothingMore)
{
    setLevel (0.9f);
    pointer.down (kFace);
    for (int dy = -10; dy >= -100; dy -= 10)
        pointer.drag (kFace.translated (0.0f, static_cast<float> (dy)));
    pointer.up (kFace.translated (0.0f, -100.0f));

    // 0.96 after 10 pixels, 1 (clamped) after 20; the eight drags beyond send nothing.
    ASSERT_EQ (log.values.size(), 2u);
    EXPECT_NEAR (log.values[0], 0.96f, 1.0e-5f);
    EXPECT_EQ (log.values[1], 1.0f);
    expectGesturesClosed();
}

TEST_F (KnobTest, DragOnASteppedRangeSendsOnlyWhenTheSnappedValueChanges)
{
    // The value starts at 0.5 normalised and ends at 0.74, which is 7.4 and snaps to 7. The change
    // to 6 comes at the ninth pixel and the one to 7 near the twenty-fifth; 8 would need 42
    // pixels.
    auto& steps = *processor.steps; // 0 .. 10, at 5
    KnobView stepped (theme, steps, "steps");
    stepped.setBounds (0, 0, 50, 60);
    ParameterLog stepLog (steps);
    Pointer p (stepped);

    p.down (kFace);
    for (int dy = -1; dy >= -40; --dy)
        p.drag (kFace.translated (0.0f, static_cast<float> (dy)));
    p.up (kFace.translated (0.0f, -40.0f));

    // 40 pixels are 0.24 of the range: two steps up, each sent once.
    ASSERT_EQ (stepLog.values.size(), 2u);
    EXPECT_EQ (steps.get(), 7);
    EXPECT_EQ (stepLog.begins, 1);
    EXPECT_EQ (stepLog.ends, 1);
}

// A full wheel unit moves 0.08 and half a unit 0.04. Each event opens and closes its own gesture,
// while a wheel turn at the end of the range opens none, because there is nothing to send.
TEST_F (KnobTest, WheelStepsAsOneCompleteGestureAndStopsAtTheEnd)
{
    setLevel (0.5f);
    pointer.wheel (1.0f);
    EXPECT_NEAR (level.getValue(), 0.58f, 1.0e-5f);
    pointer.wheel (-0.5f);
    EXPECT_NEAR (level.getValue(), 0.54f, 1.0e-5f);
    EXPECT_EQ (log.begins, 2);

    setLevel (1.0f);
    pointer.wheel (1.0f);
    EXPECT_TRUE (log.values.empty());
    EXPECT_EQ (log.begins, 0);
    expectGesturesClosed();
}

// Sixteen ticks must leave the glide unfinished and the seventeenth must land on exactly 0.5, not
// merely close to it, and close the gesture that the double click opened.
TEST_F (KnobTest, DoubleClickOnTheFaceGlidesToTheDefaultOnTheSeventeenthTick)
{
    setLevel (0.9f);
    pointer.doubleClick (kFace);
    ASSERT_TRUE (knob.isGliding());
    EXPECT_EQ (log.begins - log.ends, 1); // the glide's gesture stays open

    ticks (16);
    EXPECT_TRUE (knob.isGliding());
    EXPECT_GT (level.getValue(), 0.5f);
    ticks (1);
    EXPECT_FALSE (knob.isGliding());
    EXPECT_EQ (level.getValue(), 0.5f);

    // Ease-out: every tick moves toward the default, the first ones most.
    ASSERT_GE (log.values.size(), 3u);
    // Strictly falling values rule out both a repeated send and an overshoot past the default. The
    // size check above also keeps the index of the last but one value valid.
    for (size_t i = 1; i < log.values.size(); ++i)
        EXPECT_LT (log.values[i], log.values[i - 1]);
    EXPECT_GT (0.9f - log.values[0], log.values[log.values.size() - 2] - log.values.back());
    expectGesturesClosed();
}

TEST_F (KnobTest, GlideRunsOnItsOwnTimerAndTheTimerStops)
{
    setLevel (0.1f);
    pointer.doubleClick (kFace);
    ASSERT_TRUE (knob.isTimerRunning());
    // Here the ticks come from the knob's real timer through the message queue. 600 ms leaves
    // about 35 ms for each of the 17 ticks, and the glide runs upward this time.
    kittest::pumpMessages (600);
    EXPECT_FALSE (knob.isGliding());
    EXPECT_EQ (level.getValue(), 0.5f);
    EXPECT_FALSE (knob.isTimerRunning());
    expectGesturesClosed();
}

TEST_F (KnobTest, DoubleClickAtTheDefaultDoesNothing)
{
    setLevel (0.5f);
    pointer.doubleClick (kFace);
    EXPECT_FALSE (knob.isGliding());
    EXPECT_TRUE (log.values.empty());
    expectGesturesClosed();
}

// The press must close the glide's gesture before opening its own, so that exactly one is open
// afterwards. The drag then counts from where the glide stopped, neither from 0.9 nor from the
// default.
TEST_F (KnobTest, PressDuringAGlideStopsItAndDragsFromThere)
{
    setLevel (0.9f);
    pointer.doubleClick (kFace);
    ticks (5);
    const auto stopped = level.getValue();
    ASSERT_LT (stopped, 0.9f);
    ASSERT_GT (stopped, 0.5f);

    pointer.down (kFace);
    EXPECT_FALSE (knob.isGliding());
    EXPECT_EQ (log.begins - log.ends, 1); // only the drag's gesture is open
    // More ticks than a whole glide takes, so a glide that had survived the press would have moved
    // the value by now.
    ticks (20);
    EXPECT_EQ (level.getValue(), stopped);

    pointer.drag (kFace.translated (0.0f, -10.0f));
    pointer.up (kFace.translated (0.0f, -10.0f));
    EXPECT_NEAR (level.getValue(), stopped + 0.06f, 1.0e-5f);
    expectGesturesClosed();
}

TEST_F (KnobTest, DestroyedDuringAGlideEndsItsGesture)
{
    // The second knob shares the fixture's parameter, so the fixture's log sees its gesture. The
    // inner scope destroys it in mid-glide, and a gesture left open there would show as unequal
    // counts.
    setLevel (0.9f);
    {
        KnobView other (theme, level, "other");
        other.setBounds (0, 0, 50, 60);
        Pointer (other).doubleClick (kFace);
        ASSERT_TRUE (other.isGliding());
    }
    expectGesturesClosed();
}

//==============================================================================
enum class Finish
{
    returnKey,
    escapeKey,
    focusLost
};

// Text typed into the field, the way the typing ends, and the value expected afterwards from a
// start of 0.7.
struct TypingCase
{
    const char* text;
    Finish finish;
    float expected;
};

std::ostream& operator<< (std::ostream& os, const TypingCase& c)
{
    // Indexed by the value of Finish, so the order must match the enumerators.
    const char* names[] = { "return", "escape", "focus lost" };
    return os << '"' << c.text << "\" then " << names[static_cast<int> (c.finish)];
}

struct KnobTyping : KnobTest, ::testing::WithParamInterface<TypingCase>
{
};

TEST_P (KnobTyping, FieldOpensOnTheValueTextAndEndsAsked)
{
    const auto c = GetParam();
    setLevel (0.7f);
    pointer.doubleClick (kValueText);

    auto* field = knob.getTypingField();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), level.getCurrentValueAsText());
    // The field takes the full width and the bottom 13 pixels of the knob, from y 47 to 60, over
    // the value text. The knob also counts as hovered while the field is open, although no enter
    // event was sent.
    EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (0, 47, 50, 13));
    EXPECT_TRUE (knob.isHovered());

    field->setText (c.text, false);
    // The field's own handlers are called directly, so the test needs neither a window nor real
    // keyboard focus.
    switch (c.finish)
    {
        case Finish::returnKey:
            field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            break;
        case Finish::escapeKey:
            field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            break;
        case Finish::focusLost:
            field->focusLost (juce::Component::focusChangedByMouseClick);
            break;
    }
    // The field reports keys and focus through posted messages.
    kittest::pumpMessages (30);
    EXPECT_NEAR (level.getValue(), c.expected, 1.0e-5f);
    EXPECT_EQ (knob.getTypingField(), nullptr);
    expectGesturesClosed();
}

// Return and losing focus both apply the text, and escape discards it. Blank text leaves 0.7 in
// place instead of reading as zero, and 7 is limited to the top of the range.
INSTANTIATE_TEST_SUITE_P (Cases, KnobTyping,
                          ::testing::Values (TypingCase{ "0.25", Finish::returnKey, 0.25f },
                                             TypingCase{ "0.25", Finish::escapeKey, 0.7f },
                                             TypingCase{ "0.25", Finish::focusLost, 0.25f },
                                             TypingCase{ "   ", Finish::returnKey, 0.7f },
                                             TypingCase{ "7", Finish::returnKey, 1.0f }));

TEST_F (KnobTest, TypingFieldReopenedBeforeTheOldOneWentSurvives)
{
    knob.beginTyping();
    knob.endTyping (false);
    // Ending never deletes the field at once: it may be inside its own callback.
    ASSERT_NE (knob.getTypingField(), nullptr);
    // Typing starts again before any message has been delivered, so the first field's delayed
    // removal is still pending. When the queue runs, that removal must not take the newly opened
    // field with it.
    knob.beginTyping();
    auto* second = knob.getTypingField();
    kittest::pumpMessages (20);
    EXPECT_EQ (knob.getTypingField(), second);
    ASSERT_NE (second, nullptr);
}

TEST_F (KnobTest, ClaimedPressStartsNoDragAndNoDoubleClickAction)
{
    setLevel (0.9f);
    int asked = 0;
    knob.claimClick = [&asked]
    {
        ++asked;
        return true;
    };

    pointer.down (kFace);
    pointer.drag (kFace.translated (0.0f, -50.0f));
    pointer.up (kFace.translated (0.0f, -50.0f));
    pointer.doubleClick (kFace);

    // The count covers the press with its drag and the double click on the face. It must still be
    // 3 after the double click on the value text, which shows that claimClick is not consulted
    // there.
    EXPECT_EQ (asked, 3);
    EXPECT_FALSE (knob.isDragging());
    EXPECT_FALSE (knob.isGliding());
    EXPECT_EQ (level.getValue(), 0.9f);
    EXPECT_EQ (log.begins, 0);

    // The value text is never claimed: a double click there still types.
    pointer.doubleClick (kValueText);
    EXPECT_EQ (asked, 3);
    EXPECT_NE (knob.getTypingField(), nullptr);
    expectGesturesClosed();
}

TEST_F (KnobTest, UnclaimedPressDragsAsUsual)
{
    setLevel (0.2f);
    knob.claimClick = [] { return false; };
    pointer.down (kFace);
    pointer.drag (kFace.translated (0.0f, -100.0f));
    pointer.up (kFace.translated (0.0f, -100.0f));
    EXPECT_NEAR (level.getValue(), 0.8f, 1.0e-5f);
    expectGesturesClosed();
}

TEST_F (KnobTest, HitAreaIsTheFaceWithItsMarginAndTheValueText)
{
    struct Probe
    {
        int x, y;
        bool hit;
    };
    // Face 30 wide at x 10 .. 40, margin 4: x 6 .. 43 between y 10 and 47; value text from y 46.
    const Probe probes[] = { { 25, 29, true },  { 6, 20, true },   { 43, 20, true }, { 5, 20, false },
                             { 44, 20, false }, { 25, 9, false },  { 25, 10, true }, { 25, 47, true },
                             { 0, 50, true },   { 49, 59, true },  { 2, 45, false }, { 2, 46, true },
                             { 50, 50, false }, { 25, 60, false }, { 1, 5, false } };
    for (const auto& p : probes)
        EXPECT_EQ (knob.hitTest (p.x, p.y), p.hit) << p.x << ", " << p.y;
}

// Hover takes six ticks to fade fully in and six to fade out, and the timer must stop at both ends
// so that an idle knob does no work. onHover reports the two changes, not the steps between them.
TEST_F (KnobTest, HoverEasesInAndOutAndReportsChanges)
{
    std::vector<bool> reported;
    knob.onHover = [&reported] (bool h) { reported.push_back (h); };

    pointer.enter (kFace);
    EXPECT_TRUE (knob.isTimerRunning());
    ticks (5);
    EXPECT_LT (knob.getHoverAmount(), 1.0f);
    ticks (1);
    EXPECT_EQ (knob.getHoverAmount(), 1.0f);
    EXPECT_FALSE (knob.isTimerRunning());

    pointer.exit (kFace);
    ticks (6);
    EXPECT_EQ (knob.getHoverAmount(), 0.0f);
    EXPECT_FALSE (knob.isTimerRunning());
    EXPECT_EQ (reported, (std::vector<bool>{ true, false }));
}

TEST_F (KnobTest, KeysStepTheValueAndReturnOpensTheField)
{
    setLevel (0.5f);
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (level.getValue(), 0.51f, 1.0e-5f);
    // An arrow key moves 0.01 and shift reduces that to 0.002, the same fifth as for dragging:
    // 0.51 - 0.002 = 0.508.
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (level.getValue(), 0.508f, 1.0e-5f);
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_NE (knob.getTypingField(), nullptr);
    // Returning false tells JUCE that the key was not used, so it can be offered to other
    // components.
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress ('x')));
    expectGesturesClosed();
}

TEST_F (KnobTest, ScreenReadersGetLabelValueTextAndCanSetTheValue)
{
    setLevel (0.25f);
    auto handler = knob.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getTitle(), "level");

    // Set after the handler exists, so the help text has to be looked up when asked for and not
    // stored at creation.
    knob.setTooltip ("how loud");
    EXPECT_EQ (handler->getHelp(), "how loud");

    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getCurrentValueAsString(), level.getCurrentValueAsText());
    EXPECT_NEAR (value->getCurrentValue(), 0.25, 1.0e-6);
    EXPECT_TRUE (value->getRange().isValid());

    value->setValue (0.75);
    EXPECT_NEAR (level.getValue(), 0.75f, 1.0e-5f);
    value->setValueAsString ("0.4");
    EXPECT_NEAR (level.getValue(), 0.4f, 1.0e-5f);
    // Setting by number and setting by text each count as one complete gesture, just like a wheel
    // step.
    EXPECT_EQ (log.begins, 2);
    expectGesturesClosed();
}

//==============================================================================
struct LfoColours
{
    // 0 stands for no LFO; 1 to 4 select entry lfo - 1 of the palette's accent arrays.
    int lfo;
    // A null pointer means that the value arc uses the LFO's own accent; LFO 3 is the case that
    // names another colour, yellow.
    juce::Colour vorla::ui::Palette::*arc; // value arc
    int ring;                              // outline accent, -1 for key ink
};

std::ostream& operator<< (std::ostream& os, const LfoColours& c)
{
    return os << "lfo " << c.lfo;
}

struct KnobColours : KnobTest, ::testing::WithParamInterface<LfoColours>
{
};

TEST_P (KnobColours, ArcOutlineAndTextsTakeTheLfoAccent)
{
    const auto c = GetParam();
    const auto& p = theme.palette;
    // A full value makes its arc pass 12 o'clock, where the pixel is sampled. With the modulated
    // value at the opposite end, the modulation arc crosses the top as well.
    setLevel (1.0f);
    knob.lfoIndex = [n = c.lfo] { return n; };
    knob.modulatedValue = [] { return 0.0f; };
    pointer.enter (kFace);
    // Six ticks complete the hover fade, so the texts are compared in their final hover ink and
    // not in a blend.
    ticks (6);

    const auto image = controltest::render (knob);
    const auto accent = c.lfo > 0 ? p.accent[static_cast<size_t> (c.lfo - 1)] : p.teal;
    const auto ink = c.lfo > 0 ? p.accentInk[static_cast<size_t> (c.lfo - 1)] : p.hoverInk;
    const auto arc = c.arc != nullptr ? p.*c.arc : accent;
    const auto ring = c.ring < 0 ? p.keyInk : p.accent[static_cast<size_t> (c.ring)];

    // Value arc at 12 o'clock (radius 12.2 about (25.7, 29.5)), outline at the
    // top of the face, modulation arc (radius 17.5) above it.
    EXPECT_LE (kittest::rgbDistance (image.getPixelAt (25, 17), arc), 12) << kittest::hex (image.getPixelAt (25, 17));
    EXPECT_LE (kittest::rgbDistance (image.getPixelAt (25, 14), ring), 12) << kittest::hex (image.getPixelAt (25, 14));
    // Without an LFO nothing at all may be drawn in the modulation arc's place, so the pixel must
    // be fully transparent.
    if (c.lfo > 0)
        EXPECT_LE (kittest::rgbDistance (image.getPixelAt (25, 11), accent), 12);
    else
        EXPECT_EQ (image.getPixelAt (25, 11).getAlpha(), 0);

    // The top ten rows hold the label and rows 48 to 56 the value text. The strongest pixel of
    // each band is compared, since the edges of glyphs are only partly covered.
    EXPECT_LE (kittest::rgbDistance (controltest::strongestPixel (image, { 0, 0, 50, 10 }), ink), 24);
    EXPECT_LE (kittest::rgbDistance (controltest::strongestPixel (image, { 0, 48, 50, 9 }), ink), 24);
}

INSTANTIATE_TEST_SUITE_P (Cases, KnobColours,
                          ::testing::Values (LfoColours{ 0, &vorla::ui::Palette::teal, -1 },
                                             LfoColours{ 1, nullptr, 0 }, LfoColours{ 2, nullptr, 1 },
                                             LfoColours{ 3, &vorla::ui::Palette::yellow, 2 },
                                             LfoColours{ 4, nullptr, 3 }));
} // namespace
