// DropView: a choice parameter shown as a labelled field with a chevron;
// a click opens a popup menu of the parameter's value texts.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorla::ui
{
class Theme;

class DropView : public juce::Component, public juce::SettableTooltipClient
{
public:
    DropView (Theme& theme, juce::RangedAudioParameter& parameter, juce::String label);

    juce::Justification labelJustification = juce::Justification::centred;

    // The menu a click opens: every value text, item k with ID k + 1, the
    // current one ticked.
    [[nodiscard]] juce::PopupMenu buildMenu() const;
    // Opens the menu asynchronously under the field.
    void openMenu();
    // What the menu's answer does: an ID above 0 chooses ID - 1.
    void menuResult (int result);

    [[nodiscard]] bool isOver() const noexcept { return over; }

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    // Shows the menu and hands its answer to done; a test replaces this to
    // answer without a window.
    virtual void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                           std::function<void (int)> done);

private:
    [[nodiscard]] int currentIndex() const;

    Theme& theme;
    juce::RangedAudioParameter& parameter;
    juce::String label;
    juce::ParameterAttachment attachment;
    bool over = false;
};
} // namespace vorla::ui
