// "bacterio" and "rotazione": recording only while on, grain lengths and
// envelopes, host-synced spawning, the grain cloud outliving its input; the
// rotation's dead zone, its shifted partials and the quarter turn between
// the channels.
#include "core/PluginProcessor.h"
#include "engine/Engine.h"
#include "support/FrequencyMeasures.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using vel::Terrazzo;

std::vector<float> sine (size_t n, double hz, float amplitude)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * hz * (double) i / 48000.0);
    return x;
}

std::unique_ptr<vel::Engine> exciteEngine (int mode, bool on)
{
    auto engine = std::make_unique<vel::Engine>();
    auto& s = engine->settings;
    s.touchMode = mode;
    s.exciteOn = on;
    s.grainSeconds = 0.1f;
    s.grainHz = 8.0f;
    s.exciteMix = 1.0f;
    engine->beginControlChunk();
    return engine;
}

TEST (Bacterio, RecordsOnlyWhileOn)
{
    for (const bool on : { false, true })
    {
        auto engine = exciteEngine (0, on);
        auto left = sine (4800, 440.0, 0.5f), right = left;
        const auto dry = left;
        for (size_t i = 0; i < left.size(); i += 24)
            engine->runTouch (left.data() + i, right.data() + i, 24);
        EXPECT_EQ (engine->terrazzo.writeIndex(), on ? 4800u : 0u);
        EXPECT_EQ (engine->terrazzo.recorded (100, false), on ? dry[100] : 0.0f);
        EXPECT_EQ (left == dry, ! on) << "off leaves the signal untouched";
    }
}

TEST (Bacterio, GrainLengthsNeverFallBelowTenMilliseconds)
{
    struct Case
    {
        float seconds;
        unsigned length;
    };
    for (const auto& c : { Case{ 0.0f, 480u }, Case{ 0.005f, 480u }, Case{ 0.1f, 4800u }, Case{ 3.0f, 144000u } })
    {
        Terrazzo t;
        t.setSettings (false, c.seconds, 1.0f, 1.0f);
        for (int k = 0; k < vel::kGrainSlotCount; ++k)
        {
            t.spawn();
            EXPECT_EQ (t.slot (k).length, c.length) << c.seconds << " s, slot " << k;
            EXPECT_EQ (t.slot (k).speed, Terrazzo::kSpeed[(size_t) k] * Terrazzo::kDir[(size_t) k]);
            // Behind the write head, which moves on as the grain plays, by at
            // least 480 samples from its first sample to its last.
            const double start = -t.slot (k).readPosition;
            const double end = start + double (c.length) - t.slot (k).speed * double (c.length);
            EXPECT_GE (std::min (start, end), 480.0 - 1e-9) << c.seconds << " s, slot " << k;
            if (c.seconds <= 1.0f)
            {
                EXPECT_LT (std::max (start, end), double (vel::kGrainBufferLength)) << c.seconds << " s, slot " << k;
            }
        }
    }
}

TEST (Bacterio, PanGainsFollowTheSlotTable)
{
    Terrazzo t;
    for (int k = 0; k < vel::kGrainSlotCount; ++k)
    {
        t.spawn();
        const double theta = (static_cast<double> (Terrazzo::kPan[(size_t) k]) + 1.0) * 0.25 * std::numbers::pi;
        EXPECT_NEAR (t.slot (k).leftGain, std::cos (theta), 1e-6) << k;
        EXPECT_NEAR (t.slot (k).rightGain, std::sin (theta), 1e-6) << k;
    }
}

