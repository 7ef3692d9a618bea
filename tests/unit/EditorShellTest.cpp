// The real editor over a real processor: window sizes and the stored side,
// the canvas scale, the places, labels and tooltips of the section controls,
// the excite mode's layout, the excite button, the status lines, and the
// gestures the interactions leave behind.
#include "EditorRig.h"

#include "core/Params.h"

#include <gtest/gtest.h>

namespace
{
namespace id = vel::params::id;
using editortest::EditorRig;
using editortest::Mouse;

// One row of the size table: the side put into the processor beforehand and the side the editor
// must then open with.
struct SizeCase
{
    const char* name;
    int stored, side;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case prints its name
// instead of the raw bytes of the struct.
[[maybe_unused]] void PrintTo (const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorSize : public ::testing::TestWithParam<SizeCase>
{
};

// The processor is built by hand because EditorRig creates its editor in its constructor, which
// leaves no moment to plant a stored side first.
TEST_P (EditorSize, OpensSquareAtTheClampedStoredSideAndStoresIt)
{
    const auto& c = GetParam();
    VelmoraProcessor processor;
    processor.editorSize.store (c.stored);
    // Declared after the processor, so it is destroyed before it; the editor must not outlive the
    // processor that created it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<VelmoraEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), c.side);
    EXPECT_EQ (editor->getHeight(), c.side);
    // The clamped side is written back: a stored 300 opens at 420 and leaves 420 in the processor.
    EXPECT_EQ (processor.editorSize.load(), c.side);
}

// Both limits are tried exactly and from beyond: 420 and 1400 pass unchanged, 300 and -5 rise to
// 420, 2000 falls to 1400. The names become part of the test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Sides, EditorSize,
                          ::testing::Values (SizeCase{ "tooSmall", 300, 420 }, SizeCase{ "smallest", 420, 420 },
                                             SizeCase{ "defaultSide", 784, 784 }, SizeCase{ "largest", 1400, 1400 },
                                             SizeCase{ "tooLarge", 2000, 1400 }, SizeCase{ "negative", -5, 420 }),
                          [] (const ::testing::TestParamInfo<SizeCase>& i) { return std::string (i.param.name); });

TEST (EditorResize, ConstrainsToASquareAndRoundTripsTheSide)
{
    EditorRig rig;
    // The limits are read from the constrainer because setSize, used below, sets a component's
    // bounds without consulting it.
    auto* constrainer = rig.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 420);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1400);
    EXPECT_EQ (constrainer->getMinimumHeight(), 420);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1400);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.0);

    // Resizing alone must store the side, since make() below destroys this editor and the next one
    // has only editorSize to go by.
    rig.editor->setSize (840, 840);
    EXPECT_EQ (rig.processor.editorSize.load(), 840);

    // A new editor of the same processor opens at the stored side.
    rig.make();
    EXPECT_EQ (rig.editor->getWidth(), 840);

    // The side travels with the processor's state only through editorSize:
    // another editor of another instance keeps its own.
    EditorRig other;
    // 784 is the default side. A side shared between instances would show up here as 840.
    EXPECT_EQ (other.editor->getWidth(), 784);
    EXPECT_EQ (rig.processor.editorSize.load(), 840);
}

