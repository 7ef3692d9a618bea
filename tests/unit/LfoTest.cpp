// The LFO shapes and their preview curves, and one LFO's per-chunk update:
// free and synced rates, wraps and the held random values, drift, morph and
// the unipolar offset.
#include "core/Lfo.h"

#include "core/Params.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using vel::lfo::Controls;
using vel::lfo::frameValue;
using vel::lfo::Lfo;
using vel::lfo::LfoNoise;
using vel::lfo::Transport;

struct ShapeCase
{
    int shape;
    float phase;
    float expected;
};

std::ostream& operator<< (std::ostream& os, const ShapeCase& c)
{
    return os << "shape " << c.shape << " at " << c.phase << " -> " << c.expected;
}

class LfoShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P (LfoShape, GivesItsValueAtThePhase)
{
    const auto c = GetParam();
    const LfoNoise noise;
    EXPECT_NEAR (frameValue (c.shape, c.phase, &noise), c.expected, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (
    Table, LfoShape,
    ::testing::Values (ShapeCase{ 0, 0.0f, 0.0f }, ShapeCase{ 0, 0.25f, 1.0f }, ShapeCase{ 0, 0.75f, -1.0f },
                       ShapeCase{ 1, 0.0f, -1.0f }, ShapeCase{ 1, 0.5f, 1.0f }, ShapeCase{ 1, 0.75f, 0.0f },
                       ShapeCase{ 2, 0.0f, -1.0f }, ShapeCase{ 2, 0.75f, 0.5f }, ShapeCase{ 3, 0.0f, 1.0f },
                       ShapeCase{ 3, 0.75f, -0.5f }, ShapeCase{ 4, 0.49f, 1.0f }, ShapeCase{ 4, 0.5f, -1.0f },
                       ShapeCase{ 5, 0.24f, 1.0f }, ShapeCase{ 5, 0.25f, -1.0f }, ShapeCase{ 6, 0.09f, 1.0f },
                       ShapeCase{ 6, 0.1f, -1.0f }, ShapeCase{ 7, 0.0f, -1.0f }, ShapeCase{ 7, 0.3f, -1.0f / 3.0f },
                       ShapeCase{ 7, 0.6f, 1.0f / 3.0f }, ShapeCase{ 7, 0.99f, 1.0f }, ShapeCase{ 8, 0.0f, -1.0f },
                       ShapeCase{ 8, 0.5f, 4.0f / 3.5f - 1.0f }, ShapeCase{ 8, 0.99f, 1.0f },
                       ShapeCase{ 9, 0.0f, -1.0f }, ShapeCase{ 9, 1.0f, 1.0f },
                       ShapeCase{ 9, 0.5f, (std::exp (2.0f) - 1.0f) * 2.0f / 53.59815f - 1.0f },
                       ShapeCase{ 10, 0.0f, 1.0f }, ShapeCase{ 10, 1.0f, -1.0f }, ShapeCase{ 11, 0.0f, -1.0f },
                       ShapeCase{ 11, 0.5f, 1.0f }, ShapeCase{ 12, 0.25f, 0.6f }, ShapeCase{ 12, 0.0f, 0.0f },
                       ShapeCase{ 13, 0.25f, 1.0f }, ShapeCase{ 13, 0.5f, 0.0f },
                       // outside the eighteen shapes
                       ShapeCase{ 18, 0.3f, 0.0f }, ShapeCase{ -1, 0.3f, 0.0f }, ShapeCase{ 1000, 0.3f, 0.0f }),
    [] (const ::testing::TestParamInfo<ShapeCase>& testInfo)
    {
        // "shape9_at0p5", "shapeMinus1_at0p3"
        const auto& c = testInfo.param;
        std::string name = "shape" + (c.shape < 0 ? "Minus" + std::to_string (-c.shape) : std::to_string (c.shape));
        name += "_at";
        for (const char ch : std::to_string (c.phase).substr (0, 4))
            name += ch == '.' ? 'p' : ch;
        return name;
    });

TEST (LfoShapes, RandomShapesReadTheNoiseState)
{
    LfoNoise noise;
    noise.previous = -0.4f;
    noise.next = 0.8f;
    noise.drift = 0.3f;
    noise.noise = -0.7f;

    // "random 1" glides from the previous held value to the next over a cycle.
    EXPECT_NEAR (frameValue (14, 0.0f, &noise), -0.4f, 1.0e-6f);
    EXPECT_NEAR (frameValue (14, 0.5f, &noise), 0.2f, 1.0e-6f);
    EXPECT_NEAR (frameValue (14, 1.0f, &noise), 0.8f, 1.0e-6f);
    EXPECT_FLOAT_EQ (frameValue (15, 0.3f, &noise), 0.8f);
    EXPECT_FLOAT_EQ (frameValue (16, 0.3f, &noise), 0.3f);
    EXPECT_FLOAT_EQ (frameValue (17, 0.3f, &noise), -0.7f);
}

TEST (LfoShapes, PreviewCurvesAreFixedBoundedAndJoinUp)
{
    // Values of the hash curves worked out by hand from their formulas.
    EXPECT_NEAR (frameValue (14, 0.0f, nullptr), -0.5615167f, 1.0e-5f);
    EXPECT_NEAR (frameValue (15, 0.0f, nullptr), -0.3343328f, 1.0e-5f);
    EXPECT_NEAR (frameValue (15, 0.55f, nullptr), 0.0311055f, 1.0e-5f);
    EXPECT_NEAR (frameValue (16, 0.0f, nullptr), 0.2126553f, 1.0e-4f);
    EXPECT_NEAR (frameValue (17, 0.0f, nullptr), -0.2593500f, 1.0e-5f);

    for (int shape = 14; shape <= 17; ++shape)
    {
        float previous = frameValue (shape, 0.0f, nullptr);
        float largestStep = 0.0f;
        for (int i = 0; i <= 4000; ++i)
        {
            const float x = static_cast<float> (i) / 4000.0f;
            const float v = frameValue (shape, x, nullptr);
            EXPECT_EQ (v, frameValue (shape, x, nullptr)) << "shape " << shape << " at " << x;
            EXPECT_LE (std::abs (v), 1.0f) << "shape " << shape << " at " << x;
            largestStep = std::max (largestStep, std::abs (v - previous));
            previous = v;
        }
        // "random 1" is a chain of cosine glides: no jump anywhere, also at
        // the joins between its four segments.
        if (shape == 14)
        {
            EXPECT_LT (largestStep, 0.01f);
        }
    }
}

Transport freeChunk (int length = 64)
{
    Transport t;
    t.length = length;
    t.sampleRate = 48000.0;
    return t;
}

TEST (LfoUpdate, FreeRateSpansTwoHundredthsToTwoHundredHertz)
{
    struct Case
    {
        float rate;
        double hz;
    };
    for (const auto c : { Case{ 0.0f, 0.02f }, Case{ 1.0f, 200.0f }, Case{ 0.5f, 2.0f } })
    {
        Lfo lfo;
        Controls controls;
        controls.rate = c.rate;
        lfo.advance (controls, freeChunk (480));
        EXPECT_NEAR (static_cast<double> (lfo.frequency), c.hz, c.hz * 1.0e-5) << "rate " << c.rate;
        EXPECT_NEAR (lfo.phase, std::fmod (480.0 / 48000.0 * c.hz, 1.0), 1.0e-6) << "rate " << c.rate;
    }
}

TEST (LfoUpdate, SyncedQuarterAt120BpmIsTwoHertzLockedToTheBeat)
{
    Controls controls;
    controls.sync = true;
    controls.rate = 6.5f / 15.0f; // division 6, "1/4"

    Transport t = freeChunk();
    t.bpm = 120.0;

    // Stopped: runs free at the division's rate.
    Lfo lfo;
    lfo.advance (controls, t);
    EXPECT_NEAR (lfo.frequency, 2.0f, 1.0e-6f);
    EXPECT_NEAR (lfo.phase, 64.0 / 48000.0 * 2.0, 1.0e-9);

    // Playing: the phase is the fraction of the beat position, so two plays
    // from one position draw the same curve.
    t.playing = true;
    auto play = [&] (Lfo& l)
    {
        std::vector<float> curve;
        const double beatsPerChunk = 64.0 / 48000.0 * 2.0;
        for (int chunk = 0; chunk < 200; ++chunk)
        {
            t.beat = 3.25 + chunk * beatsPerChunk;
            curve.push_back (l.advance (controls, t));
            EXPECT_NEAR (l.phase, std::fmod (t.beat, 1.0), 1.0e-9) << "chunk " << chunk;
        }
        return curve;
    };
    const auto first = play (lfo);
    const auto second = play (lfo);
    EXPECT_EQ (first, second);

    // A position before zero folds into 0 .. 1.
    t.beat = -0.25;
    lfo.advance (controls, t);
    EXPECT_NEAR (lfo.phase, 0.75, 1.0e-9);
}

TEST (LfoUpdate, HeldValuesMoveOnOnlyAtAWrapOrAJumpBack)
{
    Controls controls;
    controls.morph = 15.0f / 17.0f; // "random 2": the next held value
    controls.rate = 0.5f;           // 2 Hz: a wrap every 375 chunks of 64

    Lfo lfo;
    const float start = lfo.advance (controls, freeChunk());
    int changes = 0;
    float last = start;
    for (int chunk = 1; chunk < 375 * 4; ++chunk)
    {
        const float v = lfo.advance (controls, freeChunk());
        if (v != last)
            ++changes;
        last = v;
    }
    EXPECT_EQ (changes, 4);

    // Synced and playing, the host moving backward counts as a wrap.
    controls.sync = true;
    controls.rate = 6.5f / 15.0f;
    Transport t = freeChunk();
    t.playing = true;
    t.beat = 10.6;
    const float before = lfo.advance (controls, t);
    t.beat = 10.61;
    EXPECT_EQ (lfo.advance (controls, t), before);
    t.beat = 10.3;
    EXPECT_NE (lfo.advance (controls, t), before);
}

TEST (LfoUpdate, DriftStaysBoundedAndNoiseChangesEveryChunk)
{
    Controls controls;
    controls.rate = 1.0f;
    Lfo lfo;
    float lastNoise = 2.0f;
    for (int chunk = 0; chunk < 20000; ++chunk)
    {
        lfo.advance (controls, freeChunk());
        ASSERT_LE (std::abs (lfo.noise.drift), 1.0f);
        ASSERT_NE (lfo.noise.noise, lastNoise);
        lastNoise = lfo.noise.noise;
    }
}

TEST (LfoUpdate, MorphBlendsNeighboursAndOneIsNoise)
{
    Controls controls;
    controls.rate = 0.5f;

    // 0.5 x 17 = 8.5: halfway between "8 steps" and "rise".
    controls.morph = 0.5f;
    Lfo half;
    for (int chunk = 0; chunk < 100; ++chunk)
    {
        const float out = half.advance (controls, freeChunk());
        const auto x = static_cast<float> (half.phase);
        const float expected = 0.5f * (frameValue (8, x, &half.noise) + frameValue (9, x, &half.noise));
        ASSERT_NEAR (out, expected, 1.0e-5f) << "chunk " << chunk;
    }

    controls.morph = 1.0f;
    Lfo top;
    for (int chunk = 0; chunk < 100; ++chunk)
        ASSERT_EQ (top.advance (controls, freeChunk()), top.noise.noise) << "chunk " << chunk;
}

TEST (LfoUpdate, UnipolarAddsOne)
{
    Controls bipolar;
    bipolar.morph = 4.0f / 17.0f + 1.0e-6f; // "square"
    bipolar.rate = 0.5f;
    Controls unipolar = bipolar;
    unipolar.unipolar = true;

    Lfo a;
    Lfo b;
    for (int chunk = 0; chunk < 400; ++chunk)
    {
        const float x = a.advance (bipolar, freeChunk());
        ASSERT_NEAR (b.advance (unipolar, freeChunk()), x + 1.0f, 1.0e-4f);
    }
}

// A free chunk reuses the step of the chunk before while its rate, length
// and sample rate hold; every change, and every synced chunk in between,
// must make it afresh, exactly as a step worked out anew each chunk.
TEST (LfoUpdate, EachChunkStepsByItsOwnLengthRateAndMode)
{
    struct Chunk
    {
        int length;
        float rate;
        bool sync;
        double bpm, sampleRate;
    };
    const Chunk chunks[] = {
        { 64, 0.5f, false, 120.0, 48000.0 }, { 64, 0.5f, false, 120.0, 48000.0 }, { 40, 0.5f, false, 120.0, 48000.0 },
        { 40, 0.5f, false, 120.0, 48000.0 }, { 40, 0.7f, false, 120.0, 48000.0 }, { 40, 0.7f, false, 120.0, 44100.0 },
        { 40, 0.7f, true, 120.0, 44100.0 },  { 40, 0.7f, true, 90.0, 44100.0 },   { 40, 0.7f, false, 90.0, 44100.0 },
        { 40, 0.7f, false, 90.0, 44100.0 },  { 40, -0.0f, false, 90.0, 44100.0 }, { 40, 0.0f, false, 90.0, 44100.0 },
        { 8, 1.0f, false, 90.0, 44100.0 },   { 8, 1.0f, false, 90.0, 44100.0 },
    };
    Lfo lfo;
    double phase = 0.0;
    for (size_t k = 0; k < std::size (chunks); ++k)
    {
        const Chunk& c = chunks[k];
        Controls controls;
        controls.rate = c.rate;
        controls.sync = c.sync;
        Transport t = freeChunk (c.length);
        t.bpm = c.bpm;
        t.sampleRate = c.sampleRate;
        // Three of each, so that each setting is met both new and held.
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            lfo.advance (controls, t);
            const double hz =
                c.sync ? c.bpm / 60.0
                             / vel::params::kDivisionBeats[static_cast<size_t> (vel::params::divisionIndex (c.rate))]
                       : 0.02 * std::pow (10000.0, static_cast<double> (c.rate));
            const double next = phase + c.length / c.sampleRate * hz;
            phase = next > 0.0 && next < 1.0 ? next : next - std::floor (next);
            ASSERT_EQ (lfo.phase, phase) << "chunk " << k << ", repeat " << repeat;
            ASSERT_EQ (lfo.frequency, static_cast<float> (hz)) << "chunk " << k << ", repeat " << repeat;
        }
    }
}

TEST (LfoUpdate, EqualSettingsGiveEqualRandomShapes)
{
    Controls controls;
    controls.morph = 14.0f / 17.0f;
    controls.rate = 0.8f;
    Lfo a;
    Lfo b;
    for (int chunk = 0; chunk < 1000; ++chunk)
        ASSERT_EQ (a.advance (controls, freeChunk()), b.advance (controls, freeChunk()));
}
} // namespace

