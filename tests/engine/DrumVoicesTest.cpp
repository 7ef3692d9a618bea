// The three drum voices measured as sound: where each one's energy sits,
// how accents scale their envelopes, that the kit mixes them as they step
// one by one, and that hits ring out once the transport stops.
#include "engine/drums/DrumVoices.h"
#include "engine/Engine.h"
#include "support/FrequencyMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
template <typename Voice, typename... Noise>
std::vector<float> strike (Voice& voice, float velocity, size_t length, Noise&... noise)
{
    voice.trigger (velocity);
    std::vector<float> out (length);
    for (auto& sample : out)
        sample = voice.next (noise...);
    return out;
}

std::vector<float> slice (const std::vector<float>& x, size_t from, size_t count)
{
    return { x.begin() + (std::ptrdiff_t) from, x.begin() + (std::ptrdiff_t) (from + count) };
}

TEST (DrumVoices, KickRingsAroundFiftyTwoHertzAtRest)
{
    vel::Kick kick;
    const auto out = strike (kick, 1.0f, 48000);
    // After the raised pitch of the first 6 ms has fallen away.
    const auto tail = slice (out, 4800, 24000);
    const double peak = vel::test::loudestBetween (tail, 20.0, 400.0, 0.5);
    EXPECT_NEAR (peak, 52.0, 3.0);
    EXPECT_GT (vel::test::toDb (vel::test::magnitudeAt (tail, peak) / vel::test::magnitudeAt (tail, 200.0)), 20.0);
}

TEST (DrumVoices, SnareBodyHasModesNearOneEightyFiveAndThreeSeventy)
{
    vel::Snare snare;
    vel::DrumNoise noise;
    const auto out = strike (snare, 1.0f, 24000, noise);
    const double low = vel::test::loudestBetween (out, 120.0, 280.0, 1.0);
    const double high = vel::test::loudestBetween (out, 280.0, 500.0, 1.0);
    EXPECT_NEAR (low, 185.0, 4.0);
    EXPECT_NEAR (high, 370.0, 6.0);
    // Peaks standing out of the body's spectrum, not a slope's edge.
    EXPECT_GT (vel::test::toDb (vel::test::magnitudeAt (out, low) / vel::test::magnitudeAt (out, 270.0)), 10.0);
    EXPECT_GT (vel::test::toDb (vel::test::magnitudeAt (out, high) / vel::test::magnitudeAt (out, 270.0)), 6.0);
}

TEST (DrumVoices, HatEnergySitsAboveOneKilohertz)
{
    vel::Hat hat;
    vel::DrumNoise noise;
    const auto out = strike (hat, 1.0f, 4800, noise);
    EXPECT_GT (vel::test::energyShareAbove (out, 1000.0), 0.9);
    EXPECT_GT (*std::max_element (out.begin(), out.end()), 0.05f);
}

TEST (DrumVoices, AccentsScaleEachVoice)
{
    struct Case
    {
        float velocity, kickAmplitude, hatEnvelope;
    };
    for (const auto& c : { Case{ 1.0f, 10.0f, 1.875f }, Case{ 0.6f, 7.2f, 1.35f }, Case{ 0.5f, 6.5f, 1.21875f } })
    {
        vel::Kick kick;
        vel::Snare snare;
        vel::Hat hat;
        kick.trigger (c.velocity);
        snare.trigger (c.velocity);
        hat.trigger (c.velocity);
        EXPECT_FLOAT_EQ (kick.impulseAmplitude(), c.kickAmplitude) << c.velocity;
        EXPECT_FLOAT_EQ (snare.impulseAmplitude(), c.kickAmplitude) << c.velocity;
        EXPECT_FLOAT_EQ (snare.noiseEnvelopeValue(), 2.0f);
        EXPECT_FLOAT_EQ (hat.envelopeValue(), c.hatEnvelope) << c.velocity;
    }

    // An accented kick is louder than a plain one.
    vel::Kick accent, plain;
    const auto a = strike (accent, 1.0f, 9600), p = strike (plain, 0.6f, 9600);
    const auto peakOf = [] (const std::vector<float>& x)
    {
        return std::abs (
            *std::max_element (x.begin(), x.end(), [] (float l, float r) { return std::abs (l) < std::abs (r); }));
    };
    EXPECT_GT (peakOf (a), peakOf (p) * 1.2f);
}

