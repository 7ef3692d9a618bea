// The render routine's order, checked against the stages run by hand on a
// twin engine: input filter, reverb before the resonators at the full amount
// or after them at 0.85 of it, the bank or (decay "off") its bypass, and the
// dry signal taken before the input filter.
#include "engine/Engine.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Settings
{
    float decay;
    float reverbAmount;
    bool reverbAfter;
    float inFilter;
    float dryWet = 1.0f;
};

std::unique_ptr<vel::Engine> makeEngine (const Settings& s)
{
    auto e = std::make_unique<vel::Engine>();
    e->settings.decay = s.decay;
    e->settings.reverbAmount = s.reverbAmount;
    e->settings.reverbAfter = s.reverbAfter;
    e->settings.inFilter = s.inFilter;
    e->settings.dryWet = s.dryWet;
    e->settings.limit = false;
    e->reset();
    e->updateChordTargets();
    e->beginControlChunk();
    return e;
}

struct Stereo
{
    std::vector<float> left, right;
};

Stereo input (std::size_t n)
{
    return { vel::test::noise (n, 17u, 0.3f), vel::test::noise (n, 29u, 0.3f) };
}

Stereo rendered (vel::Engine& e, const Stereo& in)
{
    Stereo out{ std::vector<float> (in.left.size()), std::vector<float> (in.left.size()) };
    e.render (in.left.data(), in.right.data(), out.left.data(), out.right.data(), (int) in.left.size());
    return out;
}

// The same stages by hand, chunk by chunk, in the order given and with the
// reverb amount given; dryBeforeFilter picks which signal is the dry one.
Stereo byHand (vel::Engine& e, const Stereo& in, bool reverbFirst, float reverbAmount, bool bank,
               bool dryBeforeFilter = true)
{
    const std::size_t n = in.left.size();
    Stereo out{ std::vector<float> (n), std::vector<float> (n) };
    for (std::size_t offset = 0; offset < n; offset += vel::kChunk)
    {
        const int c = (int) std::min<std::size_t> (vel::kChunk, n - offset);
        float l[vel::kChunk], r[vel::kChunk], wetL[vel::kChunk]{}, wetR[vel::kChunk]{};
        std::copy_n (in.left.data() + offset, c, l);
        std::copy_n (in.right.data() + offset, c, r);
        e.inputFilter.process (l, r, c);
        float filteredL[vel::kChunk], filteredR[vel::kChunk];
        std::copy_n (l, c, filteredL);
        std::copy_n (r, c, filteredR);

        e.reverb.setAmount (reverbAmount);
        if (reverbFirst && reverbAmount > 0.0f)
            e.reverb.process (l, r, (std::size_t) c);
        if (bank)
            e.bank.process (l, r, wetL, wetR, c);
        else
        {
            std::copy_n (l, c, wetL);
            std::copy_n (r, c, wetR);
        }
        if (! reverbFirst && reverbAmount > 0.0f)
            e.reverb.process (wetL, wetR, (std::size_t) c);

        const float* dryL = dryBeforeFilter ? in.left.data() + offset : filteredL;
        const float* dryR = dryBeforeFilter ? in.right.data() + offset : filteredR;
        e.output.process (dryL, dryR, wetL, wetR, out.left.data() + offset, out.right.data() + offset, c, e.settings);
    }
    return out;
}

