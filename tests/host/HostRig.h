// What every host-level test shares: the bundles given on the command line,
// loading them through JUCE's VST3 and LV2 hosting, pumping the message loop,
// and the fixture that runs each test once per format.
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace host
{
enum class Format
{
    vst3,
    lv2
};

inline std::string formatName (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

struct Bundles
{
    juce::String vst3;
    juce::String lv2;
    juce::String lv2Uri{ "urn:vorla:velmora" };
};

inline Bundles bundles;

// The formats outlive every instance they create: the LV2 world and the
// VST3 module are owned by them.
inline juce::VST3PluginFormat& vst3Format()
{
    static juce::VST3PluginFormat format;
    return format;
}

inline juce::LV2PluginFormat& lv2Format()
{
    static juce::LV2PluginFormat format;
    return format;
}

struct Loaded
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;
};

inline Loaded load (Format format, double sampleRate, int blockSize)
{
    Loaded result;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::AudioPluginFormat* pluginFormat = nullptr;

    if (format == Format::vst3)
    {
        pluginFormat = &vst3Format();
        vst3Format().findAllTypesForFile (types, bundles.vst3);
    }
    else
    {
        pluginFormat = &lv2Format();
        // JUCE's LV2 host ignores LV2_PATH: the folder holding the bundle
        // has to be searched before the URI can be resolved.
        static const bool searched = []
        {
            const auto folder = juce::File (bundles.lv2).getParentDirectory();
            return ! lv2Format()
                         .searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false)
                         .isEmpty();
        }();
        if (! searched)
        {
            result.error = "no LV2 plug-in found beside " + bundles.lv2;
            return result;
        }
        lv2Format().findAllTypesForFile (types, bundles.lv2Uri);
    }

    if (types.isEmpty())
    {
        result.error = "no plug-in type found";
        return result;
    }

    result.description = *types[0];
    result.instance =
        pluginFormat->createInstanceFromDescription (result.description, sampleRate, blockSize, result.error);
    return result;
}

// A host's message loop runs all the time; here it runs on demand, so
// that what the plug-in posts to the message thread is delivered.
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline bool available (Format format)
{
    return (format == Format::vst3 ? bundles.vst3 : bundles.lv2).isNotEmpty();
}

// The parameters a host lists, without the wrapper's own bypass and
// program-change parameters, which VST3 adds to every JUCE plug-in.
inline juce::Array<juce::AudioProcessorParameter*> productParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
    {
        if (parameter == instance.getBypassParameter())
            continue;
        if (parameter->isMetaParameter() || parameter->getName (64) == "Program")
            continue;
        result.add (parameter);
    }
    return result;
}

inline juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

// Runs seconds of full-scale noise through the prepared instance in
// blocks of blockSize and returns the output's peak, or NaN when any
// sample was not finite. The rate is passed in: a hosted LV2 instance
// does not record the rate it was prepared with.
inline float processNoise (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, double seconds)
{
    const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    std::minstd_rand random (12345);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    const auto total = static_cast<int> (seconds * sampleRate);
    float peak = 0.0f;
    for (int done = 0; done < total; done += blockSize)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, c < instance.getTotalNumInputChannels() ? noise (random) : 0.0f);

        instance.processBlock (buffer, midi);

        for (int c = 0; c < instance.getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample (c, i);
                if (! std::isfinite (x))
                    return std::numeric_limits<float>::quiet_NaN();
                peak = std::max (peak, std::abs (x));
            }
    }
    return peak;
}

class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (! available (GetParam()))
            GTEST_SKIP() << "no " << formatName (GetParam()) << " bundle given on the command line";
    }
};
} // namespace host
