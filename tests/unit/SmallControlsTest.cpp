// The small controls, through mouse, wheel and keyboard events on real
// components: SegView's click positions, disabled items, the wheel's step
// rule and its sliding selection; SmallButton's release outside and press
// animation; DropView's menu; the page and polarity switches; and what each
// tells screen readers. Every gesture begun is ended.
#include "ControlTestSupport.h"

#include "kit/ui/DropView.h"
#include "kit/ui/PageSwitch.h"
#include "kit/ui/Panel.h"
#include "kit/ui/PolaritySwitch.h"
#include "kit/ui/SegView.h"
#include "kit/ui/SignatureView.h"
#include "kit/ui/SmallButton.h"
#include "kit/ui/TextEditorStyle.h"
#include "kit/ui/TitleView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using controltest::ParameterLog;
using controltest::Pointer;

// Fixture for the views that share no setup: its tests build their own from the theme and
// processor that ThemedTest supplies.
struct KitViewTest : controltest::ThemedTest
{
};

int indexOf (const juce::AudioParameterChoice& p)
{
    return p.getIndex();
}

//==============================================================================
struct SegTest : controltest::ThemedTest
{
    // Declaration order matters here: seg and log are built from shape, and pointer from seg.
    // Destruction runs in reverse, so pointer and log go before the view and parameter they were
    // given.
    juce::AudioParameterChoice& shape = *processor.shape;
    vorla::ui::SegView seg{ theme, shape, "", { "sine", "tri", "saw" } };
    ParameterLog log{ shape };
    Pointer pointer{ seg };

    // Three items over 90 pixels make slots 30 wide, the figure behind the click positions in the
    // tests below.
    SegTest() { seg.setBounds (0, 0, 90, 20); }

    // Puts the parameter at a known index. The assignment itself can notify listeners, so the log
    // is cleared afterwards; what it then holds comes from the gesture under test.
    void select (int k)
    {
        shape = k;
        log.clear();
    }

    // A host records automation between a begin and an end, so the counts must match and no value
    // may arrive outside such a pair. Equal counts alone would also hold for no gesture, which is
    // why tests check begins separately.
    void expectGesturesClosed() const
    {
        EXPECT_EQ (log.begins, log.ends);
        EXPECT_EQ (log.changesOutside, 0);
    }
};

TEST_F (SegTest, ClickSelectsTheSegmentUnderThePointer)
{
    struct Click
    {
        float x;
        int expected;
    };
    // The values sit on both sides of the slot borders. A border belongs to the slot on its right:
    // 29.9 is item 0 and 30.0 is item 1, while 59.0 is still item 1 and 60.0 is item 2.
    const Click clicks[] = { { 59.0f, 1 }, { 89.0f, 2 }, { 0.0f, 0 }, { 30.0f, 1 }, { 29.9f, 0 }, { 60.0f, 2 } };
    for (const auto& c : clicks)
    {
        // Starts on a different item from the expected one, so the click has to change the value
        // and open exactly one gesture.
        select (c.expected == 0 ? 2 : 0);
        pointer.click ({ c.x, 10.0f });
        EXPECT_EQ (indexOf (shape), c.expected) << "x " << c.x;
        EXPECT_EQ (log.begins, 1);
        expectGesturesClosed();
    }
}

TEST_F (SegTest, ClicksOnDisabledItemsOrOutsideTheBoxChangeNothing)
{
    seg.isDisabled = [] (int k) { return k == 1; };
    select (0);
    pointer.click ({ 45.0f, 10.0f });
    pointer.click ({ 45.0f, 25.0f });
    EXPECT_EQ (indexOf (shape), 0);
    EXPECT_TRUE (log.values.empty());
    // Checked apart from the values, because a gesture opened and closed without a change would
    // leave the value list empty and still reach the host.
    EXPECT_EQ (log.begins, 0);
}