// Checks two things at each side: the design bounds stay fixed, and the same control seen from the
// editor has grown by side / 560. The sides give scales of 0.75, 1, 1.5 and 2.5.
TEST (EditorScale, DrawsEveryControlFromTheDesignLayoutAtTheWindowScale)
{
    EditorRig rig;
    for (const int side : { 420, 560, 840, 1400 })
    {
        rig.editor->setSize (side, side);
        const float scale = (float) side / 560.0f;
        auto& canvas = rig.editor->canvas();
        // getBounds leaves a component's own transform out, so the canvas reports its 560 design
        // pixels at every window size.
        EXPECT_EQ (canvas.getBounds(), juce::Rectangle<int> (0, 0, 560, 560));
        auto* decay = rig.find (id::decay);
        ASSERT_NE (decay, nullptr);
        // The layout itself never changes; only the transform does.
        EXPECT_EQ (decay->getBounds(), juce::Rectangle<int> (372, 263, 44, 57));
        // getLocalArea goes through the canvas transform, so this is the area in window pixels. At
        // side 840 the scale is 1.5: x is 372 * 1.5 = 558, the width 44 * 1.5 = 66 and the bottom
        // (263 + 57) * 1.5 = 480.
        const auto shown = rig.editor->getLocalArea (decay, decay->getLocalBounds().toFloat());
        EXPECT_NEAR (shown.getX(), 372.0f * scale, 1e-3f) << side;
        EXPECT_NEAR (shown.getWidth(), 44.0f * scale, 1e-3f) << side;
        EXPECT_NEAR (shown.getBottom(), 320.0f * scale, 1e-3f) << side;
    }
    // The tooltip window is the editor's child, outside the scaled canvas.
    bool tooltipWindowUnscaled = false;
    // The flag starts false, so an editor without a tooltip window among its direct children fails
    // as well.
    for (auto* child : rig.editor->getChildren())
        if (auto* tips = dynamic_cast<juce::TooltipWindow*> (child))
            tooltipWindowUnscaled = ! tips->isTransformed() && tips->getParentComponent() == rig.editor.get();
    EXPECT_TRUE (tooltipWindowUnscaled);
}

// A child with a higher index is drawn in front and hit first by the mouse, so a change in the
// order in which the canvas adds its children can break this test.
TEST (EditorPanels, EightSectionsInTheirPlacesAndStackingOrder)
{
    EditorRig rig;
    struct Expected
    {
        const char* title;
        juce::Rectangle<int> bounds;
        // The LFO panels carry 0 and 1 here, the other sections -1.
        int accent;
    };
    const Expected panels[]{
        { "notes", { 12, 235, 184, 93 }, -1 },   { "resonator", { 204, 235, 276, 93 }, -1 },
        { "input", { 488, 235, 60, 93 }, -1 },   { "excite", { 12, 336, 260, 93 }, -1 },
        { "reverb", { 280, 336, 130, 93 }, -1 }, { "output", { 418, 336, 130, 93 }, -1 },
        { "lfo 1", { 12, 437, 264, 93 }, 0 },    { "lfo 2", { 284, 437, 264, 93 }, 1 },
    };
    int lastIndex = -1;
    auto& canvas = rig.editor->canvas();
    for (const auto& p : panels)
    {
        // The ID is "panel." plus the title, spaces included, as in "panel.lfo 1". get() throws
        // when the component is absent or of another type, which ends the test.
        auto& panel = rig.get<vorla::ui::Panel> (juce::String ("panel.") + p.title);
        EXPECT_EQ (panel.getBounds(), p.bounds) << p.title;
        EXPECT_EQ (panel.getTitleText(), juce::String (p.title));
        EXPECT_EQ (panel.accentIndex, p.accent) << p.title;
        // A component that is not a direct child of the canvas gives -1. As lastIndex also starts
        // at -1, the strict comparison rejects that case too.
        const int index = canvas.getIndexOfChildComponent (&panel);
        EXPECT_GT (index, lastIndex) << p.title;
        lastIndex = index;
    }
    // The fixed components come first, in their stacking order, with the
    // visualizer between the preset bar and the chord keyboard.
    int last = -1;
    // The list ends with "panel.notes", the first panel of the table above, which joins both
    // checks into one order: the seven fixed components, then the eight panels.
    for (const char* fixed :
         { "title", "presetBar", "visualizer", "chordKeyboard", "signature", "updateLink", "palette", "panel.notes" })
    {
        const int index = canvas.getIndexOfChildComponent (rig.find (fixed));
        EXPECT_GT (index, last) << fixed;
        last = index;
    }
    // The visualizer lies below every panel and control, above the title and the preset bar.
    EXPECT_LT (canvas.getIndexOfChildComponent (rig.find ("visualizer")),
               canvas.getIndexOfChildComponent (rig.find ("panel.notes")));
    // The visualizer shares the panels' outer edges, 12 and 12 + 536 = 548, and ends at 42 + 185 =
    // 227, 8 pixels above the first row of panels at 235.
    EXPECT_EQ (rig.find ("visualizer")->getBounds(), juce::Rectangle<int> (12, 42, 536, 185));
}

