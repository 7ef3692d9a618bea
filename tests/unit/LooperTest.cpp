// The looper's one-button state machine, the take's limits and fades,
// reverse playback and the decay of overdubbed layers.
#include "engine/excite/Looper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vel::Looper;

// Runs `samples` of a constant input through the looper in 24-sample chunks.
std::vector<float> feed (Looper& looper, size_t samples, float value = 0.0f)
{
    std::vector<float> left (samples, value), right (samples, value);
    if (samples == 0)
        looper.process (left.data(), right.data(), 0); // only the pending requests
    for (size_t i = 0; i < samples; i += 24)
    {
        const size_t n = std::min<size_t> (24, samples - i);
        looper.process (left.data() + i, right.data() + i, n);
    }
    return left;
}

void press (Looper& looper, int times = 1)
{
    looper.loopPressCount.fetch_add (times);
}

std::unique_ptr<Looper> makeLooper (int direction = 1, float level = 1.0f)
{
    auto looper = std::make_unique<Looper>();
    looper->setSettings (direction, 1.0f, level);
    return looper;
}

TEST (Looper, PressesStepThroughTheStatesInOrder)
{
    struct Case
    {
        int presses;
        int state;
    };
    // Presses counted from an empty looper; each case applies them all
    // between two render chunks.
    for (const auto& c : { Case{ 1, Looper::recording }, Case{ 2, Looper::overdubbing }, Case{ 3, Looper::playing },
                           Case{ 4, Looper::overdubbing }, Case{ 5, Looper::playing } })
    {
        auto looper = makeLooper();
        EXPECT_EQ (looper->looperState(), Looper::idle);
        press (*looper, c.presses);
        feed (*looper, 24);
        EXPECT_EQ (looper->looperState(), c.state) << c.presses << " presses";
        EXPECT_EQ (looper->loopPressCount.load(), 0);
        if (c.presses >= 2)
        {
            EXPECT_EQ (looper->length(), Looper::kShortestLoop) << "a take closed at once is 480 samples";
        }
    }
}

TEST (Looper, ClearDiscardsTheTakeFromAnyState)
{
    for (const int presses : { 1, 2, 3 })
    {
        auto looper = makeLooper();
        press (*looper, presses);
        feed (*looper, 2400, 0.5f);
        looper->loopClearRequest.store (true);
        feed (*looper, 24);
        EXPECT_EQ (looper->looperState(), Looper::idle) << presses;
        EXPECT_EQ (looper->length(), 0u);
        EXPECT_EQ (looper->progress(), 0.0f);
        EXPECT_FALSE (looper->loopClearRequest.load());
        EXPECT_EQ (looper->sample (100, false), 0.0f);
        EXPECT_EQ (looper->overview()[0], 0.0f);
    }

    // Clear and a press in the same gap: the clear comes first, then a fresh take.
    auto looper = makeLooper();
    press (*looper, 2);
    feed (*looper, 24);
    looper->loopClearRequest.store (true);
    press (*looper);
    feed (*looper, 24);
    EXPECT_EQ (looper->looperState(), Looper::recording);
}

TEST (Looper, TakeEndsAreFadedAndTheOverviewDrawn)
{
    auto looper = makeLooper();
    press (*looper);
    const auto passed = feed (*looper, 10000, 1.0f);
    EXPECT_EQ (passed[5000], 1.0f) << "the input passes while recording";
    press (*looper);
    feed (*looper, 0);
    ASSERT_EQ (looper->length(), 10000u);
    for (const size_t i : { 0u, 1u, 128u, 255u })
    {
        EXPECT_FLOAT_EQ (looper->sample (i, false), (float) i / 256.0f) << i;
        EXPECT_FLOAT_EQ (looper->sample (9999 - i, true), (float) i / 256.0f) << i;
    }
    EXPECT_EQ (looper->sample (256, false), 1.0f);
    EXPECT_EQ (looper->sample (5000, false), 1.0f);
    // |L| + |R| of the loudest sample in each section; the faded ends are lower.
    const auto& overview = looper->overview();
    for (size_t section = 4; section < 124; ++section)
        EXPECT_FLOAT_EQ (overview[section], 2.0f) << section;
    EXPECT_FLOAT_EQ (overview[0], 2.0f * 78.0f / 256.0f); // section 0 holds samples 0 .. 78
    EXPECT_NEAR (looper->loopSeconds(), 10000.0f / 48000.0f, 1e-6f);
}