// The processor's four LFOs in one pass (their steps taken together while
// all four run free on kept steps, their generators side by side) against
// four single LFOs, bit for bit: rates from a wrap every few chunks to
// several cycles a chunk, the random shapes, a synced lane that keeps the
// pass off its kept steps, and chunk lengths that change.
TEST (LfoUpdate, FourInOnePassMatchFourSingleOnes)
{
    struct Case
    {
        const char* name;
        std::array<Controls, 4> controls;
        bool playing;
    };
    const auto free = [] (float rate, float morph, bool unipolar = false)
    {
        Controls c;
        c.rate = rate;
        c.morph = morph;
        c.unipolar = unipolar;
        return c;
    };
    Controls synced = free (0.5f, 0.0f);
    synced.sync = true;
    const Case cases[] = {
        { "slow and fast, plain shapes",
          { free (0.34f, 0.0f), free (1.0f, 3.5f / 17.0f), free (0.95f, 0.5f, true), free (0.02f, 12.0f / 17.0f) },
          false },
        { "the random shapes",
          { free (0.9f, 14.0f / 17.0f), free (1.0f, 15.0f / 17.0f), free (0.8f, 16.5f / 17.0f), free (0.7f, 1.0f) },
          false },
        { "one synced lane, host playing",
          { free (1.0f, 0.0f), synced, free (0.85f, 14.5f / 17.0f), free (0.6f, 0.25f) },
          true },
    };
    // Lengths held for a while (the kept steps) and changed; 4800 samples
    // at 200 Hz is twenty cycles in one chunk.
    const int lengths[] = { 8, 64, 4800, 17, 8 };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        vel::lfo::Quartet quartet;
        std::array<Lfo, 4> single;
        double beat = 0.0;
        for (const int length : lengths)
        {
            Transport t = freeChunk (length);
            t.playing = c.playing;
            for (int chunk = 0; chunk < 300; ++chunk)
            {
                t.beat = beat;
                beat += length / 48000.0 * 2.0;
                std::array<float, 4> outputs{};
                vel::lfo::advanceAll (quartet, c.controls.data(), chunk > 0, outputs.data(), t);
                for (size_t l = 0; l < 4; ++l)
                {
                    const float expected = single[l].advance (c.controls[l], t);
                    ASSERT_EQ (outputs[l], expected) << "lfo " << l << ", length " << length << ", chunk " << chunk;
                    ASSERT_EQ (quartet.phase[l], single[l].phase) << "lfo " << l << ", chunk " << chunk;
                    ASSERT_EQ (quartet.clocks[l].frequency, single[l].frequency) << "lfo " << l;
                    ASSERT_EQ (quartet.state[l], single[l].noise.state) << "lfo " << l << ", chunk " << chunk;
                    ASSERT_EQ (quartet.drift[l], single[l].noise.drift) << "lfo " << l << ", chunk " << chunk;
                }
            }
        }
    }
}
