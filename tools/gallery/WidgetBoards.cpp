// JUCE's own widgets in the kit's look: popup menus, an alert window, text
// buttons, text fields, tooltips and the corner resizer.
#include "Gallery.h"

#include "kit/ui/LookDrawing.h"
#include "kit/ui/Riso.h"

namespace gallery
{
namespace
{
    // What one menu line passes to the look-and-feel. The rows are filled by position, so the
    // order of these fields matters. A row that gives a text alone is a plain active item.
    struct MenuRow
    {
        const char* text;
        const char* shortcut = "";
        bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false, header = false;
    };

    // Draws a whole menu by calling the look-and-feel's own drawing methods in turn, so no menu
    // has to be opened. The look is a parameter, which lets both looks be compared on identical
    // rows.
    void paintMenu (juce::Graphics& g, juce::Rectangle<float> area, juce::LookAndFeel& lf)
    {
        // Read the flags in field order: separator, active, highlighted, ticked, submenu, header.
        // For "dallas" they are false, true, true, true, which makes an active row that is both
        // highlighted and ticked. The row with empty texts is the separator.
        const std::vector<MenuRow> rows{
            { "patches", "", false, true, false, false, false, true },
            { "init", "", false, true, false, true },
            { "antwerp (highlighted)", "", false, true, true },
            { "dallas (ticked, highlighted)", "", false, true, true, true },
            { "save as...", "ctrl+S" },
            { "", "", true },
            { "more", "", false, true, false, false, true },
            { "inactive", "", false, false },
            { "inactive, highlighted", "", false, false, true },
        };
        constexpr int rowHeight = 20;
        const int w = juce::roundToInt (area.getWidth());
        // Nine rows of 20 plus 4 above and 4 below make 188, which fits the cell height of 190
        // that the board asks for. Another row would need a taller cell.
        const int h = rowHeight * static_cast<int> (rows.size()) + 8;
        juce::Graphics::ScopedSaveState s (g);
        // The background is drawn from the origin and the rows count from x 0, so the origin has
        // to be the cell's corner.
        g.setOrigin (area.getTopLeft().toInt());
        lf.drawPopupMenuBackground (g, w, h);
        int y = 4;
        for (const auto& row : rows)
        {
            const juce::Rectangle<int> r (0, y, w, rowHeight);
            // Headers have a drawing method of their own, so for such a row the other flags are
            // not looked at.
            if (row.header)
                lf.drawPopupMenuSectionHeader (g, r, row.text);
            else
                lf.drawPopupMenuItem (g, r, row.separator, row.active, row.highlighted, row.ticked, row.subMenu,
                                      row.text, row.shortcut, nullptr, nullptr);
            // The separator takes a full row too, which keeps the height computed above right.
            y += rowHeight;
        }
    }

    // An alert window's face as the look-and-feel draws it, with real buttons;
    // a real AlertWindow needs a desktop window, which a headless run lacks.
    class AlertFace : public juce::Component
    {
    public:
        AlertFace (Context& c, juce::String titleText, juce::String messageText)
            : context (c)
            , title (std::move (titleText))
            , message (std::move (messageText))
        {
            // The buttons are real children, so they are painted after paint() has drawn the box
            // and lie on top of it.
            for (auto* b : { &cancel, &save })
                addAndMakeVisible (b);
        }

        void resized() override
        {
            // The look decides the height, and both buttons are placed up from the bottom edge, 12
            // above it. At a width of 300, save spans x 214 to 288 and cancel 130 to 204, so 10 is
            // left between them and 12 at the right.
            const int h = context.kitLook.getAlertWindowButtonHeight();
            save.setBounds (getWidth() - 86, getHeight() - h - 12, 74, h);
            cancel.setBounds (getWidth() - 170, getHeight() - h - 12, 74, h);
        }

