// Turns "id=value" texts from the command line into plain parameter values of
// the processor, in each parameter's own units, and applies them.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vel::render
{
struct ParameterSetting
{
    juce::RangedAudioParameter* parameter = nullptr;
    float plainValue = 0.0f;
    juce::String warning; // non-empty when the value was clamped into range
};

// Reads `text` as a value of the parameter `id` the way the parameter's own
// text shows it (64 or 64% for tone, -6 db for volume, hp 1.3 khz for the
// input filter, G3 or -5 for root), an option name or index for choices,
// on/off/true/false/1/0 for switches. Out-of-range values are clamped with a
// warning; unreadable ones fail with a line giving accepted examples.
[[nodiscard]] juce::Result parseSetting (juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                                         const juce::String& text, ParameterSetting& setting);

// Sets the parameter as a host would, notifying listeners.
void applySetting (const ParameterSetting& setting);

// One line per parameter: id, range (as texts) and accepted forms, or the
// options, and the default.
[[nodiscard]] juce::String describeParameters (juce::AudioProcessorValueTreeState& parameters);
} // namespace vel::render
