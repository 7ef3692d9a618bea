// The stereo resampler against each channel stepped on its own: the pair
// forms its outputs in batches, eight (AVX) or four (SSE2) at a time, and
// must give the same samples and take the same number from the queue; so
// must the form that reads its history from in front of the queues, which
// must not read past the samples it is given. Every build is held to it:
// AVX2 (lane permutes, for steps near 1), AVX (rows) and SSE2.
#include "engine/rate/LagrangeInterpolator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
struct PairCase
{
    const char* name;
    double step;
    std::vector<int> counts; // outputs per call, cycled
    int shortBy;             // samples fewer than the calls need (silence after them)
};

TEST (LagrangeInterpolator, PairGivesEachChannelsOwnSamplesBitForBit)
{
    const std::vector<PairCase> cases{
        { "44.1 kHz in", 44100.0 / 48000.0, { 70, 64, 3 }, 0 },
        { "44.1 kHz out", 48000.0 / 44100.0, { 64, 7, 1 }, 0 },
        { "22.05 kHz out", 48000.0 / 22050.0, { 64, 130 }, 0 },
        { "192 kHz in, batches of whole steps", 4.0, { 65, 64, 4 }, 0 },
        { "slow reads", 0.25, { 200, 5 }, 0 },
        { "steps beyond the batched ones", 4.5, { 33, 7 }, 0 },
        { "queue runs short", 48000.0 / 44100.0, { 64, 9 }, 40 },
        { "44.1 kHz out, batches with a part eight", 48000.0 / 44100.0, { 69, 13, 8 }, 0 },
        { "shortest step of the permuted forms", 0.6, { 70, 9 }, 0 },
        { "longest step below 1 of the permuted forms", 0.99, { 70, 9 }, 0 },
        { "shortest step above 1 of the permuted forms", 1.01, { 70, 9 }, 0 },
        { "longest step of the permuted forms", 1.14, { 70, 9 }, 0 },
    };
    struct Build
    {
        const char* name;
        bool wide, avx2;
    };
    const Build builds[] = { { "AVX2", true, true }, { "AVX", true, false }, { "SSE2", false, false } };
    struct WideAgain
    {
        ~WideAgain()
        {
            vel::LagrangeInterpolator::useWideVectors (true);
            vel::LagrangeInterpolator::useAvx2 (true);
        }
    } wideAgain;
    // A start phase of 1 keeps the walk on whole multiples of 2^-52 at
    // 44.1 kHz in, where it is worked out in integers; 0.6 keeps it serial.
    for (const double startPhase : { 0.6, 1.0 })
        for (const auto& build : builds)
            for (const auto& c : cases)
            {
                if (vel::LagrangeInterpolator::useWideVectors (build.wide) != build.wide
                    || vel::LagrangeInterpolator::useAvx2 (build.avx2) != build.avx2)
                    continue;
                SCOPED_TRACE (build.name);
                SCOPED_TRACE (startPhase);
                std::mt19937 random (7);
                std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
                vel::LagrangeInterpolator aloneL, aloneR, pairL, pairR;
                for (auto* i : { &aloneL, &aloneR, &pairL, &pairR })
                    i->reset (startPhase);
                double runPhase = startPhase;
                std::vector<float> historyL (vel::LagrangeInterpolator::kHistory),
                    historyR (vel::LagrangeInterpolator::kHistory);

                for (int call = 0; call < 40; ++call)
                {
                    const int count = c.counts[(size_t) call % c.counts.size()];
                    // Enough for count outputs (floor (1 + count * step) at most), less
                    // the shortfall on every fourth call.
                    const int needed = (int) (1.0 + count * c.step) + 1;
                    const int available = call % 4 == 3 ? std::max (needed - c.shortBy, 0) : needed;
                    std::vector<float> left ((size_t) needed), right ((size_t) needed);
                    for (int k = 0; k < needed; ++k)
                    {
                        left[(size_t) k] = noise (random);
                        right[(size_t) k] = noise (random);
                    }
                    std::vector<float> outAL ((size_t) count), outAR ((size_t) count), outPL ((size_t) count),
                        outPR ((size_t) count);
                    const int takenL = aloneL.process (left.data(), available, outAL.data(), count, c.step);
                    const int takenR = aloneR.process (right.data(), available, outAR.data(), count, c.step);
                    const int takenPair = vel::LagrangeInterpolator::processPair (
                        pairL, pairR, left.data(), right.data(), available, outPL.data(), outPR.data(), count, c.step);

                    ASSERT_EQ (takenL, takenR);
                    ASSERT_EQ (takenPair, takenL) << c.name << ", call " << call;
                    ASSERT_EQ (pairL.readPhase(), aloneL.readPhase()) << c.name << ", call " << call;
                    ASSERT_EQ (0, std::memcmp (outAL.data(), outPL.data(), sizeof (float) * (size_t) count))
                        << c.name << ", call " << call << ": left differs";
                    ASSERT_EQ (0, std::memcmp (outAR.data(), outPR.data(), sizeof (float) * (size_t) count))
                        << c.name << ", call " << call << ": right differs";

                    // The history in front, and NaN past what is available: a read
                    // beyond it would show in the outputs.
                    std::vector<float> streamL = historyL, streamR = historyR;
                    for (int k = 0; k < needed; ++k)
                    {
                        streamL.push_back (k < available ? left[(size_t) k] : std::nanf (""));
                        streamR.push_back (k < available ? right[(size_t) k] : std::nanf (""));
                    }
                    // No spare capacity, so that a sanitizer sees any read past the end.
                    streamL.shrink_to_fit();
                    streamR.shrink_to_fit();
                    const float* const fromL = streamL.data() + historyL.size();
                    const float* const fromR = streamR.data() + historyR.size();
                    std::vector<float> outRL ((size_t) count), outRR ((size_t) count), outBL ((size_t) count),
                        outBR ((size_t) count);
                    double boundedPhase = runPhase;
                    constexpr float kCeiling = 0.5f;
                    const int takenRuns = vel::LagrangeInterpolator::processRuns (
                        runPhase, fromL, fromR, available, outRL.data(), outRR.data(), count, c.step);
                    const int takenBounded = vel::LagrangeInterpolator::processRunsWithin (
                        boundedPhase, fromL, fromR, available, outBL.data(), outBR.data(), count, c.step, kCeiling);
                    ASSERT_EQ (takenRuns, takenPair) << c.name << ", call " << call;
                    ASSERT_EQ (takenBounded, takenPair) << c.name << ", call " << call;
                    ASSERT_EQ (runPhase, aloneL.readPhase()) << c.name << ", call " << call;
                    ASSERT_EQ (boundedPhase, aloneL.readPhase()) << c.name << ", call " << call;
                    ASSERT_EQ (0, std::memcmp (outAL.data(), outRL.data(), sizeof (float) * (size_t) count))
                        << c.name << ", call " << call << ": left read in place differs";
                    ASSERT_EQ (0, std::memcmp (outAR.data(), outRR.data(), sizeof (float) * (size_t) count))
                        << c.name << ", call " << call << ": right read in place differs";
                    for (int k = 0; k < count; ++k)
                    {
                        ASSERT_EQ (outBL[(size_t) k], std::clamp (outAL[(size_t) k], -kCeiling, kCeiling))
                            << c.name << ", call " << call << ", output " << k;
                        ASSERT_EQ (outBR[(size_t) k], std::clamp (outAR[(size_t) k], -kCeiling, kCeiling))
                            << c.name << ", call " << call << ", output " << k;
                    }

                    if (available < needed)
                    {
                        // What the interpolators keep of a short queue is silence,
                        // which no queue holds: all start again from the same phase.
                        for (auto* i : { &aloneL, &aloneR, &pairL, &pairR })
                            i->reset (runPhase);
                        std::fill (historyL.begin(), historyL.end(), 0.0f);
                        std::fill (historyR.begin(), historyR.end(), 0.0f);
                    }
                    else
                    {
                        const auto last = static_cast<std::ptrdiff_t> (takenRuns);
                        std::copy_n (streamL.begin() + last, historyL.size(), historyL.begin());
                        std::copy_n (streamR.begin() + last, historyR.size(), historyR.begin());
                    }
                }
            }
}
} // namespace
