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

// Reads `text` as a value of the parameter `id`: a number for floats, an
// integer (or the parameter's own text, such as "C3" for root) for ints,
// an option name or index for choices, on/off/true/false/1/0 for bools.
[[nodiscard]] juce::Result parseSetting (juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                                         const juce::String& text, ParameterSetting& setting);

// Sets the parameter as a host would, notifying listeners.
void applySetting (const ParameterSetting& setting);

// One line per parameter: id, kind, range or options, default.
[[nodiscard]] juce::String describeParameters (juce::AudioProcessorValueTreeState& parameters);
} // namespace vel::render