TEST_F (SegTest, WithALabelTheBoxSitsBelowIt)
{
    vorla::ui::SegView labelled (theme, shape, "shape", { "sine", "tri", "saw" });
    labelled.setBounds (0, 0, 90, 44);
    // The label takes the top 14 pixels, so of the 44 given the box keeps 44 - 14 = 30, starting
    // at y 14.
    EXPECT_EQ (labelled.boxArea(), juce::Rectangle<float> (0.0f, 14.0f, 90.0f, 30.0f));
    select (0);
    Pointer p (labelled);
    p.click ({ 80.0f, 5.0f }); // the label row
    EXPECT_EQ (indexOf (shape), 0);
    // Same x as the click before, in the third slot (60 to 90). Only y differs, so the label row
    // alone explains why the first click did nothing.
    p.click ({ 80.0f, 30.0f });
    EXPECT_EQ (indexOf (shape), 2);
}

TEST_F (SegTest, WheelStepsSkipDisabledItemsAndStopAtTheEnds)
{
    seg.isDisabled = [] (int k) { return k == 1; };
    select (0);
    // A negative delta steps towards the first item. At index 0 there is nothing below, so the
    // selection neither wraps round to 2 nor sends a value.
    pointer.wheel (-1.0f);
    EXPECT_EQ (indexOf (shape), 0);
    EXPECT_TRUE (log.values.empty());

    // Waits out the 180 ms step interval, so the next wheel event is accepted whether or not the
    // fruitless one before it counted as a step.
    juce::Thread::sleep (200);
    // From 0 the next item, 1, is disabled, so a single step lands on 2, within one gesture.
    pointer.wheel (1.0f);
    EXPECT_EQ (indexOf (shape), 2);
    EXPECT_EQ (log.begins, 1);
    expectGesturesClosed();
}

TEST_F (SegTest, WheelTakesOneStepPer180Milliseconds)
{
    select (0);
    pointer.wheel (0.01f); // below the dead zone, and not counted as a step
    pointer.wheel (0.5f);
    EXPECT_EQ (indexOf (shape), 1);
    juce::Thread::sleep (100);
    pointer.wheel (0.5f);
    EXPECT_EQ (indexOf (shape), 1);
    // This event comes about 220 ms after the accepted step but only 120 ms after the ignored one.
    // It must be taken, so an ignored event may not restart the 180 ms interval.
    juce::Thread::sleep (120);
    pointer.wheel (0.5f);
    EXPECT_EQ (indexOf (shape), 2);
    expectGesturesClosed();
}

// The selection has a drawn position apart from the index: a paint after a change starts the
// timer, and the timer callback then moves the position until it lands on the new index.
TEST_F (SegTest, HostChangeSlidesTheSelectionAFixedStepPerTick)
{
    select (0);
    (void) controltest::render (seg);
    EXPECT_EQ (seg.getPosition(), 0.0f);
    EXPECT_FALSE (seg.isTimerRunning());

    // Index 2 of three choices is 1.0 in normalised form. The value is set on the parameter and
    // not through the view, as a host would do it.
    shape.setValueNotifyingHost (shape.convertTo0to1 (2.0f));
    (void) controltest::render (seg);
    EXPECT_TRUE (seg.isTimerRunning());

    // The callback is called by hand, so the count of ticks does not depend on real time or on a
    // running message loop.
    seg.timerCallback();
    EXPECT_FLOAT_EQ (seg.getPosition(), 0.114285715f);
    // Starts at 1 for the tick already made above. The limit of 100 ends the loop, and fails the
    // count below, should the slide never land.
    int ticks = 1;
    while (seg.isTimerRunning() && ticks < 100)
    {
        seg.timerCallback();
        ++ticks;
    }
    // 2 / 0.114285715 = 17.5: seventeen steps, then the landing.
    EXPECT_EQ (ticks, 18);
    // Compared exactly: after seventeen steps the position is about 1.943, and the last tick must
    // set the target itself, not add a rounded step.
    EXPECT_EQ (seg.getPosition(), 2.0f);
}

TEST_F (SegTest, ShownIndexOverridesTheParameterUnlessNegative)
{
    select (0);
    int shown = 2;
    // The callback is asked again at each call of currentIndex, so changing the captured variable
    // is enough to change the answer.
    seg.shownIndex = [&shown] { return shown; };
    EXPECT_EQ (seg.currentIndex(), 2);
    shown = -1;
    EXPECT_EQ (seg.currentIndex(), 0);
}

