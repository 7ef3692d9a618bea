// SaveWindow: asks for a name over a scrim that covers its parent. A name
// that already exists is confirmed once ("replace") before the save hook
// runs; Escape or "cancel" hides the window.
#pragma once

#include "kit/ui/SmallButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorla::ui
{
class Theme;

class SaveWindow : public juce::Component, private juce::ComponentListener
{
public:
    // Adds itself, hidden, to parent and follows the parent's size.
    SaveWindow (Theme& theme, juce::Component& parent, juce::String title, juce::String noun);
    ~SaveWindow() override;

    std::function<juce::String (const juce::String&)> clean = [] (const juce::String& s) { return s.trim(); };
    std::function<bool (const juce::String&)> exists = [] (const juce::String&) { return false; };
    std::function<void (const juce::String&)> save = [] (const juce::String&) {};

    // Puts the text in the field, all of it selected, clears the confirming
    // flag, shows the window in front and focuses the field.
    void open (const juce::String& initialText);
    // Return or the save button: see the class comment.
    void confirm();
    void cancel();

    void setConfirming (bool shouldConfirm);
    [[nodiscard]] bool isConfirming() const noexcept { return confirming; }

    // The panel, for a parent of this size.
    [[nodiscard]] juce::Rectangle<int> panelBounds() const;

    juce::TextEditor& getEditor() noexcept { return editor; }
    SmallButton& getSaveButton() noexcept { return saveButton; }
    SmallButton& getCancelButton() noexcept { return cancelButton; }
    // How often the field was asked to take the keyboard focus (it can take
    // it only while the window is on screen).
    [[nodiscard]] int getFocusRequests() const noexcept { return focusRequests; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    // The framework's field treats Escape with modifiers as Escape too and
    // reports Return, Escape and edits through posted messages; here a plain
    // Return or Escape acts at once, and so does a typed edit (the posted
    // text change still covers edits made otherwise).
    struct NameField : juce::TextEditor
    {
        std::function<void()> onPlainReturn, onPlainEscape, onEdited;
        bool keyPressed (const juce::KeyPress& key) override;
    };

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void styleEditor();
    void focusEditor();
    [[nodiscard]] int left() const noexcept;
    [[nodiscard]] int base() const noexcept;

    Theme& theme;
    juce::Component::SafePointer<juce::Component> parent;
    const juce::String title, noun;
    NameField editor;
    SmallButton cancelButton, saveButton;
    bool confirming = false;
    juce::Colour styledText;
    int focusRequests = 0;
};
} // namespace vorla::ui