TEST (Bacterio, PluckyAndSmoothEnvelopes)
{
    for (const bool plucky : { true, false })
    {
        Terrazzo t;
        t.setSettings (plucky, 0.1f, 0.001f, 1.0f);
        t.spawn();
        std::vector<float> envelope;
        std::vector<float> l (1, 0.0f), r (1, 0.0f);
        while (t.slot (0).active)
        {
            t.process (l.data(), r.data(), 1);
            envelope.push_back (t.slot (0).envelope);
        }
        ASSERT_EQ (envelope.size(), 4800u);
        if (plucky)
        {
            EXPECT_NEAR (envelope[48], 0.5f * std::exp (-5.0f * 48.0f / 4800.0f), 1e-5f);
            EXPECT_NEAR (envelope[96], std::exp (-0.1f), 1e-5f);
            EXPECT_NEAR (envelope[2400], std::exp (-2.5f), 1e-5f);
        }
        else
        {
            EXPECT_NEAR (envelope[2400], 1.0f, 1e-6f);
            EXPECT_NEAR (envelope[1200], 0.5f, 1e-5f);
            EXPECT_NEAR (envelope[0], 0.0f, 1e-6f);
        }
    }
}

TEST (Bacterio, ProcessorPicksTheEnvelopeAtTheKnobsCentre)
{
    struct Case
    {
        float grain;
        bool plucky;
        float seconds;
    };
    for (const auto& c : { Case{ 0.5f, false, 0.1f }, Case{ 0.49f, true, 0.1f * std::pow (30.0f, 0.02f) },
                           Case{ 0.0f, true, 3.0f }, Case{ 1.0f, false, 3.0f } })
    {
        VelmoraProcessor p;
        p.prepareToPlay (48000.0, 64);
        auto* parameter = p.getParameters().getParameter (vel::params::id::tzGrain);
        parameter->setValueNotifyingHost (c.grain);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int b = 0; b < 1000; ++b) // well past the 20 ms glide
            p.processBlock (buffer, midi);
        EXPECT_EQ (p.getEngine().settings.grainPlucky, c.plucky) << c.grain;
        EXPECT_NEAR (p.getEngine().settings.grainSeconds, c.seconds, c.seconds * 1e-3f) << c.grain;
    }
}

// Spawn times (in samples) of a terrazzo driven as the render routine drives it.
std::vector<long long> spawnTimes (Terrazzo& t, double beatsPerGrain, bool playing, double startBeat, long long samples)
{
    std::vector<long long> times;
    std::vector<float> l (24, 0.1f), r (24, 0.1f);
    std::array<unsigned, vel::kGrainSlotCount> lastAge{};
    std::array<bool, vel::kGrainSlotCount> wasActive{};
    for (long long s = 0; s < samples; s += 24)
    {
        const double beat = startBeat + (double) (s + 24) * 2.0 / 48000.0; // 120 bpm, advanced first
        t.sync (beatsPerGrain, 120.0, playing, beat);
        t.process (l.data(), r.data(), 24);
        for (int k = 0; k < vel::kGrainSlotCount; ++k)
        {
            const auto& g = t.slot (k);
            if (g.active && (! wasActive[(size_t) k] || g.age < lastAge[(size_t) k]))
                times.push_back (s + 24 - g.age);
            wasActive[(size_t) k] = g.active;
            lastAge[(size_t) k] = g.age;
        }
    }
    return times;
}

TEST (Bacterio, SyncedGrainsSpawnOnTheDivisionWhileTheHostPlays)
{
    // 1/16 at 120 bpm: a grain every 6000 samples, the first boundaries at
    // beat 0.25, 0.5, ... from a start at beat 0.1.
    Terrazzo t;
    t.setSettings (false, 0.05f, 1.0f, 1.0f);
    const auto times = spawnTimes (t, 0.25, true, 0.1, 48000);
    ASSERT_GE (times.size(), 7u);
    for (size_t i = 0; i < times.size(); ++i)
    {
        const double due = (0.25 * (double) (i + 1) - 0.1) * 24000.0;
        EXPECT_NEAR ((double) times[i], due, 24.0) << "grain " << i;
    }
    EXPECT_NEAR (t.grainRate(), 8.0f, 1e-5f);

    // With the host stopped they run free at the tempo's rate.
    Terrazzo free;
    free.setSettings (false, 0.05f, 1.0f, 1.0f);
    const auto freeTimes = spawnTimes (free, 0.25, false, 0.1, 48000);
    ASSERT_GE (freeTimes.size(), 7u);
    for (size_t i = 1; i < freeTimes.size(); ++i)
        EXPECT_NEAR ((double) (freeTimes[i] - freeTimes[i - 1]), 6000.0, 1.0);
}

