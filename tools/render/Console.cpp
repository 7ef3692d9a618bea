// stderr, not stdout: stdout carries only what a script might read (the demo's
// list of written files, the usage text).
#include "render/Console.h"

#include <cstdio>

namespace vel::render
{
void printLine (const juce::String& message)
{
    std::fputs (("velmora-render: " + message + "\n").toRawUTF8(), stderr);
    std::fflush (stderr);
}

void printError (const juce::String& message)
{
    printLine (message);
}

void printWarning (const juce::String& message)
{
    printLine ("warning: " + message);
}
} // namespace vel::render