// One row per control, with bounds in design pixels, relative to the canvas and not to the
// control's panel.
struct ControlCase
{
    const char* id;
    juce::Rectangle<int> bounds;
    const char* tooltip; // nullptr: the tooltip table's text for the ID
    int mode;            // excite mode that shows it, -1 always shown
};

// The controls of all four excite modes exist at once, several at the same bounds, and
// findChildWithID ignores visibility. The hidden ones can therefore be checked without switching
// modes. The place switch is the exception: its x of 138 holds only in modes 0 and 1, so a new
// processor has to start in one of them.
TEST (EditorControls, PlacesLabelsAndTooltipsOfTheSections)
{
    EditorRig rig;
    const ControlCase controls[]{
        { id::chord, { 20, 263, 64, 40 }, nullptr, -1 },
        { id::root, { 92, 263, 44, 57 }, nullptr, -1 },
        { id::voicing, { 144, 263, 44, 57 }, nullptr, -1 },
        { id::model, { 212, 263, 100, 44 }, nullptr, -1 },
        { id::tone, { 320, 263, 44, 57 }, nullptr, -1 },
        { id::decay, { 372, 263, 44, 57 }, nullptr, -1 },
        { id::position, { 424, 263, 44, 57 }, nullptr, -1 },
        { id::inFilter, { 496, 263, 44, 57 }, nullptr, -1 },
        { id::touchMode, { 20, 364, 72, 40 }, nullptr, -1 },
        { id::touchPlace, { 138, 344, 52, 14 }, nullptr, -1 },
        { "excite", { 228, 344, 36, 14 }, "click to latch the excite effect, hold for momentary", -1 },
        { "loopClear", { 194, 344, 30, 14 }, "erase the loop", 1 },
        { "grainSync", { 194, 344, 30, 14 }, "lock the grain rate to the host tempo", 0 },
        { id::tzGrain, { 100, 364, 44, 57 }, nullptr, 0 },
        { id::tzRate, { 152, 364, 44, 57 }, nullptr, 0 },
        { id::tzMix, { 204, 364, 44, 57 }, nullptr, 0 },
        { id::lpDirection, { 100, 364, 44, 57 }, nullptr, 1 },
        { id::lpSpeed, { 152, 364, 44, 57 }, nullptr, 1 },
        { id::lpLevel, { 204, 364, 44, 57 }, nullptr, 1 },
        { id::rhPattern, { 100, 364, 44, 57 }, nullptr, 2 },
        { id::rhTempo, { 152, 364, 44, 57 }, nullptr, 2 },
        { id::rhLevel, { 204, 364, 44, 57 }, nullptr, 2 },
        { id::shIntensity, { 100, 364, 44, 57 }, nullptr, 3 },
        { id::shRate, { 152, 364, 44, 57 }, nullptr, 3 },
        { id::shMix, { 204, 364, 44, 57 }, nullptr, 3 },
        { id::reverbPlace, { 350, 344, 52, 14 }, nullptr, -1 },
        { id::reverbAmount, { 288, 364, 44, 57 }, nullptr, -1 },
        { id::reverbTime, { 340, 364, 44, 57 }, nullptr, -1 },
        { "limit", { 514, 344, 26, 14 }, "output limiter", -1 },
        { id::dryWet, { 426, 364, 44, 57 }, nullptr, -1 },
        { id::volume, { 478, 364, 44, 57 }, nullptr, -1 },
    };
    for (const auto& c : controls)
    {
        auto* control = rig.find (c.id);
        ASSERT_NE (control, nullptr) << c.id;
        EXPECT_EQ (control->getBounds(), c.bounds) << c.id;
        // Tooltip support is a separate base class that a plain Component lacks, hence the cast
        // across the hierarchy.
        auto* tipped = dynamic_cast<juce::SettableTooltipClient*> (control);
        ASSERT_NE (tipped, nullptr) << c.id;
        const auto expected = c.tooltip != nullptr ? juce::String (c.tooltip) : VelmoraEditor::tip (c.id);
        // Without this check a control with no tooltip would pass whenever the table has no text
        // for its ID either, because two empty strings compare equal.
        EXPECT_FALSE (expected.isEmpty()) << c.id;
        EXPECT_EQ (tipped->getTooltip(), expected) << c.id;
    }

    struct Label
    {
        const char* id;
        const char* label;
    };
    const Label knobLabels[]{ { id::root, "root" },           { id::inFilter, "filter" },
                              { id::tzMix, "excite mix" },    { id::lpLevel, "loop level" },
                              { id::rhLevel, "drums" },       { id::shIntensity, "intensity" },
                              { id::reverbAmount, "amount" }, { id::dryWet, "dry/wet" } };
    // These labels are not the parameter IDs, so the table fixes the wording that a user reads
    // under the knob.
    for (const auto& k : knobLabels)
        EXPECT_EQ (rig.get<vorla::ui::KnobView> (k.id).getLabel(), juce::String (k.label)) << k.id;
}