TEST (Bacterio, TheCloudOutlivesItsInput)
{
    Terrazzo t;
    t.setSettings (false, 0.1f, 16.0f, 1.0f);
    auto l = sine (48000, 300.0, 0.5f);
    auto r = l;
    l.resize (48000 * 4, 0.0f);
    r.resize (48000 * 4, 0.0f);
    for (size_t i = 0; i < l.size(); i += 24)
        t.process (l.data() + i, r.data() + i, 24);
    const auto level = [&] (size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += static_cast<double> (std::abs (l[i]) + std::abs (r[i]));
        return sum / double (to - from);
    };
    EXPECT_GT (level (48000, 48000 + 9600), 0.05) << "grains keep playing the past second";
    EXPECT_EQ (level (48000 * 3, 48000 * 4), 0.0) << "until they read only silence";
}

// A steady cloud of smooth grains sums all six slots in one pass, eight
// samples per vector where the processor allows, else four, and otherwise
// grain by grain: chunks of every length from 1 to 32 (whole vectors, part
// vectors and single samples), grains starting inside chunks, each slot's
// step through the ring and, over ten seconds, every grain that crosses
// the ring's end must come out the same bit for bit every way. So must
// chunks of eight throughout, as 8-sample control chunks hand them over
// (a block of one eight has a pass of its own).
TEST (Bacterio, SmoothCloudIsTheSameInOnePassOrGrainByGrain)
{
    struct Way
    {
        bool wide, together, eights;
    };
    const bool hasAvx = Terrazzo::useWideVectors (true);
    std::vector<Way> ways{ { false, false, false }, { false, true, false }, { false, false, true } };
    if (hasAvx)
    {
        ways.push_back ({ true, true, false });
        ways.push_back ({ true, true, true });
    }

    // Six slots always sounding, and grains that end before their slot's
    // next one starts.
    for (const float seconds : { 0.2f, 0.1f })
    {
        std::vector<std::vector<float>> outputs, envelopes;
        for (const Way way : ways)
        {
            Terrazzo::useWideVectors (way.wide);
            Terrazzo::sumTogether (way.together);
            auto t = std::make_unique<Terrazzo>();
            t->setSettings (false, seconds, 32.0f, 0.8f);
            auto l = vel::test::noise (48000 * 10, 11u);
            auto r = vel::test::noise (48000 * 10, 12u);
            std::vector<float> shown;
            for (size_t i = 0, k = 0; i < l.size(); ++k)
            {
                const size_t n = std::min (l.size() - i, way.eights ? size_t{ 8 } : 1 + (k * 7) % 32);
                t->process (l.data() + i, r.data() + i, n);
                for (int s = 0; s < vel::kGrainSlotCount; ++s)
                    shown.push_back (t->slot (s).active ? t->slot (s).envelope : -1.0f);
                i += n;
            }
            l.insert (l.end(), r.begin(), r.end());
            outputs.push_back (std::move (l));
            envelopes.push_back (std::move (shown));
        }
        Terrazzo::useWideVectors (true);
        Terrazzo::sumTogether (true);
        for (size_t w = 1; w < ways.size(); ++w)
        {
            // The envelopes shown after each chunk, against the first way
            // that cuts the input the same.
            const size_t alike = ways[w].eights ? 2 : 0;
            EXPECT_EQ (outputs[0], outputs[w]) << seconds << " s, way " << w;
            if (w != alike)
            {
                EXPECT_EQ (envelopes[alike], envelopes[w]) << seconds << " s, way " << w;
            }
        }
        EXPECT_GT (*std::max_element (envelopes[0].begin(), envelopes[0].end()), 0.99f);
    }
}

