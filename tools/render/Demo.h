// The demo: writes test signals, renders each through the processor with a
// few settings, and writes a picture beside every audio file.
#pragma once

#include "render/Options.h"

namespace vel::render
{
// Uses options.demoFolder (created if missing), and options' block size,
// tail, tempo, rate and quietness. Prints each written path on stdout.
[[nodiscard]] juce::Result runDemo (const Options& options);
} // namespace vel::render
