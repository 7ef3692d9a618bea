// The shared one-pole smoother and DC blocker measured as filters: the
// smoother reaches 1 - 1/e of a step after its time constant, the blocker
// removes a constant and passes the audio band.
#include "engine/dsp/DcBlocker.h"
#include "engine/dsp/OnePole.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST (OnePole, ReachesOneMinusOneOverEAfterItsTimeConstant)
{
    for (const double seconds : { 0.003, 0.005, 0.02, 0.03, 0.25 })
    {
        const float coefficient = dsplib::onePoleCoefficient (seconds);
        const auto samples = static_cast<int> (std::lround (seconds * 48000.0));
        float value = 0.0f;
        for (int i = 0; i < samples; ++i)
            dsplib::onePoleStep (value, 1.0f, coefficient);
        EXPECT_NEAR (value, 1.0 - std::exp (-1.0), 2e-4) << seconds << " s";
    }
}

// The engine's smoothing figures come out of the helper exactly.
static_assert (dsplib::onePoleCoefficient (0.020) == 0.0010411143f, "gain and mix, 20 ms");
static_assert (dsplib::onePoleCoefficient (0.005) == 0.0041580200f, "drive and voice input, 5 ms");
static_assert (dsplib::onePoleCoefficient (0.030) == 0.00069421530f, "voice glide, 30 ms");

TEST (OnePole, CompileTimeExponentialMatchesTheLibrary)
{
    for (const double x : { -1e-5, -0.001, -0.3, -1.0, -7.5, 0.4, 3.0 })
        EXPECT_NEAR (dsplib::detail::exp (x) / std::exp (x), 1.0, 1e-13) << x;
}

TEST (DcBlocker, RemovesAConstantAndPassesTheAudioBand)
{
    struct Case
    {
        float pole;
        double settleSeconds; // the constant has fallen below 1e-4 by then
    };
    for (const Case c : { Case{ 0.9995f, 0.5 }, Case{ 1.0f - 10.0f / 48000.0f, 1.0 } })
    {
        dsplib::DcBlocker blocker{ c.pole };
        const auto settle = static_cast<int> (c.settleSeconds * 48000.0);
        float y = 0.0f;
        for (int i = 0; i < settle; ++i)
            y = blocker.step (0.5f);
        EXPECT_LT (std::abs (y), 1e-4f) << "pole " << c.pole;

        // 100 Hz passes within 0.05 dB.
        blocker.reset();
        const auto x = vel::test::sine (48000, 100.0);
        std::vector<float> out (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            out[i] = blocker.step (x[i]);
        const double gain = vel::test::fitSine (out, 24000, out.size(), 100.0).amplitude;
        EXPECT_NEAR (vel::test::toDb (gain), 0.0, 0.05) << "pole " << c.pole;
    }
}
