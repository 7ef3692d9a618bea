// The two LFO boxes of the real editor: pages and their marks, assign mode
// across boxes and page switches, clear, polarity, the composed tooltips and
// rate texts, and the scope's plot and curve.
#include "EditorRig.h"

#include "core/Params.h"

#include <gtest/gtest.h>

namespace
{
namespace id = vel::params::id;
using editortest::EditorRig;
using editortest::Mouse;

// Callers cast the result to size_t and index lfoAssign with it unchecked, so pass only parameter
// IDs that have a slot there.
int target (const char* paramId)
{
    return vel::params::modTargetIndex (paramId);
}

TEST (LfoBoxes, PagesShowTheirLfoInTheSamePlaces)
{
    EditorRig rig;
    // The name is box number plus page letter, so "2b" looks up "lfo2b.scope". The result of find
    // is dereferenced directly, so a misspelt ID crashes the test instead of failing it.
    const auto visible = [&rig] (const char* name)
    { return rig.find (juce::String ("lfo") + name + ".scope")->isVisible(); };
    EXPECT_TRUE (visible ("1a"));
    EXPECT_TRUE (visible ("2a"));
    EXPECT_FALSE (visible ("1b"));
    EXPECT_FALSE (visible ("2b"));

    Mouse mouse (*rig.editor);
    // The right half of box 1's page switch picks page b.
    const auto& page = *rig.find ("box1.page");
    // The page switch is 32 wide, so x 24 lies in its right half, which starts at 16. The point is
    // converted because the mouse works in editor coordinates.
    mouse.click (rig.editor->getLocalPoint (&page, juce::Point<float> (24.0f, 7.0f)));
    // lfoPages is indexed by box and holds the page: 0 for a, 1 for b. The test runs no timer
    // callback before the checks below, so the click alone has to swap the controls.
    EXPECT_EQ (rig.processor.lfoPages[1].load(), 1);
    EXPECT_TRUE (visible ("2b"));
    EXPECT_FALSE (visible ("2a"));
    EXPECT_TRUE (visible ("1a"));
    // Parameters number the LFOs straight through, as box + 1 + 2 * page with box and page counted
    // from 0: box 1 on page b is 1 + 1 + 2 = 4. LFO 4 therefore shares its places with LFO 2.
    EXPECT_EQ (rig.find (id::lfo4Morph)->getBounds(), rig.find (id::lfo2Morph)->getBounds());
    EXPECT_TRUE (rig.find (id::lfo4Rate)->isVisible());
    EXPECT_FALSE (rig.find (id::lfo2Depth)->isVisible());
    // The second box is the first one moved right by 272, so its scope starts at 272 + 176 = 448.
    EXPECT_EQ (rig.find ("lfo2b.scope")->getBounds(), juce::Rectangle<int> (448, 465, 92, 44));
}

TEST (LfoBoxes, PagesChangedFromOutsideAppearWithinOneTick)
{
    EditorRig rig;
    // What a state restored while the editor is open leaves in the processor.
    rig.processor.lfoPages[0].store (1);
    rig.processor.lfoPages[1].store (1);
    // The pages were written straight into the processor, with no click to tell the editor. The
    // tick is what makes it compare and swap the visible controls.
    rig.editor->timerCallback();
    EXPECT_TRUE (rig.find ("lfo1b.scope")->isVisible());
    EXPECT_TRUE (rig.find ("lfo2b.scope")->isVisible());
    EXPECT_TRUE (rig.find (id::lfo3Depth)->isVisible());
    EXPECT_FALSE (rig.find (id::lfo1Depth)->isVisible());
}

// One click and the state expected after it. LFO numbers here count from 1, and 0 means assign
// mode off or a knob without an LFO. When knob is nullptr, lfo is not looked at.
struct AssignStep
{
    const char* click; // control to click, or a knob ID
    int assigning;     // assign mode afterwards
    const char* knob;  // knob whose assignment is checked, or nullptr
    int lfo;           // its LFO afterwards
};

// The steps of a case run in order on one rig, so each step starts from the mode, pages and
// assignments its predecessors left.
struct AssignCase
{
    // Also becomes the end of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<AssignStep> steps;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
[[maybe_unused]] void PrintTo (const AssignCase& c, std::ostream* os)
{
    *os << c.name;
}

class AssignMode : public ::testing::TestWithParam<AssignCase>
{
};

// Each step records the state before its click, turns the control's name into a point, clicks,
// runs one tick and compares. Reading the mode after the tick also shows that the timer leaves it
// alone.
TEST_P (AssignMode, ClicksAssignAndUnassignKnobs)
{
    EditorRig rig;
    Mouse mouse (*rig.editor);
    int step = 0;
    for (const auto& s : GetParam().steps)
    {
        const int revision = rig.processor.assignRevision.load();
        // The 0 for steps without a knob is a filler; the comparison with it below runs only when
        // there is a knob.
        const int before = s.knob != nullptr ? rig.processor.lfoAssign[(size_t) target (s.knob)].load() : 0;
        const juce::String click (s.click);
        juce::Point<float> at;
        // "box0.page.b" is no component's ID but a shorthand for the right half of a page switch:
        // dropping the last two characters leaves "box0.page", the ID to look up.
        if (click.endsWith (".page.b"))
            at = rig.editor->getLocalPoint (rig.find (click.dropLastCharacters (2)), juce::Point<float> (24.0f, 7.0f));
        else if (auto* k = dynamic_cast<vorla::ui::KnobView*> (rig.find (click)))
            at = rig.editor->getLocalPoint (k, juce::Point<float> (22.0f, 29.0f)); // the face
        else
            at = rig.centreOf (click);
        // A claimed press on a knob opens no gesture; an unclaimed one drags.
        const bool claimed = rig.editor->assigning() != 0;
        const int begins = rig.gestures.totalBegins();
        mouse.click (at);
        rig.editor->timerCallback();
        EXPECT_EQ (rig.editor->assigning(), s.assigning) << "step " << step;
        if (s.knob != nullptr)
        {
            const int after = rig.processor.lfoAssign[(size_t) target (s.knob)].load();
            EXPECT_EQ (after, s.lfo) << "step " << step;
            // The revision has to grow only when the assignment really changed. A click with
            // assign mode off leaves the knob's LFO as it was, so nothing is asked of the counter
            // then.
            if (after != before)
            {
                EXPECT_GT (rig.processor.assignRevision.load(), revision) << "step " << step;
            }
        }
        // Clicks on buttons and switches, and knob presses taken by assign mode, must open no
        // gesture. The exception is a knob pressed with the mode off, as in the last step of
        // assignThenUnassign, which acts as an ordinary press.
        if (claimed || s.knob == nullptr)
        {
            EXPECT_EQ (rig.gestures.totalBegins(), begins) << "step " << step;
        }
        ++step;
    }
    rig.gestures.expectBalanced();
}

// A second click on the same assign button ends the mode, and a second click on an assigned knob
// removes it. A knob holds one LFO at a time: in knobMovesToTheNewLfo, tone goes from 1 straight
// to 2. The page cases show that only a switch in the assigning box ends the mode.
INSTANTIATE_TEST_SUITE_P (
    Sequences, AssignMode,
    ::testing::Values (
        AssignCase{ "assignThenUnassign",
                    { { "box0.assign", 1, nullptr, 0 },
                      { id::decay, 1, id::decay, 1 },
                      { id::decay, 1, id::decay, 0 },
                      { "box0.assign", 0, nullptr, 0 },
                      { id::decay, 0, id::decay, 0 } } },
        AssignCase{
            "otherBoxTakesOver",
            { { "box0.assign", 1, nullptr, 0 }, { "box1.assign", 2, nullptr, 0 }, { id::tone, 2, id::tone, 2 } } },
        AssignCase{ "knobMovesToTheNewLfo",
                    { { "box0.assign", 1, nullptr, 0 },
                      { id::tone, 1, id::tone, 1 },
                      { "box1.assign", 2, nullptr, 0 },
                      { id::tone, 2, id::tone, 2 } } },
        AssignCase{ "ownPageSwitchEndsIt", { { "box0.assign", 1, nullptr, 0 }, { "box0.page.b", 0, nullptr, 0 } } },
        AssignCase{ "otherPageSwitchKeepsIt", { { "box0.assign", 1, nullptr, 0 }, { "box1.page.b", 1, nullptr, 0 } } },
        AssignCase{
            "pageBAssignsLfo3",
            { { "box0.page.b", 0, nullptr, 0 }, { "box0.assign", 3, nullptr, 0 }, { id::volume, 3, id::volume, 3 } } }),
    [] (const ::testing::TestParamInfo<AssignCase>& i) { return std::string (i.param.name); });

// Three knobs are spread over both pages of box 0 and over box 1, so a clear that reaches too far
// would show up in either the other page or the other box.
TEST (LfoBoxes, ClearRemovesOneLfosAssignmentsAndPageMarksFollow)
{
    EditorRig rig;
    auto& page0 = rig.get<vorla::ui::PageSwitch> ("box0.page");
    EXPECT_FALSE (page0.isActive (0));
    EXPECT_FALSE (page0.isActive (1));
    rig.processor.lfoAssign[(size_t) target (id::tone)].store (1);
    rig.processor.lfoAssign[(size_t) target (id::decay)].store (3);
    rig.processor.lfoAssign[(size_t) target (id::volume)].store (2);
    // No tick runs between the stores and these checks, so isActive has to read the assignments at
    // the time of the call. Page a is marked by tone on LFO 1, page b by decay on LFO 3.
    EXPECT_TRUE (page0.isActive (0));
    EXPECT_TRUE (page0.isActive (1));

    Mouse mouse (*rig.editor);
    // Box 0 shows page a, so its clear button stands for LFO 1 alone; LFO 3 on the hidden page
    // keeps its knob.
    mouse.click (rig.centreOf ("box0.clear"));
    EXPECT_EQ (rig.processor.lfoAssign[(size_t) target (id::tone)].load(), 0);
    EXPECT_EQ (rig.processor.lfoAssign[(size_t) target (id::decay)].load(), 3);
    EXPECT_EQ (rig.processor.lfoAssign[(size_t) target (id::volume)].load(), 2);
    EXPECT_FALSE (page0.isActive (0));
    EXPECT_TRUE (page0.isActive (1));
    // Accents count LFOs from 0, one less than the numbers in lfoAssign: box 0 has LFOs 1 and 3,
    // hence 0 and 2.
    EXPECT_EQ (page0.accentA, 0);
    EXPECT_EQ (page0.accentB, 2);
    EXPECT_EQ (rig.get<vorla::ui::PageSwitch> ("box1.page").accentB, 3);
}

TEST (LfoBoxes, PolaritySwitchSetsUniWithoutAGesture)
{
    EditorRig rig;
    Mouse mouse (*rig.editor);
    auto& polarity = rig.get<vorla::ui::PolaritySwitch> ("box1.polarity");
    // The switch is 36 wide, so x 9 and x 27 are the middles of its two halves.
    const auto uniHalf = rig.editor->getLocalPoint (&polarity, juce::Point<float> (9.0f, 7.0f));
    const auto biHalf = rig.editor->getLocalPoint (&polarity, juce::Point<float> (27.0f, 7.0f));

    mouse.click (uniHalf);
    // The click changes the parameter at once, while the switch's own display is checked only
    // after a tick.
    EXPECT_EQ (rig.plain (id::lfo2Uni), 1.0f);
    rig.editor->timerCallback();
    EXPECT_TRUE (polarity.isUnipolar());
    mouse.click (biHalf);
    EXPECT_EQ (rig.plain (id::lfo2Uni), 0.0f);
    rig.editor->timerCallback();
    EXPECT_FALSE (polarity.isUnipolar());
    EXPECT_EQ (rig.gestures.totalBegins(), 0);

    // The switch follows the page's LFO.
    rig.setPlain (id::lfo4Uni, 1.0f);
    // LFO 2 was just set back to bipolar, so a unipolar display after the tick can come only from
    // LFO 4, the one on page b.
    rig.processor.lfoPages[1].store (1);
    rig.editor->timerCallback();
    EXPECT_TRUE (polarity.isUnipolar());
}

TEST (LfoBoxes, KnobTooltipsAreComposedPerLfo)
{
    EditorRig rig;
    // Tooltips name an LFO by box and page while the IDs count through, so lfo3 reads as "1b" and
    // lfo4 as "2b".
    const std::pair<const char*, const char*> tips[]{
        { id::lfo1Morph, "lfo 1a wave shape" },
        { id::lfo2Rate, "lfo 2a rate, or a note division when synced" },
        { id::lfo3Depth, "how far lfo 1b moves its knobs" },
        { id::lfo4Morph, "lfo 2b wave shape" },
    };
    for (const auto& [knobId, text] : tips)
        EXPECT_EQ (rig.get<vorla::ui::KnobView> (knobId).getTooltip(), juce::String (text)) << knobId;
}

TEST (RateTexts, SyncedRatesReadAsDivisions)
{
    EditorRig rig;
    struct Case
    {
        const char* knob;
        const char* sync;
        float rate;
        const char* text;
    };
    // A synced rate runs from the longest division at 0 to the shortest at 1.
    const Case cases[]{ { id::tzRate, id::tzSync, 1.0f, "1/32" },
                        { id::tzRate, id::tzSync, 0.0f, "8 bars" },
                        { id::lfo1Rate, id::lfo1Sync, 0.45f, "1/4" },
                        { id::lfo4Rate, id::lfo4Sync, 1.0f, "1/32" } };
    for (const auto& c : cases)
    {
        auto& knob = rig.get<vorla::ui::KnobView> (c.knob);
        rig.setPlain (c.knob, c.rate);
        rig.setPlain (c.sync, 1.0f);
        // Calling an empty valueText would throw, so the test stops here if the knob has none.
        ASSERT_TRUE (knob.valueText);
        EXPECT_EQ (knob.valueText(), juce::String (c.text)) << c.knob;
        // The same callable must now give the parameter's own text, so it has to look at the sync
        // parameter on each call and not once when the knob is set up.
        rig.setPlain (c.sync, 0.0f);
        auto* p = rig.processor.getParameters().getParameter (c.knob);
        EXPECT_EQ (knob.valueText(), p->getCurrentValueAsText()) << c.knob;
    }
}

TEST (LfoScopePlot, MapsValuesAndPhasesIntoTheMargins)
{
    // Margins are 5.5 at the sides and 7.5 above and below: 92 - 5.5 = 86.5 and 44 - 7.5 = 36.5.
    // Full scale is therefore 14.5 from the middle at 22, and a value of 3 is held at the top
    // edge.
    const auto plot = vel::ui::LfoScope::plotFor (92.0f, 44.0f);
    EXPECT_FLOAT_EQ (plot.x (0.0f), 5.5f);
    EXPECT_FLOAT_EQ (plot.x (1.0f), 86.5f);
    EXPECT_FLOAT_EQ (plot.midY, 22.0f);
    EXPECT_FLOAT_EQ (plot.y (1.0f), 7.5f);
    EXPECT_FLOAT_EQ (plot.y (-1.0f), 36.5f);
    EXPECT_FLOAT_EQ (plot.y (3.0f), 7.5f);

    // Too small for a plot: a flat line at x 5.5.
    const auto tiny = vel::ui::LfoScope::plotFor (10.0f, 14.0f);
    // Margins take 11 of the width and 15 of the height, which would leave 10 - 11 = -1 and 14 -
    // 15 = -1; both sizes are held at 0 instead of turning negative.
    EXPECT_FLOAT_EQ (tiny.plotW, 0.0f);
    EXPECT_FLOAT_EQ (tiny.plotH, 0.0f);
    EXPECT_FLOAT_EQ (tiny.x (0.7f), 5.5f);
    EXPECT_FLOAT_EQ (tiny.y (1.0f), tiny.y (-1.0f));
}

TEST (LfoScopeCurve, BlendsNeighbourShapesAndFoldsUnipolar)
{
    const auto plot = vel::ui::LfoScope::plotFor (92.0f, 44.0f);
    // Two test shapes: 0 is a constant 0.8, 1 a constant -0.4, the rest 0.
    const auto shapes = [] (int s, float) { return s == 0 ? 0.8f : s == 1 ? -0.4f : 0.0f; };
    // The centre of the path's bounds equals the curve's height only because the test shapes are
    // constant and the line is flat; a shape that varies with phase would need another measure.
    const auto yAt = [&] (float c, bool uni, bool negative)
    {
        const auto path = vel::ui::LfoScope::curve (plot, c, uni, negative, shapes);
        return path.getBounds().getCentreY();
    };
    EXPECT_NEAR (yAt (0.0f, false, false), plot.y (0.8f), 1e-4f);
    // One step between neighbouring shapes is 1/17 of the control's range, so this is halfway from
    // shape 0 to shape 1: (0.8 - 0.4) / 2 = 0.2.
    EXPECT_NEAR (yAt (0.5f / 17.0f, false, false), plot.y (0.2f), 1e-4f); // the mean of both
    // Unipolar folds -1..1 into 0..1: (0.8 + 1) / 2 = 0.9. The negative flag then mirrors that to
    // -0.9.
    EXPECT_NEAR (yAt (0.0f, true, false), plot.y (0.9f), 1e-4f);
    EXPECT_NEAR (yAt (0.0f, true, true), plot.y (-0.9f), 1e-4f);
    EXPECT_NEAR (yAt (1.0f, false, false), plot.y (0.0f), 1e-4f); // the last shape alone
    // A position below the range is held at 0 and gives shape 0, so no shape before the first is
    // asked for.
    EXPECT_NEAR (yAt (-3.0f, false, false), plot.y (0.8f), 1e-4f);

    // 97 points from x 5.5 to 86.5.
    const auto path = vel::ui::LfoScope::curve (plot, 0.0f, false, false, shapes);
    EXPECT_FLOAT_EQ (path.getBounds().getX(), 5.5f);
    EXPECT_FLOAT_EQ (path.getBounds().getRight(), 86.5f);
}
} // namespace

namespace
{
TEST (LfoBoxes, ControlsSitInTheirPlacesWithTheirTooltips)
{
    editortest::EditorRig rig;
    struct Control
    {
        const char* id;
        juce::Rectangle<int> bounds;
        const char* tooltip;
    };
    const juce::String polarityTip = "uni: the lfo pushes one way from where the knob sits (depth left of 0 pushes "
                                     "down). bi: it swings both ways around the knob";
    for (int box = 0; box < 2; ++box)
    {
        const int x0 = 272 * box;
        const juce::String b = "box" + juce::String (box) + ".";
        // Places are relative to the box's left edge, so box 1's page switch starts at 272 + 50 =
        // 322. A null tooltip stands for the long polarity text above.
        const Control controls[]{
            { "page", { x0 + 50, 445, 32, 14 }, "this box holds two lfos. pick which one it shows" },
            { "polarity", { x0 + 126, 445, 36, 14 }, nullptr },
            { "sync", { x0 + 166, 445, 30, 14 }, "lock this lfo to the host tempo" },
            { "assign", { x0 + 200, 445, 34, 14 }, "click, then click knobs to assign them to this lfo" },
            { "clear", { x0 + 238, 445, 30, 14 }, "remove every knob from this lfo" },
        };
        for (const auto& c : controls)
        {
            auto* control = rig.find (b + c.id);
            // Asserted because the lines below dereference the control.
            ASSERT_NE (control, nullptr) << b << c.id;
            EXPECT_EQ (control->getBounds(), c.bounds) << b << c.id;
            EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient*> (control)->getTooltip(),
                       c.tooltip != nullptr ? juce::String (c.tooltip) : polarityTip)
                << b << c.id;
        }
    }
    const char* const shapes[]{ "lfo1Morph", "lfo2Morph", "lfo3Morph", "lfo4Morph" };
    const char* const depths[]{ "lfo1Depth", "lfo2Depth", "lfo3Depth", "lfo4Depth" };
    for (int i = 0; i < 4; ++i)
    {
        // The remainder picks the box: lfo3 (i = 2) falls in box 0 and lfo4 (i = 3) in box 1, on
        // top of lfo1 and lfo2. Knobs of the hidden page are laid out too, so their bounds can be
        // checked without switching.
        const int x0 = 272 * (i % 2);
        EXPECT_EQ (rig.find (shapes[i])->getBounds(), juce::Rectangle<int> (x0 + 20, 465, 44, 57)) << i;
        EXPECT_EQ (rig.find (depths[i])->getBounds(), juce::Rectangle<int> (x0 + 124, 465, 44, 57)) << i;
        EXPECT_EQ (rig.get<vorla::ui::KnobView> (shapes[i]).getLabel(), "shape");
    }
    // The scope lets clicks through to what lies below it.
    auto* scope = rig.find ("lfo1a.scope");
    EXPECT_EQ (scope->getBounds(), juce::Rectangle<int> (176, 465, 92, 44));
    // A new editor shows page a, so this scope is visible. That matters, since getComponentAt
    // passes over hidden components and the check would then prove nothing.
    EXPECT_NE (rig.editor->getComponentAt (rig.centreOf ("lfo1a.scope").roundToInt()), scope);
}
} // namespace

