// Snapping and the no-op test shared by every parameter-bound control.
#include "kit/ui/ParameterSend.h"

namespace vorla::ui::controls
{
// Converts to the parameter's real range and back so that its steps apply: with 0 to 4 in whole
// steps, 0.6 becomes 2.4, then 2, then 0.5. sendNormalised compares and sends this snapped value.
float snapped (const juce::RangedAudioParameter& parameter, float v)
{
    return parameter.convertTo0to1 (parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)));
}

bool sendNormalised (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& parameter, float v, Send how)
{
    const auto target = snapped (parameter, v);
    if (juce::approximatelyEqual (target, parameter.getValue()))
        return false;

    switch (how)
    {
        case Send::completeGesture:
            // The attachment takes a value in the parameter's own range, whereas
            // setValueNotifyingHost takes the normalised one.
            attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (target));
            break;
        case Send::partOfGesture:
            attachment.setValueAsPartOfGesture (parameter.convertFrom0to1 (target));
            break;
        case Send::notifyingHost:
            parameter.setValueNotifyingHost (target);
            break;
    }
    return true;
}
} // namespace vorla::ui::controls
