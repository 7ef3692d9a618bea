// The delay-line string heard on its own: pitch across the keyboard and below
// the loop's sample-rate limit, ring time against decay, sustain at decay 1,
// bounded output and reset determinism.
#include "engine/resonators/DelayString.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#if defined(__SSE__)
    #include <xmmintrin.h>
#endif

namespace
{
constexpr double kRate = 48000.0;
constexpr int kChunk = 24;

// The processor flushes denormals once per block; a ringing string
// fading into them would otherwise make these runs crawl.
struct FlushDenormals
{
#if defined(__SSE__)
    FlushDenormals()
        : saved (_mm_getcsr())
    {
        _mm_setcsr (saved | 0x8040u);
    }
    ~FlushDenormals()
    {
        _mm_setcsr (saved);
    }
    unsigned int saved;
#endif
};

double midiToHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

struct Setting
{
    float tone, decay, position;
};

// The bank's view of one voice: v = out - aux per sample, the string
// driven in 24-sample chunks. Two silent chunks come first so the ramps
// that start from the reset values have settled when the excitation
// arrives, as they have in the running engine.
std::vector<float> ring (float f0, const Setting& s, const std::vector<float>& excitation, int samples)
{
    FlushDenormals flush;
    auto string = std::make_unique<vel::DelayString>();
    string->reset();
    std::vector<float> v ((size_t) samples);
    float x[kChunk], out[kChunk], aux[kChunk];
    for (int start = -2 * kChunk; start < samples; start += kChunk)
    {
        for (int i = 0; i < kChunk; ++i)
        {
            const int k = start + i;
            x[i] = k >= 0 && k < (int) excitation.size() ? excitation[(size_t) k] : 0.0f;
            out[i] = aux[i] = 0.0f;
        }
        string->process (f0, s.tone, s.decay, s.position, x, out, aux, kChunk);
        for (int i = 0; i < kChunk; ++i)
            if (start + i >= 0 && start + i < samples)
                v[(size_t) (start + i)] = out[i] - aux[i];
    }
    return v;
}

const std::vector<float> kImpulse{ 1.0f };
// Below about 23.5 Hz the loop takes its input only on the samples where
// it advances, so a one-sample impulse can fall between two steps; four
// samples always meet at least one.
const std::vector<float> kShortPulse{ 0.25f, 0.25f, 0.25f, 0.25f };

// Offset in cents of the strongest spectral peak within +-50 cents of
// the target: a 2.5-cent grid, then a golden-section search on the best
// cell. A peak pinned at the edge of the range means the string sounds
// somewhere else, and is reported as +-50.
double fundamentalErrorCents (const std::vector<float>& v, int start, int length, double targetHz)
{
    const auto windowed = vel::test::hannWindowed (v, (size_t) start, (size_t) length);
    const auto at = [&] (double cents)
    { return vel::test::magnitudeAt (windowed, targetHz * std::exp2 (cents / 1200.0)); };

    double best = -1.0, bestCents = 0.0;
    for (double cents = -50.0; cents <= 50.0; cents += 2.5)
        if (const double m = at (cents); m > best)
        {
            best = m;
            bestCents = cents;
        }
    if (std::abs (bestCents) >= 50.0)
        return bestCents;

    double lo = bestCents - 2.5, hi = bestCents + 2.5;
    const double golden = 0.5 * (std::sqrt (5.0) - 1.0);
    double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
    double ma = at (a), mb = at (b);
    while (hi - lo > 0.002)
    {
        if (ma < mb)
        {
            lo = a;
            a = b;
            ma = mb;
            b = lo + golden * (hi - lo);
            mb = at (b);
        }
        else
        {
            hi = b;
            b = a;
            mb = ma;
            a = hi - golden * (hi - lo);
            ma = at (a);
        }
    }
    return 0.5 * (lo + hi);
}

// Level of one frequency in a stretch of v.
double fundamentalLevel (const std::vector<float>& v, int start, int length, double hz)
{
    return vel::test::magnitudeAt (vel::test::hannWindowed (v, (size_t) start, (size_t) length), hz);
}

// Measures after a 50 ms onset, over at least one second and 60 periods.
double pitchErrorCents (double note, const Setting& s, const std::vector<float>& excitation)
{
    const double hz = midiToHz (note);
    const int start = 2400;
    const int length = std::max (48000, (int) (60.0 * kRate / hz));
    const auto v = ring ((float) (hz / kRate), s, excitation, start + length);
    return fundamentalErrorCents (v, start, length, hz);
}

// Energy of v in 10 ms frames.
std::vector<double> frameEnergies (const std::vector<float>& v)
{
    constexpr int frame = 480;
    std::vector<double> energies;
    for (size_t start = 0; start + frame <= v.size(); start += frame)
    {
        double e = 0.0;
        for (size_t i = start; i < start + frame; ++i)
            e += (double) v[i] * (double) v[i];
        energies.push_back (e);
    }
    return energies;
}

// Seconds from the loudest frame until the frame energy stays 40 dB
// below it; -1 if it never does within the run.
double fortyDecibelSeconds (const std::vector<float>& v)
{
    const auto e = frameEnergies (v);
    const auto peak = std::max_element (e.begin(), e.end());
    const double floor = *peak * 1.0e-4;
    size_t last = (size_t) (peak - e.begin());
    for (size_t i = last; i < e.size(); ++i)
        if (e[i] > floor)
            last = i;
    if (last + 1 >= e.size())
        return -1.0;
    return (double) (last + 1 - (size_t) (peak - e.begin())) * 0.01;
}

const Setting kPitchSettings[] = {
    { 0.64f, 0.8f, 0.35f }, // the parameters' defaults
    { 0.2f, 0.5f, 0.35f },  { 1.0f, 0.3f, 0.8f },
    { 0.0f, 0.9f, 0.1f },   { 0.5f, 0.97f, 0.35f }, // partly opened towards lossless
    { 1.0f, 1.0f, 0.6f },                           // lossless and open
};
} // namespace