TEST_F (SegTest, KeysAndScreenReadersChooseEnabledItems)
{
    seg.isDisabled = [] (int k) { return k == 1; };
    select (0);
    // The key skips the disabled item as the wheel does, going from 0 to 2, and returns true to
    // show that the key was used.
    EXPECT_TRUE (seg.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (indexOf (shape), 2);

    auto handler = seg.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    // The view was built with an empty label, so this title has to come from somewhere other than
    // the label.
    EXPECT_EQ (handler->getTitle(), "shape");
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getCurrentValueAsString(), "saw");
    // The value interface counts items from zero, so 1.0 means "tri". The disabled rule holds on
    // this path too, and the parameter stays at 2.
    value->setValue (1.0); // disabled
    EXPECT_EQ (indexOf (shape), 2);
    // Text is matched to an item name and ends in the same kind of closed gesture as a click.
    value->setValueAsString ("sine");
    EXPECT_EQ (indexOf (shape), 0);
    expectGesturesClosed();
}

//==============================================================================
struct ButtonTest : controltest::ThemedTest
{
    vorla::ui::SmallButton button{ theme, "save" };
    Pointer pointer{ button };
    int presses = 0, releases = 0, clicks = 0;

    // The three callbacks are counted separately, so a test can tell a release that was a click
    // from one that was not. They capture the fixture, which outlives the button it owns.
    ButtonTest()
    {
        button.setBounds (0, 0, 40, 16);
        button.onPress = [this] { ++presses; };
        button.onRelease = [this] { ++releases; };
        button.onClick = [this] { ++clicks; };
    }
};

TEST_F (ButtonTest, ReleaseOutsideCallsOnReleaseButNotOnClick)
{
    pointer.down ({ 20.0f, 8.0f });
    EXPECT_TRUE (button.isDown());
    // The button is 40 wide, so x 60 is outside. The press still has to be closed with onRelease,
    // or an owner that acts while the button is held would never hear of its end.
    pointer.up ({ 60.0f, 8.0f });
    EXPECT_EQ (presses, 1);
    EXPECT_EQ (releases, 1);
    EXPECT_EQ (clicks, 0);

    pointer.click ({ 20.0f, 8.0f });
    // Two because the counters carry on from the release outside; the click adds one release and
    // the first onClick.
    EXPECT_EQ (releases, 2);
    EXPECT_EQ (clicks, 1);
}

TEST_F (ButtonTest, ButtonDeletedByItsReleaseCallbackIsNotTouchedAgain)
{
    auto owned = std::make_unique<vorla::ui::SmallButton> (theme, "close");
    owned->setBounds (0, 0, 40, 16);
    // The callback destroys the button while its own mouse handler is still running. After
    // onRelease returns, the handler must therefore not read any member unless it knows the button
    // still exists.
    owned->onRelease = [&owned] { owned.reset(); };
    owned->onClick = [this] { ++clicks; };
    Pointer p (*owned);
    p.down ({ 10.0f, 8.0f });
    p.up ({ 10.0f, 8.0f });
    EXPECT_EQ (owned, nullptr);
    // The pointer was released inside, which would normally be a click. Zero shows that onRelease
    // runs first and that onClick is dropped once the button is gone.
    EXPECT_EQ (clicks, 0);
}

TEST_F (ButtonTest, PressSinksInFourTicksAndRisesAgain)
{
    pointer.down ({ 20.0f, 8.0f });
    // Steps of about 0.267: three of them reach 0.8, and the fourth would give 1.067 but is held
    // at 1, where the timer stops.
    const float expected[] = { 0.26666668f, 0.53333336f, 0.8f, 1.0f };
    for (auto e : expected)
    {
        EXPECT_TRUE (button.isTimerRunning());
        button.timerCallback();
        EXPECT_FLOAT_EQ (button.getPressAmount(), e);
    }
    EXPECT_FALSE (button.isTimerRunning());

    // The way back takes the same four ticks, the last one held at exactly 0.
    pointer.up ({ 20.0f, 8.0f });
    for (int i = 0; i < 4; ++i)
        button.timerCallback();
    EXPECT_EQ (button.getPressAmount(), 0.0f);
    EXPECT_FALSE (button.isTimerRunning());
}

