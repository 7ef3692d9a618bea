// PageSwitch: two letters with a sliding selection box.
#include "kit/ui/PageSwitch.h"

#include "kit/ui/ControlAccessibility.h"
#include "kit/ui/ControlDrawing.h"
#include "kit/ui/Motion.h"
#include "kit/ui/Theme.h"

namespace vorla::ui
{
namespace
{
    // The index is the page number, both for painting and for the accessible choice list.
    const char* const kLetters[] = { "a", "b" };
}

PageSwitch::PageSwitch (Theme& t)
    : theme (t)
{
    setTitle ("page");
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

PageSwitch::~PageSwitch()
{
    stopTimer();
}

// The current page wins over the active state, since its letter lies on the selection box. An
// active page takes pageColour when the owner supplies it, otherwise the accent ink; the clamp
// keeps the public accentA and accentB within the palette's four inks.
juce::Colour PageSwitch::letterColour (int q) const
{
    const auto& palette = theme.palette;
    if (q == page())
        return palette.onAccent;
    if (isActive != nullptr && isActive (q))
    {
        if (pageColour != nullptr)
            return pageColour (q);
        const auto index = juce::jlimit (0, 3, q == 0 ? accentA : accentB);
        return palette.accentInk[static_cast<size_t> (index)];
    }
    return palette.segmentText;
}

void PageSwitch::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    const auto box = getLocalBounds().toFloat();
    controls::drawFrame (g, box, palette);
    g.setFont (theme.font (controls::kSmallText));

    const auto target = static_cast<float> (page());
    // The first paint puts the box straight onto the current page, so the switch does not slide
    // when it first appears.
    if (position < 0.0f)
        position = target;
    // The page belongs to the owner and no call announces a change, so paint() detects it by
    // comparison and starts the slide. After changing the page the owner therefore has to cause a
    // repaint.
    if (position != target && ! isTimerRunning())
        startTimer (controls::kTimerMs);
    controls::drawSelectionBox (g, box, 2, position, palette);

    for (int q = 0; q < 2; ++q)
    {
        g.setColour (letterColour (q));
        g.drawText (kLetters[q], controls::slotTextArea (box, 2, q), juce::Justification::centred, false);
    }
}

// Only passes the request on. The box moves once currentPage() reports the new page, and without
// an onSelect handler nothing happens.
void PageSwitch::select (int q)
{
    if (onSelect != nullptr)
        onSelect (q);
}

// Acting on release lets the user cancel by dragging out first. The middle belongs to the right
// half: at a width of 40, x = 20 selects 1.
void PageSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (getLocalBounds().toFloat().contains (e.position))
        select (e.position.x >= static_cast<float> (getWidth()) / 2.0f ? 1 : 0);
}

bool PageSwitch::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // The arrows match by key code, so modifiers do not matter, while Space and Return match only
    // without modifiers. The arrows choose a fixed page; the other two swap, which relies on
    // page() being 0 or 1.
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || key == juce::KeyPress::spaceKey
        || key == juce::KeyPress::returnKey)
    {
        select (code == juce::KeyPress::leftKey ? 0 : code == juce::KeyPress::rightKey ? 1 : 1 - page());
        return true;
    }
    return false;
}

void PageSwitch::timerCallback()
{
    // The target is read again on each tick, so a page change in the middle of a slide turns the
    // box round from where it is.
    const auto target = static_cast<float> (page());
    position = controls::stepToward (position, target, controls::kSlideStep, Motion::reduced());
    repaint();
    if (position == target)
        stopTimer();
}

std::unique_ptr<juce::AccessibilityHandler> PageSwitch::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    // Toggling and choosing a value both go through select(), so the owner gets the same request
    // as from the mouse or the keyboard.
    actions.addAction (juce::AccessibilityActionType::toggle, [this] { select (1 - page()); });
    auto value = std::make_unique<ChoiceAccessValue> (
        juce::StringArray{ kLetters[0], kLetters[1] }, [this] { return page(); }, [this] (int q) { select (q); });
    return std::make_unique<ControlAccessibility> (*this, juce::AccessibilityRole::comboBox, std::move (actions),
                                                   juce::AccessibilityHandler::Interfaces{ std::move (value) });
}
} // namespace vorla::ui
