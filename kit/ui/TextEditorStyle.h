// styleTextEditor: the kit's look for a juce::TextEditor (small sans text,
// field background, teal focus and selection).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorla::ui
{
class Theme;

// fontSize is the text height; every field of the kit uses 8.47.
void styleTextEditor (juce::TextEditor& editor, const Theme& theme, float fontSize = 8.47f);
} // namespace vorla::ui
