// The input filter swept across its whole range through the processor, as
// automation or a fast knob turn would move it: the change between high- and
// low-pass must not step the output beyond what the signal itself does.
#include "core/PluginProcessor.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
namespace id = vel::params::id;

void setPlain (VelmoraProcessor& p, const char* paramId, float plain)
{
    auto* parameter = p.getParameters().getParameter (paramId);
    ASSERT_NE (parameter, nullptr) << paramId;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

struct Sweep
{
    double seconds; // for each leg, +1 to -1 and back
    int block;      // host block length
};

void PrintTo (const Sweep& s, std::ostream* os)
{
    *os << s.seconds << " s per leg, blocks of " << s.block;
}

// A 40 Hz sine at 0.8 through the filter alone (no resonators, reverb,
// drive or limiter), with inFilter moved block by block from +1 to -1 and
// back. Returns the largest one-sample step of the left output once the
// first sweep has begun.
float largestStepDuringSweep (const Sweep& s)
{
    constexpr double rate = 48000.0;
    auto p = std::make_unique<VelmoraProcessor>();
    p->setRateAndBufferSizeDetails (rate, s.block);
    setPlain (*p, id::decay, 0.0f);
    setPlain (*p, id::reverbAmount, 0.0f);
    setPlain (*p, id::dryWet, 1.0f);
    setPlain (*p, id::limit, 0.0f);
    setPlain (*p, id::volume, 0.0f);
    setPlain (*p, id::inFilter, 1.0f);
    p->prepareToPlay (rate, s.block);

    const auto settle = static_cast<std::size_t> (rate * 0.3);
    const auto leg = static_cast<std::size_t> (rate * s.seconds);
    const std::size_t total = settle + 2 * leg + static_cast<std::size_t> (rate * 0.1);
    const auto x = vel::test::sine (total, 40.0, rate, 0.8);
    std::vector<float> out (total);

    juce::AudioBuffer<float> buffer (2, s.block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < total; start += (std::size_t) s.block)
    {
        const auto n = (int) std::min<std::size_t> ((std::size_t) s.block, total - start);
        if (start >= settle)
        {
            const double t = (double) (start - settle);
            const double along = std::min (t / (double) leg, 2.0);
            const double v = along <= 1.0 ? 1.0 - 2.0 * along : -1.0 + 2.0 * (along - 1.0);
            setPlain (*p, id::inFilter, (float) v);
        }
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            std::copy_n (x.data() + start, n, block.getWritePointer (c));
        p->processBlock (block, midi);
        std::copy_n (block.getReadPointer (0), n, out.data() + start);
    }
    return vel::test::largestStep (out, settle, total);
}

class InputFilterSweep : public ::testing::TestWithParam<Sweep>
{
};
} // namespace

TEST_P (InputFilterSweep, TypeChangeDoesNotStepTheOutput)
{
    // The sine alone moves by at most 2 pi 40 / 48000 * 0.8 = 0.0042 per
    // sample; the blend adds at most 0.8 / 240 = 0.0033 while it fades.
    const float signalStep = static_cast<float> (2.0 * 3.14159265358979 * 40.0 / 48000.0 * 0.8);
    const float step = largestStepDuringSweep (GetParam());
    RecordProperty ("largestStep", std::to_string (step));
    EXPECT_LT (step, 2.5f * signalStep) << "largest step " << step << ", the sine's own " << signalStep;
}

INSTANTIATE_TEST_SUITE_P (Speeds, InputFilterSweep,
                          ::testing::Values (Sweep{ 0.005, 64 }, Sweep{ 0.05, 64 }, Sweep{ 0.5, 64 }, Sweep{ 2.0, 64 },
                                             Sweep{ 0.05, 8 }, Sweep{ 0.05, 512 }),
                          [] (const ::testing::TestParamInfo<Sweep>& param) {
                              return vel::test::caseName (param.param.seconds * 1000.0) + "ms_block"
                                     + std::to_string (param.param.block);
                          });
