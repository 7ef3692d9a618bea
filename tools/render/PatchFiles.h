// Patch files for the renderer: --patch loads one the way the editor's
// patch menu does (the whole file read, the editor size kept, the preset
// named after the file), --save-patch writes what the editor's save writes
// (the state without its editor size, through a temporary file).
#pragma once

#include "render/Options.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VelmoraProcessor;

namespace vel::render
{
// "--patch" and "--save-patch", and taking their value into options.
[[nodiscard]] bool isPatchOption (const juce::String& name);
[[nodiscard]] juce::Result takePatchOption (const juce::String& name, const juce::String& value, Options& options);

[[nodiscard]] juce::Result loadPatchFile (VelmoraProcessor& processor, const juce::File& file);
[[nodiscard]] juce::Result checkPatchPath (const juce::File& file);
[[nodiscard]] juce::Result savePatchFile (VelmoraProcessor& processor, const juce::File& file);
} // namespace vel::render
