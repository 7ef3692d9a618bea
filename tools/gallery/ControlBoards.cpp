// The kit's own controls in their states: small buttons, segments, drop-downs,
// the page and polarity switches, panels with their shadows, the title and
// signature, and the knob idle, hovered, typed into and under each LFO.
#include "Gallery.h"

#include "kit/ui/DropView.h"
#include "kit/ui/KnobView.h"
#include "kit/ui/PageSwitch.h"
#include "kit/ui/Panel.h"
#include "kit/ui/PolaritySwitch.h"
#include "kit/ui/SegView.h"
#include "kit/ui/SignatureView.h"
#include "kit/ui/SmallButton.h"
#include "kit/ui/TitleView.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace gallery
{
namespace
{
    // A control of a fixed size in the top-left corner of its cell, with the
    // parameter it is bound to (if any), which outlives it.
    class Cell : public juce::Component
    {
    public:
        using Parameter = std::unique_ptr<juce::RangedAudioParameter>;

        // The factory runs once, inside the constructor, and gets a null pointer when the cell has
        // no parameter. The control keeps the size given here, however large the cell is.
        Cell (Parameter p, const std::function<std::unique_ptr<juce::Component> (juce::RangedAudioParameter*)>& make,
              int controlWidth, int controlHeight)
            : parameter (std::move (p))
            , control (make (parameter.get()))
            , width (controlWidth)
            , height (controlHeight)
        {
            addAndMakeVisible (*control);
        }

        void resized() override { control->setBounds (0, 0, width, height); }

        template <typename Control>
        Control& get()
        {
            // Casting to a reference throws std::bad_cast if the factory made another type, so a
            // mismatch shows up at once instead of as a null pointer.
            return dynamic_cast<Control&> (*control);
        }

    private:
        // Keep this declared before control. Members are initialised in this order, so make can
        // use the parameter, and destroyed in reverse, so the control goes first.
        Parameter parameter;
        std::unique_ptr<juce::Component> control;
        int width, height;
    };

    // Adds a cell to the board and returns its control.
    template <typename Control>
    Control& addCell (Board& board, const juce::String& caption, Cell::Parameter parameter, int w, int h,
                      const std::function<std::unique_ptr<Control> (juce::RangedAudioParameter*)>& make)
    {
        // Capturing make by reference is enough because Cell calls the wrapper during construction
        // and doesn't store it.
        auto cell = std::make_unique<Cell> (
            std::move (parameter), [&make] (juce::RangedAudioParameter* p) { return make (p); }, w, h);
        // Fetch the control before the cell is moved into the board. The reference stays valid for
        // as long as the board keeps the cell.
        auto& control = cell->template get<Control>();
        board.add (caption, std::move (cell));
        return control;
    }

    // Builds a single click without movement or modifier keys: the position and the mouse-down
    // position are both p, in the component's own coordinates. The handlers are then called
    // directly, so no real pointer is needed.
    juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> p)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time(), p, juce::Time(), 1, false);
    }

    Cell::Parameter floatParameter (float value)
    {
        auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "decay", 1 }, "decay",
                                                              juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f);
        // setValueNotifyingHost expects a normalised value. The range is 0 to 1, so 0.35 is the
        // same number either way; with another range the callers' values would need converting.
        p->setValueNotifyingHost (value);
        return p;
    }

    Cell::Parameter choiceParameter (const juce::StringArray& names, int index)
    {
        // The index is passed as the default, which a choice parameter starts at, so nothing has
        // to be set afterwards.
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ "choice", 1 }, "choice", names, index);
    }

    // Paints a component once offscreen, so that animated positions start.
    void paintOnce (juce::Component& c)
    {
        // The lower limit of 1 keeps the image valid for a component that has no size yet.
        juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }

    // Calls the timer callback by hand, so an animation moves on by an exact number of steps and
    // doesn't depend on the message loop or on real time.
    template <typename Control>
    void ticks (Control& c, int n)
    {
        for (int i = 0; i < n; ++i)
            c.timerCallback();
    }
} // namespace

