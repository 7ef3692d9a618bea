// SegView: layout, the sliding selection, clicks and the stepped wheel.
#include "kit/ui/SegView.h"

#include "kit/ui/ControlAccessibility.h"
#include "kit/ui/ControlDrawing.h"
#include "kit/ui/Motion.h"
#include "kit/ui/Theme.h"

#include <cmath>

namespace vorla::ui
{
namespace
{
    // A wheel or trackpad sends bursts of small events; one step per 180 ms
    // keeps a flick from racing across every segment.
    constexpr juce::uint32 kWheelIntervalMs = 180;
    // Smaller wheel movements are dropped before the time check, so they do not use up the
    // interval.
    constexpr float kWheelDeadZone = 0.02f;
} // namespace

// The attachment only asks for a repaint when the parameter changes; paint then finds the new
// index and starts the slide. Clicks, wheel, keys and accessibility all write through choose, so
// host changes and user changes animate the same way.
SegView::SegView (Theme& t, juce::RangedAudioParameter& p, juce::String text, juce::StringArray names)
    : theme (t)
    , parameter (p)
    , label (std::move (text))
    , items (std::move (names))
    , attachment (
          p, [this] (float) { repaint(); }, nullptr)
{
    // Without a label the parameter's name becomes the title, so assistive tools still have
    // something to announce.
    setTitle (label.isNotEmpty() ? label : p.getName (64));
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

SegView::~SegView()
{
    stopTimer();
}

// A shownIndex hook can override the displayed segment; a negative result from it falls back to
// the parameter. Rounding, not truncating, keeps a converted value such as 1.9999 at index 2.
int SegView::currentIndex() const
{
    if (shownIndex != nullptr)
    {
        const auto shown = shownIndex();
        if (shown >= 0)
            return shown;
    }
    return static_cast<int> (std::lround (parameter.convertFrom0to1 (parameter.getValue())));
}

juce::Rectangle<float> SegView::boxArea() const
{
    const auto w = static_cast<float> (getWidth());
    if (label.isEmpty())
        return getLocalBounds().toFloat();
    // The label takes the top 10 units and a gap of 4 follows, so the box runs from 14 to 44
    // whatever the component's height.
    return { 0.0f, 14.0f, w, 30.0f };
}

void SegView::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    const auto w = static_cast<float> (getWidth());

    if (label.isNotEmpty())
    {
        g.setColour (palette.label);
        g.setFont (theme.font (controls::kLabelText));
        g.drawText (label, juce::Rectangle<float> (0.0f, 0.0f, w, 10.0f), juce::Justification::centred, false);
    }

    const auto box = boxArea();
    controls::drawFrame (g, box, palette);
    g.setFont (theme.font (controls::kSmallText));

    const auto i = currentIndex();
    const auto target = static_cast<float> (i);
    // A negative position means nothing has been drawn yet, so the first paint puts the selection
    // straight on its segment without a slide.
    if (position < 0.0f)
        position = target;
    // The timer is started only when idle, because starting it again on each repaint would reset
    // its countdown and could hold up the slide.
    if (position != target && ! isTimerRunning())
        startTimer (controls::kTimerMs);

    const auto count = items.size();
    controls::drawSelectionBox (g, box, std::max (count, 1), position, palette);

    for (int k = 0; k < count; ++k)
    {
        g.setColour (disabled (k) ? palette.segmentDisabled : k == i ? palette.onAccent : palette.segmentText);
        g.drawText (items[k], controls::slotTextArea (box, count, k), juce::Justification::centred, false);
    }
}

void SegView::mouseUp (const juce::MouseEvent& e)
{
    const auto box = boxArea();
    const auto count = items.size();
    if (count == 0 || ! box.contains (e.position))
        return;

    const auto slotWidth = box.getWidth() / static_cast<float> (count);
    // With 4 segments in a box 120 wide, a slot is 30 and a release at 75 gives floor (2.5) = 2.
    // The limits catch rounding at the right edge.
    const auto k = juce::jlimit (0, count - 1, static_cast<int> (std::floor ((e.position.x - box.getX()) / slotWidth)));
    if (! disabled (k))
        choose (k);
}

// Returns the nearest enabled segment in the given direction, or -1 at the end, without wrapping
// round. With four segments and number 2 disabled, a step up from 1 gives 3, and a step up from 3
// gives -1.
int SegView::stepFrom (int i, int direction) const
{
    const auto count = items.size();
    auto k = i;
    for (int steps = 0; steps < count; ++steps)
    {
        k += direction;
        if (k < 0 || k >= count)
            return -1;
        if (! disabled (k))
            return k;
    }
    return -1;
}

void SegView::choose (int k)
{
    // Sends the start, the value and the end of a gesture together, so the host sees one finished
    // edit. The value is the plain index, not a normalised one.
    attachment.setValueAsCompleteGesture (static_cast<float> (k));
}

void SegView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (std::abs (wheel.deltaY) < kWheelDeadZone)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    // Zero stands for no wheel event so far. The unsigned difference stays right when the
    // millisecond counter wraps round.
    if (lastWheelMs != 0 && now - lastWheelMs < kWheelIntervalMs)
        return;
    // Only accepted events set the time, so steady scrolling keeps stepping once per interval and
    // is not held back by its own events.
    lastWheelMs = now;

    const auto k = stepFrom (currentIndex(), wheel.deltaY > 0.0f ? 1 : -1);
    if (k >= 0)
        choose (k);
}

bool SegView::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto direction = code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey    ? 1
                           : code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey ? -1
                                                                                                : 0;
    if (direction == 0)
        return false;
    const auto k = stepFrom (currentIndex(), direction);
    if (k >= 0)
        choose (k);
    // An arrow key counts as used even when there is no segment left to move to, so it does not
    // pass on to the parent.
    return true;
}

void SegView::timerCallback()
{
    // The target is read afresh on each tick, so a selection that changes during a slide bends it
    // towards the new segment.
    const auto target = static_cast<float> (currentIndex());
    position = controls::stepToward (position, target, controls::kSlideStep, Motion::reduced());
    repaint();
    // The comparison is exact, so the timer stops only once stepToward has returned the target
    // itself.
    if (position == target)
        stopTimer();
}

std::unique_ptr<juce::AccessibilityHandler> SegView::createAccessibilityHandler()
{
    // Assistive tools read the same index that is drawn, and their choices pass the same disabled
    // check as a click.
    auto value = std::make_unique<ChoiceAccessValue> (
        items, [this] { return currentIndex(); },
        [this] (int k)
        {
            if (! disabled (k))
                choose (k);
        });
    return std::make_unique<ControlAccessibility> (*this, juce::AccessibilityRole::comboBox,
                                                   juce::AccessibilityActions{},
                                                   juce::AccessibilityHandler::Interfaces{ std::move (value) });
}
} // namespace vorla::ui
