// KnobView: hit area, drag, wheel, double-click glide and typing, the hover
// easing, and the face with its arcs.
#include "kit/ui/KnobView.h"

#include "kit/ui/ControlAccessibility.h"
#include "kit/ui/ControlDrawing.h"
#include "kit/ui/Motion.h"
#include "kit/ui/ParameterSend.h"
#include "kit/ui/Riso.h"
#include "kit/ui/TextEditorStyle.h"
#include "kit/ui/Theme.h"

#include <cmath>

namespace vorla::ui
{
namespace
{
    // The vertical positions depend on each other: kCentreY is kFaceTop plus half of kFace (14 +
    // 15 = 29), so moving or resizing the face means changing it too.
    constexpr float kFace = 30.0f;
    constexpr float kFaceTop = 14.0f;
    constexpr float kCentreY = 29.0f;
    // The value text band starts one pixel above the end of the padded face area in hitTest (47).
    // Where the two overlap, inValueText decides, so the press counts as one on the text.
    constexpr float kValueTextTop = 46.0f;

    // A drag of about 167 pixels covers the range, 833 with Shift.
    constexpr float kDragPerPixel = 0.006f;
    constexpr float kFineDragPerPixel = 0.0012f;
    // A wheel deltaY of 0.5 moves the normalised value by 0.04.
    constexpr float kWheelScale = 0.08f;
    constexpr float kKeyStep = 0.01f;
    constexpr float kFineKeyStep = 0.002f;

