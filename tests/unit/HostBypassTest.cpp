// The processor's bypassed path for every bus layout it accepts: each
// output channel carries the input delayed by the reported latency, a mono
// output the average of the two input channels.
#include "core/HostBypass.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// One bus arrangement to try. The label only names the case in failure messages.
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
    // At 128 samples a block the run is 15360 samples long. The first third, 40 blocks or 5120
    // samples, is processed normally, so the bypass switches on in mid-stream with real history
    // behind it.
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
        // Read after prepareToPlay, at the rate under test. The comparison below uses it to find
        // the matching input sample.
        const int latency = p.getLatencySamples();
        ASSERT_EQ (latency, 52);

        const int inputs = c.in.size();
        const int outputs = c.out.size();
        std::vector<std::vector<float>> input ((size_t) inputs), output ((size_t) outputs);
        // The fixed seed makes a failure repeatable. Noise has no period, so a delay that is off
        // by even one sample shows up as a large error.
        std::minstd_rand random (5);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

        // Processing is in place, so the buffer needs as many channels as the wider side. With
        // mono in and stereo out, the second channel enters cleared.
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
            // Comparison starts at 5120 + 882 = 6002, twice the fade's 441 samples after the
            // switch, so the first input index read is 5950.
            for (size_t i = from; i < output[0].size(); ++i)
            {
                const size_t j = i - (size_t) latency;
                const float l = input[0][j];
                // With a mono input this is channel 0 again, so r equals l: the average is then
                // the input itself, and both stereo outputs expect the same signal.
                const float r = input[(size_t) (inputs - 1)][j];
                const float expected = outputs == 1 ? (l + r) * 0.5f : (ch == 0 ? l : r);
                worst = std::max (worst, std::abs (output[(size_t) ch][i] - expected));
            }
            EXPECT_LE (worst, 1.0e-6f) << c.label << ", output channel " << ch;
        }
    }
}

// Switched on after a stretch of processed slices, the fade mixes in the
// input from exactly the delay's length before, whatever the slices were
// while nothing was mixed in (longer than the delay, shorter, or both).
TEST (HostBypass, SwitchedOnItMixesInTheInputFromOneDelayBefore)
{
    constexpr int latency = 52, fade = 100, maximumSlice = 256;
    // Against a delay of 52, 128 is longer and 32 shorter. The mixed list adds the edges 52, 53
    // and 1, and its index wraps so that the bypass begins on the one-sample slice (12 % 7 = 5).
    const std::vector<int> cases[] = { { 128 }, { 32 }, { 256, 7, 64, 52, 53, 1, 200 } };
    for (const auto& lengths : cases)
    {
        vel::HostBypass bypass;
        bypass.prepare (latency, fade, maximumSlice);
        std::minstd_rand random (11);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        std::vector<float> inputL, inputR;
        std::vector<float> left (maximumSlice), right (maximumSlice), outL (maximumSlice), outR (maximumSlice);
        int switchedAt = -1; // the first sample of the bypassed slices
        int start = 0;
        float worst = 0.0f;
        for (int s = 0; s < 24; ++s)
        {
            const int n = lengths[(size_t) s % lengths.size()];
            const bool bypassed = s >= 12;
            if (bypassed && switchedAt < 0)
                switchedAt = start;
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = dist (random);
                right[(size_t) i] = dist (random);
                inputL.push_back (left[(size_t) i]);
                inputR.push_back (right[(size_t) i]);
            }
            // Called for every slice, bypassed or not, and before blend with the same length and
            // flag. The first blended samples need input from before the switch, so the delay must
            // have seen it.
            bypass.delay (left.data(), right.data(), n, bypassed);
            // Silent processed output, so the blend is the delayed input times the fade.
            std::fill_n (outL.begin(), n, 0.0f);
            std::fill_n (outR.begin(), n, 0.0f);
            bypass.blend (outL.data(), outR.data(), n, bypassed);
            for (int i = 0; bypassed && i < n; ++i)
            {
                const int t = start + i;
                // The gain is 0.01 on the first bypassed sample and 1 from the hundredth on. With
                // slices of 32 the ramp therefore runs into a fourth slice and must continue
                // across the boundaries.
                const float g = std::min (1.0f, static_cast<float> (t - switchedAt + 1) / static_cast<float> (fade));
                const float l = t >= latency ? inputL[(size_t) (t - latency)] : 0.0f;
                const float r = t >= latency ? inputR[(size_t) (t - latency)] : 0.0f;
                worst = std::max ({ worst, std::abs (outL[(size_t) i] - l * g), std::abs (outR[(size_t) i] - r * g) });
            }
            start += n;
        }
        EXPECT_LE (worst, 1.0e-6f) << "slices of " << lengths.front() << (lengths.size() > 1 ? " and others" : "");
    }
}
} // namespace