// Rotazione on a sine: a sine in both channels, intensity at most.
struct Rotated
{
    std::vector<float> left, right;
};

Rotated rotate (float rateHz, double hz)
{
    vel::Shifter shifter;
    shifter.setSettings (0.88f, rateHz, 1.0f);
    auto left = sine (48000 * 4, hz, 0.3f);
    auto right = left;
    for (size_t i = 0; i < left.size(); i += 24)
        shifter.process (left.data() + i, right.data() + i, 24);
    // The last two seconds, settled.
    return { { left.end() - 96000, left.end() }, { right.end() - 96000, right.end() } };
}

TEST (Rotazione, RateStopsInsideTheDeadZone)
{
    struct Case
    {
        float knob;
        float hz;
    };
    for (const auto& c : { Case{ 0.5f, 0.0f }, Case{ 0.495f, 0.0f }, Case{ 0.509f, 0.0f }, Case{ 1.0f, 3.0f },
                           Case{ 0.0f, -3.0f }, Case{ 0.52f, 0.02f * std::pow (150.0f, 0.04f) } })
    {
        VelmoraProcessor p;
        p.prepareToPlay (48000.0, 64);
        p.getParameters().getParameter (vel::params::id::shRate)->setValueNotifyingHost (c.knob);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int b = 0; b < 1000; ++b) // well past the 20 ms glide
            p.processBlock (buffer, midi);
        EXPECT_NEAR (p.getEngine().settings.rotationHz, c.hz, std::abs (c.hz) * 1e-3f) << c.knob;
        EXPECT_NEAR (p.getEngine().shifter.rate(), c.hz, std::abs (c.hz) * 1e-3f) << c.knob;
    }

    // Rate 0: the oscillator stands still; the loop only colours the sine.
    const auto still = rotate (0.0f, 1000.0);
    const double at = vel::test::magnitudeAt (still.left, 1000.0);
    EXPECT_LT (vel::test::toDb (vel::test::magnitudeAt (still.left, 1004.0) / at), -40.0);
}

TEST (Rotazione, FeedbackShiftsTheSineAndTheChannelsTurnAQuarterApart)
{
    for (const double rate : { 3.0, -3.0 })
    {
        const auto out = rotate (static_cast<float> (rate), 1000.0);
        const double centre = vel::test::magnitudeAt (out.left, 1000.0);
        const double up = vel::test::magnitudeAt (out.left, 1000.0 + rate);
        const double mirror = vel::test::magnitudeAt (out.left, 1000.0 - rate);
        const double between = vel::test::magnitudeAt (out.left, 1000.0 + rate * 0.5);
        EXPECT_GT (vel::test::toDb (up / centre), -20.0) << rate;
        EXPECT_GT (vel::test::toDb (up / mirror), 10.0) << "one side only, rate " << rate;
        EXPECT_GT (vel::test::toDb (up / between), 20.0) << "a component, not a smear, rate " << rate;

        // The first shifted component: right lags or leads left by a quarter turn.
        const auto l = vel::test::dftAt (out.left, 1000.0 + rate);
        const auto r = vel::test::dftAt (out.right, 1000.0 + rate);
        const double turn = std::abs (std::remainder (std::arg (r / l), 2.0 * std::numbers::pi));
        EXPECT_NEAR (turn, std::numbers::pi / 2.0, 0.2) << rate;
        // and the unshifted sine is the same in both.
        const auto l0 = vel::test::dftAt (out.left, 1000.0), r0 = vel::test::dftAt (out.right, 1000.0);
        EXPECT_NEAR (std::abs (std::arg (r0 / l0)), 0.0, 0.05) << rate;
    }
}
} // namespace
