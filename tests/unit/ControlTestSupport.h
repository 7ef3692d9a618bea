// What the control tests share: a small processor with one parameter of each
// kind whose gestures and value changes are counted, and a pointer that
// delivers mouse, wheel and double-click events to a component the way the
// desktop would, without a window; the component painted into an image.
#pragma once

#include "KitTestSupport.h"

#include "kit/ui/BareProcessor.h"
#include "kit/ui/Theme.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace controltest
{
// Counts begin/end gestures and value changes of one parameter.
struct ParameterLog : private juce::AudioProcessorParameter::Listener
{
    explicit ParameterLog (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~ParameterLog() override { parameter.removeListener (this); }

    int begins = 0;
    int ends = 0;
    int openGestures = 0;   // begins not yet ended
    int changesOutside = 0; // value changes sent while no gesture was open
    std::vector<float> values;

    void clear()
    {
        begins = ends = changesOutside = 0;
        values.clear();
    }

private:
    void parameterValueChanged (int, float v) override
    {
        values.push_back (v);
        if (openGestures == 0)
            ++changesOutside;
    }
    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? begins : ends) += 1;
        openGestures += starting ? 1 : -1;
    }

    juce::AudioProcessorParameter& parameter;
};

class TestProcessor : public vorla::ui::BareProcessor
{
public:
    TestProcessor()
        : BareProcessor ("controls")
    {
        // A continuous range: JUCE's shorter constructor would snap to hundredths.
        addParameter (level = new juce::AudioParameterFloat ({ "level", 1 }, "level",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        addParameter (steps = new juce::AudioParameterInt ({ "steps", 1 }, "steps", 0, 10, 5));
        addParameter (shape = new juce::AudioParameterChoice ({ "shape", 1 }, "shape",
                                                              juce::StringArray{ "sine", "tri", "saw" }, 0));
        addParameter (flag = new juce::AudioParameterBool ({ "flag", 1 }, "flag", false));
    }

    juce::AudioParameterFloat* level;
    juce::AudioParameterInt* steps;
    juce::AudioParameterChoice* shape;
    juce::AudioParameterBool* flag;
};

// Delivers events to one component in its own coordinates, in the order the
// desktop's mouse source would (a double click is down, up, down, up with
// two clicks, then the double-click call).
class Pointer
{
public:
    explicit Pointer (juce::Component& target)
        : component (target)
    {
    }

    void enter (juce::Point<float> p) { component.mouseEnter (event (p, p, {}, 1, false)); }
    void exit (juce::Point<float> p) { component.mouseExit (event (p, p, {}, 1, false)); }

    void down (juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        downAt = p;
        numClicks = clicks;
        moved = false;
        component.mouseDown (event (p, p, mods.withFlags (juce::ModifierKeys::leftButtonModifier), clicks, false));
    }

    void drag (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        moved = true;
        component.mouseDrag (
            event (p, downAt, mods.withFlags (juce::ModifierKeys::leftButtonModifier), numClicks, true));
    }

    void up (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        component.mouseUp (event (p, downAt, mods, numClicks, moved));
    }

    void click (juce::Point<float> p)
    {
        down (p);
        up (p);
    }

    void doubleClick (juce::Point<float> p)
    {
        down (p, {}, 1);
        up (p);
        down (p, {}, 2);
        up (p);
        component.mouseDoubleClick (event (p, p, {}, 2, false));
    }

    void wheel (float deltaY, juce::Point<float> p = {})
    {
        juce::MouseWheelDetails details{};
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        component.mouseWheelMove (event (p, p, {}, 1, false), details);
    }

private:
    juce::MouseEvent event (juce::Point<float> p, juce::Point<float> downPos, juce::ModifierKeys mods, int clicks,
                            bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPos, now,
                                 clicks, dragged);
    }

    juce::Component& component;
    juce::Point<float> downAt;
    int numClicks = 1;
    bool moved = false;
};

// A theme on a settings file of its own, so no test reads the user's, and
// a configuration folder without GTK settings, so motion is on.
struct ThemedTest : ::testing::Test
{
    kittest::TempSettingsFolder folder;
    kittest::ScopedEnv configHome{ "XDG_CONFIG_HOME", folder.folder.getFile().getFullPathName() };
    vorla::ui::Theme theme{ folder.settings() };
    TestProcessor processor;
};

// The component painted on its own into an image (transparent background).
inline juce::Image render (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// The most opaque pixel of an area, unpremultiplied: where text or a line
// was drawn most solidly.
inline juce::Colour strongestPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = juce::Colours::transparentBlack;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                best = c;
    return best;
}
} // namespace controltest
