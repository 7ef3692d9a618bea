// A switch change heard through the whole processor: the wet signal fades
// out over 3 ms, stays silent for the 2 ms hold while the change is applied
// (for `model` the voices reset there), and fades back in over 3 ms; the
// dry part of the mix never fades and nothing clicks.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
namespace id = vel::params::id;

constexpr int kBlock = 64;
constexpr double kHz = 375.0; // 128 samples a period at 48 kHz: two blocks
constexpr float kAmplitude = 0.25f;

void setPlain (VelmoraProcessor& p, const char* paramId, float plain)
{
    auto* parameter = p.getParameters().getParameter (paramId);
    ASSERT_NE (parameter, nullptr) << paramId;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// One processor fed a steady stereo sine in 64-sample blocks; it keeps
// the left output and the engine's model after every block.
struct Rig
{
    std::unique_ptr<VelmoraProcessor> processor = std::make_unique<VelmoraProcessor>();
    double rate;
    long long played = 0;
    std::vector<float> out;
    std::vector<int> modelPerBlock;

    Rig (double hostRate, float dryWet)
        : rate (hostRate)
    {
        auto& p = *processor;
        setPlain (p, id::dryWet, dryWet);
        setPlain (p, id::volume, 0.0f);
        setPlain (p, id::limit, 0.0f);        // the limiter would couple dry and wet
        setPlain (p, id::reverbAmount, 0.0f); // the reverb runs in neither placement
        p.prepareToPlay (rate, kBlock);
    }

    void play (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const double t = double (played + i) / rate;
                const auto x = kAmplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * kHz * t));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
            modelPerBlock.push_back (processor->getEngine().currentModel);
            played += kBlock;
        }
    }
};

float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

// Inverse of the smoothstep s = f^2 (3 - 2f) on 0..1.
double unshape (double s)
{
    return 0.5 - std::sin (std::asin (1.0 - 2.0 * s) / 3.0);
}

// The wet fade seen as out / reference: its linear ramp's length in
// samples, from a straight-line fit through the samples where the
// shaped gain lies between 0.1 and 0.9 (the flat ends say little).
double rampLength (const std::vector<float>& out, const std::vector<float>& reference, size_t from, size_t to,
                   float referencePeak)
{
    double n = 0.0, st = 0.0, sf = 0.0, stt = 0.0, stf = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        if (std::abs (reference[i]) < 0.1f * referencePeak)
            continue;
        const double s = out[i] / reference[i];
        if (s < 0.1 || s > 0.9)
            continue;
        const double t = double (i);
        const double f = unshape (s);
        n += 1.0;
        st += t;
        sf += f;
        stt += t * t;
        stf += t * f;
    }
    if (n < 8.0)
        return 0.0;
    const double slope = (n * stf - st * sf) / (n * stt - st * st);
    return 1.0 / std::abs (slope);
}

// The longest run in [from, to) with no wet signal reaching the output.
// What is left there is the DC blocker letting go of its last value, a
// slow exponential (2000-sample time constant) whose second difference is
// practically zero; any audible signal has a far larger one.
size_t longestSilence (const std::vector<float>& x, size_t from, size_t to, float level, size_t& runStart)
{
    size_t best = 0, run = 0;
    for (size_t i = std::max<size_t> (from, 2); i < to; ++i)
    {
        const bool quiet =
            std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]) < 1e-6f * level && std::abs (x[i]) < 3e-3f * level;
        run = quiet ? run + 1 : 0;
        if (run > best)
        {
            best = run;
            runStart = i + 1 - run;
        }
    }
    return best;
}

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

constexpr int kSettleBlocks = 375; // 0.5 s at 48 kHz: glide, DC blocker and voices steady
} // namespace

//==============================================================================
// With the reverb off, changing its placement leaves the wet signal itself
// unchanged, so the fade can be read both ways against an untouched twin.
class SwitchFadeTiming : public ::testing::TestWithParam<double>
{
};

TEST_P (SwitchFadeTiming, OutThreeMillisecondsSilentTwoAndBackInThree)
{
    const double rate = GetParam();
    Rig switched (rate, 1.0f), twin (rate, 1.0f);
    switched.play (kSettleBlocks);
    twin.play (kSettleBlocks);
    ASSERT_EQ (switched.out, twin.out) << "the two processors are not deterministic";

    const size_t changeAt = switched.out.size();
    setPlain (*switched.processor, id::reverbPlace, 0.0f);
    // Long enough for the DC blocker to forget the fade before the final check.
    switched.play (200);
    twin.play (200);

    const size_t end = switched.out.size();
    const float level = peakOf (twin.out, changeAt, end);
    ASSERT_GT (level, 0.01f) << "no wet signal to fade";

    size_t silenceStart = 0;
    const size_t silent = longestSilence (switched.out, changeAt, end, level, silenceStart);
    const size_t silenceEnd = silenceStart + silent;
    const double hold = std::floor (rate * 0.002);
    EXPECT_GE (double (silent), hold) << "silent for " << silent << " samples at " << rate << " Hz";
    EXPECT_LE (double (silent), hold + 2 * kBlock) << "silent for " << silent << " samples at " << rate << " Hz";

    const double fadeOut = rampLength (switched.out, twin.out, changeAt, silenceStart, level);
    const double fadeIn = rampLength (switched.out, twin.out, silenceEnd, end, level);
    EXPECT_NEAR (fadeOut / rate, 0.003, 0.00015) << "fade out " << fadeOut << " samples at " << rate << " Hz";
    EXPECT_NEAR (fadeIn / rate, 0.003, 0.00015) << "fade in " << fadeIn << " samples at " << rate << " Hz";

    // Faded back in for good: the tail of the window matches the twin again.
    for (size_t i = end - 20 * kBlock; i < end; ++i)
        ASSERT_NEAR (switched.out[i], twin.out[i], 1e-4f * level) << "sample " << i - changeAt << " after the change";
}