TEST_F (ButtonTest, KeysAndScreenReadersPressIt)
{
    EXPECT_TRUE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    auto handler = button.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (handler->getTitle(), "save");
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    // One press by key and one by screen reader. Both go through the full sequence of press,
    // release and click, so an owner using any of the three callbacks is served.
    EXPECT_EQ (presses, 2);
    EXPECT_EQ (releases, 2);
    EXPECT_EQ (clicks, 2);

    EXPECT_FALSE (handler->getCurrentState().isChecked());
    button.setOn (true);
    // The handler made before setOn reports the new state, so it asks the button each time and
    // keeps no copy.
    EXPECT_TRUE (handler->getCurrentState().isChecked());
}

//==============================================================================
// A DropView whose menu answers at once instead of opening a window.
struct AnsweringDropView : vorla::ui::DropView
{
    using vorla::ui::DropView::DropView;

    int shown = 0;
    int minimumWidth = 0;
    std::function<void (int)> answer;

    // Stands in for the menu window: it keeps the completion callback so that a test can choose
    // when to answer and with which id. Ids start at 1, and 0 means the menu was dismissed.
    void showMenu (juce::PopupMenu, const juce::PopupMenu::Options& options, std::function<void (int)> done) override
    {
        ++shown;
        minimumWidth = options.getMinimumWidth();
        answer = std::move (done);
    }
};

struct DropTest : controltest::ThemedTest
{
    juce::AudioParameterChoice& shape = *processor.shape;
    AnsweringDropView drop{ theme, shape, "shape" };
    ParameterLog log{ shape };
    Pointer pointer{ drop };

    DropTest() { drop.setBounds (0, 0, 70, 30); }
};

TEST_F (DropTest, MenuListsTheValuesWithTheCurrentOneTicked)
{
    shape = 1;
    auto menu = drop.buildMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    juce::StringArray names;
    juce::Array<int> ids, ticked;
    while (it.next())
    {
        auto& item = it.getItem();
        names.add (item.text);
        ids.add (item.itemID);
        if (item.isTicked)
            ticked.add (item.itemID);
        EXPECT_TRUE (item.isEnabled);
    }
    EXPECT_EQ (names, (juce::StringArray{ "sine", "tri", "saw" }));
    // Ids are the index plus one, because a popup menu keeps 0 for "nothing chosen". Index 1 is
    // therefore ticked under id 2.
    EXPECT_EQ (ids, (juce::Array<int>{ 1, 2, 3 }));
    EXPECT_EQ (ticked, (juce::Array<int>{ 2 }));
}

TEST_F (DropTest, ClickOnTheFieldOpensTheMenuAndAChoiceIsSent)
{
    shape = 0;
    log.clear();
    // The view is 30 high with the label at the top: y 5 is on the label and opens nothing, y 20
    // is on the field.
    pointer.click ({ 35.0f, 5.0f }); // the label
    EXPECT_EQ (drop.shown, 0);
    pointer.click ({ 35.0f, 20.0f });
    ASSERT_EQ (drop.shown, 1);
    // The menu is asked to be at least as wide as the view, 70 pixels.
    EXPECT_EQ (drop.minimumWidth, 70);

    // Id 3 goes back to index 3 - 1 = 2.
    drop.answer (3);
    EXPECT_EQ (shape.getIndex(), 2);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
}

TEST_F (DropTest, DismissedMenuSendsNothing)
{
    shape = 1;
    log.clear();
    pointer.click ({ 35.0f, 20.0f });
    ASSERT_EQ (drop.shown, 1);
    // Taking 0 through the same subtraction would give index -1, so a dismissal has to be caught
    // before a gesture is begun.
    drop.answer (0);
    EXPECT_EQ (shape.getIndex(), 1);
    EXPECT_TRUE (log.values.empty());
    EXPECT_EQ (log.begins, 0);
}