TEST (Looper, TwentySecondsCloseTheTakeByThemselves)
{
    auto looper = makeLooper();
    press (*looper);
    feed (*looper, vel::kLoopBufferLength - 1, 0.25f);
    EXPECT_EQ (looper->looperState(), Looper::recording);
    EXPECT_NEAR (looper->loopSeconds(), 20.0f, 0.001f);
    feed (*looper, 1, 0.25f);
    EXPECT_EQ (looper->looperState(), Looper::overdubbing);
    EXPECT_EQ (looper->length(), vel::kLoopBufferLength);
}

TEST (Looper, ReversePlaybackStartsAtTheEndAndWrapsBelowZero)
{
    auto looper = makeLooper (-1);
    press (*looper);
    // A ramp: sample i holds i / 1000 (the fades only touch the ends).
    std::vector<float> ramp (1000), copy (1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = copy[i] = (float) i / 1000.0f;
    for (size_t i = 0; i < ramp.size(); i += 24)
        looper->process (ramp.data() + i, copy.data() + i, std::min<size_t> (24, ramp.size() - i));
    press (*looper, 2); // close the take, then play without overdubbing
    feed (*looper, 0);
    ASSERT_EQ (looper->looperState(), Looper::playing);
    EXPECT_EQ (looper->position(), 999.0);

    const auto out = feed (*looper, 1500);
    // Backwards through the middle of the loop, then round past 0 to the end again.
    EXPECT_FLOAT_EQ (out[499], looper->sample (500, false));
    EXPECT_FLOAT_EQ (out[499], 0.5f);
    EXPECT_FLOAT_EQ (out[999], looper->sample (0, false));
    EXPECT_FLOAT_EQ (out[1000], looper->sample (999, false));
    EXPECT_FLOAT_EQ (out[1499], looper->sample (500, false));
    EXPECT_GT (looper->position(), 490.0);
    EXPECT_LT (looper->position(), 510.0);
}

TEST (Looper, OverdubPassesDecayWhatWasThere)
{
    auto looper = makeLooper();
    press (*looper);
    feed (*looper, 2000, 1.0f);
    press (*looper); // close: overdubbing over silence from now on
    feed (*looper, 0);
    const float original = looper->sample (1000, false);
    ASSERT_EQ (original, 1.0f);
    for (int pass = 1; pass <= 20; ++pass)
    {
        feed (*looper, 2000);
        EXPECT_NEAR (looper->sample (1000, false), std::pow (0.985f, (float) pass), 1e-5f) << "pass " << pass;
    }
    // Playing leaves the loop as it is.
    press (*looper);
    const float kept = looper->sample (1000, false);
    feed (*looper, 4000);
    EXPECT_EQ (looper->sample (1000, false), kept);
}

TEST (Looper, PlaybackAddsTheLoopAtItsLevelAndSpeed)
{
    auto looper = makeLooper (1, 0.5f);
    press (*looper);
    feed (*looper, 4800, 1.0f);
    press (*looper, 2);
    looper->setSettings (1, 2.0f, 0.5f);
    const auto out = feed (*looper, 1000, 0.1f);
    EXPECT_NEAR (out[500], 0.1f + 0.5f * 1.0f, 1e-6f);
    EXPECT_NEAR (looper->position(), 2000.0, 1e-9) << "double speed";
    EXPECT_NEAR (looper->loopSeconds(), 4800.0f / 2.0f / 48000.0f, 1e-6f);
}
} // namespace
