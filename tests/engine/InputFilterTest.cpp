// The input filter: its coefficients from the "input filter" amount, the
// level it passes at, below and above its cutoff, and the 240-sample blend
// that fades it in and out while it keeps its last type.
#include "engine/input/InputFilter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr double kR = 1.4285715; // 1 / Q for Q 0.7

double expectedCutoff (double v)
{
    const double magnitude = std::max (std::abs (v), 0.02);
    return v > 0.0 ? 20.0 * std::pow (100.0, magnitude) : 20000.0 * std::pow (0.02, magnitude);
}

// Runs a sine through both channels long enough for the blend and the
// filter to settle, then fits its amplitude over the second half.
double gainDb (vel::InputFilter& filter, double hz)
{
    const int length = static_cast<int> (kRate);
    std::vector<float> left ((size_t) length), right ((size_t) length);
    for (int i = 0; i < length; ++i)
        left[(size_t) i] = right[(size_t) i] = static_cast<float> (std::sin (2.0 * kPi * hz * i / kRate));
    for (int offset = 0; offset < length; offset += 24)
        filter.process (left.data() + offset, right.data() + offset, std::min (24, length - offset));

    return vel::test::toDb (vel::test::fitSine (left, (size_t) length / 2, (size_t) length, hz, kRate).amplitude);
}
} // namespace

//==============================================================================
TEST (InputFilterCoefficients, FollowTheAmount)
{
    // Rows cover both ends of each range, the middle, and the edge of the
    // dead zone just outside it.
    for (const double v : { 1.0, 0.5, 0.25, 0.03, -0.03, -0.25, -0.5, -1.0 })
    {
        vel::InputFilter filter;
        filter.setAmount (static_cast<float> (v));

        const double cutoff = expectedCutoff (v);

        EXPECT_TRUE (filter.isActive()) << "v " << v;
        EXPECT_EQ (filter.isHighPass(), v > 0.0) << "v " << v;
        EXPECT_NEAR ((double) filter.cutoffHz() / cutoff, 1.0, 1.0e-5) << "v " << v << ": cutoff " << filter.cutoffHz();
    }

    // The ends of the ranges: 20 Hz .. 2 kHz high-pass, 20 kHz .. 400 Hz low-pass.
    struct End
    {
        float v;
        double hz;
    };
    for (const End e : { End{ 1.0f, 2000.0 }, End{ -1.0f, 400.0 } })
    {
        vel::InputFilter filter;
        filter.setAmount (e.v);
        EXPECT_NEAR (filter.cutoffHz(), e.hz, e.hz * 1.0e-5) << "v " << e.v;
    }
}

TEST (InputFilterCoefficients, PolynomialTracksTheTangentWhereTheFilterWorks)
{
    // g stands in for tan (pi f); through the high-pass range and most of the
    // low-pass range it must be close, or cutoffs land off their labels.
    for (const double v : { 1.0, 0.5, 0.03, -1.0, -0.5, -0.2 })
    {
        vel::InputFilter filter;
        filter.setAmount (static_cast<float> (v));
        const double exact = std::tan (kPi * (double) filter.cutoffHz() / kRate);
        EXPECT_NEAR ((double) filter.leftFilter().g / exact, 1.0, 1.0e-3)
            << "cutoff " << filter.cutoffHz() << ": g " << filter.leftFilter().g << " vs tan " << exact;
    }
}

TEST (InputFilterCoefficients, DeadZoneKeepsTheLastType)
{
    struct Case
    {
        float before, now;
    };
    for (const Case c : { Case{ 0.5f, 0.01f }, Case{ 0.5f, -0.02f }, Case{ -0.5f, 0.0f }, Case{ -0.5f, 0.02f } })
    {
        vel::InputFilter filter;
        filter.setAmount (c.before);
        filter.setAmount (c.now);

        const bool highPass = c.before > 0.0f;
        // Inside the dead zone the cutoff sits where |v| = 0.02 puts it for that type.
        const double cutoff = highPass ? 20.0 * std::pow (100.0, 0.02) : 20000.0 * std::pow (0.02, 0.02);
        EXPECT_FALSE (filter.isActive()) << c.before << " -> " << c.now;
        EXPECT_EQ (filter.isHighPass(), highPass) << c.before << " -> " << c.now;
        EXPECT_NEAR ((double) filter.cutoffHz() / cutoff, 1.0, 1.0e-5) << c.before << " -> " << c.now;
    }
}