TEST (DelayString, FundamentalWithinTenCentsFromMidi36To84)
{
    for (const auto& s : kPitchSettings)
        for (int note = 36; note <= 84; ++note)
        {
            const double cents = pitchErrorCents (note, s, kImpulse);
            EXPECT_LT (std::abs (cents), 10.0) << "MIDI " << note << " tone " << s.tone << " decay " << s.decay
                                               << " position " << s.position << ": " << cents << " cents";
        }
}

TEST (DelayString, StringBelowTheLoopRateLimitKeepsItsPitchAndStaysSmooth)
{
    // Energy of the second difference relative to the signal, from 0.25 s
    // to 0.75 s of a dark string: held loop samples would show up as steps.
    const auto roughnessDecibels = [] (double note)
    {
        const auto v = ring ((float) (midiToHz (note) / kRate), { 0.0f, 0.5f, 0.35f }, kShortPulse, 36000);
        double signal = 0.0, curvature = 0.0;
        for (size_t i = 12000; i < 36000; ++i)
        {
            const double second = (double) v[i] - 2.0 * (double) v[i - 1] + (double) v[i - 2];
            signal += (double) v[i] * (double) v[i];
            curvature += second * second;
        }
        return 10.0 * std::log10 (curvature / signal);
    };
    const double atSampleRate = roughnessDecibels (24.0);

    // Periods longer than the 2044-sample loop: the loop runs slower than
    // the sample rate and its output is interpolated by phase.
    for (const double note : { 10.0, 12.0, 15.0, 17.0 })
    {
        ASSERT_GT (kRate / midiToHz (note), 2044.0 * 1.05) << "MIDI " << note;
        for (const auto& s : kPitchSettings)
        {
            const double cents = pitchErrorCents (note, s, kShortPulse);
            EXPECT_LT (std::abs (cents), 10.0)
                << "MIDI " << note << " tone " << s.tone << " decay " << s.decay << ": " << cents << " cents";
        }
        const double roughness = roughnessDecibels (note);
        EXPECT_LT (roughness, atSampleRate + 6.0)
            << "MIDI " << note << ": " << roughness << " dB, MIDI 24 " << atSampleRate << " dB";
    }
}