    // The hover fade takes about 90 ms; the glide lands on its 17th tick.
    constexpr float kHoverStep = 0.17777778f;
    constexpr float kGlideStep = 0.06153846f;
    // Closer to the default than this, a double click glides nowhere.
    constexpr float kGlideThreshold = 0.0005f;
} // namespace

// The attachment's callback ignores the value it receives and only repaints, because paint() reads
// the parameter afresh. The knob therefore keeps no copy that could drift from the parameter.
KnobView::KnobView (Theme& t, juce::RangedAudioParameter& p, juce::String text)
    : theme (t)
    , parameter (p)
    , label (std::move (text))
    , attachment (
          p, [this] (float) { repaint(); }, nullptr)
{
    // Without a label, the accessible title falls back to the parameter's name, cut to 64
    // characters.
    setTitle (label.isNotEmpty() ? label : p.getName (64));
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    attachment.sendInitialUpdate();
}

KnobView::~KnobView()
{
    stopTimer();
    // A gesture left open would leave the host recording automation.
    if (gliding || dragging)
        attachment.endGesture();
    // An editor can lose focus while it is being destroyed. Clearing its callbacks first keeps
    // that from reaching endTyping() and committing text from a knob that is itself going away.
    if (typing != nullptr)
    {
        typing->onReturnKey = nullptr;
        typing->onEscapeKey = nullptr;
        typing->onFocusLost = nullptr;
        typing.reset();
    }
}

// The sweep is 270 degrees with the gap at the bottom: 0 gives -135 degrees, 0.5 gives 0 (straight
// up) and 1 gives +135.
float KnobView::angleFor (float t) noexcept
{
    return juce::degreesToRadians (270.0f * t - 135.0f);
}

juce::String KnobView::shownValueText() const
{
    return valueText != nullptr ? valueText() : parameter.getCurrentValueAsText();
}

// Returns 0 for no LFO, else 1 to 4. The clamp matters because paint() uses the result minus one
// as an index into the palette's accent arrays.
int KnobView::currentLfo() const
{
    return lfoIndex != nullptr ? juce::jlimit (0, 4, lfoIndex()) : 0;
}

bool KnobView::inValueText (juce::Point<float> p) const noexcept
{
    return p.x >= 0.0f && p.x < static_cast<float> (getWidth()) && p.y >= kValueTextTop;
}

// The knob reacts on the face with a small margin and on the full-width value text band; the label
// and the corners beside the face let the mouse through. At a width of 50 the face starts at x =
// 10, so the upper area covers x from 6 up to but not including 44.
bool KnobView::hitTest (int x, int y)
{
    const auto fx = static_cast<float> (x);
    const auto fy = static_cast<float> (y);
    const auto left = (static_cast<float> (getWidth()) - kFace) / 2.0f;
    if (fy >= 10.0f && fy <= 47.0f && fx >= left - 4.0f && fx < left + kFace + 4.0f)
        return true;
    return x >= 0 && x < getWidth() && fy >= kValueTextTop && y < getHeight();
}

// Dragging and typing hold the hover even when the pointer has left the knob, and isMouseOver
// (true) also counts the text field, which is a child. onHover runs only on a change, after
// `hovered` has its new value.
void KnobView::updateHover()
{
    const bool now = dragging || typing != nullptr || pointerInside || isMouseOver (true);
    if (now == hovered)
        return;
    hovered = now;
    if (onHover != nullptr)
        onHover (hovered);
}

// Calling startTimer() on a running timer restarts its countdown, so frequent mouse events could
// hold back the next tick without this check.
void KnobView::startAnimating()
{
    if (! isTimerRunning())
        startTimer (controls::kTimerMs);
}

// Closes the gesture mouseDoubleClick() opened for the glide and leaves the parameter at the value
// reached so far. Without a glide it does nothing, so callers need not check first.
void KnobView::stopGlide()
{
    if (! gliding)
        return;
    gliding = false;
    attachment.endGesture();
}

void KnobView::sendNow (float v)
{
    controls::sendNormalised (attachment, parameter, v, controls::Send::completeGesture);
}

void KnobView::mouseEnter (const juce::MouseEvent&)
{
    pointerInside = true;
    updateHover();
    startAnimating();
}

void KnobView::mouseExit (const juce::MouseEvent&)
{
    pointerInside = false;
    updateHover();
    startAnimating();
}

void KnobView::mouseDown (const juce::MouseEvent& e)
{
    pressInText = inValueText (e.position);
    clickClaimed = false;
    // The owner is offered only presses outside the value text. Once it claims one, clickClaimed
    // makes the drag, release and double-click handlers ignore the mouse until the next press.
    if (! pressInText && claimClick != nullptr && claimClick())
    {
        clickClaimed = true;
        repaint();
        return;
    }

    // The glide's gesture has to close before the drag opens its own, and dragStart then picks up
    // the value the glide had reached.
    stopGlide();
    dragStart = parameter.getValue();
    attachment.beginGesture();
    dragging = true;
    updateHover();
    startAnimating();
}

void KnobView::mouseDrag (const juce::MouseEvent& e)
{
    if (clickClaimed || ! dragging)
        return;
    const auto perPixel = e.mods.isShiftDown() ? kFineDragPerPixel : kDragPerPixel;
    // Upward movement is negative, hence the subtraction below. The value comes from the press
    // position and the whole distance, so rounding does not build up: from 0.5, dragging up 50
    // pixels gives 0.5 + 0.3 = 0.8, or 0.56 with Shift.
    const auto d = static_cast<float> (e.getDistanceFromDragStartY());
    controls::sendNormalised (attachment, parameter, juce::jlimit (0.0f, 1.0f, dragStart - perPixel * d),
                              controls::Send::partOfGesture);
}

void KnobView::mouseUp (const juce::MouseEvent&)
{
    if (clickClaimed)
        return;
    if (dragging)
        attachment.endGesture();
    // Cleared before updateHover(), which would otherwise keep the hover after a release outside
    // the knob.
    dragging = false;
    updateHover();
    startAnimating();
}

void KnobView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (clickClaimed)
        return;
    if (inValueText (e.position))
    {
        beginTyping();
        return;
    }

    if (dragging)
        return;
    const auto target = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
    const auto current = parameter.getValue();
    // With reduced motion, or when the value is already at the default within the threshold, the
    // code below sends the target in one step instead.
    if (! Motion::reduced() && std::abs (target - current) >= kGlideThreshold)
    {
        // A glide that is already running keeps its open gesture; only its start, target and
        // progress are set again, so begin and end calls stay paired.
        if (! gliding)
            attachment.beginGesture();
        gliding = true;
        glideFrom = current;
        glideTo = target;
        glideProgress = 0.0f;
        updateHover();
        startAnimating();
        return;
    }
    stopGlide();
    sendNow (target);
}

void KnobView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    sendNow (juce::jlimit (0.0f, 1.0f, parameter.getValue() + kWheelScale * wheel.deltaY));
}

