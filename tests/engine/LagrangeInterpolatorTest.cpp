// The stereo resampler against each channel stepped on its own: the pair
// forms its outputs in batches, four at a time, and must give the same
// samples and take the same number from the queue.
#include "engine/rate/LagrangeInterpolator.h"

#include <gtest/gtest.h>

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
    };
    for (const auto& c : cases)
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        vel::LagrangeInterpolator aloneL, aloneR, pairL, pairR;
        for (auto* i : { &aloneL, &aloneR, &pairL, &pairR })
            i->reset (0.6);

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
        }
    }
}
} // namespace
