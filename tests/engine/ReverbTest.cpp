// The plate reverb measured from outside: impulse and noise-burst tails
// (length against reverb time, stereo spread, echo density), the lossless
// setting, the crossfade law of the amount, memory kept while bypassed and
// emptied by clear(), and the saturating 16-bit store.
#include "engine/reverb/Reverb.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr size_t kRate = 48000;
constexpr int kChunk = 24;
constexpr double kDiffusion = 0.625;

struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n)
        : left (n, 0.0f)
        , right (n, 0.0f)
    {
    }
    [[nodiscard]] size_t size() const { return left.size(); }
};

void fillNoise (Stereo& s, size_t from, size_t to, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    for (size_t i = from; i < to; ++i)
    {
        s.left[i] = uniform (random);
        s.right[i] = uniform (random);
    }
}

// The way the engine calls it: in render chunks, in place.
void runInChunks (reso::Reverb& reverb, Stereo& s, size_t from = 0, size_t to = 0)
{
    if (to == 0)
        to = s.size();
    for (size_t i = from; i < to; i += kChunk)
        reverb.process (s.left.data() + i, s.right.data() + i, std::min<size_t> (kChunk, to - i));
}

// Mean power of both channels over [from, to), in dB.
double levelDb (const Stereo& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double (s.left[i]) * double (s.left[i]) + double (s.right[i]) * double (s.right[i]);
    return 10.0 * std::log10 (sum / double (2 * (to - from)) + 1e-30);
}

std::vector<double> windowLevels (const Stereo& s, size_t window)
{
    std::vector<double> levels;
    for (size_t start = 0; start + window <= s.size(); start += window)
        levels.push_back (levelDb (s, start, start + window));
    return levels;
}

reso::Reverb& prepared (reso::Reverb& reverb, float reverbTime, float amount)
{
    reverb.reset();
    reverb.setTime (reverbTime);
    reverb.setAmount (amount);
    return reverb;
}

// One trip round the figure-eight: both modulated reads at their centre
// plus the four loop all-passes (an all-pass delays energy by its length
// on average).
constexpr double kLoopSamples =
    (6261 + 25) + (3395 - 1214) + (6086 - 3397) + (4460 + 20) + (13114 - 10590) + (15312 - 13116);
} // namespace

//==============================================================================
class ReverbDecay : public ::testing::TestWithParam<float>
{
};

// A 100 ms noise burst, then silence: the tail falls at the rate the loop
// gain sets (g squared per trip round the loop); damping can only make it
// fall faster.
TEST_P (ReverbDecay, TailFallsAtTheRateTheLoopGainSets)
{
    const float reverbTime = GetParam();
    reso::Reverb reverb;
    prepared (reverb, reverbTime, 1.0f);

    Stereo s (kRate * 20);
    fillNoise (s, 0, kRate / 10, 1.0f, 7);
    runInChunks (reverb, s);

    const size_t window = kRate / 10;
    const auto levels = windowLevels (s, window);
    const size_t peakAt = size_t (std::max_element (levels.begin(), levels.end()) - levels.begin());
    const double peak = levels[peakAt];
    size_t at5 = 0, at35 = 0;
    for (size_t w = peakAt; w < levels.size(); ++w)
    {
        if (at5 == 0 && levels[w] < peak - 5.0)
            at5 = w;
        if (at35 == 0 && levels[w] < peak - 35.0)
        {
            at35 = w;
            break;
        }
    }
    ASSERT_GT (at35, at5) << "the tail never fell 35 dB in 20 s at reverbTime " << reverbTime;

    const double measured = -30.0 / (double (at35 - at5) * window / kRate); // dB per second
    const double g = 0.4 + 0.59 * (double) reverbTime;
    const double loopRate = 20.0 * std::log10 (g * g) / (kLoopSamples / kRate);
    EXPECT_LE (measured, loopRate * 0.95) << "reverbTime " << reverbTime << ": " << measured << " dB/s";
    EXPECT_GE (measured, loopRate * 1.5) << "reverbTime " << reverbTime << ": " << measured << " dB/s";
}