std::unique_ptr<Board> smallButtonBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 4, 60, 18);
    struct State
    {
        const char* caption;
        bool lit, over, down, left;
    };
    const State states[] = { { "idle", false, false, false, false },       { "hover", false, true, false, false },
                             { "pressed", false, true, true, false },      { "lit", true, false, false, false },
                             { "lit, hover", true, true, false, false },   { "lit, pressed", true, true, true, false },
                             { "left-aligned", false, false, false, true } };
    // The board owns the buttons; these are plain pointers, each paired with a copy of its state,
    // so the second loop can set them up once they have been laid out.
    std::vector<std::pair<vorla::ui::SmallButton*, State>> made;
    for (const auto& s : states)
        made.emplace_back (&addCell<vorla::ui::SmallButton> (*board, s.caption, nullptr, 48, 16,
                                                             [&c, &s] (juce::RangedAudioParameter*) {
                                                                 return std::make_unique<vorla::ui::SmallButton> (
                                                                     c.theme, s.left ? "patch" : "save");
                                                             }),
                           s);
    // Lay out first, so that the controls already have their bounds when the mouse events and
    // ticks below reach them.
    board->layOut();
    for (auto& [button, s] : made)
    {
        button->setOn (s.lit);
        if (s.left)
            button->justification = juce::Justification::centredLeft;
        // Enter comes before down, as with a real pointer, which is why both pressed states also
        // set over.
        if (s.over)
            button->mouseEnter (eventOn (*button, { 4.0f, 4.0f }));
        if (s.down)
        {
            button->mouseDown (eventOn (*button, { 4.0f, 4.0f }));
            // No mouseUp follows, so the button is left held down while these steps run.
            ticks (*button, 8);
        }
    }
    return board;
}

std::unique_ptr<Board> segViewBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 4, 100, 44);
    const juce::StringArray names{ "strings", "pipes", "bars" };
    struct State
    {
        const char* caption;
        const char* label;
        int index;
        bool disabled;
        int slideTicks; // for a slide from item 1 to index: ticks run so far
    };
    const State states[] = { { "labelled", "model", 0, false, 0 },
                             { "no label", "", 1, false, 0 },
                             { "item 3 disabled", "model", 1, true, 0 },
                             { "sliding 1 to 3", "model", 2, false, 8 } };
    std::vector<std::pair<vorla::ui::SegView*, State>> made;
    // A sliding state starts its parameter at 0, not at its own index, so the slide has somewhere
    // to come from. A control with an empty label is 20 pixels high instead of 44, as *s.label
    // tests the first character.
    for (const auto& s : states)
        made.emplace_back (&addCell<vorla::ui::SegView> (
                               *board, s.caption, choiceParameter (names, s.slideTicks > 0 ? 0 : s.index), 100,
                               *s.label != 0 ? 44 : 20,
                               [&c, &s, &names] (juce::RangedAudioParameter* p)
                               { return std::make_unique<vorla::ui::SegView> (c.theme, *p, s.label, names); }),
                           s);
    board->layOut();
    for (auto& [seg, s] : made)
    {
        // Items count from 0, so 2 is the third one, "bars".
        if (s.disabled)
            seg->isDisabled = [] (int k) { return k == 2; };
        if (s.slideTicks > 0)
        {
            // The order matters: the first paint sees item 0, then shownIndex switches to the
            // target, and the second paint sees the new item before the ticks run. For "sliding 1
            // to 3" that means 0, then 2, then 8 steps.
            paintOnce (*seg);
            // The index is copied into the callback, since the control keeps it after this loop
            // and its list are gone.
            seg->shownIndex = [index = s.index] { return index; };
            paintOnce (*seg);
            ticks (*seg, s.slideTicks);
        }
    }
    return board;
}