TEST (DelayString, RingTimeFollowsDecay)
{
    // Broadband ring time at the default tone: each step of decay rings
    // clearly longer than the last.
    const float f0 = (float) (midiToHz (48.0) / kRate);
    double previous = 0.0;
    for (const float decay : { 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.8f })
    {
        const auto v = ring (f0, { 0.64f, decay, 0.35f }, kImpulse, 20 * 48000);
        const double seconds = fortyDecibelSeconds (v);
        ASSERT_GT (seconds, 0.0) << "decay " << decay << " did not fall 40 dB in 20 s";
        EXPECT_GT (seconds, previous * 1.2) << "decay " << decay << ": " << seconds << " s after " << previous << " s";
        previous = seconds;
    }

    // With tone 1 the FIR is a pure delay, and on a low note the loop
    // low-pass barely touches the fundamental, so the fundamental's own
    // decay is the damping alone: 60 dB in 0.07 s x 2^(8 decay (2 - decay)).
    // The other losses can only shorten it. MIDI 12 runs the loop slower
    // than the sample rate, where the damping must account for the ratio.
    for (const double note : { 24.0, 12.0 })
        for (const float decay : { 0.1f, 0.4f, 0.7f, 0.9f })
        {
            const double hz = midiToHz (note);
            const double expected = 0.07 * std::exp2 (8.0 * (double) decay * (2.0 - (double) decay));
            const int window = std::max (4800, (int) (10.0 * kRate / hz));
            const int first = 2400 + window;
            const int second = first + (int) (expected / 3.0 * kRate); // about 20 dB later
            const auto v = ring ((float) (hz / kRate), { 1.0f, decay, 0.35f }, kShortPulse, second + window);
            const double drop =
                20.0 * std::log10 (fundamentalLevel (v, second, window, hz) / fundamentalLevel (v, first, window, hz));
            const double measured = -60.0 * ((double) (second - first) / kRate) / drop;
            EXPECT_GT (measured, 0.9 * expected)
                << "MIDI " << note << " decay " << decay << ": " << measured << " s, expected " << expected << " s";
            EXPECT_LT (measured, 1.03 * expected)
                << "MIDI " << note << " decay " << decay << ": " << measured << " s, expected " << expected << " s";
        }
}

TEST (DelayString, DecayOneSustains)
{
    // At decay 1 the loop is lossless and open: the fundamental at 2 s is
    // as loud as at 0.5 s, give or take what the read interpolation takes
    // off a high note. Just below the blend (0.94) it clearly falls.
    const auto dropDecibels = [] (double note, float decay)
    {
        const double hz = midiToHz (note);
        const int window = 9600;
        const auto v = ring ((float) (hz / kRate), { 1.0f, decay, 0.35f }, kImpulse, 2 * 48000 + window);
        return 20.0
               * std::log10 (fundamentalLevel (v, 2 * 48000, window, hz) / fundamentalLevel (v, 24000, window, hz));
    };
    for (const double note : { 36.0, 60.0, 84.0 })
    {
        const double drop = dropDecibels (note, 1.0f);
        EXPECT_GT (drop, -2.0) << "MIDI " << note << ": " << drop << " dB from 0.5 s to 2 s";
        EXPECT_LT (drop, 0.1) << "MIDI " << note << ": " << drop << " dB from 0.5 s to 2 s";
    }
    const double below = dropDecibels (36.0, 0.94f);
    EXPECT_LT (below, -4.0) << "decay 0.94: " << below << " dB from 0.5 s to 2 s";
}

namespace
{
// A changing run: the note glides from below the loop-rate limit to the
// top of the range while tone, decay and position wander, driven by noise.
struct Rendered
{
    std::vector<float> out, aux;
};

Rendered wander (vel::DelayString& string, unsigned seed, int chunks, float maxDecay)
{
    FlushDenormals flush;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    Rendered run;
    float x[kChunk], out[kChunk], aux[kChunk];
    for (int c = 0; c < chunks; ++c)
    {
        const float note = 10.0f + 120.0f * (float) c / (float) chunks;
        const float f0 = std::min ((float) (midiToHz (note) / kRate), 0.45f);
        const float tone = unit (random), decay = maxDecay * unit (random), position = unit (random);
        for (int i = 0; i < kChunk; ++i)
        {
            x[i] = 2.0f * unit (random) - 1.0f;
            out[i] = aux[i] = 0.0f;
        }
        string.process (f0, tone, decay, position, x, out, aux, kChunk);
        run.out.insert (run.out.end(), out, out + kChunk);
        run.aux.insert (run.aux.end(), aux, aux + kChunk);
    }
    return run;
}
} // namespace

