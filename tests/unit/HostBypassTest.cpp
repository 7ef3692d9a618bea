// The processor's bypassed path for every bus layout it accepts: each
// output channel carries the input delayed by the reported latency, a mono
// output the average of the two input channels.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    Set in, out;
    const char* label;
};

TEST (HostBypass, EveryLayoutPassesTheDelayedInput)
{
    const LayoutCase cases[] = {
        { Set::stereo(), Set::stereo(), "stereo in, stereo out" },
        { Set::mono(), Set::stereo(), "mono in, stereo out" },
        { Set::stereo(), Set::mono(), "stereo in, mono out" },
        { Set::mono(), Set::mono(), "mono in, mono out" },
    };
    constexpr double rate = 44100.0;
    constexpr int block = 128;
    constexpr int blocks = 120;

    for (const auto& c : cases)
    {
        VelmoraProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        ASSERT_TRUE (p.setBusesLayout (layout)) << c.label;
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
        const int latency = p.getLatencySamples();
        ASSERT_EQ (latency, 52);

        const int inputs = c.in.size();
        const int outputs = c.out.size();
        std::vector<std::vector<float>> input ((size_t) inputs), output ((size_t) outputs);
        std::minstd_rand random (5);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

        juce::AudioBuffer<float> buffer (std::max (inputs, outputs), block);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int ch = 0; ch < inputs; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float x = dist (random);
                    buffer.setSample (ch, i, x);
                    input[(size_t) ch].push_back (x);
                }
            if (b < blocks / 3)
                p.processBlock (buffer, midi);
            else
                p.processBlockBypassed (buffer, midi);
            for (int ch = 0; ch < outputs; ++ch)
                for (int i = 0; i < block; ++i)
                    output[(size_t) ch].push_back (buffer.getSample (ch, i));
        }

        // Past the 10 ms fade.
        const size_t from = (size_t) (blocks / 3 * block) + (size_t) (rate * 0.02);
        for (int ch = 0; ch < outputs; ++ch)
        {
            float worst = 0.0f;
            for (size_t i = from; i < output[0].size(); ++i)
            {
                const size_t j = i - (size_t) latency;
                const float l = input[0][j];
                const float r = input[(size_t) (inputs - 1)][j];
                const float expected = outputs == 1 ? (l + r) * 0.5f : (ch == 0 ? l : r);
                worst = std::max (worst, std::abs (output[(size_t) ch][i] - expected));
            }
            EXPECT_LE (worst, 1.0e-6f) << c.label << ", output channel " << ch;
        }
    }
}
} // namespace
