// After a loud burst the voices ring down through the range where floats
// turn denormal. The processor flushes denormals to zero for each block, so
// a silent tail costs no more than noise does, and a tail that decays the
// whole way reaches exact zero and stays there. The tail and a twin fed with
// noise run block by block in turn, so a busy machine slows both alike.
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
namespace id = vel::params::id;

double threadSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1.0e-9;
}

struct TailCase
{
    const char* label;
    std::vector<std::pair<const char*, float>> settings;
    double seconds;  // of silence after the burst
    double zeroFrom; // from here on (seconds into the silence) every sample is 0; < 0: not asked
};

TEST (Silence, TailCostsNoMoreThanNoiseAndDecaysToZero)
{
    const TailCase cases[] = {
        { "strings, reverb on", { { id::decay, 0.3f } }, 16.0, 14.0 },
        { "decay and reverb off", { { id::decay, 0.0f }, { id::reverbAmount, 0.0f } }, 6.0, 4.0 },
        { "pipes, reverb off", { { id::model, 1.0f }, { id::decay, 0.3f }, { id::reverbAmount, 0.0f } }, 12.0, -1.0 },
        { "bars, reverb on", { { id::model, 2.0f }, { id::decay, 0.3f } }, 12.0, -1.0 },
    };
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // The first seconds of the tail are still loud; the denormal range
    // comes later.
    constexpr double measureFrom = 3.0;

    for (const auto& c : cases)
    {
        const rig::Layout stereo{ rig::Set::stereo(), rig::Set::stereo(), "stereo" };
        auto tail = rig::makeProcessor (stereo, rate, block);
        auto busy = rig::makeProcessor (stereo, rate, block);
        for (auto* p : { tail.get(), busy.get() })
            for (const auto& [paramId, plain] : c.settings)
                rig::setPlain (*p, paramId, plain);

        rig::Noise tailNoise (7), busyNoise (8);
        juce::AudioBuffer<float> tailBuffer (2, block), busyBuffer (2, block);
        juce::MidiBuffer midi;

        const int burstBlocks = static_cast<int> (rate / block);
        for (int b = 0; b < burstBlocks; ++b)
            for (auto [p, buffer, noise] :
                 { std::tuple (tail.get(), &tailBuffer, &tailNoise), std::tuple (busy.get(), &busyBuffer, &busyNoise) })
            {
                noise->fill (*buffer, 2, block);
                p->processBlock (*buffer, midi);
            }

        double tailCost = 0.0, busyCost = 0.0;
        int nonZeroAfter = 0;
        const int tailBlocks = static_cast<int> (c.seconds * rate / block);
        for (int b = 0; b < tailBlocks; ++b)
        {
            const double at = b * block / rate;

            tailBuffer.clear();
            double start = threadSeconds();
            tail->processBlock (tailBuffer, midi);
            if (at >= measureFrom)
                tailCost += threadSeconds() - start;

            busyNoise.fill (busyBuffer, 2, block);
            start = threadSeconds();
            busy->processBlock (busyBuffer, midi);
            if (at >= measureFrom)
                busyCost += threadSeconds() - start;

            if (c.zeroFrom >= 0.0 && at >= c.zeroFrom)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        nonZeroAfter += tailBuffer.getSample (ch, i) != 0.0f ? 1 : 0;
        }

        // Denormal arithmetic costs many times a normal operation: a tail
        // that reached it costs half as much again as the noise or more.
        EXPECT_LE (tailCost, busyCost * 1.25)
            << c.label << ": silent tail " << tailCost << " s against noise " << busyCost << " s of CPU";
        if (c.zeroFrom >= 0.0)
        {
            EXPECT_EQ (nonZeroAfter, 0) << c.label << ": samples not exactly 0 after " << c.zeroFrom << " s of silence";
        }
    }
}
} // namespace