// The expected x of the place switch comes with each mode, because the switch moves with the
// header buttons beside it.
struct LayoutCase
{
    const char* name;
    int mode;
    int touchPlaceX;
};
[[maybe_unused]] void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (EditorLayout, ShowsOnlyTheControlsOfTheExciteMode)
{
    const auto& c = GetParam();
    EditorRig rig;
    rig.setPlain (id::touchMode, (float) c.mode);
    // The editor picks up parameter changes in its timer callback. Calling it directly applies the
    // new mode at once, with no message loop or waiting.
    rig.editor->timerCallback();

    // Indexed by the value of the excite mode, so the order of the rows matters. The last two
    // modes have no extra header button.
    const std::vector<const char*> perMode[]{
        { id::tzGrain, id::tzRate, id::tzMix, "grainSync" },
        { id::lpDirection, id::lpSpeed, id::lpLevel, "loopClear" },
        { id::rhPattern, id::rhTempo, id::rhLevel },
        { id::shIntensity, id::shRate, id::shMix },
    };
    // Each control is checked in each mode, so one that stays visible after its mode has gone
    // fails just like one that never appears.
    for (int m = 0; m < 4; ++m)
        for (const char* control : perMode[m])
            EXPECT_EQ (rig.find (control)->isVisible(), m == c.mode) << control;
    EXPECT_EQ (rig.find (id::touchPlace)->getBounds(), juce::Rectangle<int> (c.touchPlaceX, 344, 52, 14));
}

// The switch is 52 wide and keeps a gap of 4 to its right-hand neighbour. In the first two modes
// that is the button at 194, so x is 194 - 4 - 52 = 138. In the others it is the excite button at
// 228, so x is 228 - 4 - 52 = 172.
INSTANTIATE_TEST_SUITE_P (Modes, EditorLayout,
                          ::testing::Values (LayoutCase{ "bacterio", 0, 138 }, LayoutCase{ "ciclio", 1, 138 },
                                             LayoutCase{ "ritmo", 2, 172 }, LayoutCase{ "rotazione", 3, 172 }),
                          [] (const ::testing::TestParamInfo<LayoutCase>& i) { return std::string (i.param.name); });