TEST (DelayString, ResetMakesTheOutputRepeatBitForBit)
{
    auto string = std::make_unique<vel::DelayString>();
    const Rendered first = wander (*string, 7, 2000, 1.0f);
    (void) wander (*string, 99, 777, 1.0f); // unrelated history
    string->reset();
    const Rendered again = wander (*string, 7, 2000, 1.0f);
    auto fresh = std::make_unique<vel::DelayString>();
    const Rendered fromNew = wander (*fresh, 7, 2000, 1.0f);

    const auto sameBits = [] (const std::vector<float>& a, const std::vector<float>& b)
    { return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0; };
    EXPECT_TRUE (sameBits (first.out, again.out) && sameBits (first.aux, again.aux));
    EXPECT_TRUE (sameBits (first.out, fromNew.out) && sameBits (first.aux, fromNew.aux));
}

TEST (DelayString, StaysBoundedWhileTheLoopLoses)
{
    // Below the lossless blend the loop gain stays under 1 whatever the
    // settings, so a full-scale noise input cannot run away.
    for (const unsigned seed : { 1u, 2u, 3u })
    {
        auto string = std::make_unique<vel::DelayString>();
        const Rendered run = wander (*string, seed, 4000, 0.94f);
        float peak = 0.0f;
        bool finite = true;
        for (size_t i = 0; i < run.out.size(); ++i)
        {
            const float v = run.out[i] - run.aux[i];
            finite = finite && std::isfinite (v);
            peak = std::max (peak, std::abs (v));
        }
        EXPECT_TRUE (finite) << "seed " << seed;
        EXPECT_LT (peak, 100.0f) << "seed " << seed;
    }
}

TEST (DelayString, PickupAtTheEndOfAShortStringHearsOnlyTheString)
{
    // A loud low note fills the whole line, then the string jumps to a high
    // note with the pick-up at the end. The pick-up then sits within one
    // sample of the written point and must not reach past it into the old,
    // unrelated content further down the line: v is the difference of two
    // nearly equal readings of the new, short loop.
    FlushDenormals flush;
    for (const float position : { 0.0f, 1.0f })
    {
        auto string = std::make_unique<vel::DelayString>();
        float x[kChunk], out[kChunk], aux[kChunk];
        const float low = (float) (midiToHz (36.0) / kRate), high = (float) (midiToHz (100.0) / kRate);
        for (int c = 0; c < 400; ++c)
        {
            for (int i = 0; i < kChunk; ++i)
            {
                x[i] = (c * kChunk + i) % 733 == 0 ? 1.0f : 0.0f;
                out[i] = aux[i] = 0.0f;
            }
            string->process (low, 0.64f, 0.9f, 0.35f, x, out, aux, kChunk);
        }
        float outPeak = 0.0f, vPeak = 0.0f;
        for (int c = 0; c < 200; ++c)
        {
            for (int i = 0; i < kChunk; ++i)
                x[i] = out[i] = aux[i] = 0.0f;
            string->process (high, 0.64f, 0.9f, position, x, out, aux, kChunk);
            if (c < 2)
                continue; // the delay and pick-up ramps land within the first chunk
            for (int i = 0; i < kChunk; ++i)
            {
                outPeak = std::max (outPeak, std::abs (out[i]));
                vPeak = std::max (vPeak, std::abs (out[i] - aux[i]));
            }
        }
        ASSERT_GT (outPeak, 1.0e-3f) << "position " << position;
        EXPECT_LT (vPeak, 0.05f * outPeak) << "position " << position << ": string " << outPeak << ", v " << vPeak;
    }
}