std::unique_ptr<Board> dropViewBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 3, 100, 30);
    const juce::StringArray names{ "minor 9", "major 7 sharp 11 (long name)", "sus 4" };
    struct State
    {
        const char* caption;
        int index;
        bool over;
        bool leftLabel;
    };
    const State states[] = { { "idle", 0, false, false },
                             { "hover", 0, true, false },
                             { "long text, label left", 1, false, true } };
    std::vector<std::pair<vorla::ui::DropView*, State>> made;
    for (const auto& s : states)
        made.emplace_back (
            &addCell<vorla::ui::DropView> (*board, s.caption, choiceParameter (names, s.index), 90, 30,
                                           [&c] (juce::RangedAudioParameter* p)
                                           { return std::make_unique<vorla::ui::DropView> (c.theme, *p, "chord"); }),
            s);
    // As on the other boards, bounds come before the hover event, whose point (4, 20) lies inside
    // the 90 x 30 control.
    board->layOut();
    for (auto& [drop, s] : made)
    {
        if (s.leftLabel)
            drop->labelJustification = juce::Justification::centredLeft;
        if (s.over)
            drop->mouseEnter (eventOn (*drop, { 4.0f, 20.0f }));
    }
    return board;
}

std::unique_ptr<Board> switchBoard (Context& c)
{
    // The four page switches fill the first row of 4, and the two polarity switches start the
    // second.
    auto board = std::make_unique<Board> (c, 4, 60, 16);
    struct PageState
    {
        const char* caption;
        int page;
        bool bActive;
        int slideTicks;
    };
    const PageState pages[] = { { "page a", 0, false, 0 },
                                { "page a, b active", 0, true, 0 },
                                { "page b, a active", 1, false, 0 },
                                { "sliding to b", 1, true, 4 } };
    std::vector<std::pair<vorla::ui::PageSwitch*, PageState>> made;
    for (const auto& s : pages)
        made.emplace_back (
            &addCell<vorla::ui::PageSwitch> (*board, s.caption, nullptr, 30, 14,
                                             [&c] (juce::RangedAudioParameter*)
                                             { return std::make_unique<vorla::ui::PageSwitch> (c.theme); }),
            s);
    // These don't go into made: their one setting is applied in the factory, so nothing is left to
    // do after layout.
    for (const bool uni : { true, false })
        addCell<vorla::ui::PolaritySwitch> (*board, uni ? "polarity uni" : "polarity bi", nullptr, 40, 14,
                                            [&c, uni] (juce::RangedAudioParameter*)
                                            {
                                                auto p = std::make_unique<vorla::ui::PolaritySwitch> (c.theme);
                                                p->setUnipolar (uni);
                                                return p;
                                            });
    board->layOut();
    for (auto& [sw, s] : made)
    {
        sw->accentA = 0;
        sw->accentB = 1;
        // Page 0 always counts as active, while page 1 does so only if bActive is set. The state
        // is copied because the callback outlives made, and s = s is needed since C++17 lambdas
        // can't capture a structured binding directly.
        sw->isActive = [s = s] (int q) { return q == 0 || s.bActive; };
        if (s.slideTicks > 0)
        {
            sw->currentPage = [] { return 0; };
            paintOnce (*sw);
            ticks (*sw, s.slideTicks);
        }
        sw->currentPage = [page = s.page] { return page; };
    }
    return board;
}

namespace
{
    // Panels on paper with their shadows painted underneath, as an editor does.
    class PanelShelf : public juce::Component
    {
    public:
        explicit PanelShelf (Context& context)
            : theme (context.theme)
        {
            const char* titles[] = { "teal (none)", "pink", "violet", "yellow", "accent 4" };
            for (int i = 0; i < 5; ++i)
            {
                // The vector holds pointers, so a panel keeps its address when the vector grows,
                // and p stays valid.
                auto& p = *panels.emplace_back (std::make_unique<vorla::ui::Panel> (theme, titles[i]));
                // The first panel gets -1, which stands for no accent, and the others get 0 to 3,
                // so "accent 4" is index 3.
                p.accentIndex = i - 1;
                addAndMakeVisible (p);
            }
        }

        void resized() override
        {
            // Panels are 86 wide with gaps of 10. The fifth ends at 4 * 96 + 86 = 470, which
            // leaves 10 pixels at the right and 4 at the bottom of the 480 x 64 cell.
            for (size_t i = 0; i < panels.size(); ++i)
                panels[i]->setBounds (static_cast<int> (i) * 96, 0, 86, 60);
        }