// Describes one press: the mode and switch state before it, how long it is held, the state
// expected during and after it, and how many loop presses it must add.
struct PressCase
{
    const char* name;
    int mode;
    bool startOn;
    int holdMs;
    bool onWhileHeld, onAfter;
    int loopPresses;
};
[[maybe_unused]] void PrintTo (const PressCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExciteButton : public ::testing::TestWithParam<PressCase>
{
};

// Sends a real press through hit testing and timing. In mode 1 the button works the looper and
// must leave touchOn alone; in the other modes it switches touchOn.
TEST_P (ExciteButton, LatchesHoldsOrCountsLoopPresses)
{
    const auto& c = GetParam();
    EditorRig rig;
    rig.setPlain (id::touchMode, (float) c.mode);
    rig.setPlain (id::touchOn, c.startOn ? 1.0f : 0.0f);
    rig.editor->timerCallback();
    // Taken before the press, so the check below counts only what this one press adds.
    const int pressesBefore = rig.editor->processorLink().loopPresses();

    Mouse mouse (*rig.editor);
    const auto centre = rig.centreOf ("excite");
    // Confirms that hit testing lands on the button itself. If another component covered it, the
    // later checks would say nothing about the button.
    ASSERT_EQ (mouse.press (centre), rig.find ("excite"));
    // Read before the sleep: from off, the effect has to start with the press and not wait for the
    // release.
    EXPECT_EQ (rig.plain (id::touchOn) > 0.5f, c.onWhileHeld);
    // Real time passes here, because the press is judged by its length. 100 and 500 ms lie 250 and
    // 150 ms away from the 350 ms limit that ExcitePressRule tests exactly, so a modest scheduling
    // delay does not change the outcome.
    juce::Thread::sleep (c.holdMs);
    mouse.release (centre);

    EXPECT_EQ (rig.plain (id::touchOn) > 0.5f, c.onAfter);
    EXPECT_EQ (rig.editor->processorLink().loopPresses() - pressesBefore, c.loopPresses);
    rig.gestures.expectBalanced();
}

// A short click toggles, and a long hold from off lasts only as long as the press. A long hold
// from on changes nothing, so the effect is on before, during and after. In mode 1 the length
// makes no difference: 100 and 500 ms both count one loop press.
INSTANTIATE_TEST_SUITE_P (Presses, ExciteButton,
                          ::testing::Values (PressCase{ "clickFromOffLatchesOn", 0, false, 100, true, true, 0 },
                                             PressCase{ "clickFromOnTurnsOff", 2, true, 100, true, false, 0 },
                                             PressCase{ "holdFromOffIsMomentary", 3, false, 500, true, false, 0 },
                                             PressCase{ "holdFromOnStaysOn", 0, true, 500, true, true, 0 },
                                             PressCase{ "ciclioCountsAndLeavesOff", 1, false, 100, false, false, 1 },
                                             PressCase{ "ciclioLongPressCountsOnce", 1, true, 500, true, true, 1 }),
                          [] (const ::testing::TestParamInfo<PressCase>& i) { return std::string (i.param.name); });

// In mode 1 the label and the light come from the looper state, in the other modes from touchOn.
TEST (ExciteButtonLabel, FollowsTheEffectOrTheLooper)
{
    EditorRig rig;
    auto& button = rig.get<vorla::ui::SmallButton> ("excite");
    rig.setPlain (id::touchOn, 1.0f);
    rig.editor->timerCallback();
    EXPECT_EQ (button.getLabel(), "on");
    EXPECT_TRUE (button.isOn());
    rig.setPlain (id::touchOn, 0.0f);
    rig.editor->timerCallback();
    EXPECT_EQ (button.getLabel(), "off");
    EXPECT_FALSE (button.isOn());

    // touchOn was left off just above, so a lit button from here on can only come from the looper
    // state.
    rig.setPlain (id::touchMode, 1.0f);
    auto& meters = rig.processor.getEngine().meters;
    // State 0 already reads "rec" but is not lit; 1 and 2 are lit. State 7 lies beyond the listed
    // ones and must read "play" like 3.
    const std::pair<int, const char*> states[]{
        { 0, "rec" }, { 1, "rec" }, { 2, "dub" }, { 3, "play" }, { 7, "play" }
    };
    for (const auto& [state, label] : states)
    {
        meters.looperState.set (state);
        rig.editor->timerCallback();
        EXPECT_EQ (button.getLabel(), juce::String (label)) << state;
        EXPECT_EQ (button.isOn(), state == 1 || state == 2) << state;
    }
}

// The controls are clicked by position, so each must be visible at that moment. "grainSync" shows
// only in mode 0, which the new processor therefore has to start in.
TEST (EditorButtons, ToggleTheirParametersWithinGestures)
{
    EditorRig rig;
    Mouse mouse (*rig.editor);
    const struct
    {
        const char* control;
        const char* parameter;
    } toggles[]{ { "limit", id::limit },
                 { "grainSync", id::tzSync },
                 { "box0.sync", id::lfo1Sync },
                 { "box1.sync", id::lfo2Sync } };
    for (const auto& t : toggles)
    {
        const float before = rig.plain (t.parameter);
        // Gestures are counted from here, so the expected increase of one belongs to this click
        // alone.
        const int begins = rig.gestures.begins (rig.indexOf (t.parameter));
        mouse.click (rig.centreOf (t.control));
        // Compares with the opposite of the old state, so the check holds whatever the parameter's
        // default is.
        EXPECT_EQ (rig.plain (t.parameter) > 0.5f, before <= 0.5f) << t.control;
        EXPECT_EQ (rig.gestures.begins (rig.indexOf (t.parameter)), begins + 1) << t.control;
        // The parameter changes with the click, while the button's light is compared only after
        // the editor has refreshed from it.
        rig.editor->timerCallback();
        EXPECT_EQ (rig.get<vorla::ui::SmallButton> (t.control).isOn(), rig.plain (t.parameter) > 0.5f) << t.control;
    }

    // A release outside the button is no click.
    const float limit = rig.plain (id::limit);
    mouse.press (rig.centreOf ("limit"));
    // Mouse keeps sending to the pressed component, so "limit" itself receives this release, at a
    // position outside its bounds. The volume knob gets no event.
    mouse.release (rig.centreOf (id::volume));
    EXPECT_EQ (rig.plain (id::limit), limit);

    // "loopClear" takes the same place as "grainSync" and is visible only in mode 1. Without the
    // switch and the refresh, the click would land on the other button.
    rig.setPlain (id::touchMode, 1.0f);
    rig.editor->timerCallback();
    mouse.click (rig.centreOf ("loopClear"));
    EXPECT_TRUE (rig.editor->processorLink().loopClearRequested());
    rig.gestures.expectBalanced();
}

// The knob must travel by design pixels: the same drag on the scaled canvas has to give the same
// change in value at both window sizes.
TEST (EditorKnobs, DragsWithOneGestureAtAnyScale)
{
    EditorRig rig;
    for (const int side : { 560, 840 })
    {
        rig.editor->setSize (side, side);
        // The previous side left the knob near 0.8, so each round starts again from 0.2.
        rig.setPlain (id::tone, 0.2f);
        Mouse mouse (*rig.editor);
        const auto face = rig.at (342.0f, 292.0f); // the tone knob's face centre
        ASSERT_EQ (mouse.press (face), rig.find (id::tone));
        const float scale = (float) side / 560.0f;
        // 100 design pixels up raises a continuous parameter by 0.6.
        mouse.drag (face.translated (0.0f, -50.0f * scale));
        // Both drag positions are measured from the press point, so the total is 100 design pixels
        // and not 150. At side 840 that is 150 window pixels, and the value goes from 0.2 to 0.2 +
        // 0.6 = 0.8.
        mouse.drag (face.translated (0.0f, -100.0f * scale));
        mouse.release (face.translated (0.0f, -100.0f * scale));
        EXPECT_NEAR (rig.plain (id::tone), 0.8f, 0.01f) << side;
    }
    // One gesture for each of the two sides: the two drag steps within a press must not open more.
    EXPECT_EQ (rig.gestures.begins (rig.indexOf (id::tone)), 2);
    rig.gestures.expectBalanced();
}

// Runs the status text through the whole editor: parameters are set, the timer callback composes
// the lines, and the display holds the result.
TEST (EditorStatus, HeadlineAndDetailFollowParametersAndAssignMode)
{
    EditorRig rig;
    rig.setPlain (id::root, -12.0f);
    rig.setPlain (id::chord, 12.0f);
    rig.setPlain (id::voicing, 6.0f);
    rig.setPlain (id::model, 1.0f);
    rig.setPlain (id::touchMode, 2.0f);
    rig.setPlain (id::touchPlace, 1.0f);
    rig.setPlain (id::reverbAmount, 0.0f);
    rig.setPlain (id::reverbPlace, 0.0f);
    rig.editor->timerCallback();
    auto& display = rig.editor->display();
    // The bytes are UTF-8 for U+00B7 and need CharPointer_UTF8, since a plain char pointer given
    // to juce::String is meant for ASCII. The space after \xb7 also ends the hex escape.
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    EXPECT_EQ (display.headline, "C3 user" + dot + "high");
    EXPECT_EQ (display.detail, "pipes" + dot + "ritmo post");

    rig.setPlain (id::root, 12.0f);
    // At an amount of 0 the detail line left the reverb out; at 0.5 it adds the part with its
    // place.
    rig.setPlain (id::reverbAmount, 0.5f);
    rig.editor->timerCallback();
    EXPECT_EQ (display.headline, "C5 user" + dot + "high");
    EXPECT_EQ (display.detail, "pipes" + dot + "ritmo post" + dot + "reverb pre");

    // A named user chord reads its name.
    rig.processor.setUserName ("glass");
    rig.editor->timerCallback();
    EXPECT_EQ (display.headline, "C5 glass" + dot + "high");

    Mouse mouse (*rig.editor);
    mouse.click (rig.centreOf ("box1.assign"));
    rig.editor->timerCallback();
    // While an assignment is pending, the prompt replaces the whole detail line. The second box on
    // its first page reads "lfo 2a".
    EXPECT_EQ (display.detail, "click knobs to assign them to lfo 2a");
}

// Two rigs live side by side, so assign state held in anything shared between instances would show
// up in b.
TEST (EditorLifetime, SeveralEditorsOfSeveralInstancesWorkIndependently)
{
    EditorRig a, b;
    Mouse mouseA (*a.editor);
    mouseA.click (a.centreOf ("box0.assign"));
    EXPECT_EQ (a.editor->assigning(), 1);
    EXPECT_EQ (b.editor->assigning(), 0);
    // With assign mode on, a click on a knob links it to the chosen LFO; the 1 stored for decay is
    // the same number that assigning() returned.
    mouseA.click (a.centreOf (id::decay));
    EXPECT_EQ (a.processor.lfoAssign[(size_t) vel::params::modTargetIndex (id::decay)].load(), 1);
    EXPECT_EQ (b.processor.lfoAssign[(size_t) vel::params::modTargetIndex (id::decay)].load(), 0);

    // Closing and reopening keeps the processor's side of assign mode and
    // pages, and drops the editor's.
    a.processor.lfoPages[1].store (1);
    // This destroys the editor that mouseA refers to, so mouseA must not be used after this line.
    a.make();
    EXPECT_EQ (a.editor->assigning(), 0);
    EXPECT_TRUE (a.find ("lfo2b.scope")->isVisible());
    EXPECT_EQ (a.processor.lfoAssign[(size_t) vel::params::modTargetIndex (id::decay)].load(), 1);
}
} // namespace