// A real menu can close after its view has been deleted, so the completion callback must check
// that the view still exists before using it.
TEST_F (DropTest, AnswerAfterTheViewIsGoneIsIgnored)
{
    std::function<void (int)> late;
    {
        AnsweringDropView gone (theme, shape, "shape");
        gone.setBounds (0, 0, 70, 30);
        Pointer (gone).click ({ 35.0f, 20.0f });
        // Copied out, since the member dies with the view at the end of this block.
        late = gone.answer;
    }
    log.clear();
    late (3);
    EXPECT_TRUE (log.values.empty());
}

TEST_F (DropTest, HoverAndScreenReaders)
{
    pointer.enter ({ 35.0f, 20.0f });
    EXPECT_TRUE (drop.isOver());
    pointer.exit ({ 35.0f, 20.0f });
    EXPECT_FALSE (drop.isOver());

    shape = 2;
    auto handler = drop.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (handler->getTitle(), "shape");
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "saw");
    // The screen reader's action ends in the same showMenu as a click, which is why the counter
    // sees it.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::showMenu));
    EXPECT_EQ (drop.shown, 1);
    // Here 0.0 is a plain index and selects the first item, unlike the menu's answer, where 0
    // means dismissed.
    handler->getValueInterface()->setValue (0.0);
    EXPECT_EQ (shape.getIndex(), 0);
}

//==============================================================================
struct PolarityCase
{
    bool unipolar;
    float x;
    int expectedCall; // -1 none, 1 uni, 0 bi
};

// Lets GoogleTest name the failing case in words instead of printing its raw bytes.
std::ostream& operator<< (std::ostream& os, const PolarityCase& c)
{
    return os << (c.unipolar ? "uni" : "bi") << " pressed at " << c.x;
}

struct PolarityPress : controltest::ThemedTest, ::testing::WithParamInterface<PolarityCase>
{
};

// The switch only asks: a press on the half not in use calls onChange with the wanted side, and a
// press on the side already set calls nothing.
TEST_P (PolarityPress, PressOnTheOtherHalfAsksTheOwner)
{
    const auto c = GetParam();
    vorla::ui::PolaritySwitch polarity (theme);
    polarity.setBounds (0, 0, 40, 14);
    polarity.setUnipolar (c.unipolar);
    std::vector<bool> calls;
    polarity.onChange = [&calls] (bool uni) { calls.push_back (uni); };

    Pointer (polarity).down ({ c.x, 7.0f });
    if (c.expectedCall < 0)
        EXPECT_TRUE (calls.empty());
    else
        EXPECT_EQ (calls, (std::vector<bool>{ c.expectedCall == 1 }));
    EXPECT_EQ (polarity.isUnipolar(), c.unipolar); // the owner changes it, not the switch
}

// The switch is 40 wide, so the halves meet at 20: 19.9 is still the "uni" half and 20.0 already
// belongs to "bi".
INSTANTIATE_TEST_SUITE_P (Cases, PolarityPress,
                          ::testing::Values (PolarityCase{ true, 5.0f, -1 }, PolarityCase{ true, 30.0f, 0 },
                                             PolarityCase{ false, 30.0f, -1 }, PolarityCase{ false, 19.9f, 1 },
                                             PolarityCase{ false, 20.0f, -1 }));

TEST_F (KitViewTest, PolaritySwitchTellsScreenReadersItsSide)
{
    vorla::ui::PolaritySwitch polarity (theme);
    polarity.setUnipolar (true);
    // Starts as true so that the false expected below can only come from the callback: toggling
    // from "uni" asks for "bi".
    bool asked = true;
    polarity.onChange = [&asked] (bool uni) { asked = uni; };
    auto handler = polarity.createAccessibilityHandler();
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "uni");
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_FALSE (asked);
}

//==============================================================================
struct PageTest : controltest::ThemedTest
{
    vorla::ui::PageSwitch pages{ theme };
    int page = 0;
    std::vector<int> selected;
    bool bActive = false;

    PageTest()
    {
        pages.setBounds (0, 0, 30, 14);
        pages.accentA = 0;
        pages.accentB = 2;
        pages.currentPage = [this] { return page; };
        pages.onSelect = [this] (int q) { selected.push_back (q); };
        // Page 0 counts as active throughout, and page 1 only once a test sets bActive.
        pages.isActive = [this] (int q) { return q == 0 || bActive; };
    }
};