namespace
{
// Strings run together against the same strings run one by one: pitches
// per chunk, shared controls per chunk, chunk lengths from a cycle.
struct TogetherCase
{
    const char* name;
    std::vector<float> startNotes; // MIDI, one per string
    std::vector<float> endNotes;   // reached linearly over the run
    float tone, decayFrom, decayTo, positionFrom, positionTo;
    std::vector<int> chunkLengths;
    double seconds;
};

struct Difference
{
    double worst = 0.0;
    double peak = 0.0;
    int string = -1;
    long sample = -1;
};

Difference compareTogether (const TogetherCase& c)
{
    FlushDenormals flush;
    const int count = (int) c.startNotes.size();
    std::vector<std::unique_ptr<vel::DelayString>> alone, together;
    for (int k = 0; k < count; ++k)
    {
        alone.push_back (std::make_unique<vel::DelayString>());
        together.push_back (std::make_unique<vel::DelayString>());
    }

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    const long total = (long) (c.seconds * kRate);
    std::vector<std::vector<float>> x ((size_t) count, std::vector<float> (kChunk));
    std::vector<std::vector<float>> outA ((size_t) count, std::vector<float> (kChunk)), auxA = outA, outB = outA,
                                                                                        auxB = outA;
    Difference d;
    std::size_t cycle = 0;
    for (long start = 0; start < total;)
    {
        const int n = c.chunkLengths[cycle++ % c.chunkLengths.size()];
        const float along = (float) start / (float) total;
        const float decay = c.decayFrom + (c.decayTo - c.decayFrom) * along;
        const float position = c.positionFrom + (c.positionTo - c.positionFrom) * along;
        std::vector<vel::DelayString::Job> jobs;
        for (int k = 0; k < count; ++k)
        {
            const auto s = (size_t) k;
            const float note = c.startNotes[s] + (c.endNotes[s] - c.startNotes[s]) * along;
            const float f0 = std::min ((float) (midiToHz (note) / kRate), 0.45f);
            for (int i = 0; i < n; ++i)
            {
                // Bursts of noise every half second, so the rings also decay.
                x[s][(size_t) i] = (start + i) % 24000 < 2400 ? noise (random) : 0.0f;
                outA[s][(size_t) i] = auxA[s][(size_t) i] = outB[s][(size_t) i] = auxB[s][(size_t) i] = 0.0f;
            }
            alone[s]->process (f0, c.tone, decay, position, x[s].data(), outA[s].data(), auxA[s].data(), n);
            jobs.push_back ({ together[s].get(), f0, x[s].data(), outB[s].data(), auxB[s].data() });
        }
        vel::DelayString::processTogether (jobs.data(), count, c.tone, decay, position, n);

        for (int k = 0; k < count; ++k)
            for (int i = 0; i < n; ++i)
            {
                const auto s = (size_t) k;
                const auto j = (size_t) i;
                d.peak = std::max ({ d.peak, (double) std::abs (outA[s][j]), (double) std::abs (auxA[s][j]) });
                const double e = std::max (std::abs ((double) outA[s][j] - (double) outB[s][j]),
                                           std::abs ((double) auxA[s][j] - (double) auxB[s][j]));
                if (! (e <= d.worst)) // NaN counts as worst
                {
                    d.worst = std::isnan (e) ? std::numeric_limits<double>::infinity() : e;
                    d.string = k;
                    d.sample = start + i;
                }
            }
        start += n;
    }
    return d;
}
} // namespace

