// processBlock must not touch the heap once prepareToPlay has run: every
// case arms the counter straight after preparation, so even the first block
// is covered, and disarms it only around the host-side parameter writes.
#include "AllocationCounter.h"
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace id = vel::params::id;

const rig::Layout kStereo{ rig::Set::stereo(), rig::Set::stereo(), "stereo" };

std::string describe (const alloc::Counts& c)
{
    return std::to_string (c.allocations) + " allocations (" + std::to_string (c.bytes) + " bytes, first "
           + std::to_string (c.firstSize) + " bytes), " + std::to_string (c.deallocations) + " frees";
}

// Runs blocks of the given sizes through p with the counter armed.
template <typename SizeSource>
alloc::Counts processArmed (VelmoraProcessor& p, int maxBlock, int blocks, SizeSource nextSize)
{
    juce::AudioBuffer<float> buffer (rig::channelsFor (p), maxBlock);
    juce::MidiBuffer midi;
    rig::Noise noise (7);

    alloc::Armed armed;
    for (int b = 0; b < blocks; ++b)
    {
        const int n = nextSize (b);
        noise.fill (buffer, p.getTotalNumInputChannels(), n);
        // A host hands over a buffer whose length is this block's.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        p.processBlock (block, midi);
    }
    return armed.stop();
}

// Enough blocks to cover a quarter second, and never fewer than eight.
int blocksFor (double rate, int blockSize)
{
    return std::max (8, static_cast<int> (rate * 0.25) / blockSize);
}

struct FixedBlockCase
{
    double rate;
    int block;
};

// Read in failure messages and test listings instead of a byte dump.
void PrintTo (const FixedBlockCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << c.block << "-sample blocks";
}

class FixedBlocks : public ::testing::TestWithParam<FixedBlockCase>
{
};
} // namespace

TEST (AllocationCounter, SeesAnAllocationInsideTheArmedScope)
{
    // Guards the tests below against a counter that never counts.
    // The volatile pointers keep the compiler from eliding the pairs.
    alloc::Armed armed;
    std::vector<float>* volatile probe = new std::vector<float> (64);
    delete probe;
    const auto counts = armed.stop();
    EXPECT_GE (counts.allocations, 2) << describe (counts);
    EXPECT_GE (counts.deallocations, 2) << describe (counts);
    if (alloc::countsMalloc())
    {
        alloc::Armed again;
        void* volatile block = std::malloc (16);
        std::free (block);
        const auto mallocCounts = again.stop();
        EXPECT_EQ (mallocCounts.allocations, 1) << "malloc: " << describe (mallocCounts);
        EXPECT_EQ (mallocCounts.deallocations, 1) << "free: " << describe (mallocCounts);
    }
}

TEST_P (FixedBlocks, ProcessBlockAllocatesNothing)
{
    const auto c = GetParam();
    auto p = rig::makeProcessor (kStereo, c.rate, c.block);
    ASSERT_NE (p, nullptr);

    const auto counts = processArmed (*p, c.block, blocksFor (c.rate, c.block), [&] (int) { return c.block; });
    EXPECT_EQ (counts.allocations, 0) << c.rate << " Hz, " << c.block << "-sample blocks: " << describe (counts);
    EXPECT_EQ (counts.deallocations, 0) << c.rate << " Hz, " << c.block << "-sample blocks: " << describe (counts);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, FixedBlocks,
                          ::testing::ValuesIn (
                              []
                              {
                                  std::vector<FixedBlockCase> cases;
                                  for (double rate : { 44100.0, 48000.0 })
                                      for (int block : { 1, 63, 64, 512, 4096 })
                                          cases.push_back ({ rate, block });
                                  return cases;
                              }()),
                          [] (const auto& testInfo) {
                              return std::to_string ((int) testInfo.param.rate) + "Hz_"
                                     + std::to_string (testInfo.param.block);
                          });

TEST (Allocation, BlocksOfVaryingSizeUpToThePreparedMaximum)
{
    constexpr int maxBlock = 512;
    for (double rate : { 44100.0, 48000.0 })
    {
        auto p = rig::makeProcessor (kStereo, rate, maxBlock);
        ASSERT_NE (p, nullptr);

        // Seeded sizes 1 .. maxBlock, with both ends forced in.
        std::minstd_rand random (99);
        std::uniform_int_distribution<int> size (1, maxBlock);
        std::vector<int> sizes (400);
        for (auto& s : sizes)
            s = size (random);
        sizes[3] = 1;
        sizes[4] = maxBlock;
        sizes[5] = 1;

        const auto counts = processArmed (*p, maxBlock, (int) sizes.size(), [&] (int b) { return sizes[(size_t) b]; });
        EXPECT_EQ (counts.allocations + counts.deallocations, 0) << rate << " Hz: " << describe (counts);
    }
}

