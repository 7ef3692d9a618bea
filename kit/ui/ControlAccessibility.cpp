// Accessibility handlers and value interfaces of the kit's controls.
#include "kit/ui/ControlAccessibility.h"

#include <cmath>

namespace vorla::ui
{
// Gives assistive technology a control's help, state and value. The handler asks its component and
// the isChecked callback afresh on each query. The two value interfaces read a parameter or a
// choice index and pass changes out through callbacks: send gets a normalised 0 to 1 value, choose
// gets an index into names.
ControlAccessibility::ControlAccessibility (juce::Component& wrapped, juce::AccessibilityRole controlRole,
                                            juce::AccessibilityActions controlActions, Interfaces controlInterfaces,
                                            std::function<bool()> checked)
    : juce::AccessibilityHandler (wrapped, controlRole, std::move (controlActions), std::move (controlInterfaces))
    , owner (wrapped)
    , isChecked (std::move (checked))
{
}

juce::String ControlAccessibility::getHelp() const
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&owner))
    {
        auto tip = client->getTooltip();
        if (tip.isNotEmpty())
            return tip;
    }
    return juce::AccessibilityHandler::getHelp();
}

juce::AccessibleState ControlAccessibility::getCurrentState() const
{
    // An empty isChecked is legal and must be tested first, since calling an empty std::function
    // throws.
    auto state = juce::AccessibilityHandler::getCurrentState();
    if (isChecked != nullptr && isChecked())
        state = state.withCheckable().withChecked();
    return state;
}

//==============================================================================
ParameterAccessValue::ParameterAccessValue (juce::RangedAudioParameter& p, std::function<void (float)> sendValue)
    : parameter (p)
    , send (std::move (sendValue))
{
}

double ParameterAccessValue::getCurrentValue() const
{
    // Plain units, the same scale getRange reports and setValue accepts.
    return static_cast<double> (parameter.convertFrom0to1 (parameter.getValue()));
}

juce::String ParameterAccessValue::getCurrentValueAsString() const
{
    return parameter.getCurrentValueAsText();
}

void ParameterAccessValue::setValue (double newValue)
{
    const auto& range = parameter.getNormalisableRange();
    // The clamp is in plain units and comes before normalising: with a range of 20 to 20000, a
    // request for 30000 becomes 20000 and is sent as 1.0.
    const auto plain = juce::jlimit (range.start, range.end, static_cast<float> (newValue));
    send (parameter.convertTo0to1 (plain));
}

void ParameterAccessValue::setValueAsString (const juce::String& newValue)
{
    // Blank text is ignored rather than parsed as a value. getValueForText already returns a
    // normalised value, so it is only clamped, not converted.
    if (newValue.trim().isNotEmpty())
        send (juce::jlimit (0.0f, 1.0f, parameter.getValueForText (newValue.trim())));
}

juce::AccessibilityValueInterface::AccessibleValueRange ParameterAccessValue::getRange() const
{
    const auto& range = parameter.getNormalisableRange();
    // The negated test also catches NaN bounds, and an empty range is reported as no range.
    if (! (range.end > range.start))
        return {};
    // A continuous range offers a hundredth of itself as the step a client
    // takes when it increments or decrements.
    const auto step = range.interval > 0.0f ? range.interval : (range.end - range.start) / 100.0f;
    return { { static_cast<double> (range.start), static_cast<double> (range.end) }, static_cast<double> (step) };
}

//==============================================================================
ChoiceAccessValue::ChoiceAccessValue (juce::StringArray choiceNames, std::function<int()> currentIndex,
                                      std::function<void (int)> chooseIndex)
    : names (std::move (choiceNames))
    , current (std::move (currentIndex))
    , choose (std::move (chooseIndex))
{
}

double ChoiceAccessValue::getCurrentValue() const
{
    return static_cast<double> (current());
}

juce::String ChoiceAccessValue::getCurrentValueAsString() const
{
    // StringArray returns an empty string for an index out of range.
    return names[current()];
}

void ChoiceAccessValue::setValue (double newValue)
{
    // Rounds to the nearest index, then clamps: with five names, 1.6 picks 2 and 7.2 picks 4. The
    // inner max keeps the upper limit at 0 for an empty list, where choose still receives 0.
    const auto index = juce::jlimit (0, std::max (0, names.size() - 1), static_cast<int> (std::lround (newValue)));
    choose (index);
}

void ChoiceAccessValue::setValueAsString (const juce::String& newValue)
{
    // Matching ignores case; an unknown name gives -1 and leaves the choice alone.
    const auto index = names.indexOf (newValue.trim(), true);
    if (index >= 0)
        choose (index);
}

juce::AccessibilityValueInterface::AccessibleValueRange ChoiceAccessValue::getRange() const
{
    // Fewer than two names leave nothing to step through; three names give 0 to 2 in steps of 1.
    if (names.size() < 2)
        return {};
    return { { 0.0, static_cast<double> (names.size() - 1) }, 1.0 };
}
} // namespace vorla::ui
