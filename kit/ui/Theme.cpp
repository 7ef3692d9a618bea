// Palette resolution from the defaults and the family settings, and the
// kit's two fonts.
#include "kit/ui/Theme.h"

#include <VorlaFonts.h>

namespace vorla::ui
{
namespace
{
    // Builds a theme: both constructors run load(), which creates the two typefaces, rereads the
    // settings, picks the light or dark mode and resolves that mode's palette. A face with no data
    // becomes a null pointer rather than an error, and font() and titleFont() test for that null
    // and fall back to a named system font.
    juce::Typeface::Ptr loadFace (const char* data, int size)
    {
        if (data == nullptr || size <= 0)
            return {};
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }
} // namespace

juce::Typeface::Ptr loadSansTypeface()
{
    return loadFace (VorlaFonts::VorlaSans_ttf, VorlaFonts::VorlaSans_ttfSize);
}

juce::Typeface::Ptr loadSerifTypeface()
{
    return loadFace (VorlaFonts::VorlaSerifItalic_ttf, VorlaFonts::VorlaSerifItalic_ttfSize);
}

Theme::Theme()
{
    load();
}

Theme::Theme (const juce::File& settingsLocation)
    : settings (settingsLocation)
{
    load();
}

void Theme::load()
{
    sans = loadSansTypeface();
    serif = loadSerifTypeface();
    // The reload has to come before the mode and the palette are read, or both would come from the
    // earlier file content. A missing light key counts as light.
    settings.file.reload();
    light = settings.file.getBoolValue (FamilySettings::lightKey, true);
    palette = paletteFor (light);
}

Palette Theme::paletteFor (bool forLight) const
{
    auto p = Palette::defaults (forLight);
    for (int i = 0; i < kTokenCount; ++i)
    {
        const auto key = FamilySettings::colourKey (forLight, i);
        // A token without a stored key keeps its default, so a settings file may override just a
        // few colours.
        if (settings.file.containsKey (key))
            tokenColour (p, i) = parseStoredColour (settings.file.getValue (key));
    }
    // Runs after the loop so that it works on the stored colours, not on the defaults they
    // replaced.
    p.deriveCopies();
    p.light = forLight;
    return p;
}

juce::Font Theme::font (float height) const
{
    if (sans == nullptr)
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
    return juce::Font (sans).withHeight (height);
}

juce::Font Theme::titleFont (float height) const
{
    if (serif == nullptr)
        return juce::Font ("Times New Roman", "Italic", height);
    return juce::Font (serif).withHeight (height);
}
} // namespace vorla::ui
