// Cost of VelmoraProcessor::processBlock with the default patch on 512-sample
// blocks of stereo noise, at a host rate that needs the rate bridge (44.1 kHz)
// and one that does not (48 kHz). "realtime" is audio seconds per CPU second.
#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <random>

namespace
{
void initialiseJuceOnce()
{
    // The parameter tree expects JUCE to be initialised; one initialiser
    // lives for the whole run.
    static juce::ScopedJuceInitialiser_GUI juce;
}

void processBlockDefaultPatch (benchmark::State& state)
{
    initialiseJuceOnce();

    const double rate = static_cast<double> (state.range (0));
    constexpr int block = 512;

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
    ->Arg (44100)
    ->Arg (48000)
    ->Arg (96000)
    ->Arg (192000)
    ->ArgName ("rate")
    ->Unit (benchmark::kMicrosecond);