TEST_F (PageTest, ClickHalvesSelectPages)
{
    Pointer p (pages);
    p.click ({ 14.9f, 7.0f });
    p.click ({ 15.0f, 7.0f });
    // Starts a new pointer gesture at x 40, beyond the 30 pixel width; no third selection may
    // follow. The first click shows that choosing the current page is still reported, as page
    // stays 0.
    p.click ({ 40.0f, 7.0f }); // released outside
    EXPECT_EQ (selected, (std::vector<int>{ 0, 1 }));
}

TEST_F (PageTest, LetterColoursFollowPageActivityAndAccents)
{
    const auto& palette = theme.palette;
    // The shown page uses the on-accent colour. Another page uses its accent's ink when active and
    // the plain segment text when not, and a pageColour callback replaces that ink. No paint is
    // needed in between, as the owner's callbacks are read directly.
    EXPECT_COLOUR (pages.letterColour (0), palette.onAccent.getARGB());
    EXPECT_COLOUR (pages.letterColour (1), palette.segmentText.getARGB());
    bActive = true;
    EXPECT_COLOUR (pages.letterColour (1), palette.accentInk[2].getARGB());
    page = 1;
    EXPECT_COLOUR (pages.letterColour (0), palette.accentInk[0].getARGB());
    pages.pageColour = [] (int) { return juce::Colour (0xFF123456); };
    EXPECT_COLOUR (pages.letterColour (0), 0xFF123456);
}

TEST_F (PageTest, SelectionSlidesToTheOwnersPageAndStops)
{
    (void) controltest::render (pages);
    EXPECT_EQ (pages.getPosition(), 0.0f);
    page = 1;
    (void) controltest::render (pages);
    ASSERT_TRUE (pages.isTimerRunning());
    int ticks = 0;
    while (pages.isTimerRunning() && ticks < 100)
    {
        pages.timerCallback();
        ++ticks;
    }
    // Eight steps reach about 0.914, and the ninth lands on 1 exactly.
    EXPECT_EQ (ticks, 9); // 1 / 0.114285715 = 8.75
    EXPECT_EQ (pages.getPosition(), 1.0f);
}

//==============================================================================
TEST_F (KitViewTest, TitleAndSignatureClickOnlyWhenReleasedInside)
{
    vorla::ui::TitleView title (theme, "velmora");
    vorla::ui::SignatureView signature (theme);
    int clicks = 0;
    title.onClick = signature.onClick = [&clicks] { ++clicks; };
    // Each view gets one click inside and one press released at x 90, outside its 80 pixels, so
    // two views give two clicks in total.
    for (juce::Component* c : { static_cast<juce::Component*> (&title), static_cast<juce::Component*> (&signature) })
    {
        c->setBounds (0, 0, 80, 24);
        Pointer p (*c);
        p.click ({ 10.0f, 10.0f });
        p.down ({ 10.0f, 10.0f });
        p.up ({ 90.0f, 10.0f });
    }
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (signature.createAccessibilityHandler()->getTitle(), "vorla.music");
    EXPECT_EQ (title.createAccessibilityHandler()->getTitle(), "velmora");
}

TEST_F (KitViewTest, StyledTextEditorTakesThePalette)
{
    juce::TextEditor editor;
    editor.setText ("abc", false);
    vorla::ui::styleTextEditor (editor, theme, 8.47f);
    const auto& p = theme.palette;
    EXPECT_COLOUR (editor.findColour (juce::TextEditor::backgroundColourId), p.field.getARGB());
    EXPECT_COLOUR (editor.findColour (juce::TextEditor::focusedOutlineColourId), p.focus.getARGB());
    // The selection highlight is the focus colour at alpha 0x59, 89 of 255, so the text beneath
    // stays readable.
    EXPECT_COLOUR (editor.findColour (juce::TextEditor::highlightColourId),
                   p.focus.withAlpha ((juce::uint8) 0x59).getARGB());
    EXPECT_COLOUR (editor.findColour (juce::CaretComponent::caretColourId), p.text.getARGB());
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 8.47f);
}
} // namespace