INSTANTIATE_TEST_SUITE_P (Times, ReverbDecay, ::testing::Values (0.0f, 0.25f, 0.5f, 0.75f, 0.9f),
                          [] (const ::testing::TestParamInfo<float>& testInfo)
                          {
                              // Shortest decimal spelling with the point as 'p': 0.25 -> "reverbTime0p25".
                              char digits[32]{};
                              const auto end = std::to_chars (digits, digits + sizeof (digits), testInfo.param).ptr;
                              std::string name = "reverbTime";
                              for (const char* c = digits; c != end; ++c)
                                  name += (*c == '.') ? 'p' : *c;
                              return name;
                          });

TEST (ReverbTail, LengthGrowsWithReverbTime)
{
    // Time for an impulse response to fall 40 dB below its loudest 10 ms.
    std::vector<double> seconds;
    for (float reverbTime : { 0.0f, 0.3f, 0.6f, 0.9f })
    {
        reso::Reverb reverb;
        prepared (reverb, reverbTime, 1.0f);
        Stereo s (kRate * 12);
        s.left[0] = s.right[0] = 1.0f;
        runInChunks (reverb, s);

        const auto levels = windowLevels (s, kRate / 100);
        const auto peak = std::max_element (levels.begin(), levels.end());
        const auto fell = std::find_if (peak, levels.end(), [&] (double l) { return l < *peak - 40.0; });
        ASSERT_NE (fell, levels.end()) << "no 40 dB fall at reverbTime " << reverbTime;
        seconds.push_back (double (fell - levels.begin()) * 0.01);
    }
    for (size_t i = 1; i < seconds.size(); ++i)
        EXPECT_GT (seconds[i], seconds[i - 1] * 1.2)
            << "case " << i << ": " << seconds[i - 1] << " s then " << seconds[i] << " s";
}

TEST (ReverbTail, IsStereoAndGrowsDenser)
{
    reso::Reverb reverb;
    prepared (reverb, 0.7f, 1.0f);
    Stereo s (kRate * 2);
    s.left[0] = s.right[0] = 1.0f; // a mono impulse: any stereo comes from the loop
    runInChunks (reverb, s);

    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        lr += double (s.left[i]) * double (s.right[i]);
        ll += double (s.left[i]) * double (s.left[i]);
        rr += double (s.right[i]) * double (s.right[i]);
    }
    const double correlation = lr / std::sqrt (ll * rr);
    EXPECT_LT (std::abs (correlation), 0.3) << "left/right correlation " << correlation;

    // Kurtosis of a 50 ms window: sparse early echoes give a peaky window,
    // a dense tail approaches noise (3).
    const auto kurtosis = [&] (size_t from)
    {
        double m2 = 0.0, m4 = 0.0;
        const size_t n = kRate / 20;
        for (size_t i = from; i < from + n; ++i)
        {
            const double v2 = double (s.left[i]) * double (s.left[i]);
            m2 += v2;
            m4 += v2 * v2;
        }
        return (m4 / n) / ((m2 / n) * (m2 / n));
    };
    const double early = kurtosis (0);
    const double late = kurtosis (kRate);
    EXPECT_GT (early, 3.0 * late) << "early " << early << " late " << late;
    EXPECT_LT (late, 5.0) << "the tail at 1 s is not dense: kurtosis " << late;
}