// Up and right raise the value, down and left lower it, by 0.01 or 0.002 with Shift. Returning
// false for other keys lets the parent components handle them.
bool KnobView::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        beginTyping();
        return true;
    }
    const auto direction = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey    ? 1.0f
                           : code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey ? -1.0f
                                                                                                : 0.0f;
    if (direction == 0.0f)
        return false;
    const auto step = key.getModifiers().isShiftDown() ? kFineKeyStep : kKeyStep;
    // Ends the glide first so that its gesture is closed and the step counts from the value now
    // reached, which the next tick would otherwise overwrite.
    stopGlide();
    sendNow (juce::jlimit (0.0f, 1.0f, parameter.getValue() + direction * step));
    return true;
}

void KnobView::beginTyping()
{
    // A field that is still open is replaced without committing: with its callbacks cleared, the
    // focus it loses on destruction no longer reaches endTyping().
    if (typing != nullptr)
    {
        typing->onReturnKey = nullptr;
        typing->onEscapeKey = nullptr;
        typing->onFocusLost = nullptr;
    }
    typing = std::make_unique<juce::TextEditor>();
    // An earlier endTyping() may have set this flag and still have its cleanup queued. That
    // cleanup skips a field it does not recognise and so would not reset the flag, leaving the new
    // field impossible to end.
    endingTyping = false;

    auto& field = *typing;
    styleTextEditor (field, theme, controls::kSmallText);
    field.setJustification (juce::Justification::centred);
    field.setIndents (1, 1);
    field.setBorder (juce::BorderSize<int> (0));
    // Starts from the parameter's own text even when valueText is set, since endTyping() converts
    // the entry back with the same parameter's getValueForText(). Passing false sends no change
    // message.
    field.setText (parameter.getCurrentValueAsText(), false);
    addAndMakeVisible (field);
    field.setBounds (0, getHeight() - 13, getWidth(), 13);
    field.selectAll();
    field.onReturnKey = [this] { endTyping (true); };
    field.onEscapeKey = [this] { endTyping (false); };
    // Clicking elsewhere commits like Return; only Escape discards the entry.
    field.onFocusLost = [this] { endTyping (true); };
    // JUCE expects a component to be showing when it grabs the focus, so a knob that is not on
    // screen opens its field without it.
    if (field.isShowing())
        field.grabKeyboardFocus();

    updateHover();
    startAnimating();
    repaint();
}

void KnobView::endTyping (bool commit)
{
    if (typing == nullptr || endingTyping)
        return;
    // Set before anything is sent, so a focus loss that follows Return or Escape cannot commit a
    // second time while the field waits to be deleted.
    endingTyping = true;

    const auto text = typing->getText().trim();
    // An empty entry leaves the parameter as it was, just like Escape.
    if (commit && text.isNotEmpty())
        sendNow (juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text)));

    // The field is usually ending from inside one of its own callbacks, so
    // it goes later; a field opened again meanwhile is left alone.
    juce::Component::SafePointer<KnobView> self (this);
    juce::MessageManager::callAsync (
        [self, field = typing.get()]
        {
            if (self == nullptr || self->typing.get() != field)
                return;
            self->typing->onFocusLost = nullptr;
            self->typing.reset();
            self->endingTyping = false;
            self->repaint();
        });
}

void KnobView::timerCallback()
{
    // Hover is checked again on each tick as well as on mouse events, so a change that arrived
    // without an enter or exit event is noticed while the timer runs.
    updateHover();
    const auto hoverTarget = hovered ? 1.0f : 0.0f;
    hoverAmount = controls::stepToward (hoverAmount, hoverTarget, kHoverStep, Motion::reduced());

    if (gliding)
    {
        glideProgress += kGlideStep;
        const auto landed = glideProgress >= 1.0f;
        const auto t = std::min (glideProgress, 1.0f);
        // A cubic ease-out, fast at first and slow at the end. Halfway through, t = 0.5 gives
        // 0.875, so a glide from 0.2 to 0.6 already stands at 0.55.
        const auto eased = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
        // The last tick sends glideTo itself rather than an interpolated value, so rounding cannot
        // leave the parameter just beside its default.
        const auto value = landed ? glideTo : glideFrom + eased * (glideTo - glideFrom);
        controls::sendNormalised (attachment, parameter, value, controls::Send::notifyingHost);
        // Only after the final value has been sent, which keeps that value inside the gesture.
        if (landed)
            stopGlide();
    }

    repaint();
    // The timer rests once the fade and the glide are both done; the mouse handlers and
    // beginTyping() start it again.
    if (hoverAmount == hoverTarget && ! gliding)
        stopTimer();
}