TEST (DelayString, StringsRunTogetherSoundAsEachAlone)
{
    const std::vector<float> chord{ 36.0f, 48.0f, 51.0f, 55.0f, 58.0f, 62.0f };
    const std::vector<float> otherChord{ 33.0f, 45.0f, 52.0f, 57.0f, 60.0f, 64.0f };
    const std::vector<TogetherCase> cases{
        { "held chord", chord, chord, 0.64f, 0.8f, 0.8f, 0.35f, 0.35f, { 24 }, 4.0 },
        { "held chord, lossless end of decay", chord, chord, 1.0f, 1.0f, 1.0f, 0.1f, 0.1f, { 24 }, 3.0 },
        { "held chord in chunks of every length",
          chord,
          chord,
          0.64f,
          0.8f,
          0.8f,
          0.35f,
          0.35f,
          { 21, 22, 5, 6, 17, 9, 3, 1, 2, 24, 16, 8, 7, 23 },
          3.0 },
        { "held chord, the pick-up moving, in chunks of every length",
          chord,
          chord,
          0.64f,
          0.8f,
          0.8f,
          0.05f,
          0.95f,
          { 24, 21, 22, 16, 9, 17, 5, 8, 23, 3 },
          3.0 },
        { "held high strings, some reading from less far back than a chunk is long",
          { 60.0f, 96.0f, 100.0f, 104.0f, 108.0f, 110.0f },
          { 60.0f, 96.0f, 100.0f, 104.0f, 108.0f, 110.0f },
          0.64f,
          0.8f,
          0.8f,
          0.35f,
          0.35f,
          { 24, 21, 16, 13, 9, 5, 3 },
          3.0 },
        { "gliding chord, moving decay and position", chord, otherChord, 0.3f, 0.5f, 0.99f, 0.05f, 0.95f, { 24 }, 4.0 },
        { "one string below the loop rate",
          { 4.0f, 48.0f, 51.0f, 55.0f, 58.0f, 62.0f },
          chord,
          0.64f,
          0.8f,
          0.8f,
          0.35f,
          0.35f,
          { 24 },
          3.0 },
        { "strings gliding across the loop-rate limit",
          { 10.0f, 14.0f, 60.0f, 96.0f, 30.0f, 20.0f },
          { 30.0f, 26.0f, 62.0f, 84.0f, 12.0f, 40.0f },
          0.7f,
          0.9f,
          0.6f,
          0.6f,
          0.2f,
          { 24 },
          4.0 },
        { "strings gliding across the loop-rate limit in chunks that end on partial groups of eight",
          { 10.0f, 14.0f, 60.0f, 96.0f, 30.0f, 20.0f },
          { 30.0f, 26.0f, 62.0f, 84.0f, 12.0f, 40.0f },
          0.7f,
          0.9f,
          0.6f,
          0.6f,
          0.2f,
          { 21, 22, 5, 6 },
          4.0 },
        { "three strings, short and uneven chunks",
          { 40.0f, 67.0f, 90.0f },
          { 52.0f, 60.0f, 100.0f },
          0.5f,
          0.7f,
          0.96f,
          0.8f,
          0.5f,
          { 24, 7, 1, 0, 16, 3 },
          3.0 },
        { "strings gliding across the shortest loop read eight samples at a time",
          { 40.0f, 52.0f, 60.0f, 67.0f, 104.0f, 110.0f },
          { 40.0f, 52.0f, 60.0f, 67.0f, 116.0f, 100.0f },
          0.6f,
          0.8f,
          0.7f,
          0.3f,
          0.6f,
          { 24, 16, 8 },
          3.0 },
        { "gliding strings in chunks that end on partial groups of eight",
          chord,
          otherChord,
          0.6f,
          0.7f,
          0.95f,
          0.2f,
          0.7f,
          { 24, 24, 21, 24, 24, 22, 18, 17, 5, 2, 6, 23 },
          3.0 },
        { "seven strings, two vectors",
          { 36.0f, 43.0f, 48.0f, 55.0f, 60.0f, 67.0f, 72.0f },
          { 38.0f, 41.0f, 50.0f, 53.0f, 62.0f, 65.0f, 74.0f },
          0.8f,
          0.75f,
          0.85f,
          0.3f,
          0.4f,
          { 24, 13 },
          3.0 },
    };
    // Four strings per vector (SSE2), then eight (AVX) where the processor has it.
    for (const bool wide : { false, true })
    {
        if (vel::DelayString::useWideVectors (wide) != wide)
            continue;
        for (const auto& c : cases)
        {
            const Difference d = compareTogether (c);
            // Both paths do the same float operations in the same order; the
            // bound leaves room only for rounding, relative to the loudest sample.
            EXPECT_LE (d.worst, 1.0e-6 * std::max (d.peak, 1.0))
                << c.name << (wide ? " (8 lanes)" : " (4 lanes)") << ": worst difference " << d.worst << " at string "
                << d.string << ", sample " << d.sample << " (peak " << d.peak << ")";
            EXPECT_GT (d.peak, 1.0e-3) << c.name << ": the strings never rang (peak " << d.peak << ")";
        }
    }
    vel::DelayString::useWideVectors (true);
}

