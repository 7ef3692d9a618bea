// The glide: 20 ms smoothing of continuous parameters in host time, and the
// switch fade (out, silent hold, apply, in) measured chunk by chunk.
#include "kit/dsp/Glide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using vorla::dsp::Glide;

struct ChunkRecord
{
    float gain;
    Glide::Phase phase;
    float applied; // the switch value the engine would read
};

std::vector<ChunkRecord> run (Glide& glide, const std::atomic<float>& value, int n, int chunks)
{
    std::vector<ChunkRecord> records;
    for (int c = 0; c < chunks; ++c)
    {
        glide.step (n);
        records.push_back ({ glide.gain(), glide.phase(), glide.findSwitch (&value)->current });
    }
    return records;
}
} // namespace

//==============================================================================
struct SmoothingCase
{
    double rate;
    int chunk; // chosen so that 20 ms is a whole number of chunks
};

// Read in failure messages and test listings instead of a byte dump.
static void PrintTo (const SmoothingCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, chunks of " << c.chunk;
}

class GlideSmoothing : public ::testing::TestWithParam<SmoothingCase>
{
};

TEST_P (GlideSmoothing, FollowsATwentyMillisecondTimeConstantInHostTime)
{
    const auto [rate, n] = GetParam();
    std::atomic<float> value{ 0.0f };
    Glide glide;
    glide.addContinuous (&value);
    glide.prepare (rate);

    value.store (1.0f);
    const int chunksIn20ms = static_cast<int> (std::lround (rate * 0.02 / n));
    ASSERT_NEAR (chunksIn20ms * n, rate * 0.02, 1e-9);

    const double k = std::exp (n / (rate * -0.02));
    for (int c = 1; c <= chunksIn20ms; ++c)
    {
        glide.step (n);
        const double expected = 1.0 - std::pow (k, c);
        ASSERT_NEAR (glide.findContinuous (&value)->current, expected, 2e-6) << "chunk " << c << " rate " << rate;
    }
    // After one time constant e^-1 of the step is left.
    EXPECT_NEAR (1.0f - glide.findContinuous (&value)->current, std::exp (-1.0), 1e-5);

    // Settled exactly on the target after a second, whatever the chunk length.
    for (int c = 0; c < static_cast<int> (rate / n); ++c)
        glide.step (n);
    EXPECT_EQ (glide.findContinuous (&value)->current, 1.0f);
}

TEST (GlideSmoothing, ReachesAThresholdSetExactlyEvenInEightSampleChunks)
{
    // 0.985 is where the reverb freezes: a value that stalls a few millionths
    // below it would never freeze.
    std::atomic<float> value{ 0.55f };
    Glide glide;
    glide.addContinuous (&value);
    glide.prepare (48000.0);
    value.store (0.985f);

    for (int c = 0; c < 48000 / 8; ++c)
        glide.step (8);
    EXPECT_GE (glide.findContinuous (&value)->current, 0.985f);
}

INSTANTIATE_TEST_SUITE_P (Rates, GlideSmoothing,
                          ::testing::Values (SmoothingCase{ 48000.0, 64 }, SmoothingCase{ 48000.0, 8 },
                                             SmoothingCase{ 44100.0, 63 }, SmoothingCase{ 96000.0, 64 }),
                          [] (const ::testing::TestParamInfo<SmoothingCase>& testInfo) {
                              return "rate" + std::to_string ((int) testInfo.param.rate) + "_chunk"
                                     + std::to_string (testInfo.param.chunk);
                          });

TEST (GlideSmoothing, SnapsToTargetsOfZeroAndTracksEachItemSeparately)
{
    std::atomic<float> a{ 0.5f }, b{ -200.0f };
    Glide glide;
    glide.addContinuous (&a);
    glide.addContinuous (&b);
    glide.prepare (48000.0);
    a.store (0.0f);
    b.store (200.0f);

    for (int c = 0; c < 15; ++c)
        glide.step (64);
    // One time constant for both, whatever their scale.
    EXPECT_NEAR (glide.findContinuous (&a)->current / 0.5f, std::exp (-1.0), 1e-5);
    EXPECT_NEAR ((200.0f - glide.findContinuous (&b)->current) / 400.0f, std::exp (-1.0), 1e-5);

    for (int c = 0; c < 2000; ++c)
        glide.step (64);
    EXPECT_EQ (glide.findContinuous (&a)->current, 0.0f);
    EXPECT_EQ (glide.findContinuous (&b)->current, 200.0f);
}

//==============================================================================
struct FadeCase
{
    double rate;
    int chunk;
};