namespace
{
TEST_F (KitViewTest, PanelShadowsFollowVisibleDescendantsInTheirAccent)
{
    const auto& p = theme.palette;
    juce::Component root, holder, hiddenHolder;
    root.setBounds (0, 0, 200, 100);
    holder.setBounds (100, 0, 100, 100);
    hiddenHolder.setBounds (0, 50, 100, 50);
    root.addAndMakeVisible (holder);
    // Added without being made visible. The panel inside it is visible by its own flag, so a check
    // of that flag alone would wrongly draw its shadow.
    root.addChildComponent (hiddenHolder);

    // The first panel keeps its default accent, whose shadow is expected in the palette's teal.
    vorla::ui::Panel teal (theme, "a"), pink (theme, "b"), nested (theme, "c"), hidden (theme, "d");
    pink.accentIndex = 0;
    nested.accentIndex = 7; // clamped to the fourth accent
    teal.setBounds (10, 10, 30, 30);
    pink.setBounds (50, 10, 30, 30);
    // Its holder starts at x 100, so the shadow lands at 110 only if positions are converted
    // through the parents into root's coordinates.
    nested.setBounds (10, 10, 30, 30); // at (110, 10) in root
    hidden.setBounds (10, 10, 30, 30);
    for (auto* c : { &teal, &pink })
        root.addAndMakeVisible (c);
    holder.addAndMakeVisible (nested);
    hiddenHolder.addAndMakeVisible (hidden);

    const auto image =
        kittest::render (200, 100, [&] (juce::Graphics& g) { vorla::ui::paintPanelShadows (g, root, root); });

    // The dots of each shadow show in the 2.5-pixel strip past the panel's bottom edge.
    auto strip = [] (int x, int y) { return juce::Rectangle<int> (x + 3, y + 30, 26, 3); };
    EXPECT_LE (kittest::rgbDistance (controltest::strongestPixel (image, strip (10, 10)), p.teal), 8);
    EXPECT_LE (kittest::rgbDistance (controltest::strongestPixel (image, strip (50, 10)), p.accent[0]), 8);
    EXPECT_LE (kittest::rgbDistance (controltest::strongestPixel (image, strip (110, 10)), p.accent[3]), 8);
    // The hidden panel would cover y 60 to 90 here. The visible shadows above end near y 42.5, so
    // any pixel found in this area would be its own.
    EXPECT_EQ (controltest::strongestPixel (image, { 0, 55, 100, 45 }).getAlpha(), 0);
}

TEST_F (KitViewTest, SegmentLettersShowSelectionAndDisabledItems)
{
    const auto& p = theme.palette;
    auto& shape = *processor.shape;
    // Set before the view is built. Only one render follows and no tick is run, so the selection
    // must already stand on slot 0 at the first paint.
    shape = 0;
    vorla::ui::SegView seg (theme, shape, "", { "sine", "tri", "saw" });
    seg.setBounds (0, 0, 90, 20);
    seg.isDisabled = [] (int k) { return k == 2; };
    const auto image = controltest::render (seg);

    // Inside each slot the letters are the pixels furthest from the slot's fill.
    auto letters = [&image] (int slot, juce::Colour fill)
    {
        juce::Colour best = fill;
        for (int y = 4; y < 16; ++y)
            for (int x = slot * 30 + 4; x < slot * 30 + 26; ++x)
                if (kittest::rgbDistance (image.getPixelAt (x, y), fill) > kittest::rgbDistance (best, fill))
                    best = image.getPixelAt (x, y);
        return best;
    };
    // The limit of 40 is looser than the 8 used for shadows, since small antialiased letters may
    // hold no pixel of the full ink colour.
    EXPECT_LE (kittest::rgbDistance (letters (0, p.teal), p.onAccent), 40);
    EXPECT_LE (kittest::rgbDistance (letters (1, p.field), p.segmentText), 40);
    EXPECT_LE (kittest::rgbDistance (letters (2, p.field), p.segmentDisabled), 40);
}
} // namespace
