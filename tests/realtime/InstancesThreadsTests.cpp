// Many instances in one process, as a session with Velmora on many tracks:
// 32 processors at different rates, block sizes and patches, processed on
// eight threads at once, must each give exactly the output it gives when it
// runs alone. Anything the instances share by accident (a table filled
// lazily, a static scratch buffer, a flag) shows up as a difference here,
// and as a report under ThreadSanitizer.
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
namespace id = vel::params::id;

constexpr int kInstances = 32;
constexpr int kThreads = 8;
constexpr double kSeconds = 0.5;

struct Setup
{
    double rate;
    int block;
    float model;
    float chord;
    float decay;
    float reverbAmount;
};

Setup setupFor (int instance)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 32000.0, 176400.0 };
    const int blocks[] = { 64, 512, 128, 1024, 480, 256, 32 };
    const auto i = (size_t) instance;
    return { rates[i % std::size (rates)],
             blocks[i % std::size (blocks)],
             static_cast<float> (instance % 3),
             static_cast<float> (instance % 13),
             0.3f + 0.02f * static_cast<float> (instance % 30),
             instance % 4 == 0 ? 0.0f : 0.3f };
}

struct Instance
{
    std::unique_ptr<VelmoraProcessor> processor;
    Setup setup;
    rig::Noise noise;
    juce::AudioBuffer<float> buffer;
    std::vector<float> output;
    int blocksDone = 0;
    int blocksTotal = 0;

    explicit Instance (int index)
        : setup (setupFor (index))
        , noise ((unsigned) (1000 + index))
    {
        processor = rig::makeProcessor ({ rig::Set::stereo(), rig::Set::stereo(), "stereo" }, setup.rate, setup.block);
        rig::setPlain (*processor, id::model, setup.model);
        rig::setPlain (*processor, id::chord, setup.chord);
        rig::setPlain (*processor, id::decay, setup.decay);
        rig::setPlain (*processor, id::reverbAmount, setup.reverbAmount);
        buffer.setSize (2, setup.block);
        blocksTotal = static_cast<int> (setup.rate * kSeconds) / setup.block;
        output.reserve ((size_t) blocksTotal * (size_t) setup.block * 2);
    }

    // One block; false once the instance has done all of its blocks.
    bool step()
    {
        if (blocksDone == blocksTotal)
            return false;
        juce::MidiBuffer midi;
        noise.fill (buffer, 2, setup.block);
        processor->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            output.insert (output.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + setup.block);
        ++blocksDone;
        return true;
    }
};

std::vector<std::unique_ptr<Instance>> makeInstances()
{
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < kInstances; ++i)
        instances.push_back (std::make_unique<Instance> (i));
    return instances;
}

TEST (InstancesThreads, ManyInstancesOnEightThreadsMatchEachAlone)
{
    auto alone = makeInstances();
    for (auto& instance : alone)
        while (instance->step())
        {
        }

    // The same instances again, each thread taking every eighth one and
    // stepping its instances in turn, all threads released together.
    auto together = makeInstances();
    std::atomic<int> ready{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                ++ready;
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                for (bool any = true; any;)
                {
                    any = false;
                    for (int i = t; i < kInstances; i += kThreads)
                        any = together[(size_t) i]->step() || any;
                }
            });
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < kInstances; ++i)
    {
        const auto& a = alone[(size_t) i]->output;
        const auto& b = together[(size_t) i]->output;
        const auto& s = alone[(size_t) i]->setup;
        ASSERT_EQ (a.size(), b.size()) << "instance " << i;
        ASSERT_FALSE (a.empty());
        size_t first = a.size();
        for (size_t k = 0; k < a.size(); ++k)
            if (std::memcmp (&a[k], &b[k], sizeof (float)) != 0)
            {
                first = k;
                break;
            }
        EXPECT_EQ (first, a.size()) << "instance " << i << " (" << s.rate << " Hz, " << s.block
                                    << "-sample blocks, model " << s.model << ") differs first at sample " << first
                                    << ": " << a[std::min (first, a.size() - 1)] << " alone, "
                                    << b[std::min (first, b.size() - 1)] << " together";
    }
}
} // namespace