//==============================================================================
// Measured with sines once fully blended in: Q 0.7 puts the cutoff at
// 20 log10 (0.7) = -3.1 dB for both types; two octaves into the pass band is
// flat, two octaves into the stop band is well down.
TEST (InputFilterResponse, LevelAtCutoffAndTwoOctavesEitherSide)
{
    const double atCutoff = 20.0 * std::log10 (1.0 / kR);
    for (const double v : { 0.1, 0.5, 1.0, -0.4, -0.7, -1.0 })
    {
        const double cutoff = expectedCutoff (v);
        const bool highPass = v > 0.0;
        const double pass = highPass ? cutoff * 4.0 : cutoff / 4.0;
        const double stop = highPass ? cutoff / 4.0 : cutoff * 4.0;

        // Each probe gives the range its level in dB must fall in.
        struct Probe
        {
            double hz, lowest, highest;
        };
        for (const Probe p : { Probe{ cutoff, atCutoff - 0.05, atCutoff + 0.05 }, Probe{ pass, -0.2, 0.2 },
                               Probe{ stop, -200.0, -20.0 } })
        {
            vel::InputFilter filter;
            filter.setAmount (static_cast<float> (v));
            const double db = gainDb (filter, p.hz);
            EXPECT_GE (db, p.lowest) << "v " << v << " (cutoff " << cutoff << " Hz) at " << p.hz << " Hz";
            EXPECT_LE (db, p.highest) << "v " << v << " (cutoff " << cutoff << " Hz) at " << p.hz << " Hz";
        }
    }
}

//==============================================================================
// The blend: 240 samples in, 240 samples out once the amount falls into the
// dead zone, the type unchanged meanwhile. Each row feeds a signal the filter
// removes (DC into the high-pass, the Nyquist tone into the low-pass), so
// while it fades in the output level is 1 - blend.
TEST (InputFilterBlend, FadesInAndOutOver240Samples)
{
    struct Case
    {
        float on, off;
    };
    for (const Case c : { Case{ 1.0f, 0.01f }, Case{ -0.5f, 0.0f } })
    {
        const bool highPass = c.on > 0.0f;
        const auto input = [highPass] (int i) { return highPass || i % 2 == 0 ? 1.0f : -1.0f; };

        vel::InputFilter filter;
        filter.reset();
        filter.setAmount (c.on);

        int i = 0;
        const auto step = [&]
        {
            float l = input (i), r = input (i);
            filter.process (&l, &r, 1);
            const float level = std::abs (l) / std::abs (input (i));
            ++i;
            return level;
        };

        for (int k = 1; k <= 240; ++k)
        {
            const float level = step();
            EXPECT_NEAR (filter.blendValue(), k / 240.0, 1.0e-5) << "fade in, sample " << k;
            // The filter's own step response has died away after a few dozen samples.
            if (k >= 60)
            {
                EXPECT_NEAR (level, 1.0 - k / 240.0, 0.01) << "fade in, sample " << k;
            }
        }
        for (int k = 0; k < 100; ++k)
            step();
        EXPECT_EQ (filter.blendValue(), 1.0f);
        EXPECT_LT (step(), 1.0e-3f) << "fully filtered";

        // In the dead zone the filter moves to its gentlest cutoff, which lets
        // the probe signal through again, so the fade out is read off the blend.
        filter.setAmount (c.off);
        EXPECT_EQ (filter.isHighPass(), highPass);
        for (int k = 1; k <= 240; ++k)
        {
            step();
            EXPECT_NEAR (filter.blendValue(), 1.0 - k / 240.0, 1.0e-5) << "fade out, sample " << k;
        }
        EXPECT_EQ (filter.isHighPass(), highPass) << "the type outlives the fade";

        // 240 float steps of 1/240 leave a residue below 1e-6; the next
        // sample clamps it to 0, and from then on the input passes untouched.
        step();
        for (int k = 0; k < 100; ++k)
        {
            EXPECT_EQ (filter.blendValue(), 0.0f);
            EXPECT_EQ (step(), 1.0f) << "sample " << k << " after the fade";
        }
    }
}