static void PrintTo (const FadeCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, chunks of " << c.chunk;
}

class GlideSwitchFade : public ::testing::TestWithParam<FadeCase>
{
};

// Out over 3 ms, silent for the hold, applied, back in over 3 ms; each
// stage checked chunk by chunk against the stepping rules.
TEST_P (GlideSwitchFade, FadesOutHoldsAppliesAndFadesIn)
{
    const auto [rate, n] = GetParam();
    std::atomic<float> model{ 0.0f };
    Glide glide;
    glide.addSwitch (&model);
    glide.prepare (rate);

    const int hold = std::max (0, static_cast<int> (std::floor (rate * 0.002)));
    EXPECT_EQ (glide.holdLength(), hold);

    // Nothing happens while the switch stands still.
    for (const auto& r : run (glide, model, n, 5))
    {
        EXPECT_EQ (r.gain, 1.0f);
        EXPECT_EQ (r.phase, Glide::Phase::idle);
    }

    model.store (2.0f);
    const auto records = run (glide, model, n, 200);

    const double step = n / (rate * 0.003);
    const int fadeChunks = static_cast<int> (std::ceil (1.0 / step - 1e-9));
    const int holdChunks = hold >= 1 ? (hold + n - 1) / n : 0;

    size_t c = 0;
    // Fade out: the first step already runs in the chunk that sees the change.
    for (int k = 1; k <= fadeChunks; ++k, ++c)
    {
        EXPECT_NEAR (records[c].gain, std::max (0.0, 1.0 - k * step), 1e-6) << "fade-out chunk " << k;
        EXPECT_EQ (records[c].applied, 0.0f) << "applied during the fade-out, chunk " << k;
    }
    EXPECT_EQ (records[c - 1].gain, 0.0f);
    // The fade-out lasts 3 ms, rounded up to whole chunks.
    EXPECT_GE (fadeChunks * n, rate * 0.003 - 1e-9);
    EXPECT_LT ((fadeChunks - 1) * n, rate * 0.003);

    // Hold: silent, old value still in force, for at least the hold length.
    for (int k = 0; k < holdChunks; ++k, ++c)
    {
        EXPECT_EQ (records[c].gain, 0.0f);
        EXPECT_EQ (records[c].phase, Glide::Phase::holding);
        EXPECT_EQ (records[c].applied, 0.0f);
    }
    EXPECT_GE (holdChunks * n, hold);
    EXPECT_LT ((holdChunks - 1) * n, std::max (hold, 1));

    // Apply and fade in: the new value arrives with the first rising chunk.
    for (int k = 1; k <= fadeChunks; ++k, ++c)
    {
        EXPECT_NEAR (records[c].gain, std::min (1.0, k * step), 1e-6) << "fade-in chunk " << k;
        EXPECT_EQ (records[c].applied, 2.0f) << "fade-in chunk " << k;
    }
    EXPECT_EQ (records[c - 1].gain, 1.0f);
    EXPECT_EQ (records[c - 1].phase, Glide::Phase::idle);

    for (; c < records.size(); ++c)
        ASSERT_EQ (records[c].gain, 1.0f) << "a second fade started at chunk " << c;
}

INSTANTIATE_TEST_SUITE_P (RatesAndChunks, GlideSwitchFade,
                          ::testing::Values (FadeCase{ 48000.0, 64 }, FadeCase{ 44100.0, 64 }, FadeCase{ 48000.0, 8 },
                                             FadeCase{ 44100.0, 8 }, FadeCase{ 96000.0, 64 },
                                             // Below 500 Hz the hold is 0 samples: apply straight after the fade.
                                             FadeCase{ 400.0, 64 }),
                          [] (const ::testing::TestParamInfo<FadeCase>& testInfo) {
                              return "rate" + std::to_string ((int) testInfo.param.rate) + "_chunk"
                                     + std::to_string (testInfo.param.chunk);
                          });