        // JUCE paints a parent before its children, so whatever is drawn here ends up behind the
        // panels.
        void paint (juce::Graphics& g) override { vorla::ui::paintPanelShadows (g, *this, *this); }

    private:
        vorla::ui::Theme& theme;
        std::vector<std::unique_ptr<vorla::ui::Panel>> panels;
    };
} // namespace

std::unique_ptr<Board> panelBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 1, 480, 64);
    // The shelf is added without a Cell, so it fills the whole area below the caption and places
    // its own panels.
    board->add ("panels with their shadow accents", std::make_unique<PanelShelf> (c));
    board->layOut();
    return board;
}

std::unique_ptr<Board> titleBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 2, 120, 28);
    addCell<vorla::ui::TitleView> (*board, "title", nullptr, 120, 28,
                                   [&c] (juce::RangedAudioParameter*)
                                   { return std::make_unique<vorla::ui::TitleView> (c.theme, "velmora"); });
    // The signature is 20 pixels high in a cell of 28, so the 8 pixels below it stay empty.
    addCell<vorla::ui::SignatureView> (*board, "signature", nullptr, 120, 20,
                                       [&c] (juce::RangedAudioParameter*)
                                       { return std::make_unique<vorla::ui::SignatureView> (c.theme); });
    board->layOut();
    return board;
}

std::unique_ptr<Board> knobBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 6, 60, 62);
    struct State
    {
        const char* caption;
        float value;
        int lfo;
        float modulated;
        bool hover;
        bool typing;
    };
    // An lfo of 0 means none, and modulated is then ignored. The 12 states fill two rows of 6.
    const State states[] = {
        { "at 0", 0.0f, 0, 0.0f, false, false },         { "idle", 0.35f, 0, 0.0f, false, false },
        { "at 1", 1.0f, 0, 0.0f, false, false },         { "hover", 0.35f, 0, 0.0f, true, false },
        { "dragging", 0.6f, 0, 0.0f, true, false },      { "typing", 0.6f, 0, 0.0f, false, true },
        { "lfo 1", 0.4f, 1, 0.75f, false, false },       { "lfo 2", 0.4f, 2, 0.1f, false, false },
        { "lfo 3", 0.4f, 3, 0.75f, false, false },       { "lfo 4", 0.4f, 4, 0.1f, false, false },
        { "lfo 3, hover", 0.55f, 3, 0.2f, true, false }, { "lfo 1, hover", 0.55f, 1, 0.9f, true, false }
    };
    std::vector<std::pair<vorla::ui::KnobView*, State>> made;
    for (const auto& s : states)
        made.emplace_back (
            &addCell<vorla::ui::KnobView> (*board, s.caption, floatParameter (s.value), 50, 60,
                                           [&c] (juce::RangedAudioParameter* p)
                                           { return std::make_unique<vorla::ui::KnobView> (c.theme, *p, "decay"); }),
            s);
    board->layOut();
    for (auto& [knob, s] : made)
    {
        // Both callbacks are set together or not at all; without an LFO the knob keeps the ones it
        // was built with. They hold copies, as the knob outlives made.
        if (s.lfo > 0)
        {
            knob->lfoIndex = [n = s.lfo] { return n; };
            knob->modulatedValue = [m = s.modulated] { return m; };
        }
        if (s.hover)
            knob->mouseEnter (eventOn (*knob, { 25.0f, 29.0f }));
        // The caption itself selects this step, so renaming "dragging" in the table would silently
        // drop the press. The string_view makes the comparison use the text; two char pointers
        // would compare addresses.
        if (std::string_view (s.caption) == "dragging")
            knob->mouseDown (eventOn (*knob, { 25.0f, 29.0f }));
        if (s.typing)
            knob->beginTyping();
        // Every knob gets the same 8 steps, including the idle ones, and only after its callbacks,
        // hover, press or typing have been set.
        ticks (*knob, 8);
    }
    return board;
}
} // namespace gallery
