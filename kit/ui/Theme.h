// The one object every kit drawing routine takes its colours and fonts from:
// the current mode's palette, the family settings it was resolved from, and
// the two embedded typefaces.
#pragma once

#include "kit/ui/FamilySettings.h"
#include "kit/ui/Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace vorla::ui
{
class Theme
{
public:
    // Loads both typefaces, reloads the settings, reads "light" and resolves
    // that mode's palette. The file defaults to the maker's shared one.
    Theme();
    explicit Theme (const juce::File& settingsLocation);

    // One mode's palette from the defaults and the settings as last read
    // (the file is not reloaded).
    [[nodiscard]] Palette paletteFor (bool light) const;

    // The sans face at that height, or the platform's sans-serif when the
    // embedded face did not load.
    [[nodiscard]] juce::Font font (float height) const;
    // The serif italic face at that height, or Times New Roman Italic.
    [[nodiscard]] juce::Font titleFont (float height) const;

    Palette palette;
    FamilySettings settings;
    bool light = true;
    juce::Typeface::Ptr sans, serif;

private:
    void load();
};

// The embedded faces, loaded afresh on each call (null if loading fails).
[[nodiscard]] juce::Typeface::Ptr loadSansTypeface();
[[nodiscard]] juce::Typeface::Ptr loadSerifTypeface();
} // namespace vorla::ui
