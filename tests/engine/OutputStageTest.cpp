// The output stage measured on sines and steps: volume gain and drive,
// the dry/wet mix and the shaped wet fade, DC blocking, the limiter and
// the clamp, and what happens to non-finite samples.
#include "engine/output/OutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr size_t kRate = 48000;
constexpr size_t kChunk = 24;

struct Signal
{
    std::vector<float> left, right;
};

Signal sine (size_t n, double hz, float amplitude)
{
    Signal s{ std::vector<float> (n), std::vector<float> (n) };
    for (size_t i = 0; i < n; ++i)
        s.left[i] = s.right[i] =
            amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * hz * double (i) / kRate));
    return s;
}

Signal silence (size_t n)
{
    return { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
}

// As the render routine calls it: 24-sample chunks, settings fixed per chunk.
Signal run (vel::OutputStage& stage, const Signal& dry, const Signal& wet, const vel::EngineSettings& settings)
{
    Signal out = silence (dry.left.size());
    for (size_t i = 0; i < dry.left.size(); i += kChunk)
    {
        const int n = static_cast<int> (std::min (kChunk, dry.left.size() - i));
        stage.process (dry.left.data() + i, dry.right.data() + i, wet.left.data() + i, wet.right.data() + i,
                       out.left.data() + i, out.right.data() + i, n, settings);
    }
    return out;
}

vel::EngineSettings settingsWith (float volumeDb, float dryWet, bool limit)
{
    vel::EngineSettings s;
    s.volumeDb = volumeDb;
    s.dryWet = dryWet;
    s.limit = limit;
    s.wetFadeTarget = 1.0f;
    return s;
}

// Amplitude of one frequency over [from, to) (a single DFT bin).
double amplitudeAt (const std::vector<float>& x, size_t from, size_t to, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * hz * double (i) / kRate;
        re += double (x[i]) * std::cos (phase);
        im += double (x[i]) * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / double (to - from);
}

float peak (const std::vector<float>& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace

//==============================================================================
class OutputVolume : public ::testing::TestWithParam<float>
{
};

// Small-signal gain is 10^(V/20) (the drive curve has unit slope at 0), the
// drive reaches clamp(V/6, 0, 1), and it bends a loud sine asymmetrically
// (a second harmonic) only above 0 dB.
TEST_P (OutputVolume, GainAndDriveFollowTheVolume)
{
    const float volumeDb = GetParam();
    const double expectedGain = std::pow (10.0, double (volumeDb) / 20.0);
    const double expectedDrive = std::clamp (double (volumeDb) / 6.0, 0.0, 1.0);
    const auto settings = settingsWith (volumeDb, 1.0f, false);
    const size_t n = kRate; // settle 0.5 s, measure the second half
    const double hz = 1000.0;

    vel::OutputStage quiet;
    quiet.reset();
    const auto smallIn = sine (n, hz, 0.001f);
    const auto smallOut = run (quiet, silence (n), smallIn, settings);
    const double gain = amplitudeAt (smallOut.left, n / 2, n, hz) / amplitudeAt (smallIn.left, n / 2, n, hz);
    EXPECT_NEAR (gain, expectedGain, expectedGain * 0.002) << volumeDb << " dB";
    EXPECT_NEAR (quiet.smoothedGain(), expectedGain, expectedGain * 1e-4);
    EXPECT_NEAR (quiet.smoothedDrive(), expectedDrive, 1e-4);
    if (volumeDb <= 0.0f)
    {
        EXPECT_EQ (quiet.smoothedDrive(), 0.0f) << "drive moved at " << volumeDb << " dB";
    }

    // A sine that reaches 0.9 after the gain.
    vel::OutputStage loud;
    loud.reset();
    const auto loudIn = sine (n, hz, static_cast<float> (0.9 / expectedGain));
    const auto loudOut = run (loud, silence (n), loudIn, settings);
    const double fundamental = amplitudeAt (loudOut.left, n / 2, n, hz);
    const double secondDb = 20.0 * std::log10 (amplitudeAt (loudOut.left, n / 2, n, 2 * hz) / fundamental + 1e-12);
    if (expectedDrive > 0.0)
        EXPECT_GT (secondDb, -30.0) << "no drive at " << volumeDb << " dB";
    else
        EXPECT_LT (secondDb, -100.0) << "distortion without drive at " << volumeDb << " dB";
}

INSTANTIATE_TEST_SUITE_P (Volumes, OutputVolume, ::testing::Values (-24.0f, -6.0f, 0.0f, 3.0f, 6.0f, 12.0f),
                          [] (const ::testing::TestParamInfo<float>& testInfo)
                          {
                              // Whole decibels only, so the integer part names each case.
                              const int db = (int) std::lround (testInfo.param);
                              return (db < 0 ? "minus" : "") + std::to_string (std::abs (db)) + "dB";
                          });

TEST (OutputVolume, UnityAtZeroDecibelsPassesTheWetUnchanged)
{
    const size_t n = kRate;
    vel::OutputStage stage;
    stage.reset();
    const auto wet = sine (n, 440.0, 0.7f);
    const auto out = run (stage, silence (n), wet, settingsWith (0.0f, 1.0f, false));
    // Only the DC blocker stands between wet and out; at 440 Hz it changes
    // the level by less than 0.01 dB and adds no harmonics.
    const double fundamental = amplitudeAt (out.left, n / 2, n, 440.0);
    EXPECT_NEAR (fundamental / 0.7, 1.0, 1e-3);
    for (int harmonic = 2; harmonic <= 4; ++harmonic)
        EXPECT_LT (amplitudeAt (out.left, n / 2, n, 440.0 * harmonic) / fundamental, 1e-5) << "harmonic " << harmonic;
    EXPECT_EQ (stage.smoothedDrive(), 0.0f);
}

TEST (OutputSmoothing, GainMixAndDriveMoveWithTheirTimeConstants)
{
    // 20 ms for gain and mix, 5 ms for drive: after one time constant
    // e^-1 of the step is left.
    struct Case
    {
        const char* what;
        size_t samples;
        float (vel::OutputStage::*read)() const noexcept;
        float from, to;
        vel::EngineSettings settings;
    };
    const Case cases[] = {
        { "gain", 960, &vel::OutputStage::smoothedGain, 1.0f, 0.1f, settingsWith (-20.0f, 1.0f, false) },
        { "mix", 960, &vel::OutputStage::smoothedMix, 1.0f, 0.25f, settingsWith (0.0f, 0.25f, false) },
        { "drive", 240, &vel::OutputStage::smoothedDrive, 0.0f, 1.0f, settingsWith (6.0f, 1.0f, false) },
    };
    for (const auto& c : cases)
    {
        vel::OutputStage stage;
        stage.reset();
        ASSERT_EQ ((stage.*c.read)(), c.from) << c.what;
        run (stage, silence (c.samples), silence (c.samples), c.settings);
        const double left = ((stage.*c.read)() - c.to) / (c.from - c.to);
        EXPECT_NEAR (left, std::exp (-1.0), 2e-4) << c.what;
    }
}

TEST (OutputSmoothing, ASettledStageFollowsTheNextChangeOfEachTarget)
{
    // At 0 dB, fully wet and faded in, the stage stands still from the
    // first call on; a later change of any one target must set it moving.
    struct Case
    {
        const char* what;
        size_t samples;
        float (vel::OutputStage::*read)() const noexcept;
        float to;
        vel::EngineSettings settings;
    };
    auto fadedOut = settingsWith (0.0f, 1.0f, false);
    fadedOut.wetFadeTarget = 0.0f;
    const Case cases[] = {
        { "gain", 960, &vel::OutputStage::smoothedGain, 0.1f, settingsWith (-20.0f, 1.0f, false) },
        { "mix", 960, &vel::OutputStage::smoothedMix, 0.25f, settingsWith (0.0f, 0.25f, false) },
        { "drive", 240, &vel::OutputStage::smoothedDrive, 1.0f, settingsWith (6.0f, 1.0f, false) },
        { "fade", 72, &vel::OutputStage::wetFade, 0.0f, fadedOut },
    };
    for (const auto& c : cases)
    {
        vel::OutputStage stage;
        stage.reset();
        run (stage, silence (4800), silence (4800), settingsWith (0.0f, 1.0f, false));
        const float from = (stage.*c.read)();
        run (stage, silence (c.samples), silence (c.samples), c.settings);
        const double left = ((stage.*c.read)() - c.to) / (from - c.to);
        if (std::string (c.what) == "fade")
            EXPECT_NEAR (left, 0.5, 1e-4) << c.what; // a linear 144-sample ramp, half way
        else
            EXPECT_NEAR (left, std::exp (-1.0), 2e-4) << c.what;
    }
}

//==============================================================================
TEST (OutputMix, DryWetZeroPassesTheDryTimesTheVolumeGain)
{
    const size_t n = kRate;
    vel::OutputStage stage;
    stage.reset();
    auto settings = settingsWith (-6.0f, 0.0f, false);
    const auto dry = sine (n, 300.0, 0.5f);
    const auto wet = sine (n, 3100.0, 0.5f);
    const auto out = run (stage, dry, wet, settings);
    const double gain = std::pow (10.0, -6.0 / 20.0);
    EXPECT_NEAR (amplitudeAt (out.left, n / 2, n, 300.0), 0.5 * gain, 0.5 * gain * 0.002);
    EXPECT_LT (amplitudeAt (out.right, n / 2, n, 3100.0), 1e-4) << "the wet leaks through";
}

TEST (OutputMix, WetFadeIsAShapedThreeMillisecondRampThatSparesTheDry)
{
    // Volume 0 dB and dryWet 1 keep gain and mix at exactly 1. The wet is
    // the Nyquist tone, which the DC blocker passes at unity, so the size of
    // each output sample is the fade's shape at that sample.
    const size_t n = 600;
    Signal alternating{ std::vector<float> (n), std::vector<float> (n) };
    for (size_t i = 0; i < n; ++i)
        alternating.left[i] = alternating.right[i] = i % 2 == 0 ? 1.0f : -1.0f;
    auto settings = settingsWith (0.0f, 1.0f, false);

    for (const bool fadingOut : { true, false })
    {
        vel::OutputStage stage;
        stage.reset();
        if (! fadingOut)
        {
            settings.wetFadeTarget = 0.0f;
            run (stage, silence (n), silence (n), settings);
        }
        settings.wetFadeTarget = fadingOut ? 0.0f : 1.0f;
        const auto out = run (stage, silence (n), alternating, settings);

        std::vector<double> shape (n);
        for (size_t i = 0; i < n; ++i)
            shape[i] = std::abs ((double) out.left[i]);
        const char* what = fadingOut ? "fade out" : "fade in";
        double steepest = 0.0;
        size_t steepestAt = 0;
        for (size_t i = 1; i < n; ++i)
        {
            const double change = fadingOut ? shape[i - 1] - shape[i] : shape[i] - shape[i - 1];
            EXPECT_GT (change, -3e-4) << what << ": not monotonic at " << i;
            if (change > steepest)
            {
                steepest = change;
                steepestAt = i;
            }
        }
        // An S-curve: flat at both ends, steepest (1.5 / 144 per sample) in
        // the middle, halfway at 72 samples, done after 144.
        EXPECT_NEAR (shape[0], fadingOut ? 1.0 : 0.0, 0.002) << what;
        EXPECT_NEAR (steepest, 1.5 / 144.0, 0.12 / 144.0) << what;
        EXPECT_NEAR ((double) steepestAt, 72.0, 2.0) << what;
        EXPECT_NEAR (shape[71], 0.5, 0.02) << what;
        EXPECT_NEAR (shape[144], fadingOut ? 0.0 : 1.0, 0.002) << what;
        EXPECT_LT (std::abs (shape[1] - shape[0]), 0.1 / 144.0)
            << what << ": a step at the start (a straight ramp moves 1/144)";
    }

    // The ramp takes 144 samples, 3 ms (one more to absorb the float
    // rounding of 144 steps of 1/144).
    vel::OutputStage timed;
    timed.reset();
    settings.wetFadeTarget = 0.0f;
    run (timed, silence (143), silence (143), settings);
    EXPECT_NEAR (timed.wetFade(), 1.0f / 144.0f, 1e-5f);
    run (timed, silence (1), silence (1), settings);
    EXPECT_NEAR (timed.wetFade(), 0.0f, 1e-5f);
    run (timed, silence (1), silence (1), settings);
    EXPECT_EQ (timed.wetFade(), 0.0f);

    // The dry half of a 50 % mix never fades.
    const auto dry = sine (n, 500.0, 0.5f);
    auto half = settingsWith (0.0f, 0.5f, false);
    vel::OutputStage faded, steady;
    faded.reset();
    steady.reset();
    half.wetFadeTarget = 0.0f;
    const auto withFade = run (faded, dry, silence (n), half);
    half.wetFadeTarget = 1.0f;
    const auto withoutFade = run (steady, dry, silence (n), half);
    EXPECT_EQ (withFade.left, withoutFade.left);
}

//==============================================================================
TEST (OutputDcBlocker, RemovesAnOffsetWithItsTimeConstant)
{
    const size_t n = kRate;
    vel::OutputStage stage;
    stage.reset();
    const Signal offset{ std::vector<float> (n, 0.5f), std::vector<float> (n, 0.5f) };
    const auto out = run (stage, silence (n), offset, settingsWith (0.0f, 1.0f, false));
    EXPECT_NEAR (out.left[0], 0.5f, 1e-6);
    // Pole 0.9995: the step falls by e^-1 every 2000 samples.
    EXPECT_NEAR (out.left[2000] / out.left[0], std::exp (-1.0), 2e-3);
    EXPECT_LT (std::abs (out.left[n - 1]), 1e-6);
}

//==============================================================================
TEST (OutputLimiter, SteadyLoudSignalSettlesAtTheCeiling)
{
    const size_t n = kRate;
    for (float amplitude : { 1.2f, 1.8f, 3.0f })
    {
        vel::OutputStage stage;
        stage.reset();
        const auto wet = sine (n, 200.0, amplitude);
        const auto out = run (stage, silence (n), wet, settingsWith (0.0f, 1.0f, true));
        const float settled = std::max (peak (out.left, n / 2, n), peak (out.right, n / 2, n));
        EXPECT_LE (settled, 0.89f + 1e-6f) << "amplitude " << amplitude;
        EXPECT_GT (settled, 0.88f) << "amplitude " << amplitude << ": limited far below the ceiling";
        // The envelope holds the peak; between peaks of 200 Hz it falls by
        // 0.9998264^120 at most.
        EXPECT_GT (stage.limiterEnvelope(), amplitude * 0.97f);
    }

    // A quiet signal is left alone.
    vel::OutputStage stage;
    stage.reset();
    const auto wet = sine (n, 200.0, 0.5f);
    const auto out = run (stage, silence (n), wet, settingsWith (0.0f, 1.0f, true));
    EXPECT_NEAR (peak (out.left, n / 2, n), 0.5f, 0.002f);
}

TEST (OutputLimiter, OffLeavesOnlyTheClampAndFreezesTheEnvelope)
{
    const size_t n = kRate / 2;
    struct Case
    {
        float amplitude;
        float expectedPeak;
    };
    for (const auto c : { Case{ 1.5f, 1.5f }, Case{ 3.0f, 2.0f } })
    {
        vel::OutputStage stage;
        stage.reset();
        const auto out = run (stage, silence (n), sine (n, 200.0, c.amplitude), settingsWith (0.0f, 1.0f, false));
        EXPECT_NEAR (peak (out.left, n / 2, n), c.expectedPeak, 0.01f) << "amplitude " << c.amplitude;
        EXPECT_LE (peak (out.left, 0, n), 2.0f);
        EXPECT_EQ (stage.limiterEnvelope(), 0.0f);
    }

    // Switched off after limiting, the envelope waits where it was.
    vel::OutputStage stage;
    stage.reset();
    run (stage, silence (n), sine (n, 200.0, 1.5f), settingsWith (0.0f, 1.0f, true));
    const float held = stage.limiterEnvelope();
    run (stage, silence (n), silence (n), settingsWith (0.0f, 1.0f, false));
    EXPECT_EQ (stage.limiterEnvelope(), held);
}

//==============================================================================
TEST (OutputNonFinite, BecomesZeroAndTheStageRecovers)
{
    struct Case
    {
        const char* what;
        bool inDry;
        float bad;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto c : { Case{ "NaN in the wet", false, nan }, Case{ "NaN in the dry", true, nan },
                          Case{ "inf in the wet", false, inf }, Case{ "-inf in the dry", true, -inf } })
    {
        // Without and with the drive, and at 0 dB fully wet, where the stage
        // starts settled and takes its fixed-gain path from the first sample.
        for (const auto& [volumeDb, dryWet] :
             { std::pair{ 0.0f, 0.5f }, std::pair{ 6.0f, 0.5f }, std::pair{ 0.0f, 1.0f } })
        {
            const size_t n = 4800;
            auto settings = settingsWith (volumeDb, dryWet, true);
            auto dry = sine (n, 250.0, 0.3f);
            auto wet = sine (n, 250.0, 0.3f);
            vel::OutputStage clean, spoiled;
            clean.reset();
            spoiled.reset();
            const auto reference = run (clean, dry, wet, settings);
            (c.inDry ? dry : wet).left[1000] = c.bad;
            const auto out = run (spoiled, dry, wet, settings);

            EXPECT_EQ (out.left[1000], 0.0f) << c.what << " at " << volumeDb << " dB, dry/wet " << dryWet;
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << c.what << " sample " << i;
            // The right channel never saw it except through the shared limiter.
            EXPECT_NEAR (out.right[3000], reference.right[3000], 0.05f) << c.what;
            // The left channel is back on the signal shortly after.
            EXPECT_NEAR (out.left[1200], reference.left[1200], 0.05f) << c.what;
        }
    }
}

//==============================================================================
namespace
{
TEST (OutputBlocks, AnyCallLengthGivesTheSameOutputBitForBit)
{
    // Calls of one sample step sample by sample; longer calls take the
    // blockers and the limiter four samples at a time where they can. A loud
    // signal keeps the limiter working and a NaN and an infinity put a
    // non-finite sample inside a group of four; with and without the drive
    // and the limiter, late enough that gain, mix and drive have settled.
    struct Case
    {
        float volumeDb;
        bool limit;
    };
    for (const auto c : { Case{ 0.0f, true }, Case{ 0.0f, false }, Case{ 4.0f, true } })
    {
        const size_t n = kRate;
        auto wet = sine (n, 330.0, 1.6f);
        const auto dry = sine (n, 70.0, 0.4f);
        wet.left[40001] = std::numeric_limits<float>::quiet_NaN();
        wet.right[45002] = std::numeric_limits<float>::infinity();
        const auto settings = settingsWith (c.volumeDb, 0.8f, c.limit);

        const auto render = [&] (bool single)
        {
            vel::OutputStage stage;
            stage.reset();
            Signal out = silence (n);
            size_t chunk = 1;
            for (size_t i = 0; i < n; i += chunk, chunk = single ? 1 : chunk % kChunk + 1)
            {
                const int m = static_cast<int> (std::min (chunk, n - i));
                stage.process (dry.left.data() + i, dry.right.data() + i, wet.left.data() + i, wet.right.data() + i,
                               out.left.data() + i, out.right.data() + i, m, settings);
            }
            out.left.push_back (stage.limiterEnvelope());
            return out;
        };
        const auto one = render (true);
        const auto blocks = render (false);
        for (size_t i = 0; i <= n; ++i)
        {
            ASSERT_EQ (std::bit_cast<std::uint32_t> (one.left[i]), std::bit_cast<std::uint32_t> (blocks.left[i]))
                << "left " << i << " at " << c.volumeDb << " dB, limit " << c.limit;
            if (i < n)
            {
                ASSERT_EQ (std::bit_cast<std::uint32_t> (one.right[i]), std::bit_cast<std::uint32_t> (blocks.right[i]))
                    << "right " << i << " at " << c.volumeDb << " dB, limit " << c.limit;
            }
        }
    }
}
} // namespace
