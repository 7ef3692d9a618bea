// Cost of VelmoraProcessor::processBlock with the default patch on blocks of
// stereo noise, at a host rate that needs the rate bridge (44.1 kHz) and one
// that does not (48 kHz), on 512-sample blocks and on 32-sample ones, where
// the per-block work shows. "realtime" is audio seconds per CPU second.
#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{
void processBlockDefaultPatch (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));

    auto processor = std::make_unique<VelmoraProcessor>();
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    // A second of noise, cycled, so that generating it costs nothing in
    // the timed loop and the input never repeats within a ring time.
    const int noiseLength = static_cast<int> (rate);
    juce::AudioBuffer<float> noise (2, noiseLength);
    std::minstd_rand random (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noiseLength; ++i)
            noise.setSample (c, i, dist (random));

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // Past the first ring-up, so the measured blocks are steady state.
    for (int i = 0; i < 200; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    int position = 0;
    for (auto _ : state)
    {
        if (position + block > noiseLength)
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, noise, c, position, block);
        position += block;

        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Per-iteration audio seconds as a rate: divided by CPU time.
    state.counters["realtime"] = benchmark::Counter (block / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed (state.iterations() * block);
}
} // namespace

BENCHMARK (processBlockDefaultPatch)
    ->ArgsProduct ({ { 44100, 48000, 96000, 192000 }, { 512 } })
    ->Args ({ 48000, 32 })
    ->Args ({ 44100, 32 })
    ->ArgNames ({ "rate", "block" })
    ->Unit (benchmark::kMicrosecond);
