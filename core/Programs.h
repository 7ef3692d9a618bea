// The host's three programs: "init" (every parameter at its default) and
// the two factory patches compiled into the plug-in, which are state
// documents applied through VelmoraProcessor::applyState.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace shipped
{
struct Patch
{
    const char* name;
    const char* document; // a whole state document on one line
};

// "antwerp", "dallas"; built once, on first use.
[[nodiscard]] const std::vector<Patch>& factoryPatches();
} // namespace shipped

namespace vel::programs
{
// "init" followed by the factory patches' names: program i is entry i.
[[nodiscard]] juce::StringArray factoryNames();
} // namespace vel::programs