        void paint (juce::Graphics& g) override
        {
            juce::AttributedString text;
            // The two line breaks leave an empty line between the title and the message. Both
            // parts go into one text, so they wrap and flow together.
            text.append (title + "\n\n", context.kitLook.getAlertWindowTitleFont(),
                         context.kitLook.findColour (juce::AlertWindow::textColourId));
            text.append (message, context.kitLook.getAlertWindowMessageFont(),
                         context.kitLook.findColour (juce::AlertWindow::textColourId));
            // Keeps the text clear of the button row. At 300 by 130 this leaves 268 by 66, ending
            // at y 80; the buttons start at 118 minus their height, so they stay below the text up
            // to a height of 38.
            const auto area = getLocalBounds().reduced (16, 14).withTrimmedBottom (36);
            juce::TextLayout layout;
            // Wraps the text at the width of the area it is drawn into, so the two must stay the
            // same.
            layout.createLayout (text, static_cast<float> (area.getWidth()));
            vorla::ui::look::alertBox (g, getWidth(), getHeight(), area, layout, context.theme.palette);
        }

    private:
        // A reference, so the context must outlive the face. Fonts, colours and palette are looked
        // up through it at each paint.
        Context& context;
        juce::String title, message;
        juce::TextButton cancel{ "cancel" }, save{ "save" };
    };

    class WindowCorner : public juce::Component
    {
    public:
        // The corner is told to resize this component, and the null means that no constrainer
        // limits the size.
        explicit WindowCorner (Context& c)
            : context (c)
            , corner (this, nullptr)
        {
            addAndMakeVisible (corner);
        }
        void resized() override { corner.setBounds (getWidth() - 16, getHeight() - 16, 16, 16); }
        void paint (juce::Graphics& g) override
        {
            g.setColour (context.theme.palette.panel);
            g.fillRect (getLocalBounds());
            // Moved in by half a pixel so the line runs inside the component's edge instead of
            // being cut by it. The corner is a child and is painted over this.
            vorla::ui::riso::roughRoundedRectangle (g, getLocalBounds().toFloat().reduced (0.5f), 0.0f,
                                                    context.theme.palette.keyInk);
        }

    private:
        Context& context;
        juce::ResizableCornerComponent corner;
    };
} // namespace

std::unique_ptr<Board> popupMenuBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 2, 190, 190);
    // The capture refers to the caller's context, so the look is used when the cell paints, not
    // now.
    board->addPainted ("kit look", [&c] (juce::Graphics& g, juce::Rectangle<float> r) { paintMenu (g, r, c.kitLook); });
    board->addPainted ("product look",
                       [&c] (juce::Graphics& g, juce::Rectangle<float> r) { paintMenu (g, r, c.productLook); });
    board->layOut();
    return board;
}

std::unique_ptr<Board> alertWindowBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 1, 300, 130);
    board->add ("alert window",
                std::make_unique<AlertFace> (c, "replace patch?", "a patch called \"antwerp\" exists. save over it?"));
    board->layOut();
    return board;
}

std::unique_ptr<Board> textButtonBoard (Context& c)
{
    // Seven states in four columns give a row of four and a row of three.
    auto board = std::make_unique<Board> (c, 4, 90, 24);
    struct State
    {
        const char* caption;
        bool toggled;
        juce::Button::ButtonState state;
        // True unless given, so the last entry alone, with its fourth value false, shows a
        // disabled button.
        bool enabled = true;
    };
    for (const auto& s :
         { State{ "idle", false, juce::Button::buttonNormal }, State{ "hover", false, juce::Button::buttonOver },
           State{ "pressed", false, juce::Button::buttonDown }, State{ "lit", true, juce::Button::buttonNormal },
           State{ "lit, hover", true, juce::Button::buttonOver },
           State{ "lit, pressed", true, juce::Button::buttonDown },
           State{ "disabled", false, juce::Button::buttonNormal, false } })
    {
        auto& button =
            dynamic_cast<juce::Button&> (board->add (s.caption, std::make_unique<juce::TextButton> ("save")));
        // Lights the button without telling listeners, since no click took place.
        button.setToggleState (s.toggled, juce::dontSendNotification);
        button.setEnabled (s.enabled);
        // Last: adding and enabling recompute the state from the mouse.
        button.setState (s.state);
    }
    board->layOut();
    return board;
}

