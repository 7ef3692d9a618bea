// The name prompt: layout over the parent, the confirm-to-replace step and
// its painting.
#include "kit/ui/SaveWindow.h"

#include "kit/ui/Riso.h"
#include "kit/ui/TextEditorStyle.h"
#include "kit/ui/Theme.h"

namespace vorla::ui
{
namespace
{
    constexpr int kPanelWidth = 264;
    constexpr int kMaxNameLength = 120;
} // namespace

bool SaveWindow::NameField::keyPressed (const juce::KeyPress& key)
{
    const bool escape = key.isKeyCode (juce::KeyPress::escapeKey);
    if (escape || key.isKeyCode (juce::KeyPress::returnKey))
    {
        // Returning false hands the key on to the parent without the base class seeing it, so
        // Shift+Escape does not cancel.
        if (key.getModifiers().isAnyModifierKeyDown())
            return false;
        if (const auto& action = escape ? onPlainEscape : onPlainReturn; action != nullptr)
            action();
        return true;
    }
    // The base class also reports keys such as cursor moves as used, so only comparing the text
    // shows whether it was edited.
    const auto before = getText();
    const bool used = juce::TextEditor::keyPressed (key);
    if (getText() != before && onEdited != nullptr)
        onEdited();
    return used;
}

SaveWindow::SaveWindow (Theme& t, juce::Component& p, juce::String titleText, juce::String nounText)
    : theme (t)
    , parent (&p)
    , title (std::move (titleText))
    , noun (std::move (nounText))
    , cancelButton (t, "cancel")
    , saveButton (t, "save")
{
    editor.setMultiLine (false);
    editor.setInputRestrictions (kMaxNameLength);
    styleEditor();
    editor.onPlainReturn = [this] { confirm(); };
    editor.onPlainEscape = [this] { cancel(); };
    // Any edit withdraws a pending replace, so agreeing to overwrite one name cannot carry over to
    // another.
    editor.onEdited = editor.onTextChange = [this]
    {
        if (confirming)
            setConfirming (false);
    };
    cancelButton.onClick = [this] { cancel(); };
    saveButton.onClick = [this] { confirm(); };
    addAndMakeVisible (editor);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (saveButton);

    setVisible (false);
    p.addChildComponent (this);
    p.addComponentListener (this);
    setBounds (p.getLocalBounds());
}

SaveWindow::~SaveWindow()
{
    // The safe pointer turns null when the parent is destroyed first, and then there is nothing
    // left to detach from.
    if (parent != nullptr)
    {
        parent->removeComponentListener (this);
        parent->removeChildComponent (this);
    }
}

void SaveWindow::styleEditor()
{
    const auto& palette = theme.palette;
    styleTextEditor (editor, theme);
    // Background and outlines are transparent because paint draws the field behind the editor,
    // which as a child is painted afterwards.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, palette.text);
    editor.applyColourToAllText (palette.text, true);
    editor.setTextToShowWhenEmpty (noun + " name", palette.hint.withAlpha (static_cast<juce::uint8> (0xB2)));
    // Remembered so that paint can tell when the palette has changed.
    styledText = palette.text;
}

void SaveWindow::focusEditor()
{
    ++focusRequests;
    editor.grabKeyboardFocus();
}

void SaveWindow::open (const juce::String& initialText)
{
    confirming = false;
    // Passing false sends no change message for text set by the program.
    editor.setText (initialText, false);
    editor.selectAll();
    // Clearing the flag changes the layout but not the window's size, so the layout has to be run
    // by hand.
    resized();
    setVisible (true);
    toFront (false);
    // Focus comes last, since a hidden component cannot take it.
    focusEditor();
}

void SaveWindow::confirm()
{
    // The cleaned name is used for the check and for the save, so what is looked up is also what
    // gets written.
    const auto name = clean (editor.getText());
    if (name.isEmpty())
    {
        focusEditor();
        return;
    }
    // For a name that exists, the first call only turns on the confirming state and the second one
    // saves. An edit in between clears the flag, and the next call asks again.
    if (exists (name) && ! confirming)
    {
        setConfirming (true);
        focusEditor();
        return;
    }
    // The hook runs while the window is still visible and, for a replacement, while isConfirming
    // is still true.
    save (name);
    setVisible (false);
    confirming = false;
}

void SaveWindow::cancel()
{
    setVisible (false);
    setConfirming (false);
}

void SaveWindow::setConfirming (bool shouldConfirm)
{
    confirming = shouldConfirm;
    resized();
    repaint();
}

int SaveWindow::left() const noexcept
{
    return (getWidth() - kPanelWidth) / 2;
}

// Reference line for the layout, 20 below the panel's top. In a height of 300 it is 106, for a
// panel from 86 to 174; when confirming it is 97, for a panel from 77 to 183. Both are centred on
// 130, so the panel grows evenly up and down.
int SaveWindow::base() const noexcept
{
    return (getHeight() + (confirming ? 0 : 18) - 106) / 2;
}

juce::Rectangle<int> SaveWindow::panelBounds() const
{
    return { left(), base() - 20, kPanelWidth, (confirming ? 105 : 87) + 1 };
}

void SaveWindow::resized()
{
    const int x = left(), b = base();
    editor.setBounds (x + 8, b + 22, 248, 16);
    // Without the message line the buttons move up by 18. In both states their lower edge stays 8
    // above the panel's bottom, 166 against 174 in a height of 300.
    const int y = b + 64 - (confirming ? 0 : 18);
    cancelButton.setBounds (x + 8, y, 52, 14);
    saveButton.setBounds (x + 204, y, 52, 14);
    saveButton.setLabel (confirming ? "replace" : "save");
}

void SaveWindow::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // The bounds are relative to the parent, so a parent that only moves needs no update.
    if (wasResized)
        setBounds (c.getLocalBounds());
}