// The kit runs its voices side by side over whole chunks, the hat's square
// waves ahead of the rest; chunks of every length from 1 to 40 must give the
// voices' own sample-by-sample steps, mixed, bit for bit.
TEST (DrumVoices, KitMatchesItsVoicesSampleBySample)
{
    vel::DrumKit kit;
    vel::Kick kick;
    vel::Snare snare;
    vel::Hat hat;
    vel::DrumNoise noise;
    constexpr float level = 0.7f;
    std::vector<float> kitL, kitR, ownL, ownR;
    for (size_t k = 0; kitL.size() < 24000; ++k)
    {
        if (k % 40 == 0)
        {
            const int hits = (int) (k / 40) % 8;
            kit.trigger (hits, { 1.0f, 0.6f, 0.5f });
            if ((hits & 1) != 0)
                kick.trigger (1.0f);
            if ((hits & 2) != 0)
                snare.trigger (0.6f);
            if ((hits & 4) != 0)
                hat.trigger (0.5f);
        }
        const size_t n = 1 + (k * 7) % 40;
        std::vector<float> l (n, 0.25f), r (n, -0.25f);
        kit.process (l.data(), r.data(), n, level);
        kitL.insert (kitL.end(), l.begin(), l.end());
        kitR.insert (kitR.end(), r.begin(), r.end());
        for (size_t i = 0; i < n; ++i)
        {
            const float kk = 0.9f * kick.next();
            const float mm = 0.75f * snare.next (noise);
            const float hh = 0.55f * hat.next (noise);
            ownL.push_back (0.25f + level * (kk + 0.85f * mm + 0.6f * hh));
            ownR.push_back (-0.25f + level * (kk + 0.75f * mm + 0.9f * hh));
        }
    }
    EXPECT_EQ (kitL, ownL);
    EXPECT_EQ (kitR, ownR);
    EXPECT_GT (*std::max_element (kitL.begin(), kitL.end()), 0.5f);
}

// The engine with the drums alone on the wet path: no resonators, no reverb.
std::unique_ptr<vel::Engine> drumEngine()
{
    auto engine = std::make_unique<vel::Engine>();
    auto& s = engine->settings;
    s.touchMode = 2;
    s.decay = 0.0f;
    s.reverbAmount = 0.0f;
    s.dryWet = 1.0f;
    s.limit = false;
    s.drumLevel = 1.0f;
    s.rhTempo = 0.5f; // 135 bpm of its own
    s.exciteOn = false;
    engine->beginControlChunk();
    return engine;
}

std::vector<float> renderLeft (vel::Engine& engine, size_t samples)
{
    std::vector<float> in (samples, 0.0f), outL (samples), outR (samples);
    engine.render (in.data(), in.data(), outL.data(), outR.data(), (int) samples);
    return outL;
}

TEST (DrumVoices, HitsRingOutWhenTheTransportStops)
{
    auto engine = drumEngine();
    engine->settings.hostPlaying = true;
    const auto playing = renderLeft (*engine, 4800);
    ASSERT_EQ (engine->rhythm.lastStep(), 0) << "the kick on step 1 fired";
    EXPECT_GT (*std::max_element (playing.begin(), playing.end()), 0.05f);

    engine->settings.hostPlaying = false;
    const auto stopped = renderLeft (*engine, 48000);
    EXPECT_EQ (engine->rhythm.lastStep(), 0) << "no new step with the transport stopped and excite off";
    double early = 0.0, late = 0.0;
    for (size_t i = 0; i < 4800; ++i)
    {
        early += static_cast<double> (std::abs (stopped[i]));
        late += static_cast<double> (std::abs (stopped[stopped.size() - 1 - i]));
    }
    EXPECT_GT (early, 1.0) << "the kick keeps sounding";
    EXPECT_LT (late, early * 0.01) << "and decays";
}

TEST (DrumVoices, RestStepsFireNothingAndPublishAnEmptyMask)
{
    auto engine = drumEngine();
    engine->rhythm.setPattern (10); // "hats": lanes 1 and 2 rest, lane 3 rests on step 2
    engine->settings.exciteOn = true;
    std::vector<int> masks;
    for (int c = 0; c < 500; ++c) // three sixteenths at 135 bpm
    {
        const int before = engine->rhythm.lastStep();
        (void) renderLeft (*engine, 24);
        if (engine->rhythm.lastStep() != before)
            masks.push_back (engine->rhythm.hits());
    }
    ASSERT_GE (masks.size(), 2u);
    EXPECT_EQ (masks[0], 4);
    EXPECT_EQ (masks[1], 0);
}
} // namespace
