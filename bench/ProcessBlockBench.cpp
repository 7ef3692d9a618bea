// Cost of VelmoraProcessor::processBlock with the default patch on blocks of
// stereo noise, at a host rate that needs the rate bridge (44.1 kHz) and one
// that does not (48 kHz), on 512-sample blocks and on 32-sample ones, where
// the per-block work shows; and of the costliest patch there is, at 48 kHz.
// "realtime" is audio seconds per CPU second.
#include "core/Params.h"
#include "core/PluginProcessor.h"

#include "CallgrindCounting.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
void setNormalised (VelmoraProcessor& processor, const char* id, float value)
{
    processor.getParameters().getParameter (id)->setValueNotifyingHost (value);
}

// Everything that costs at once: pipes, bacterio after the resonators with
// every grain slot sounding (one starts every 31 ms and lasts 0.55 s), the
// reverb at its default and four LFOs at 200 Hz on targets read every chunk.
void setWorstCase (VelmoraProcessor& processor)
{
    using namespace vel::params;
    setNormalised (processor, id::model, 0.5f);      // pipes
    setNormalised (processor, id::touchMode, 0.0f);  // bacterio
    setNormalised (processor, id::touchPlace, 1.0f); // post
    setNormalised (processor, id::touchOn, 1.0f);
    setNormalised (processor, id::tzRate, 1.0f);   // 32 Hz
    setNormalised (processor, id::tzGrain, 0.75f); // smooth 0.55 s
    for (const char* lfoRate : { id::lfo1Rate, id::lfo2Rate, id::lfo3Rate, id::lfo4Rate })
        setNormalised (processor, lfoRate, 1.0f); // 200 Hz
    const std::pair<const char*, int> assignments[] = {
        { id::tone, 1 }, { id::decay, 2 }, { id::position, 3 }, { id::inFilter, 4 }, { id::reverbTime, 4 }
    };
    for (const auto& [target, lfo] : assignments)
        processor.toggleAssignment (modTargetIndex (target), lfo);
}

void processBlockWith (benchmark::State& state, bool worstCase)
{
    const double rate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));

    auto processor = std::make_unique<VelmoraProcessor>();
    if (worstCase)
        setWorstCase (*processor);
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

    // A second of audio first, whatever the block size: past the first
    // ring-up and the voices' glide onto the chord (which retunes the
    // strings every chunk for about 0.35 s), so the measured blocks are
    // steady state.
    const int warmUpBlocks = static_cast<int> (std::ceil (rate / block));
    for (int i = 0; i < warmUpBlocks; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    int position = 0;
    VEL_TOGGLE_COUNTING();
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
    VEL_TOGGLE_COUNTING();
    VEL_REPORT_COUNTED (state.iterations());

    // Per-iteration audio seconds as a rate: divided by CPU time.
    state.counters["realtime"] = benchmark::Counter (block / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed (state.iterations() * block);
}

void processBlockDefaultPatch (benchmark::State& state)
{
    processBlockWith (state, false);
}

void processBlockWorstCase (benchmark::State& state)
{
    processBlockWith (state, true);
}
} // namespace

BENCHMARK (processBlockDefaultPatch)
    ->ArgsProduct ({ { 44100, 48000, 96000, 192000 }, { 512 } })
    ->Args ({ 48000, 32 })
    ->Args ({ 44100, 32 })
    ->ArgNames ({ "rate", "block" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processBlockWorstCase)
    ->Args ({ 48000, 512 })
    ->ArgNames ({ "rate", "block" })
    ->Unit (benchmark::kMicrosecond);
