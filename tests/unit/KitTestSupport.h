// Helpers shared by the kit's tests: a family settings file in a temporary
// folder (never the user's own), and colour checks that print as hex.
#pragma once

#include "kit/ui/Theme.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace kittest
{
// A fresh folder that disappears with the object; settings() is the
// family settings file inside it (not yet created).
struct TempSettingsFolder
{
    juce::TemporaryFile folder;

    TempSettingsFolder() { folder.getFile().createDirectory(); }
    ~TempSettingsFolder() { folder.getFile().deleteRecursively(); }

    [[nodiscard]] juce::File settings() const { return folder.getFile().getChildFile ("family.settings"); }

    void write (const juce::String& text) const { settings().replaceWithText (text); }

    // A settings file as PropertiesFile writes it, holding these pairs.
    void writeValues (std::initializer_list<std::pair<const char*, const char*>> values) const
    {
        juce::XmlElement doc ("PROPERTIES");
        for (const auto& [key, value] : values)
        {
            auto* e = doc.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", value);
        }
        doc.writeTo (settings());
    }
};

inline std::string hex (juce::Colour c)
{
    return "0x" + c.toDisplayString (true).toUpperCase().toStdString();
}

#define EXPECT_COLOUR(actual, expected) EXPECT_EQ (kittest::hex (actual), kittest::hex (juce::Colour (expected)))
} // namespace kittest
