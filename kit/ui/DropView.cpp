// DropView: the framed field with its value text and chevron, and the menu.
#include "kit/ui/DropView.h"

#include "kit/ui/ControlAccessibility.h"
#include "kit/ui/ControlDrawing.h"
#include "kit/ui/Theme.h"

#include <cmath>

namespace vorla::ui
{
namespace
{
    // Shows a choice parameter as a field and lets the user pick another value from a popup menu.
    // Mouse, keyboard and accessibility actions all meet in openMenu, which builds the menu, shows
    // it through showMenu and passes the answer to menuResult, where the attachment writes the
    // parameter. The choice itself is not stored here: painting and the menu's tick read the
    // parameter each time. An index is used directly as the parameter's plain value, so the
    // choices must be numbered 0, 1, 2 and so on.
    const juce::Rectangle<float> fieldArea (float w)
    {
        return { 0.0f, 14.0f, w, 16.0f };
    }
} // namespace

DropView::DropView (Theme& t, juce::RangedAudioParameter& p, juce::String text)
    : theme (t)
    , parameter (p)
    , label (std::move (text))
    , attachment (
          p, [this] (float) { repaint(); }, nullptr)
{
    // Reads label, not text, because text has already been moved from. A control without a visible
    // label still gets a name for screen readers.
    setTitle (label.isNotEmpty() ? label : p.getName (64));
    setWantsKeyboardFocus (true);
    // A click leaves the keyboard focus where it was; the field can still be reached by keyboard
    // traversal.
    setMouseClickGrabsKeyboardFocus (false);
}

int DropView::currentIndex() const
{
    // Rounds instead of truncating, since the trip through the normalised value can turn 2 into
    // 1.9999, which a plain cast would make 1.
    return static_cast<int> (std::lround (parameter.convertFrom0to1 (parameter.getValue())));
}

void DropView::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    const auto w = static_cast<float> (getWidth());

    g.setColour (palette.label);
    g.setFont (theme.font (controls::kLabelText));
    g.drawText (label, juce::Rectangle<float> (0.0f, 0.0f, w, 10.0f), labelJustification, false);

    controls::drawFrame (g, fieldArea (w), palette);
    if (over)
    {
        // Painted over the field but before the text, and a pixel inside the frame, so the outline
        // and the value stay clear.
        g.setColour (palette.hover.withAlpha (static_cast<juce::uint8> (0x8C)));
        g.fillRoundedRectangle (1.0f, 15.0f, std::max (0.0f, w - 2.0f), 14.0f, 1.0f);
    }

    g.setColour (palette.text);
    g.setFont (theme.font (controls::kSmallText));
    // The text ends at w - 13, three pixels before the chevron starts; longer values are cut with
    // an ellipsis.
    g.drawText (parameter.getCurrentValueAsText(),
                juce::Rectangle<float> (5.0f, 14.0f, std::max (0.0f, w - 18.0f), 16.0f),
                juce::Justification::centredLeft, true);

    juce::Path chevron;
    chevron.startNewSubPath (w - 10.0f, 20.8f);
    chevron.lineTo (w - 7.5f, 23.3f);
    chevron.lineTo (w - 5.0f, 20.8f);
    g.setColour (palette.glyph);
    g.strokePath (chevron, juce::PathStrokeType (0.75f));
}

void DropView::mouseEnter (const juce::MouseEvent&)
{
    over = true;
    repaint();
}

void DropView::mouseExit (const juce::MouseEvent&)
{
    over = false;
    repaint();
}

juce::PopupMenu DropView::buildMenu() const
{
    juce::PopupMenu menu;
    const auto names = parameter.getAllValueStrings();
    const auto current = currentIndex();
    for (int k = 0; k < names.size(); ++k)
        menu.addItem (k + 1, names[k], true, k == current);
    return menu;
}

void DropView::openMenu()
{
    auto menu = buildMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth());
    // The answer arrives after this method has returned, and the view may have been deleted by
    // then, so the callback checks a SafePointer rather than capturing this.
    juce::Component::SafePointer<DropView> self (this);
    showMenu (std::move (menu), options,
              [self] (int result)
              {
                  if (self != nullptr)
                      self->menuResult (result);
              });
}

void DropView::showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
{
    menu.showMenuAsync (options, std::move (done));
}

void DropView::menuResult (int result)
{
    // JUCE answers 0 when the menu is dismissed, which is why item IDs start at 1. ID 3 sets the
    // plain value 2, wrapped in one begin and end gesture for the host.
    if (result > 0)
        attachment.setValueAsCompleteGesture (static_cast<float> (result - 1));
}

void DropView::mouseUp (const juce::MouseEvent& e)
{
    // Only the release point counts: letting go over the label row above the field does nothing.
    if (fieldArea (static_cast<float> (getWidth())).contains (e.position))
        openMenu();
}

bool DropView::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        openMenu();
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> DropView::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::showMenu, [this] { openMenu(); });
    actions.addAction (juce::AccessibilityActionType::press, [this] { openMenu(); });
    // Setting the value through this interface writes the parameter directly, without opening the
    // menu.
    auto value = std::make_unique<ChoiceAccessValue> (
        parameter.getAllValueStrings(), [this] { return currentIndex(); },
        [this] (int k) { attachment.setValueAsCompleteGesture (static_cast<float> (k)); });
    return std::make_unique<ControlAccessibility> (*this, juce::AccessibilityRole::comboBox, std::move (actions),
                                                   juce::AccessibilityHandler::Interfaces{ std::move (value) });
}
} // namespace vorla::ui
