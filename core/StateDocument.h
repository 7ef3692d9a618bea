// The text forms inside the state document that hosts save and restore:
// lists of integers (the user chord) and the LFO assignment tokens. The
// processor's getStateInformation and applyState build and read the document
// itself (core/StateDocument.cpp).
#pragma once

#include "core/Params.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace vel::state
{
using Assignments = std::array<int, params::kModTargetCount>;

// Each integer in decimal, joined with single spaces; empty gives "".
[[nodiscard]] juce::String joinInts (const std::vector<int>& values);

// Split at spaces, blank tokens dropped, each read with atoi (a token that
// does not start with a number reads 0), at most the first six kept.
[[nodiscard]] std::vector<int> splitInts (const juce::String& text);

// "target:lfo" for every assigned target, in kModTargets order.
[[nodiscard]] juce::String assignmentText (const Assignments& assignments);

// Reads the tokens back: unknown targets are skipped, a token without ':'
// unassigns, LFO numbers are clamped to 0 .. 4.
[[nodiscard]] Assignments parseAssignments (const juce::String& text);
} // namespace vel::state