//==============================================================================
// A change between high- and low-pass while the filter is heard: the blend
// falls to 0 under the old type, the type changes only there, and the blend
// rises again under the new one, whatever the chunk length. A request that
// turns back before the fade-out ends rises again without a change.
TEST (InputFilterBlend, TypeChangesOnlyInSilence)
{
    struct Case
    {
        float from, to;
        int chunk;
    };
    for (const Case c : { Case{ 0.5f, -0.5f, 1 }, Case{ 0.03f, -0.04f, 24 }, Case{ -1.0f, 1.0f, 7 },
                          Case{ -0.3f, 0.3f, 240 }, Case{ 1.0f, -1.0f, 64 } })
    {
        SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to) + ", chunks of "
                      + std::to_string (c.chunk));
        vel::InputFilter filter;
        filter.setAmount (c.from);
        std::vector<float> l ((size_t) c.chunk), r ((size_t) c.chunk);
        for (int i = 0; i < 480; i += c.chunk)
            filter.process (l.data(), r.data(), c.chunk);
        ASSERT_EQ (filter.blendValue(), 1.0f);

        filter.setAmount (c.to);
        const bool fromHighPass = c.from > 0.0f;
        float lowest = 1.0f, previous = 1.0f;
        int samples = 0;
        bool changedAtZero = true, fellSteadily = true;
        while (filter.blendValue() < 1.0f || filter.isHighPass() == fromHighPass)
        {
            for (int i = 0; i < c.chunk; ++i)
            {
                const bool typeBefore = filter.isHighPass();
                filter.process (&l[(size_t) i], &r[(size_t) i], 1);
                ++samples;
                const float blend = filter.blendValue();
                if (filter.isHighPass() != typeBefore && previous > 0.0f)
                    changedAtZero = false;
                if (filter.isHighPass() == fromHighPass && blend > previous)
                    fellSteadily = false;
                lowest = std::min (lowest, blend);
                previous = blend;
            }
            ASSERT_LT (samples, 2000) << "the change never completes";
        }
        EXPECT_TRUE (changedAtZero);
        EXPECT_TRUE (fellSteadily);
        EXPECT_EQ (lowest, 0.0f);
        EXPECT_NEAR (samples, 2 * vel::InputFilter::kBlendSamples, c.chunk + 2) << "out and in again";
    }

    // Turning back halfway: the blend rises again and the type never changes.
    vel::InputFilter filter;
    filter.setAmount (0.5f);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 480; ++i)
        filter.process (&l, &r, 1);
    filter.setAmount (-0.5f);
    for (int i = 0; i < 100; ++i)
        filter.process (&l, &r, 1);
    EXPECT_NEAR (filter.blendValue(), 1.0f - 100.0f / 240.0f, 1e-4f);
    filter.setAmount (0.5f);
    for (int i = 0; i < 200; ++i)
    {
        filter.process (&l, &r, 1);
        EXPECT_TRUE (filter.isHighPass()) << "sample " << i;
    }
    EXPECT_EQ (filter.blendValue(), 1.0f);
}

//==============================================================================
// Switched off and faded out, the low-pass need not step; switched on again
// it must sound as if it had run all along. The reference is a bare filter
// stepped through every sample with the same coefficients and blended the
// same way, for rests shorter and longer than the filter's memory, fed in
// chunks of one sample and of 24.
TEST (InputFilterBlend, ResumesAfterARestAsIfItHadKeptRunning)
{
    struct Case
    {
        int restSamples, chunk;
    };
    for (const Case c : { Case{ 10, 1 }, Case{ 50, 24 }, Case{ 5000, 24 }, Case{ 5000, 1 } })
    {
        SCOPED_TRACE (testing::Message() << "rest " << c.restSamples << ", chunk " << c.chunk);
        vel::InputFilter filter;
        filter.reset();
        dsplib::TwoPoleFilter reference;
        float blend = 0.0f;
        std::minstd_rand random (3);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        double worst = 0.0;

        const auto run = [&] (float amount, int samples)
        {
            filter.setAmount (amount);
            reference.setCoefficients (dsplib::tanPiPolynomial (static_cast<float> (expectedCutoff (amount) / kRate)),
                                       static_cast<float> (kR));
            const bool on = std::abs (amount) > 0.02f;
            for (int done = 0; done < samples; done += c.chunk)
            {
                const int n = std::min (c.chunk, samples - done);
                float left[24], right[24], input[24];
                for (int i = 0; i < n; ++i)
                    input[i] = left[i] = right[i] = uniform (random);
                filter.process (left, right, n);
                for (int i = 0; i < n; ++i)
                {
                    blend = on ? std::min (blend + 1.0f / 240.0f, 1.0f) : std::max (blend - 1.0f / 240.0f, 0.0f);
                    const float lp = reference.step (input[i]).lp;
                    const float expected = input[i] + (lp - input[i]) * blend;
                    worst = std::max (worst, (double) std::abs (left[i] - expected));
                }
            }
        };
        run (-0.6f, 2000);
        run (0.0f, 241 + c.restSamples);
        run (-0.9f, 2000);
        EXPECT_LT (worst, 1.0e-6);
    }
}