// Between chunks that run together, a string may be reset, run on its own or
// joined with other strings in another order; each must carry on exactly as
// a string that always ran on its own.
TEST (DelayString, StringsRunTogetherAmidOtherCallsSoundAsEachAlone)
{
    enum class Interruption
    {
        resetOne,
        oneAlone,
        otherOrder,
        fewerStrings,
        emptyChunkOtherTone,
        oneBelowLoopRate
    };
    const struct
    {
        const char* name;
        Interruption interruption;
    } cases[]{ { "one string reset", Interruption::resetOne },
               { "one string run alone", Interruption::oneAlone },
               { "the strings in another order", Interruption::otherOrder },
               { "only some of the strings together", Interruption::fewerStrings },
               { "two strings retuned for another tone in an empty chunk", Interruption::emptyChunkOtherTone },
               // It goes on from the last output and pick-up of the chunk before,
               // in chunks of every length.
               { "one string dropped below the loop rate for a chunk", Interruption::oneBelowLoopRate } };
    const int lengths[]{ 21, 22, 5, 6, 17, 9, 3, 1, 2, 24, 16, 8, 7, 23 };
    const float notes[]{ 36.0f, 48.0f, 51.0f, 55.0f, 58.0f, 62.0f };
    constexpr int count = 6;
    for (const bool wide : { false, true })
    {
        if (vel::DelayString::useWideVectors (wide) != wide)
            continue;
        for (const auto& c : cases)
        {
            FlushDenormals flush;
            std::vector<std::unique_ptr<vel::DelayString>> alone, together;
            for (int k = 0; k < count; ++k)
            {
                alone.push_back (std::make_unique<vel::DelayString>());
                together.push_back (std::make_unique<vel::DelayString>());
            }
            std::mt19937 random (5);
            std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
            float x[count][kChunk], outA[count][kChunk], auxA[count][kChunk], outB[count][kChunk], auxB[count][kChunk];
            bool same = true;
            float peak = 0.0f;
            for (int chunk = 0; chunk < 400 && same; ++chunk)
            {
                const bool interrupt = chunk % 7 == 3;
                const bool anyLength = c.interruption == Interruption::oneBelowLoopRate;
                const int n = anyLength ? lengths[(std::size_t) chunk % std::size (lengths)] : kChunk;
                for (int k = 0; k < count; ++k)
                    for (int i = 0; i < kChunk; ++i)
                    {
                        x[k][i] = chunk % 50 < 5 ? noise (random) : 0.0f;
                        outA[k][i] = auxA[k][i] = outB[k][i] = auxB[k][i] = 0.0f;
                    }
                const int picked = chunk % count;
                if (interrupt && c.interruption == Interruption::resetOne)
                {
                    alone[(size_t) picked]->reset();
                    together[(size_t) picked]->reset();
                }
                if (interrupt && c.interruption == Interruption::emptyChunkOtherTone)
                {
                    // Led by the first string, as the lanes are: they still
                    // hold the other four, tuned for the usual tone.
                    std::vector<vel::DelayString::Job> two;
                    for (int k = 0; k < 2; ++k)
                    {
                        const float f0 = (float) (midiToHz (notes[k]) / kRate);
                        alone[(size_t) k]->process (f0, 0.3f, 0.8f, 0.35f, x[k], outA[k], auxA[k], 0);
                        two.push_back ({ together[(size_t) k].get(), f0, x[k], outB[k], auxB[k] });
                    }
                    vel::DelayString::processTogether (two.data(), 2, 0.3f, 0.8f, 0.35f, 0);
                }
                std::vector<vel::DelayString::Job> jobs;
                for (int k = 0; k < count; ++k)
                {
                    const auto s = (size_t) k;
                    const bool dropped = interrupt && c.interruption == Interruption::oneBelowLoopRate && k == picked;
                    const float f0 = (float) (midiToHz (dropped ? 4.0f : notes[k]) / kRate);
                    alone[s]->process (f0, 0.64f, 0.8f, 0.35f, x[k], outA[k], auxA[k], n);
                    const bool byItself = interrupt && c.interruption == Interruption::oneAlone && k == picked;
                    const bool leftOut = interrupt && c.interruption == Interruption::fewerStrings && k % 2 == 0;
                    if (byItself || leftOut)
                        together[s]->process (f0, 0.64f, 0.8f, 0.35f, x[k], outB[k], auxB[k], n);
                    else
                        jobs.push_back ({ together[s].get(), f0, x[k], outB[k], auxB[k] });
                }
                if (interrupt && c.interruption == Interruption::otherOrder)
                    std::rotate (jobs.begin(), jobs.begin() + picked, jobs.end());
                vel::DelayString::processTogether (jobs.data(), (int) jobs.size(), 0.64f, 0.8f, 0.35f, n);
                for (int k = 0; k < count; ++k)
                    for (int i = 0; i < n; ++i)
                    {
                        same = same && outA[k][i] == outB[k][i] && auxA[k][i] == auxB[k][i];
                        peak = std::max (peak, std::abs (outA[k][i]));
                    }
                EXPECT_TRUE (same) << c.name << (wide ? " (8 lanes)" : " (4 lanes)") << ": differs in chunk " << chunk;
            }
            EXPECT_GT (peak, 1.0e-3f) << c.name << ": the strings never rang";
        }
    }
    vel::DelayString::useWideVectors (true);
}