namespace
{
TEST (LfoBoxes, PagesFromAStateRestoredWhileTheEditorIsOpen)
{
    VelmoraProcessor source;
    source.lfoPages[0].store (1);
    source.lfoPages[1].store (1);
    // LFO 3 belongs to page b of box 0, so both the restored page and its mark can be checked on
    // the same switch.
    source.lfoAssign[(size_t) vel::params::modTargetIndex (vel::params::id::decay)].store (3);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    editortest::EditorRig rig;
    // Confirms the editor starts on page a, so that page b further down can come only from the
    // restored state.
    EXPECT_TRUE (rig.find ("lfo1a.scope")->isVisible());
    rig.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    rig.editor->timerCallback();
    EXPECT_TRUE (rig.find ("lfo1b.scope")->isVisible());
    EXPECT_TRUE (rig.find ("lfo2b.scope")->isVisible());
    EXPECT_FALSE (rig.find ("lfo1a.scope")->isVisible());
    EXPECT_TRUE (rig.get<vorla::ui::PageSwitch> ("box0.page").isActive (1));
    // The knob reports its LFO with the same numbering from 1 that lfoAssign uses.
    EXPECT_EQ (rig.get<vorla::ui::KnobView> ("decay").lfoIndex(), 3);
}
} // namespace