//==============================================================================
TEST (ReverbFreeze, TopOfTheRangeSustainsAndStaysBounded)
{
    const auto dropOverNineSeconds = [] (float reverbTime)
    {
        reso::Reverb reverb;
        prepared (reverb, reverbTime, 1.0f);
        Stereo s (kRate * 11);
        fillNoise (s, 0, kRate / 10, 1.0f, 3);
        runInChunks (reverb, s);
        return levelDb (s, kRate, kRate + kRate / 10) - levelDb (s, 10 * kRate, 10 * kRate + kRate / 10);
    };

    const double below = dropOverNineSeconds (0.98f);
    for (float reverbTime : { 0.985f, 1.0f })
    {
        reso::Reverb reverb;
        reverb.setTime (reverbTime);
        EXPECT_EQ (reverb.feedback(), 1.0f);
        EXPECT_EQ (reverb.dampingCoefficient(), 1.0f);

        // Only the truncation of the 16-bit store takes energy out.
        const double drop = dropOverNineSeconds (reverbTime);
        EXPECT_LT (drop, 8.0) << "reverbTime " << reverbTime << " lost " << drop << " dB from 1 s to 10 s";
        EXPECT_GT (below, drop + 5.0) << "0.98 lost " << below << " dB, " << reverbTime << " lost " << drop;
    }

    // Loud input for 5 s: the store saturates and the loop stays bounded.
    // With no input left, every stored word is at most 1 in size, so each
    // branch's output is bounded by what its two all-passes can add to it.
    reso::Reverb reverb;
    prepared (reverb, 1.0f, 1.0f);
    Stereo s (kRate * 7);
    fillNoise (s, 0, kRate * 5, 4.0f, 11);
    runInChunks (reverb, s);

    const double a = kDiffusion;
    const double bound = 2.0 * (1.0 + a * (1.0 + a * (1.0 + a) + a));
    float tailPeak = 0.0f;
    for (size_t i = 0; i < s.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (s.left[i]) && std::isfinite (s.right[i])) << "sample " << i;
        if (i >= kRate * 5 + 2000)
            tailPeak = std::max ({ tailPeak, std::abs (s.left[i]), std::abs (s.right[i]) });
    }
    EXPECT_LE (tailPeak, bound);
    EXPECT_GT (levelDb (s, kRate * 6, kRate * 7), -20.0) << "the frozen tail died";

    int fullScale = 0;
    for (int offset = 0; offset < reso::Reverb::kRingSize; ++offset)
        fullScale += reverb.wordAt (offset) == 32767 || reverb.wordAt (offset) == -32768;
    EXPECT_GT (fullScale, 0) << "the loud input never reached the saturation";
}

//==============================================================================
TEST (ReverbAmount, IsACrossfadeBetweenInputAndLoop)
{
    // The loop never hears the amount, so runs with different amounts share
    // one loop signal: out(a) - in = a (out(1) - in).
    Stereo input (kRate);
    fillNoise (input, 0, input.size(), 0.5f, 5);

    reso::Reverb full;
    prepared (full, 0.6f, 1.0f);
    Stereo wet = input;
    runInChunks (full, wet);

    for (float amount : { 0.0f, 0.3f, 0.85f })
    {
        reso::Reverb reverb;
        prepared (reverb, 0.6f, amount);
        Stereo out = input;
        runInChunks (reverb, out);

        double worst = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            worst = std::max (worst, std::abs (double (out.left[i] - input.left[i])
                                               - double (amount) * double (wet.left[i] - input.left[i])));
            worst = std::max (worst, std::abs (double (out.right[i] - input.right[i])
                                               - double (amount) * double (wet.right[i] - input.right[i])));
        }
        EXPECT_LT (worst, 1e-5) << "amount " << amount;
    }

    // At amount 1 the dry is gone: an impulse comes out as the loop's first,
    // much smaller, response rather than the impulse itself.
    reso::Reverb reverb;
    prepared (reverb, 0.6f, 1.0f);
    float left[kChunk] = { 0.5f }, right[kChunk] = { 0.5f };
    reverb.process (left, right, kChunk);
    EXPECT_LT (std::abs (left[0]), 0.05f) << "left " << left[0];
    EXPECT_LT (std::abs (right[0]), 0.05f) << "right " << right[0];
}