//==============================================================================
TEST (InputFilterRecovery, ANonFiniteInputResetsTheChannelItReached)
{
    // One chunk of silence with a NaN on the left and an infinity on the
    // right, for either type: the states turn non-finite and are reset, so
    // from the next chunk on both channels sound exactly as those of a
    // filter that heard only the silence.
    for (const float amount : { 0.5f, -0.5f })
    {
        SCOPED_TRACE (testing::Message() << "amount " << amount);
        vel::InputFilter hit, clean;
        for (auto* filter : { &hit, &clean })
        {
            filter->reset();
            filter->setAmount (amount);
        }
        float left[24]{}, right[24]{}, cleanLeft[24]{}, cleanRight[24]{};
        left[20] = std::numeric_limits<float>::quiet_NaN();
        right[20] = std::numeric_limits<float>::infinity();
        hit.process (left, right, 24);
        clean.process (cleanLeft, cleanRight, 24);

        std::minstd_rand random (11);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        for (int chunk = 0; chunk < 20; ++chunk)
        {
            for (int i = 0; i < 24; ++i)
            {
                left[i] = cleanLeft[i] = uniform (random);
                right[i] = cleanRight[i] = uniform (random);
            }
            hit.process (left, right, 24);
            clean.process (cleanLeft, cleanRight, 24);
            for (int i = 0; i < 24; ++i)
            {
                ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "chunk " << chunk;
                ASSERT_EQ (left[i], cleanLeft[i]) << "chunk " << chunk << ", sample " << i;
                ASSERT_EQ (right[i], cleanRight[i]) << "chunk " << chunk << ", sample " << i;
            }
        }
    }
}

//==============================================================================
TEST (InputFilterBlocks, AnyCallLengthGivesTheSameOutputBitForBit)
{
    // Calls of four samples and more step four samples at a time; single
    // samples step one by one. The amount changes every 48 samples, between
    // the two types and levels of one type, so the blend rises, holds, falls
    // and falls to a change of type, and every call length from 1 to 24
    // meets each of them; the filter never rests (it is always on), so only
    // the call lengths differ.
    constexpr int kControl = 48;
    constexpr float kAmounts[] = { 0.6f,  0.6f,  0.6f,  0.6f, 0.6f,  0.6f,  -0.4f, -0.4f, -0.4f, -0.4f,
                                   -0.4f, -0.4f, -0.4f, 0.3f, 0.3f,  -0.9f, 0.8f,  0.8f,  0.8f,  0.8f,
                                   0.8f,  0.8f,  0.8f,  0.8f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f };
    const int length = kControl * static_cast<int> (std::size (kAmounts));
    std::minstd_rand random (11);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> inLeft ((size_t) length), inRight ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        inLeft[(size_t) i] = uniform (random);
        inRight[(size_t) i] = uniform (random);
    }

    const auto render = [&] (bool single)
    {
        vel::InputFilter filter;
        filter.reset();
        std::vector<float> left = inLeft, right = inRight;
        int call = 1;
        for (int at = 0; at < length; at += kControl)
        {
            filter.setAmount (kAmounts[at / kControl]);
            for (int done = 0; done < kControl;)
            {
                const int n = single ? 1 : std::min (call, kControl - done);
                filter.process (left.data() + at + done, right.data() + at + done, n);
                done += n;
                call = call % 24 + 1;
            }
        }
        return std::pair{ left, right };
    };
    const auto one = render (true);
    const auto blocks = render (false);
    for (int i = 0; i < length; ++i)
    {
        ASSERT_EQ (std::bit_cast<std::uint32_t> (one.first[(size_t) i]),
                   std::bit_cast<std::uint32_t> (blocks.first[(size_t) i]))
            << "left " << i;
        ASSERT_EQ (std::bit_cast<std::uint32_t> (one.second[(size_t) i]),
                   std::bit_cast<std::uint32_t> (blocks.second[(size_t) i]))
            << "right " << i;
    }
}
