// The host's own bypass switch on the hosted bundles: bypassed audio is the
// input delayed by the latency the plug-in reports, so a bypassed track
// keeps its place in time, and switching bypass on or off does not click.
#include "HostRig.h"

#include <vector>

using namespace host;

namespace
{
// Runs a whole signal through the instance in blocks, with the host's
// bypass switched on for the blocks that start inside [bypassFrom, bypassTo).
// Returns the left output channel.
std::vector<float> runWithBypass (juce::AudioPluginInstance& instance, const std::vector<float>& input, int block,
                                  int bypassFrom, int bypassTo)
{
    auto* bypass = instance.getBypassParameter();
    const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    std::vector<float> output (input.size(), 0.0f);

    const int total = static_cast<int> (input.size());
    for (int start = 0; start + block <= total; start += block)
    {
        const bool bypassed = start >= bypassFrom && start < bypassTo;
        if (bypass != nullptr && (bypass->getValue() >= 0.5f) != bypassed)
            bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, input[(size_t) (start + i)]);
        instance.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            output[(size_t) (start + i)] = buffer.getSample (0, i);
    }
    return output;
}

std::vector<float> noise (int length)
{
    std::minstd_rand random (99);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = dist (random);
    return x;
}

std::vector<float> sine (int length, double hz, double rate)
{
    std::vector<float> x ((size_t) length);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate));
    return x;
}

float largestStep (const std::vector<float>& x, size_t from)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

struct RateCase
{
    double rate;
    int latency;
    int block;
};
} // namespace

TEST_P (HostedPlugin, BypassPassesTheInputDelayedByTheReportedLatency)
{
    const RateCase cases[] = { { 44100.0, 52, 512 }, { 48000.0, 0, 480 }, { 96000.0, 108, 100 }, { 22050.0, 28, 64 } };

    for (const auto& c : cases)
    {
        auto loaded = load (GetParam(), c.rate, c.block);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        auto& instance = *loaded.instance;
        ASSERT_NE (instance.getBypassParameter(), nullptr) << "the host offers no bypass";
        instance.prepareToPlay (c.rate, c.block);

        // Processed for a while, then bypassed to the end; the fade lasts 10 ms.
        const int length = static_cast<int> (c.rate * 0.6) / c.block * c.block;
        const int bypassFrom = static_cast<int> (c.rate * 0.2) / c.block * c.block;
        const auto input = noise (length);
        const auto output = runWithBypass (instance, input, c.block, bypassFrom, length);

        pumpMessages (50);
        EXPECT_EQ (instance.getLatencySamples(), c.latency) << c.rate << " Hz";

        const int settled = bypassFrom + static_cast<int> (c.rate * 0.02);
        int mismatches = 0;
        for (int i = settled; i < length; ++i)
            if (output[(size_t) i] != input[(size_t) (i - c.latency)])
                if (++mismatches <= 3)
                    ADD_FAILURE() << c.rate << " Hz: sample " << i << " is " << output[(size_t) i] << ", input "
                                  << c.latency << " samples earlier was " << input[(size_t) (i - c.latency)];
        EXPECT_EQ (mismatches, 0) << c.rate << " Hz";
        instance.releaseResources();
    }
}

// With the volume at its lowest the processed output is near silence and
// the bypassed one a half-scale sine: a hard switch would jump by up to 0.5.
TEST_P (HostedPlugin, TogglingBypassFadesInsteadOfClicking)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        constexpr int block = 256;
        const int length = static_cast<int> (rate * 1.6) / block * block;
        const auto input = sine (length, 220.0, rate);
        const size_t from = (size_t) (rate * 0.3);

        std::vector<float> steady, toggled;
        for (const bool toggle : { false, true })
        {
            auto loaded = load (GetParam(), rate, block);
            ASSERT_NE (loaded.instance, nullptr) << loaded.error;
            auto* volume = findByName (*loaded.instance, "volume");
            ASSERT_NE (volume, nullptr);
            volume->setValueNotifyingHost (0.0f);
            loaded.instance->prepareToPlay (rate, block);

            const int on = toggle ? static_cast<int> (rate * 0.8) / block * block : length;
            const int off = toggle ? static_cast<int> (rate * 1.2) / block * block : length;
            (toggle ? toggled : steady) = runWithBypass (*loaded.instance, input, block, on, off);
            loaded.instance->releaseResources();
        }

        const float steadyStep = largestStep (steady, from);
        const float toggledStep = largestStep (toggled, from);
        const float sineStep = largestStep (input, 1);
        EXPECT_LE (toggledStep, std::max (steadyStep, sineStep) + 0.01f)
            << rate << " Hz: largest step " << toggledStep << " against " << steadyStep << " processed and " << sineStep
            << " bypassed";
    }
}
