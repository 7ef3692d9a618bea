// Panel: the titled frame of an editor section. Its halftone shadow, in the
// accent colour chosen here, is painted by paintPanelShadows from the parent
// so that it lies under neighbouring panels too.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorla::ui
{
class Theme;

class Panel : public juce::Component
{
public:
    explicit Panel (Theme& theme, juce::String title = {});

    // Accent of the shadow (clamped to 3), or -1 for teal.
    int accentIndex = -1;

    void setTitleText (const juce::String& text);
    [[nodiscard]] const juce::String& getTitleText() const noexcept { return title; }
    [[nodiscard]] Theme& getTheme() const noexcept { return theme; }

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    Theme& theme;
    juce::String title;
};

// A panel's frame (fill and rough outline) over w x h and its heading in
// the given box: drawn by Panel and by the palette panel, which is not one.
void paintPanelFrame (juce::Graphics& g, const Theme& theme, float w, float h, const juce::String& heading,
                      juce::Rectangle<float> headingBox, bool ellipsis);

// Draws, into g in root's coordinates, the halftone shadow of every visible
// Panel among parent's descendants, in child order; hidden subtrees are
// skipped. The root paints this under its children.
void paintPanelShadows (juce::Graphics& g, juce::Component& root, juce::Component& parent);
} // namespace vorla::ui
