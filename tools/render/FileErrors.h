// What went wrong with a file, in words a user can act on: the system's
// error numbers read in the context of what was being done, so a folder that
// cannot hold files or a full disk is named as such.
#pragma once

#include <juce_core/juce_core.h>

namespace vel::render
{
// Creating a file in `folder` failed with `error` (an errno value).
[[nodiscard]] juce::String describeCreateError (const juce::File& folder, int error);
// Writing, syncing or closing `file` failed with `error`.
[[nodiscard]] juce::String describeWriteError (const juce::File& file, int error);
} // namespace vel::render