TEST (GlideSwitchFade, ChangeDuringAFadeIsPickedUpAtTheApplyOrAfterIdle)
{
    std::atomic<float> model{ 0.0f }, place{ 0.0f };
    Glide glide;
    glide.addSwitch (&model);
    glide.addSwitch (&place);
    glide.prepare (48000.0);

    // During the fade-out: the apply copies whatever the switches hold then,
    // in one fade cycle.
    model.store (1.0f);
    glide.step (64);
    model.store (2.0f);
    place.store (1.0f);
    int chunksToIdle = 0;
    do
    {
        glide.step (64);
        ++chunksToIdle;
    } while (glide.phase() != Glide::Phase::idle && chunksToIdle < 100);
    EXPECT_EQ (glide.findSwitch (&model)->current, 2.0f);
    EXPECT_EQ (glide.findSwitch (&place)->current, 1.0f);
    glide.step (64);
    EXPECT_EQ (glide.phase(), Glide::Phase::idle) << "the values already applied must not fade again";

    // During the fade-in: the new value waits for idle, then fades anew.
    model.store (0.0f);
    while (glide.phase() != Glide::Phase::fadingIn)
        glide.step (64);
    model.store (1.0f);
    std::vector<float> seen;
    while (glide.phase() != Glide::Phase::idle)
    {
        glide.step (64);
        seen.push_back (glide.findSwitch (&model)->current);
    }
    for (float v : seen)
        EXPECT_EQ (v, 0.0f) << "changed during the fade-in";
    glide.step (64);
    EXPECT_EQ (glide.phase(), Glide::Phase::fadingOut);
    EXPECT_LT (glide.gain(), 1.0f);

    // A change reverted before the apply still completes the fade and ends
    // on the original value.
    while (glide.phase() != Glide::Phase::idle)
        glide.step (64);
    place.store (0.0f);
    glide.step (64);
    place.store (1.0f);
    for (int c = 0; c < 20; ++c)
        glide.step (64);
    EXPECT_EQ (glide.findSwitch (&place)->current, 1.0f);
    EXPECT_EQ (glide.gain(), 1.0f);
    EXPECT_EQ (glide.phase(), Glide::Phase::idle);
}

TEST (GlideSwitchFade, PrepareReturnsToIdleMidFade)
{
    std::atomic<float> model{ 0.0f };
    Glide glide;
    glide.addSwitch (&model);
    glide.prepare (48000.0);
    model.store (1.0f);
    glide.step (64);
    glide.step (64);
    ASSERT_EQ (glide.phase(), Glide::Phase::fadingOut);

    glide.prepare (0.0); // not a usable rate: counts as 48 kHz
    EXPECT_EQ (glide.phase(), Glide::Phase::idle);
    EXPECT_EQ (glide.gain(), 1.0f);
    EXPECT_EQ (glide.hostRate(), 48000.0);
    EXPECT_EQ (glide.holdLength(), 96);
    EXPECT_EQ (glide.findSwitch (&model)->current, 1.0f);
    glide.step (64);
    EXPECT_EQ (glide.gain(), 1.0f);
}

//==============================================================================
TEST (GlideRegistration, KeepsSortedUniqueListsAndMovesSwitchesOut)
{
    std::vector<std::atomic<float>> values (8);
    for (size_t i = 0; i < values.size(); ++i)
        values[i].store (static_cast<float> (i));

    Glide glide;
    // Registered in an order unrelated to the addresses.
    for (size_t i : { 5u, 1u, 7u, 3u, 0u, 6u, 2u, 4u })
        glide.addContinuous (&values[i]);
    glide.addContinuous (&values[3]); // twice
    glide.addContinuous (nullptr);
    EXPECT_EQ (glide.continuousItems().size(), 8u);

    glide.addSwitch (&values[6]);
    glide.addSwitch (&values[2]);
    glide.addSwitch (&values[6]);
    glide.addSwitch (nullptr);
    glide.addContinuous (&values[2]); // already a switch: ignored

    EXPECT_EQ (glide.continuousItems().size(), 6u);
    EXPECT_EQ (glide.switchItems().size(), 2u);
    EXPECT_EQ (glide.findContinuous (&values[6]), nullptr);
    EXPECT_EQ (glide.findContinuous (&values[2]), nullptr);

    const auto sorted = [] (const std::vector<Glide::Item>& items)
    { return std::is_sorted (items.begin(), items.end(), [] (auto& a, auto& b) { return a.value < b.value; }); };
    EXPECT_TRUE (sorted (glide.continuousItems()));
    EXPECT_TRUE (sorted (glide.switchItems()));

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto* c = glide.findContinuous (&values[i]);
        const auto* s = glide.findSwitch (&values[i]);
        const bool isSwitch = i == 2 || i == 6;
        ASSERT_EQ (c == nullptr, isSwitch) << "item " << i;
        ASSERT_EQ (s == nullptr, ! isSwitch) << "item " << i;
        // Each item starts at the value its parameter had when registered.
        EXPECT_EQ ((isSwitch ? s : c)->current, static_cast<float> (i));
    }

    std::atomic<float> stranger{ 0.0f };
    EXPECT_EQ (glide.findContinuous (&stranger), nullptr);
    EXPECT_EQ (glide.findSwitch (&stranger), nullptr);
}
