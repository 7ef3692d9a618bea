// PolaritySwitch: two words with a selection box that does not slide.
#include "kit/ui/PolaritySwitch.h"

#include "kit/ui/ControlAccessibility.h"
#include "kit/ui/ControlDrawing.h"
#include "kit/ui/Theme.h"

namespace vorla::ui
{
// Shows one of two states and asks its owner for the other. Mouse, keyboard and accessibility
// input all end in request(), which only calls onChange; the drawn state moves when the owner
// answers with setUnipolar(). An owner that ignores the call therefore leaves the switch as it
// was.
PolaritySwitch::PolaritySwitch (Theme& t)
    : theme (t)
{
    setTitle ("polarity");
    setWantsKeyboardFocus (true);
    // A click leaves the keyboard focus where it is; the switch can still be reached by keyboard.
    setMouseClickGrabsKeyboardFocus (false);
}

void PolaritySwitch::setUnipolar (bool uni)
{
    if (unipolar == uni)
        return;
    unipolar = uni;
    repaint();
}

void PolaritySwitch::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    const auto box = getLocalBounds().toFloat();
    const auto w = box.getWidth();
    const auto h = box.getHeight();

    controls::drawFrame (g, box, palette);
    controls::drawSelectionBox (g, box, 2, unipolar ? 0.0f : 1.0f, palette);

    g.setFont (theme.font (controls::kSmallText));
    g.setColour (unipolar ? palette.onAccent : palette.segmentText);
    g.drawText ("uni", juce::Rectangle<float> (0.0f, 0.0f, w / 2.0f, h), juce::Justification::centred, false);
    g.setColour (unipolar ? palette.segmentText : palette.onAccent);
    g.drawText ("bi", juce::Rectangle<float> (w / 2.0f, 0.0f, w / 2.0f, h), juce::Justification::centred, false);
}

void PolaritySwitch::request (bool uni)
{
    // Pressing the half that is already selected reports nothing.
    if (onChange != nullptr && uni != unipolar)
        onChange (uni);
}

void PolaritySwitch::mouseDown (const juce::MouseEvent& e)
{
    request (e.position.x < static_cast<float> (getWidth()) / 2.0f);
}

bool PolaritySwitch::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || key == juce::KeyPress::spaceKey
        || key == juce::KeyPress::returnKey)
    {
        // The arrows name a side, left for uni and right for bi, while space and return flip the
        // state.
        request (code == juce::KeyPress::leftKey ? true : code == juce::KeyPress::rightKey ? false : ! unipolar);
        // Consumed even if nothing changed, so an arrow at its end does not travel on to a parent.
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> PolaritySwitch::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::toggle, [this] { request (! unipolar); });
    // Index 0 is uni and 1 is bi, in the order of the strings; both lambdas must keep to it.
    auto value = std::make_unique<ChoiceAccessValue> (
        juce::StringArray{ "uni", "bi" }, [this] { return unipolar ? 0 : 1; }, [this] (int k) { request (k == 0); });
    return std::make_unique<ControlAccessibility> (*this, juce::AccessibilityRole::comboBox, std::move (actions),
                                                   juce::AccessibilityHandler::Interfaces{ std::move (value) });
}
} // namespace vorla::ui