float largestDifference (const Stereo& a, const Stereo& b)
{
    float d = 0.0f;
    for (std::size_t i = 0; i < a.left.size(); ++i)
        d = std::max ({ d, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
    return d;
}

constexpr std::size_t kLength = 4800;
} // namespace

TEST (RenderOrder, ReverbBeforeTheBankAtTheFullAmountAfterItAt085)
{
    struct Case
    {
        const char* name;
        Settings settings;
        bool reverbFirst;
        float amount;
    };
    for (const Case c : { Case{ "before", { 0.6f, 0.8f, false, 0.0f }, true, 0.8f },
                          Case{ "after", { 0.6f, 0.8f, true, 0.0f }, false, 0.85f * 0.8f },
                          Case{ "after, filtered", { 0.6f, 0.5f, true, -0.4f }, false, 0.85f * 0.5f },
                          Case{ "off", { 0.6f, 0.001f, true, 0.0f }, false, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        const auto in = input (kLength);
        auto engine = makeEngine (c.settings);
        auto twin = makeEngine (c.settings);
        const auto got = rendered (*engine, in);
        EXPECT_EQ (largestDifference (got, byHand (*twin, in, c.reverbFirst, c.amount, true)), 0.0f);

        // The other placement, or the amount unscaled, would sound different.
        if (c.amount > 0.0f)
        {
            auto other = makeEngine (c.settings);
            EXPECT_GT (largestDifference (got, byHand (*other, in, ! c.reverbFirst, c.amount, true)), 1e-3f);
            auto unscaled = makeEngine (c.settings);
            const float wrongAmount = c.reverbFirst ? 0.85f * c.amount : c.amount / 0.85f;
            EXPECT_GT (largestDifference (got, byHand (*unscaled, in, c.reverbFirst, wrongAmount, true)), 1e-3f);
        }
    }
}

TEST (RenderOrder, DecayOffBypassesTheBankAndDecaysTheMeters)
{
    for (const float decay : { 0.0f, 0.005f })
    {
        const Settings settings{ decay, 0.0f, true, 0.3f };
        const auto in = input (kLength);
        auto engine = makeEngine (settings);
        auto twin = makeEngine (settings);
        const auto got = rendered (*engine, in);
        EXPECT_EQ (largestDifference (got, byHand (*twin, in, true, 0.0f, false)), 0.0f) << "decay " << decay;
        for (auto& voice : engine->bank.voices)
            voice.peak = 1.0f;

        // Ten chunks more: the meters fall by 0.9 per chunk.
        const float before = engine->bank.voices[0].peak;
        rendered (*engine, input (10 * vel::kChunk));
        for (const auto& voice : engine->bank.voices)
            EXPECT_NEAR (voice.peak / before, std::pow (0.9f, 10.0f), 1e-4f) << "decay " << decay;
    }

    // Just above "off" the bank rings.
    const Settings ringing{ 0.006f, 0.0f, true, 0.0f };
    auto engine = makeEngine (ringing);
    auto twin = makeEngine (ringing);
    const auto in = input (kLength);
    EXPECT_GT (largestDifference (rendered (*engine, in), byHand (*twin, in, true, 0.0f, false)), 1e-3f);
}

TEST (RenderOrder, DryIsTakenBeforeTheInputFilter)
{
    // A 100 Hz tone under the 2 kHz high-pass: with dry/wet 0 it comes out
    // whole; with dry/wet 1 and the bank off it comes out filtered.
    const auto tone = vel::test::sine (24000, 100.0, 48000.0, 0.5);
    const Stereo in{ tone, tone };
    for (const float dryWet : { 0.0f, 1.0f })
    {
        const Settings settings{ 0.0f, 0.0f, true, 1.0f, dryWet };
        auto engine = makeEngine (settings);
        const auto out = rendered (*engine, in);
        const double level = vel::test::fitSine (out.left, 12000, 24000, 100.0).amplitude / 0.5;
        if (dryWet == 0.0f)
            EXPECT_NEAR (vel::test::toDb (level), 0.0, 0.05) << "the dry went through the filter";
        else
            EXPECT_LT (vel::test::toDb (level), -40.0) << "the wet missed the filter";

        auto twin = makeEngine (settings);
        EXPECT_EQ (largestDifference (out, byHand (*twin, in, true, 0.0f, false)), 0.0f) << "dry/wet " << dryWet;
    }
}

// The input meter per render chunk: the largest (|L| + |R|) / 2 of the
// chunk, or the last value times 0.97 if that is larger, with a NaN sample
// passed over. The loud and the NaN samples sit in the same or in other
// groups of four, before or after each other, and in a chunk's last few.
TEST (RenderOrder, InputPeakIsTheChunkMaximumOrTheFallingLastValue)
{
    struct Case
    {
        int n, loudAt, nanAt;
    };
    for (const Case c : { Case{ 24, 16, 20 }, Case{ 24, 20, 16 }, Case{ 24, 3, 22 }, Case{ 23, 5, 21 },
                          Case{ 23, 22, 1 }, Case{ 7, 1, 5 }, Case{ 3, 0, 2 } })
    {
        SCOPED_TRACE ("n " + std::to_string (c.n) + ", loud at " + std::to_string (c.loudAt) + ", NaN at "
                      + std::to_string (c.nanAt));
        auto engine = makeEngine ({ 0.6f, 0.0f, true, 0.0f });
        auto in = input ((std::size_t) c.n);
        in.left[(std::size_t) c.loudAt] = -0.9f;
        in.right[(std::size_t) c.loudAt] = 0.5f;
        in.left[(std::size_t) c.nanAt] = std::numeric_limits<float>::quiet_NaN();

        // Sample by sample; std::max (expected, NaN) keeps expected.
        float expected = 0.0f;
        for (std::size_t i = 0; i < (std::size_t) c.n; ++i)
            expected = std::max (expected, (std::abs (in.left[i]) + std::abs (in.right[i])) * 0.5f);
        ASSERT_EQ (expected, 0.7f);

        rendered (*engine, in);
        EXPECT_EQ (engine->meters.inputPeak.get(), expected);

        // Silence next: the meter falls by 0.97 per chunk.
        rendered (*engine, Stereo{ std::vector<float> (vel::kChunk), std::vector<float> (vel::kChunk) });
        EXPECT_EQ (engine->meters.inputPeak.get(), expected * 0.97f);
    }
}