void SaveWindow::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    // A palette change is noticed by its text colour alone; styleEditor stores the new colour, so
    // this runs once per change.
    if (palette.text != styledText)
        styleEditor();

    g.fillAll (palette.paper.withAlpha (static_cast<juce::uint8> (0xB8)));
    const auto panel = panelBounds().toFloat();
    // Drawn before the panel so that only the offset edge of the shadow remains visible.
    riso::panelShadow (g, panel, palette.teal, 3.0f);
    g.setColour (palette.panel);
    g.fillRoundedRectangle (panel, 3.0f);
    riso::roughRoundedRectangle (g, panel, 3.0f, palette.keyInk);

    const int x = left(), b = base();
    const auto leftAligned = juce::Justification::centredLeft;
    g.setFont (theme.font (10.89f));
    g.setColour (palette.heading);
    g.drawText (title, x + 8, b - 12, 248, 14, leftAligned, true);
    g.setFont (theme.font (9.68f));
    g.setColour (palette.label);
    g.drawText ("name", x + 8, b + 8, 248, 10, leftAligned, true);

    const auto field = editor.getBounds().toFloat();
    g.setColour (palette.field);
    g.fillRoundedRectangle (field, 1.5f);
    riso::roughRoundedRectangle (g, field, 1.5f, palette.keyInk);

    if (confirming)
    {
        // Shows the cleaned name, the one that would be replaced, which can differ from what was
        // typed.
        g.setColour (palette.hoverInk);
        g.drawText ("a " + noun + " called " + clean (editor.getText()) + " already exists", x + 8, b + 46, 248, 10,
                    leftAligned, true);
    }
}

void SaveWindow::mouseDown (const juce::MouseEvent&)
{
    // A click on the scrim or the bare panel puts the keyboard back in the field and does not
    // close the window.
    focusEditor();
}

bool SaveWindow::keyPressed (const juce::KeyPress& key)
{
    // A key press built from the code alone has no modifiers, so only a plain Escape matches. This
    // covers Escape when the focus is outside the field, such as on a button.
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }
    return false;
}
} // namespace vorla::ui
