// A value typed into the host's parameter field reaches the plug-in as text
// (VST3's getParamValueByString) and is read the way the parameter shows
// its values, units and words included. LV2 carries only plain numbers, so
// there is nothing to read there.
#include "HostRig.h"

using namespace host;

class TypedValues : public HostedPlugin
{
};

TEST_P (TypedValues, ReadsWhatItShows)
{
    auto loaded = load (GetParam(), 48000.0, 512);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;

    struct Case
    {
        const char* name; // display name, as the host lists it
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        { "tone", "64", "64" },
        { "tone", "25 %", "25" },
        { "decay", "off", "off" },
        { "volume", "-6dB", "-6.0 db" },
        { "volume", "+3.5 drive", "+3.5 drive" },
        { "grain rate", "2.8HZ", "2.8 hz" },
        { "input filter", "hp 1.3 khz", "hp 1.3 khz" },
        { "tempo", "120 bpm", "120 bpm" },
        { "root", "G3", "G3" },
        { "lfo 1a shape", "noise", "noise" },
    };
    for (const auto& c : cases)
    {
        auto* parameter = findByName (*loaded.instance, c.name);
        ASSERT_NE (parameter, nullptr) << c.name;
        const float value = parameter->getValueForText (c.typed);
        EXPECT_EQ (parameter->getText (value, 64), c.shown) << c.name << " typed as '" << c.typed << "'";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, TypedValues, ::testing::Values (Format::vst3),
                          [] (const auto& testInfo) { return formatName (testInfo.param); });