INSTANTIATE_TEST_SUITE_P (HostRates, SwitchFadeTiming, ::testing::Values (48000.0, 44100.0),
                          [] (const ::testing::TestParamInfo<double>& testInfo)
                          { return "rate" + std::to_string ((int) testInfo.param); });

//==============================================================================
TEST (ModelSwitch, WetFadesAroundTheVoiceResetAndTheDryNeverFades)
{
    // The same change heard fully wet and half wet. With drive and limiter
    // out of the way the output stage is linear, so half-wet minus half the
    // fully-wet output is the dry part alone.
    Rig wet (48000.0, 1.0f), half (48000.0, 0.5f), twin (48000.0, 1.0f);
    for (auto* rig : { &wet, &half, &twin })
        rig->play (kSettleBlocks);

    const size_t changeAt = wet.out.size();
    const size_t changeBlock = wet.modelPerBlock.size();
    ASSERT_EQ (wet.modelPerBlock.back(), 0);
    setPlain (*wet.processor, id::model, 2.0f); // strings to bars
    setPlain (*half.processor, id::model, 2.0f);
    for (auto* rig : { &wet, &half, &twin })
        rig->play (200);
    const size_t end = wet.out.size();

    const float level = peakOf (twin.out, changeAt, end);
    ASSERT_GT (level, 0.01f) << "no wet signal to fade";

    // Fade out against the twin (same voices until the reset), then silence.
    size_t silenceStart = 0;
    const size_t silent = longestSilence (wet.out, changeAt, changeAt + 40 * kBlock, level, silenceStart);
    EXPECT_GE (silent, 96u) << "silent for " << silent << " samples";
    const double fadeOut = rampLength (wet.out, twin.out, changeAt, silenceStart, level);
    EXPECT_NEAR (fadeOut / 48000.0, 0.003, 0.00015) << "fade out " << fadeOut << " samples";

    // The voices are reset for the new model inside the silence.
    size_t resetBlock = 0;
    for (size_t b = changeBlock; b < wet.modelPerBlock.size() && resetBlock == 0; ++b)
        if (wet.modelPerBlock[b] == 2)
            resetBlock = b;
    ASSERT_NE (resetBlock, 0u) << "the model never reached the engine";
    const size_t resetSample = resetBlock * kBlock;
    EXPECT_GE (resetSample, silenceStart);
    EXPECT_LT (resetSample, silenceStart + silent);

    // The new voices come in no faster than the 3 ms smoothstep allows
    // (beside the DC blocker's leftover from before the silence).
    const size_t silenceEnd = silenceStart + silent;
    const float leftover = std::abs (wet.out[silenceEnd - 1]);
    const float newLevel = peakOf (wet.out, silenceEnd + 50 * kBlock, end);
    for (size_t i = silenceEnd; i < silenceEnd + 144; ++i)
    {
        const double f = std::min (1.0, double (i - silenceEnd + 2) / 144.0);
        const double shaped = f * f * (3.0 - 2.0 * f);
        ASSERT_LE (std::abs ((double) wet.out[i]), shaped * (double) newLevel * 1.05 + (double) leftover)
            << "sample " << i - silenceEnd << " after the silence";
    }
    EXPECT_GT (newLevel, 0.0f) << "the new model stayed silent";

    // No click: no step between samples larger than the signal's own steps
    // away from the switch (before it, and after the new voices settled).
    const float ownStep = std::max (largestStep (wet.out, changeAt - 40 * kBlock, changeAt),
                                    largestStep (wet.out, changeAt + 100 * kBlock, end));
    const float switchStep = largestStep (wet.out, changeAt, changeAt + 20 * kBlock);
    EXPECT_LE (switchStep, ownStep * 1.05f) << "step " << switchStep << " against " << ownStep;

    // The dry part: a steady sine of two-block period, before, during and
    // after the switch.
    std::vector<float> dry (end);
    for (size_t i = 0; i < end; ++i)
        dry[i] = half.out[i] - 0.5f * wet.out[i];
    const size_t period = 2 * kBlock;
    const float dryLevel = peakOf (dry, changeAt - 4 * period, changeAt);
    EXPECT_NEAR (dryLevel, 0.5f * kAmplitude, 0.01f * kAmplitude);
    float worst = 0.0f;
    for (size_t i = changeAt; i < changeAt + 40 * kBlock; ++i)
        worst = std::max (worst, std::abs (dry[i] - dry[i - 4 * period]));
    EXPECT_LT (worst, 1e-3f * dryLevel) << "the dry part moved by " << worst << " during the switch";
}
