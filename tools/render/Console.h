// The tool's voice on stderr: every line starts with "velmora-render: ".
#pragma once

#include <juce_core/juce_core.h>

namespace vel::render
{
void printError (const juce::String& message);
void printWarning (const juce::String& message);
void printLine (const juce::String& message);
} // namespace vel::render
