// Saved plug-in states on disk for the renderer: --state loads a blob as a
// host would restore it, --save-state writes the one the processor holds.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vel::render
{
// Restores file's blob through setStateInformation; refuses a file that is
// missing or holds no state document.
[[nodiscard]] juce::Result loadStateFile (juce::AudioProcessor& processor, const juce::File& file);

// Can a state be written there (its folder exists)? Checked before a render.
[[nodiscard]] juce::Result checkStatePath (const juce::File& file);

// Writes getStateInformation's blob, through a temporary file moved into place.
[[nodiscard]] juce::Result saveStateFile (juce::AudioProcessor& processor, const juce::File& file);
} // namespace vel::render
