// Helpers shared by the kit's tests: a family settings file in a temporary
// folder (never the user's own), and colour checks that print as hex.
#pragma once

#include "kit/Updates.h"
#include "kit/ui/Theme.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <optional>
#include <string>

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

namespace kittest
{
// A transparent image of w x h logical pixels drawn at `scale`.
template <typename Paint>
juce::Image render (int w, int h, Paint&& paint, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (w) * scale),
                       juce::roundToInt (static_cast<float> (h) * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

// Calls f (x, y, colour) for every pixel whose alpha exceeds `minAlpha`.
template <typename F>
void forEachInked (const juce::Image& image, F&& f, int minAlpha = 0)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() > minAlpha)
                f (x, y, c);
        }
}

// The largest per-channel difference of two colours' RGB.
inline int rgbDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}
} // namespace kittest

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kittest
{
// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv (const char* name, const juce::String& value)
        : key (name)
    {
        if (const auto* old = std::getenv (name))
            previous = old;
        setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedEnv()
    {
        if (previous)
            setenv (key.c_str(), previous->c_str(), 1);
        else
            unsetenv (key.c_str());
    }

private:
    std::string key;
    std::optional<std::string> previous;
};

// Delivers posted messages and timer callbacks for that long. The shared
// library is built without modal loops, so this drives JUCE's own per-message
// dispatch (declared here, defined in juce_events for Linux).
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace kittest

namespace kittest
{
// Points every update checker made through the shared pointer at a folder
// of its own whose settings switch checks off: no connection, no cache and
// nothing in the user's folders. announce() instead gives the checkers made
// from then on a cache of today that names `latest` (so they never connect
// either).
struct OfflineUpdates
{
    TempSettingsFolder folder;

    OfflineUpdates()
    {
        folder.writeValues ({ { vorla::Updates::checkKey, "0" } });
        install();
    }
    ~OfflineUpdates() { vorla::Updates::setSharedSetup (std::nullopt); }

    void announce (const juce::String& latest)
    {
        folder.writeValues ({});
        const auto day = juce::Time::currentTimeMillis() / 86400000;
        folder.folder.getFile()
            .getChildFile ("updates.json")
            .replaceWithText ("{\"day\": " + juce::String (day) + ", \"latest\": {\"velmora\": \"" + latest + "\"}}");
        install();
    }

private:
    void install()
    {
        vorla::Updates::Setup s;
        s.baseUrl = "http://127.0.0.1:9"; // the discard port: never contacted
        s.folder = folder.folder.getFile();
        s.settingsFile = folder.settings();
        vorla::Updates::setSharedSetup (s);
    }
};
} // namespace kittest
