// Fits a plug-in editor's size limits (and, if needed, its size) to the
// screen it is on, leaving 30 pixels of height for the host's window frame.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace vorla::ui
{
void keepOnScreen (juce::AudioProcessorEditor& editor);

// The display under a point: the first whose total area holds it, else the
// one whose total area's centre is nearest (the later one on a tie), else
// null (the caller takes the main display).
[[nodiscard]] const juce::Displays::Display* displayUnder (juce::Point<int> point,
                                                           const juce::Array<juce::Displays::Display>& displays);

struct ScreenFit
{
    int maxWidth, maxHeight;
    std::optional<juce::Point<int>> size; // a new editor size, when it was too large
};

// The limits for a user area of userWidth x userHeight; nothing when the
// limits or the area are degenerate.
[[nodiscard]] std::optional<ScreenFit> fitToScreen (int userWidth, int userHeight, int minWidth, int minHeight,
                                                    int maxWidth, int maxHeight, int width, int height);
} // namespace vorla::ui
