// Loads the built plug-in bundles through JUCE's own plug-in hosting, the way
// a host does, and checks what a host sees: identity, the fifty parameters,
// latency, tail, bus layouts, MIDI and audio through the hosted instance.
#include "HostRig.h"

using namespace host;

namespace
{
// The layout's display names in layout order.
const char* const kDisplayNames[] = {
    "chord",
    "root",
    "voicing",
    "model",
    "tone",
    "decay",
    "position",
    "input filter",
    "excite mode",
    "excite placement",
    "excite on",
    "grain",
    "grain rate",
    "excite mix",
    "grain sync",
    "direction",
    "speed",
    "loop level",
    "pattern",
    "tempo",
    "drums",
    "intensity",
    "rate",
    "rotazione mix",
    "reverb placement",
    "reverb",
    "reverb time",
    "dry/wet",
    "volume",
    "limit",
    "lfo 1a shape",
    "lfo 1a rate",
    "lfo 1a sync",
    "lfo 1a depth",
    "lfo 2a shape",
    "lfo 2a rate",
    "lfo 2a sync",
    "lfo 2a depth",
    "lfo 1b shape",
    "lfo 1b rate",
    "lfo 1b sync",
    "lfo 1b depth",
    "lfo 2b shape",
    "lfo 2b rate",
    "lfo 2b sync",
    "lfo 2b depth",
    "lfo 1a unipolar",
    "lfo 2a unipolar",
    "lfo 1b unipolar",
    "lfo 2b unipolar",
};
} // namespace

TEST_P (HostedPlugin, LoadsWithItsNameAndNoMidi)
{
    auto loaded = load (GetParam(), 44100.0, 512);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;

    EXPECT_TRUE (loaded.description.name.equalsIgnoreCase ("velmora")) << loaded.description.name;
    EXPECT_TRUE (loaded.instance->getName().equalsIgnoreCase ("velmora")) << loaded.instance->getName();
    EXPECT_FALSE (loaded.description.isInstrument);
    EXPECT_FALSE (loaded.instance->acceptsMidi());
    EXPECT_FALSE (loaded.instance->producesMidi());
    EXPECT_FALSE (loaded.instance->isMidiEffect());
    EXPECT_EQ (loaded.instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (loaded.instance->getMainBusNumOutputChannels(), 2);
}

// VST3 keeps the layout's order; JUCE's LV2 host lists parameters in the
// order lilv returns them (sorted by URI), so there the names are compared
// as a set.
TEST_P (HostedPlugin, ListsTheFiftyParameters)
{
    auto loaded = load (GetParam(), 44100.0, 512);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;

    const auto parameters = productParameters (*loaded.instance);
    juce::StringArray names;
    for (auto* parameter : parameters)
        names.add (parameter->getName (256));
    ASSERT_EQ (names.size(), (int) std::size (kDisplayNames)) << names.joinIntoString (", ");

    if (GetParam() == Format::vst3)
    {
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ (names[i], juce::String (kDisplayNames[i])) << "parameter " << i;
    }
    else
    {
        auto distinct = names;
        distinct.removeDuplicates (false);
        EXPECT_EQ (distinct.size(), names.size()) << names.joinIntoString (", ");
        for (const char* name : kDisplayNames)
            EXPECT_TRUE (names.contains (name)) << name << " missing";
    }

    for (auto* parameter : parameters)
        EXPECT_TRUE (parameter->isAutomatable()) << parameter->getName (256);
}

// Default texts as a host shows them. VST3 asks the plug-in for every text.
// JUCE's LV2 host formats plain numbers itself, so there a number is checked
// as the plain value it shows; choices and switches are named from the
// bundle's scale points, which the build rewrites into plain values, so
// their texts must match on both formats.
TEST_P (HostedPlugin, ShowsDefaultTexts)
{
    struct Case
    {
        const char* name;
        const char* text;
        float plain;     // the plain default (the option index for a choice)
        int options = 0; // number of options of a choice, 0 for a number, -1 for a switch
    };
    const Case cases[] = {
        { "chord", "major 9", 9.0f, 13 },
        { "voicing", "root", 1.0f, 7 },
        { "model", "strings", 0.0f, 3 },
        { "reverb placement", "post", 1.0f, 2 },
        { "pattern", "four", 0.0f, 12 },
        { "root", "C4", 0.0f },
        { "decay", "80", 0.8f },
        { "input filter", "off", 0.0f },
        { "grain", "smooth 0.23 s", 0.62f },
        { "speed", "1.00x", 0.5f },
        { "tempo", "host", 0.0f },
        { "volume", "0.0 db", 0.0f },
        { "lfo 1b rate", "0.22 hz", 0.26f },
        { "lfo 2b depth", "50", 0.5f },
        { "limit", "On", 1.0f, -1 },
        { "excite on", "Off", 0.0f, -1 },
    };

    auto loaded = load (GetParam(), 44100.0, 512);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;

    for (const auto& c : cases)
    {
        auto* parameter = findByName (*loaded.instance, c.name);
        ASSERT_NE (parameter, nullptr) << c.name;
        const auto shown = parameter->getCurrentValueAsText();
        const auto atDefault = parameter->getText (parameter->getDefaultValue(), 64);

        if (GetParam() == Format::vst3 || c.options != 0)
        {
            EXPECT_EQ (shown, juce::String::fromUTF8 (c.text)) << c.name;
            EXPECT_EQ (atDefault, juce::String::fromUTF8 (c.text)) << c.name;
            if (c.options > 0)
            {
                EXPECT_NEAR (parameter->getDefaultValue(), c.plain / (float) (c.options - 1), 1.0e-5f) << c.name;
            }
        }
        else
        {
            EXPECT_NEAR (shown.getFloatValue(), c.plain, 1.0e-5f) << c.name << " shows " << shown;
            EXPECT_NEAR (atDefault.getFloatValue(), c.plain, 1.0e-5f) << c.name << " shows " << atDefault;
        }
    }
}

// A host learns the latency after preparing: JUCE's VST3 wrapper announces
// it with a restart request on the message thread once the plug-in is
// active, and JUCE's LV2 host reads the latency port after a run.
TEST_P (HostedPlugin, ReportsLatencyForTheHostRate)
{
    const struct
    {
        double rate;
        int latency;
    } cases[] = { { 44100.0, 52 }, { 48000.0, 0 }, { 96000.0, 108 } };

    for (const auto& c : cases)
    {
        auto loaded = load (GetParam(), c.rate, 512);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        loaded.instance->prepareToPlay (c.rate, 512);
        pumpMessages (100);
        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (loaded.instance->getLatencySamples(), c.latency) << "after prepareToPlay at " << c.rate;
        }

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        loaded.instance->processBlock (buffer, midi);
        pumpMessages (50);
        EXPECT_EQ (loaded.instance->getLatencySamples(), c.latency) << "after one block at " << c.rate;
        loaded.instance->releaseResources();
    }
}

