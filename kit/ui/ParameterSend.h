// How the kit's controls hand a new value to their parameter: mapped through
// the parameter's range first, so its snapping applies, and not sent at all
// when it would not change the parameter.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorla::ui::controls
{
enum class Send
{
    completeGesture, // a begin/set/end of its own
    partOfGesture,   // inside a gesture the caller opened
    notifyingHost    // inside a gesture the caller opened, bypassing the attachment
};

// The normalised value v (clamped to 0..1) after the range's snapping.
[[nodiscard]] float snapped (const juce::RangedAudioParameter& parameter, float v);

// Sends v unless it is approximately the parameter's current normalised
// value; returns whether it sent.
bool sendNormalised (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& parameter, float v, Send how);
} // namespace vorla::ui::controls