std::unique_ptr<Board> textFieldBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 4, 100, 20);
    // Both flags have defaults, so "idle" and "empty" are ordinary fields. The disabled entry has
    // to spell out false for read-only to reach the second flag.
    struct State
    {
        const char* caption;
        const char* text;
        bool readOnly = false, enabled = true;
    };
    for (const auto& s : { State{ "idle", "antwerp" }, State{ "empty", "" }, State{ "read-only", "dallas", true },
                           State{ "disabled", "init", false, false } })
    {
        // Added first: a text editor colours its text as it is inserted,
        // from the look-and-feel it has then.
        auto& field = dynamic_cast<juce::TextEditor&> (board->add (s.caption, std::make_unique<juce::TextEditor>()));
        // Must come before the text: a text editor applies this font to text added later and
        // leaves what it already holds as it was.
        field.setFont (c.theme.font (8.47f));
        field.setIndents (3, 4);
        // The false keeps the editor from sending a change message.
        field.setText (s.text, false);
        field.setReadOnly (s.readOnly);
        field.setEnabled (s.enabled);
    }
    board->layOut();
    return board;
}

std::unique_ptr<Board> tooltipBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 2, 240, 150);
    board->addPainted ("tooltips (fitting, too long)",
                       [&c] (juce::Graphics& g, juce::Rectangle<float> r)
                       {
                           const juce::String tips[] = { "decay", "drag for fine with shift" };
                           for (int i = 0; i < 2; ++i)
                           {
                               // Saved anew in each pass, so the second tip is offset from the
                               // cell's corner and not from the first tip. They start at y 10 and
                               // 40.
                               juce::Graphics::ScopedSaveState s (g);
                               g.setOrigin (r.getTopLeft().toInt() + juce::Point<int> (8, 10 + 30 * i));
                               // Asked for the size alone; the position is not used. The parent
                               // area of 2000 by 2000 is large enough not to hem in these short
                               // tips.
                               const auto bounds = c.kitLook.getTooltipBounds (tips[i], {}, { 0, 0, 2000, 2000 });
                               c.kitLook.drawTooltip (g, tips[i], bounds.getWidth(), bounds.getHeight());
                           }
                           juce::Graphics::ScopedSaveState s (g);
                           g.setOrigin (r.getTopLeft().toInt() + juce::Point<int> (8, 70));
                           // Given a fixed box of 110 by 20 instead of measured bounds, to show a
                           // text that does not fit.
                           c.kitLook.drawTooltip (g, "a tip longer than its box is shortened", 110, 20);
                       });
    board->addPainted ("placement: towards the centre, inside the parent",
                       [&c] (juce::Graphics& g, juce::Rectangle<float> r)
                       {
                           const auto parent = r.toNearestInt().reduced (4);
                           vorla::ui::riso::roughRoundedRectangle (g, parent.toFloat(), 0.0f, c.theme.palette.faint);
                           // One point near each corner of the parent, the last just 2 from both
                           // edges, so the placement has to cope with all four directions.
                           const juce::Point<int> points[] = { parent.getTopLeft() + juce::Point<int> (20, 20),
                                                               parent.getTopRight() + juce::Point<int> (-6, 30),
                                                               parent.getBottomLeft() + juce::Point<int> (40, -8),
                                                               parent.getBottomRight() + juce::Point<int> (-2, -2) };
                           for (const auto point : points)
                           {
                               const auto tip = c.kitLook.getTooltipBounds ("tone", point, parent);
                               juce::Graphics::ScopedSaveState s (g);
                               g.setColour (c.theme.palette.accent[0]);
                               g.fillEllipse (juce::Rectangle<float> (5, 5).withCentre (point.toFloat()));
                               // Moved after the dot is drawn, because the point and the tip's
                               // bounds are both in the cell's coordinates, while the tip itself
                               // is drawn from the origin.
                               g.setOrigin (tip.getPosition());
                               c.kitLook.drawTooltip (g, "tone", tip.getWidth(), tip.getHeight());
                           }
                       });
    board->layOut();
    return board;
}

std::unique_ptr<Board> resizerBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 1, 90, 60);
    board->add ("corner resizer", std::make_unique<WindowCorner> (c));
    board->layOut();
    return board;
}
} // namespace gallery