TEST_P (HostedPlugin, ReportsAnEightSecondTail)
{
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "LV2 has no tail query (JUCE's LV2 host always answers 0)";

    auto loaded = load (GetParam(), 48000.0, 512);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    loaded.instance->prepareToPlay (48000.0, 512);
    EXPECT_NEAR (loaded.instance->getTailLengthSeconds(), 8.0, 1.0 / 48000.0);
    loaded.instance->releaseResources();
}

// Every accepted layout is also applied and run, so "accepted" means the
// plug-in really processes that way. LV2 ports are fixed when the bundle is
// written (stereo in, stereo out), so only those layouts exist there.
TEST_P (HostedPlugin, AcceptsMonoAndStereoButNotSurround)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        Set in, out;
        bool accepted;
        bool lv2Applies;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true, true },
        { Set::mono(), Set::stereo(), true, false },
        { Set::mono(), Set::mono(), true, false },
        { Set::stereo(), Set::mono(), true, false },
        { Set::stereo(), Set::create5point1(), false, true },
        { Set::mono(), Set::create5point1(), false, false },
        { Set::create5point1(), Set::stereo(), false, false },
    };

    for (const auto& c : cases)
    {
        if (GetParam() == Format::lv2 && ! c.lv2Applies)
            continue;

        const auto label = (c.in.getDescription() + " in, " + c.out.getDescription() + " out").toStdString();
        auto loaded = load (GetParam(), 44100.0, 256);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        auto& instance = *loaded.instance;

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance.checkBusesLayoutSupported (layout), c.accepted) << label;
        if (! c.accepted)
            continue;

        ASSERT_TRUE (instance.setBusesLayout (layout)) << label;
        EXPECT_EQ (instance.getMainBusNumInputChannels(), c.in.size()) << label;
        EXPECT_EQ (instance.getMainBusNumOutputChannels(), c.out.size()) << label;
        instance.prepareToPlay (44100.0, 256);
        const float peak = processNoise (instance, 44100.0, 256, 0.5);
        EXPECT_TRUE (std::isfinite (peak)) << label;
        EXPECT_GT (peak, 1.0e-4f) << label << ": silent output";
        instance.releaseResources();
    }
}

TEST_P (HostedPlugin, ProcessesNoiseToFiniteAudio)
{
    const struct
    {
        double rate;
        int block;
    } cases[] = { { 44100.0, 512 }, { 48000.0, 480 }, { 96000.0, 64 } };

    for (const auto& c : cases)
    {
        auto loaded = load (GetParam(), c.rate, c.block);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        loaded.instance->prepareToPlay (c.rate, c.block);
        const float peak = processNoise (*loaded.instance, c.rate, c.block, 1.0);
        EXPECT_TRUE (std::isfinite (peak)) << c.rate << " Hz, " << c.block << " samples";
        EXPECT_GT (peak, 1.0e-4f) << c.rate << " Hz: silent output";
        EXPECT_LE (peak, 2.0f) << c.rate << " Hz";
        loaded.instance->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testInfo) { return formatName (testInfo.param); });