TEST (Allocation, MonoLayouts)
{
    const rig::Layout layouts[] = {
        { rig::Set::mono(), rig::Set::mono(), "mono in, mono out" },
        { rig::Set::mono(), rig::Set::stereo(), "mono in, stereo out" },
        { rig::Set::stereo(), rig::Set::mono(), "stereo in, mono out" },
        { rig::Set::disabled(), rig::Set::stereo(), "no input, stereo out" },
    };

    for (const auto& layout : layouts)
        for (double rate : { 44100.0, 48000.0 })
        {
            auto p = rig::makeProcessor (layout, rate, 512);
            ASSERT_NE (p, nullptr) << layout.label << " refused";
            const auto counts = processArmed (*p, 512, blocksFor (rate, 512), [] (int) { return 512; });
            EXPECT_EQ (counts.allocations + counts.deallocations, 0)
                << layout.label << " at " << rate << " Hz: " << describe (counts);
        }
}

// Settings that re-route the engine or re-tune the voices change between
// blocks, as host automation does; the switches are given time to apply
// (the glide fades out, waits, applies and fades in) before the next step.
TEST (Allocation, SwitchesAndChordChangesWhileProcessing)
{
    struct Step
    {
        const char* id;
        float plain;
    };
    const Step steps[] = {
        { id::touchOn, 1.0f },     { id::touchMode, 0.0f }, { id::tzSync, 1.0f },     { id::touchMode, 1.0f },
        { id::touchMode, 2.0f },   { id::touchMode, 3.0f }, { id::touchPlace, 1.0f }, { id::model, 1.0f },
        { id::model, 2.0f },       { id::chord, 12.0f },    { id::voicing, 5.0f },    { id::root, -7.0f },
        { id::reverbPlace, 0.0f }, { id::decay, 1.0f },     { id::decay, 0.0f },      { id::inFilter, -0.6f },
        { id::volume, 6.0f },      { id::limit, 0.0f },     { id::rhTempo, 0.5f },    { id::model, 0.0f },
    };

    for (double rate : { 44100.0, 48000.0 })
    {
        constexpr int block = 256;
        auto p = rig::makeProcessor (kStereo, rate, block);
        ASSERT_NE (p, nullptr);

        // A fast LFO assigned to a target shortens the control chunks to 8.
        rig::setPlain (*p, id::lfo4Rate, 1.0f);
        p->lfoAssign[(size_t) vel::params::modTargetIndex (id::tone)].store (4);

        const int blocksPerStep = std::max (4, static_cast<int> (rate * 0.05) / block);
        for (const auto& step : steps)
        {
            rig::setPlain (*p, step.id, step.plain);
            const auto counts = processArmed (*p, block, blocksPerStep, [] (int) { return block; });
            EXPECT_EQ (counts.allocations + counts.deallocations, 0)
                << "after " << step.id << " = " << step.plain << " at " << rate << " Hz: " << describe (counts);
        }
    }
}

// A fast LFO assigned to a target cuts every block into 8-sample control
// chunks; odd block sizes end each block on a partial chunk, and the sizes
// change from block to block.
TEST (Allocation, EightSampleControlChunksInBlocksOfOddSize)
{
    constexpr int maxBlock = 511;
    const int tone = vel::params::modTargetIndex (id::tone);
    ASSERT_GE (tone, 0);

    for (double rate : { 44100.0, 48000.0 })
    {
        auto p = rig::makeProcessor (kStereo, rate, maxBlock);
        ASSERT_NE (p, nullptr);

        std::minstd_rand random (41);
        std::uniform_int_distribution<int> half (0, maxBlock / 2);
        const auto oddSize = [&] (int) { return 2 * half (random) + 1; };

        // 0.02 * 10000^0.8 = 31.7 Hz. Unassigned, it leaves the chunks long;
        // 80 blocks (about 0.4 s) let the rate glide there.
        rig::setPlain (*p, id::lfo2Rate, 0.8f);
        rig::setPlain (*p, id::lfo2Depth, 1.0f);
        const auto gliding = processArmed (*p, maxBlock, 80, oddSize);
        EXPECT_EQ (gliding.allocations + gliding.deallocations, 0) << rate << " Hz, unassigned: " << describe (gliding);
        EXPECT_EQ (p->controlChunkLength(), 64) << rate << " Hz";

        p->toggleAssignment (tone, 2);
        ASSERT_EQ (p->lfoAssign[(size_t) tone].load(), 2);
        ASSERT_EQ (p->controlChunkLength(), 8) << rate << " Hz";

        const auto counts = processArmed (*p, maxBlock, 400, oddSize);
        EXPECT_EQ (counts.allocations + counts.deallocations, 0) << rate << " Hz, assigned: " << describe (counts);
        EXPECT_EQ (p->controlChunkLength(), 8) << rate << " Hz";
    }
}