//==============================================================================
TEST (ReverbMemory, KeptWhileNotCalledAndEmptiedByClear)
{
    Stereo burst (kRate / 2);
    fillNoise (burst, 0, burst.size(), 0.5f, 9);

    reso::Reverb paused, straight, cleared;
    for (auto* r : { &paused, &straight, &cleared })
    {
        prepared (*r, 0.8f, 1.0f);
        Stereo s = burst;
        runInChunks (*r, s);
    }

    // `paused` is simply not called for a while, as when the amount is 0.
    Stereo afterPause (kRate);
    Stereo afterStraight (kRate);
    runInChunks (paused, afterPause);
    runInChunks (straight, afterStraight);
    EXPECT_EQ (afterPause.left, afterStraight.left);
    EXPECT_EQ (afterPause.right, afterStraight.right);
    EXPECT_GT (levelDb (afterStraight, 0, afterStraight.size()), -40.0) << "no tail to keep";

    cleared.reset();
    EXPECT_EQ (cleared.writePosition(), 0);
    int nonZero = 0;
    for (int offset = 0; offset < reso::Reverb::kRingSize; ++offset)
        nonZero += cleared.wordAt (offset) != 0;
    EXPECT_EQ (nonZero, 0);

    // Only what the damping states hold survives a clear.
    Stereo afterClear (kRate);
    runInChunks (cleared, afterClear);
    const double kept = levelDb (afterStraight, 0, afterStraight.size());
    const double left = levelDb (afterClear, 0, afterClear.size());
    EXPECT_LT (left, kept - 40.0) << "tail " << kept << " dB, after clear " << left << " dB";
}

TEST (ReverbStore, TruncatesAndSaturates)
{
    // A fresh reverb's first samples: the first diffuser stores
    // (L + R) * 0.2 at the write position, all its reads being 0. One
    // sample alone and four together take the two ways through the loop;
    // the largest inputs scale past the range of a 32-bit integer.
    struct Case
    {
        float input; // on each channel
    };
    const float lsb = 1.0f / 32768.0f;
    for (const Case c : { Case{ 100.0f }, Case{ -100.0f }, Case{ 1.7f * lsb / 0.4f }, Case{ -1.7f * lsb / 0.4f },
                          Case{ 0.5f }, Case{ -2.4999f }, Case{ 1.0e6f }, Case{ -1.0e6f } })
    {
        for (const int n : { 1, 4 })
        {
            reso::Reverb reverb;
            prepared (reverb, 0.5f, 1.0f);
            std::vector<float> left ((size_t) n, c.input), right ((size_t) n, c.input);
            reverb.process (left.data(), right.data(), (size_t) n);

            const double scaled = std::trunc (double (c.input) * 2.0 * 0.2 * 32768.0);
            const auto expected = static_cast<std::int16_t> (std::clamp (scaled, -32768.0, 32767.0));
            // Sample i wrote n - 1 - i words above where the position is now.
            for (int i = 0; i < n; ++i)
                EXPECT_EQ (reverb.wordAt (n - 1 - i), expected)
                    << "input " << c.input << ", sample " << i << " of " << n;
        }
    }
}

TEST (ReverbStore, RecoversFromANonFiniteInput)
{
    reso::Reverb reverb;
    prepared (reverb, 0.7f, 1.0f);
    Stereo s (kRate);
    fillNoise (s, 0, s.size(), 0.5f, 13);
    s.left[100] = std::numeric_limits<float>::quiet_NaN();
    runInChunks (reverb, s);

    size_t lastBad = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (! std::isfinite (s.left[i]) || ! std::isfinite (s.right[i]))
            lastBad = i;
    // The NaN at sample 100 may spoil the rest of its render chunk, no more.
    const size_t chunkEnd = (100 / kChunk + 1) * kChunk;
    EXPECT_LT (lastBad, chunkEnd) << "non-finite output up to sample " << lastBad;
    EXPECT_GT (levelDb (s, s.size() / 2, s.size()), -40.0) << "the reverb went silent";
}

