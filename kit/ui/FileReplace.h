// Replacing a file's contents so that no reader ever sees it half-written:
// the bytes go to a temporary file beside the target, which is then renamed
// over it. A failure leaves the target as it was.
#pragma once

#include <juce_core/juce_core.h>

namespace vorla::ui
{
// The temporary that replaceFileContent writes for this target: a hidden
// file in the same folder, so the rename never crosses file systems.
[[nodiscard]] juce::File temporaryFor (const juce::File& target);

// Writes the bytes to temporaryFor (target), then renames it over target.
// False (and no temporary left behind) when either step fails.
bool replaceFileContent (const juce::File& target, const void* data, size_t size);
} // namespace vorla::ui
