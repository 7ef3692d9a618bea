// Host rates x block sizes x a few patches: full-scale noise with bursts of
// NaN and infinities must always give finite output within +-2, and the
// output must come back to its level after the bursts: a stage that keeps a
// NaN in its state silences the plug-in for good (non-finite output is
// written as 0), and a reverb tail alone is far below the ringing voices.
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

namespace
{
namespace id = vel::params::id;

struct Patch
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

const Patch kPatches[] = {
    { "init", {} },
    { "barsGrainsPreDrive",
      { { id::model, 2.0f },
        { id::touchOn, 1.0f },
        { id::touchMode, 0.0f },
        { id::reverbPlace, 0.0f },
        { id::reverbAmount, 0.9f },
        { id::reverbTime, 0.95f },
        { id::volume, 6.0f } } },
    { "pipesRotationPost",
      { { id::model, 1.0f },
        { id::touchOn, 1.0f },
        { id::touchMode, 3.0f },
        { id::touchPlace, 1.0f },
        { id::shIntensity, 1.0f },
        { id::decay, 1.0f },
        { id::dryWet, 0.5f } } },
};

constexpr double kSeconds = 0.6;
// Bursts start here (seconds) and last a few milliseconds each; the last
// 0.15 s is free of them so the output has time to come back.
constexpr double kBurstStarts[] = { 0.15, 0.25, 0.35 };
constexpr double kBurstSeconds = 0.004;
constexpr double kRecoveryFrom = kSeconds - 0.1;

float burstValue (int burst, int i)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    switch (burst)
    {
        case 0:
            return nan;
        case 1:
            return (i & 1) != 0 ? inf : -inf;
        default:
            return (i % 3) == 0 ? nan : ((i % 3) == 1 ? inf : -inf);
    }
}

using SweepCase = std::tuple<double, int, int>; // rate, block, patch index

class Sweep : public ::testing::TestWithParam<SweepCase>
{
};
} // namespace

TEST_P (Sweep, OutputStaysFiniteBoundedAndRecovers)
{
    const auto [rate, block, patchIndex] = GetParam();
    const auto& patch = kPatches[patchIndex];

    auto p = rig::makeProcessor ({ rig::Set::stereo(), rig::Set::stereo(), "stereo" }, rate, block);
    ASSERT_NE (p, nullptr);
    for (const auto& [paramId, plain] : patch.settings)
        rig::setPlain (*p, paramId, plain);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    rig::Noise noise (2024);

    const auto total = static_cast<long> (kSeconds * rate);
    const auto burstLength = static_cast<long> (kBurstSeconds * rate);
    const auto recoveryStart = static_cast<long> (kRecoveryFrom * rate);

    long firstBad = -1;
    float badValue = 0.0f;
    float peak = 0.0f;
    // Output energy before the first burst and after the last one.
    double beforeEnergy = 0.0, recoveryEnergy = 0.0;
    long beforeSamples = 0, recoverySamples = 0;
    const auto beforeStart = static_cast<long> ((kBurstStarts[0] - 0.1) * rate);
    const auto beforeEnd = static_cast<long> (kBurstStarts[0] * rate);

    for (long start = 0; start < total; start += block)
    {
        noise.fill (buffer, 2, block);
        for (int b = 0; b < (int) std::size (kBurstStarts); ++b)
        {
            const auto burstStart = static_cast<long> (kBurstStarts[b] * rate);
            for (long t = std::max (start, burstStart); t < std::min (start + block, burstStart + burstLength); ++t)
            {
                const int i = static_cast<int> (t - start);
                buffer.setSample (0, i, burstValue (b, i));
                if (b != 0) // the first burst hits the left channel only
                    buffer.setSample (1, i, burstValue (b, i + 1));
            }
        }

        p->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const float x = buffer.getSample (c, i);
                const long t = start + i;
                if ((! std::isfinite (x) || std::abs (x) > 2.0f) && firstBad < 0)
                {
                    firstBad = t;
                    badValue = x;
                }
                if (std::isfinite (x))
                    peak = std::max (peak, std::abs (x));
                if (t >= beforeStart && t < beforeEnd)
                {
                    beforeEnergy += (double) x * (double) x;
                    ++beforeSamples;
                }
                if (t >= recoveryStart)
                {
                    recoveryEnergy += (double) x * (double) x;
                    ++recoverySamples;
                }
            }
    }

    EXPECT_LT (firstBad, 0) << patch.name << ": sample " << firstBad << " (" << (double) firstBad / rate << " s) is "
                            << badValue;
    EXPECT_LE (peak, 2.0f) << patch.name;
    const double before = std::sqrt (beforeEnergy / (double) std::max (1L, beforeSamples));
    const double after = std::sqrt (recoveryEnergy / (double) std::max (1L, recoverySamples));
    EXPECT_GT (before, 1.0e-4) << patch.name << ": output RMS " << before << " in the 0.1 s before the first burst";
    // Once the bursts have passed, the voices are re-excited by the noise
    // within milliseconds; half the earlier level leaves room for the
    // saturation's slow release.
    EXPECT_GT (after, 0.5 * before) << patch.name << ": output RMS " << after
                                    << " in the last 0.1 s, after the bursts, against " << before << " before them";
}

INSTANTIATE_TEST_SUITE_P (RatesBlocksPatches, Sweep,
                          ::testing::Combine (::testing::Values (22050.0, 44100.0, 48000.0, 96000.0, 192000.0),
                                              ::testing::Values (1, 63, 64, 512, 4096),
                                              ::testing::Range (0, (int) std::size (kPatches))),
                          [] (const auto& testInfo)
                          {
                              return std::to_string ((int) std::get<0> (testInfo.param)) + "Hz_"
                                     + std::to_string (std::get<1> (testInfo.param)) + "_"
                                     + kPatches[std::get<2> (testInfo.param)].name;
                          });