//==============================================================================
// The loop's damping low-pass: in a tail the highs fall faster than the lows;
// frozen (no damping, feedback 1) neither falls much.
TEST (ReverbDamping, HighsFallFasterThanLows)
{
    const auto bandFall = [] (float reverbTime)
    {
        reso::Reverb reverb;
        reverb.reset();
        reverb.setTime (reverbTime);
        reverb.setAmount (1.0f);
        const std::size_t burst = kRate / 10, length = 2 * kRate;
        Stereo s (length);
        fillNoise (s, 0, burst, 0.3f, 5u);
        runInChunks (reverb, s);

        // Band levels (mean power in dB) at 0.2 s and 0.7 s after the burst.
        constexpr std::size_t n = 8192;
        const auto bands = [&] (std::size_t from)
        {
            const auto levels = vel::test::spectrumDb (s.left, from, n);
            const auto mean = [&] (double lo, double hi)
            {
                double sum = 0.0;
                int count = 0;
                for (std::size_t k = 0; k < levels.size(); ++k)
                {
                    const double f = (double) k * (double) kRate / (double) n;
                    if (f >= lo && f < hi)
                    {
                        sum += std::pow (10.0, levels[k] / 10.0);
                        ++count;
                    }
                }
                return 10.0 * std::log10 (sum / count);
            };
            return std::pair{ mean (200.0, 800.0), mean (6000.0, 12000.0) };
        };
        const auto early = bands (burst + kRate / 5);
        const auto late = bands (burst + kRate * 7 / 10);
        return std::pair{ early.first - late.first, early.second - late.second };
    };

    const auto [lowFall, highFall] = bandFall (0.55f);
    EXPECT_GT (lowFall, 3.0) << "the tail does not decay";
    EXPECT_GT (highFall, 1.5 * lowFall) << "lows fall " << lowFall << " dB, highs " << highFall << " dB";

    const auto [frozenLow, frozenHigh] = bandFall (1.0f);
    EXPECT_LT (std::abs (frozenLow), 3.0);
    EXPECT_LT (std::abs (frozenHigh), 3.0);
}

// Long calls run the structure in stretches of many samples at once; the
// result must be the same to the bit as stepping it one sample per call,
// through the ring's wrap-around, the LFO steps and a saturating loop.
// Both builds of the four-sample steps (AVX where the processor has it,
// SSE2) are held to that, and so are the AVX build's padded last eights.
TEST (ReverbBlocks, AnyCallLengthGivesTheSameOutputAsSampleBySample)
{
    struct WideAgain
    {
        ~WideAgain() { reso::Reverb::useWideVectors (true); }
    } wideAgain;
    for (const bool wide : { true, false })
        for (const float reverbTime : { 0.55f, 1.0f })
        {
            if (reso::Reverb::useWideVectors (wide) != wide)
                continue;
            SCOPED_TRACE (std::string (wide ? "wide, " : "narrow, ") + std::to_string (reverbTime));
            constexpr size_t kLength = 3 * 32768 / 2;
            Stereo input (kLength);
            fillNoise (input, 0, kLength, 1.5f, 11);

            reso::Reverb single, blocks;
            for (auto* reverb : { &single, &blocks })
            {
                reverb->reset();
                reverb->setTime (reverbTime);
                reverb->setAmount (0.7f);
            }
            // The reference one sample at a time in the narrow build, where a
            // lone sample takes the scalar step (the wide one pads it to eight).
            Stereo a = input, b = input;
            reso::Reverb::useWideVectors (false);
            for (size_t i = 0; i < kLength; ++i)
                single.process (a.left.data() + i, a.right.data() + i, 1);
            reso::Reverb::useWideVectors (wide);
            // Random lengths, and in the second half the render chunks the
            // engine hands over (of 64-, 32- and 8-sample control chunks and
            // of 69- and 70-sample calls at 44.1 kHz), whose whole eights
            // take steps built for their count.
            std::mt19937 random (5);
            std::uniform_int_distribution<size_t> length (1, 700);
            constexpr size_t kRenderChunks[] = { 24, 24, 16, 24, 8, 8, 8, 24, 24, 21, 24, 24, 22 };
            for (size_t i = 0, k = 0; i < kLength; ++k)
            {
                const size_t wanted = i < kLength / 2 ? length (random) : kRenderChunks[k % std::size (kRenderChunks)];
                const size_t n = std::min (wanted, kLength - i);
                blocks.process (b.left.data() + i, b.right.data() + i, n);
                i += n;
            }

            size_t differing = 0;
            for (size_t i = 0; i < kLength; ++i)
                differing += (a.left[i] != b.left[i] || a.right[i] != b.right[i]) ? 1u : 0u;
            EXPECT_EQ (differing, 0u);
            EXPECT_EQ (single.writePosition(), blocks.writePosition());
            for (int offset = 0; offset < reso::Reverb::kRingSize; ++offset)
                ASSERT_EQ (single.wordAt (offset), blocks.wordAt (offset)) << offset;
        }
}
