// The tooltip texts of the editor's knobs and selectors, by parameter ID.
#pragma once

#include <juce_core/juce_core.h>

namespace vel::ui
{
// The text for a key, or an empty string when the key has none.
[[nodiscard]] juce::String tooltipFor (const juce::String& key);
} // namespace vel::ui