void KnobView::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    const auto w = static_cast<float> (getWidth());
    const auto n = currentLfo();
    const auto accentFill = n > 0 ? palette.accent[static_cast<size_t> (n - 1)] : palette.teal;
    const auto accentText = n > 0 ? palette.accentInk[static_cast<size_t> (n - 1)] : palette.label;
    const auto left = (w - kFace) / 2.0f;
    const auto cx = left + kFace / 2.0f;
    const auto v = parameter.getValue();

    g.setFont (theme.font (controls::kLabelText));
    g.setColour (n > 0 ? accentText : palette.label.interpolatedWith (palette.hoverInk, hoverAmount));
    g.drawText (label, juce::Rectangle<float> (-6.0f, 0.0f, w + 12.0f, 10.0f), juce::Justification::centred, false);

    if (n > 0 && modulatedValue != nullptr)
    {
        const auto m = juce::jlimit (0.0f, 1.0f, modulatedValue());
        juce::Path arc;
        // Radius 17.5 lies outside the face's 15, so the face painted next does not cover this
        // arc. It runs from the set value to the modulated one, in either direction.
        arc.addCentredArc (cx, kCentreY, 17.5f, 17.5f, 0.0f, angleFor (v), angleFor (m), true);
        g.setColour (accentFill);
        g.strokePath (arc, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (palette.panel);
    g.fillEllipse (left, kFaceTop, kFace, kFace);

    // The outline is 2 pixels wide with an LFO, otherwise it grows from 1 to 1.5 with the hover.
    // Insetting the ellipse by half the width keeps the stroke within the face: at 2, a 28-pixel
    // ellipse starts 1 pixel in.
    const auto t = n > 0 ? 2.0f : 1.0f + 0.5f * hoverAmount;
    juce::Path outline;
    outline.addEllipse (left + t / 2.0f, kFaceTop + t / 2.0f, kFace - t, kFace - t);
    riso::roughOutline (g, outline, n > 0 ? accentFill : palette.keyInk, t);

    // At 0.005 the arc would span only 1.35 degrees, so smaller values show just the pointer.
    if (v > 0.005f)
    {
        juce::Path arc;
        arc.addCentredArc (cx + 0.7f, kCentreY + 0.5f, 12.2f, 12.2f, 0.0f, angleFor (0.0f), angleFor (v), true);
        // LFO 3 takes palette.yellow for its value arc, while the outline and modulation arc keep
        // its accent; the two differ in the built-in light palette and match in the dark one.
        g.setColour (n == 3 ? palette.yellow : accentFill);
        g.strokePath (arc, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    const auto a = angleFor (v);
    // Sine goes with x and cosine with y because the angle is measured clockwise from the top. At
    // 0.5 the angle is 0 and the dot sits at y = 29 - 8.75 = 20.25.
    const auto px = cx + 8.75f * std::sin (a);
    const auto py = kCentreY - 8.75f * std::cos (a);
    g.setColour (palette.keyInk);
    g.fillEllipse (px - 2.25f, py - 2.25f, 4.5f, 4.5f);

    // The text fades with the hover and gives way to the editor, which occupies the same strip
    // while typing.
    if (typing == nullptr && hoverAmount > 0.01f)
    {
        const auto base = n > 0 ? accentText : palette.value.interpolatedWith (palette.hoverInk, hoverAmount);
        g.setFont (theme.font (controls::kSmallText));
        g.setColour (base.withMultipliedAlpha (hoverAmount));
        g.drawText (shownValueText(), juce::Rectangle<float> (-8.0f, 48.0f, w + 16.0f, 9.0f),
                    juce::Justification::centred, false);
    }
}

std::unique_ptr<juce::AccessibilityHandler> KnobView::createAccessibilityHandler()
{
    auto value = std::make_unique<ParameterAccessValue> (parameter,
                                                         [this] (float v)
                                                         {
                                                             // A value set through accessibility ends a running
                                                             // glide first, so the glide's next tick cannot
                                                             // overwrite it.
                                                             stopGlide();
                                                             sendNow (v);
                                                         });
    return std::make_unique<ControlAccessibility> (*this, juce::AccessibilityRole::slider, juce::AccessibilityActions{},
                                                   juce::AccessibilityHandler::Interfaces{ std::move (value) });
}
} // namespace vorla::ui
