// SmallButton: press animation, hover and press washes, lit state.
#include "kit/ui/SmallButton.h"

#include "kit/ui/ControlAccessibility.h"
#include "kit/ui/ControlDrawing.h"
#include "kit/ui/Motion.h"
#include "kit/ui/Riso.h"
#include "kit/ui/Theme.h"

namespace vorla::ui
{
namespace
{
    // The press animation runs in about four ticks (64 ms) each way.
    constexpr float kPressStep = 0.26666668f;
} // namespace

SmallButton::SmallButton (Theme& t, const char* text)
    : theme (t)
    , label (juce::String::fromUTF8 (text))
{
    setTitle (label);
    // Keyboard focus is wanted so that keyPressed can run, but a mouse click leaves the focus
    // where it was, for example in a text field being edited.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

SmallButton::~SmallButton()
{
    stopTimer();
}

void SmallButton::setLabel (const juce::String& text)
{
    label = text;
    setTitle (label);
    repaint();
}

void SmallButton::setOn (bool lit)
{
    // Setting the present state again causes no repaint, so an owner may call this on every update
    // of its own.
    if (on == lit)
        return;
    on = lit;
    repaint();
}

void SmallButton::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    // The scale is about the centre: at a full press s is 0.96, so a button 100 wide shrinks to 96
    // and leaves 2 free at each side. The transform stays in force for the rest of paint, so the
    // box, the wash and the label sink together.
    if (pressAmount > 0.001f)
    {
        const auto s = 1.0f - 0.04f * pressAmount;
        g.addTransform (juce::AffineTransform::scale (s, s, w / 2.0f, h / 2.0f));
    }

    riso::box (g, { 0.0f, 0.0f, w, h }, palette, on, 1.5f);

    if (over || down)
    {
        // A held press outranks hover and gives the stronger wash. The std::max calls keep a
        // button smaller than the inset from producing a negative size.
        if (on)
        {
            g.setColour (palette.onAccent.withAlpha (static_cast<juce::uint8> (down ? 0x38 : 0x1A)));
            g.fillRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 2.2f), std::max (0.0f, h - 2.0f), 1.0f);
        }
        else
        {
            g.setColour (palette.hover.withAlpha (static_cast<juce::uint8> (down ? 0xF2 : 0x8C)));
            g.fillRoundedRectangle (1.5f, 1.5f, std::max (0.0f, w - 3.0f), std::max (0.0f, h - 3.0f), 1.0f);
        }
    }

    // Centred text may use the full width; any other justification keeps 6 free at both ends, so
    // with w 80 the text runs from 6 to 74.
    const bool centred = justification == juce::Justification::centred;
    g.setColour (on ? palette.onAccent : palette.buttonText);
    g.setFont (theme.font (fontSize));
    g.drawText (label,
                juce::Rectangle<float> (centred ? 0.0f : 6.0f, 0.0f, std::max (0.0f, w - (centred ? 0.0f : 12.0f)), h),
                justification, true);
}

void SmallButton::mouseEnter (const juce::MouseEvent&)
{
    over = true;
    repaint();
}

void SmallButton::mouseExit (const juce::MouseEvent&)
{
    over = false;
    repaint();
}

void SmallButton::mouseDown (const juce::MouseEvent&)
{
    down = true;
    startTimer (controls::kTimerMs);
    repaint();
    // Runs after the state and the timer are set, so a handler that asks isDown() gets true.
    if (onPress != nullptr)
        onPress();
}

void SmallButton::mouseUp (const juce::MouseEvent& e)
{
    // onRelease may move or delete this button, so the release position is
    // judged before it runs.
    const bool inside = getLocalBounds().toFloat().contains (e.position);
    down = false;
    startTimer (controls::kTimerMs);
    repaint();

    // A callback that deletes the button turns this pointer null, and onClick is then not read
    // from a destroyed object. Only onClick depends on `inside`; onRelease also runs for a release
    // elsewhere, so an owner can end what onPress began.
    juce::Component::SafePointer<SmallButton> self (this);
    if (onRelease != nullptr)
        onRelease();
    if (self != nullptr && inside && onClick != nullptr)
        onClick();
}

void SmallButton::click()
{
    // The order matches a mouse click: press, release, click. `down` is never set here, so this
    // path shows no sinking.
    juce::Component::SafePointer<SmallButton> self (this);
    if (onPress != nullptr)
        onPress();
    if (self != nullptr && onRelease != nullptr)
        onRelease();
    if (self != nullptr && onClick != nullptr)
        onClick();
}

bool SmallButton::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        click();
        return true;
    }
    // False lets JUCE offer the key to the parent components.
    return false;
}

void SmallButton::timerCallback()
{
    const auto target = down ? 1.0f : 0.0f;
    pressAmount = controls::stepToward (pressAmount, target, kPressStep, Motion::reduced());
    repaint();
    // The exact comparison relies on stepToward returning the target itself on arrival; a value
    // that merely came close would keep the timer repainting.
    if (pressAmount == target)
        stopTimer();
}

std::unique_ptr<juce::AccessibilityHandler> SmallButton::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::press, [this] { click(); });
    return std::make_unique<ControlAccessibility> (*this, juce::AccessibilityRole::button, std::move (actions),
                                                   juce::AccessibilityHandler::Interfaces{}, [this] { return on; });
}
} // namespace vorla::ui
