// The four excite effects: each stage alone per engine sample (bacterio with
// smooth and with plucky grains, and as the worst case runs it; compare the
// resonator bank's figures), and processBlock with each mode after the
// resonators with the reverb on, beside the default patch, at 44.1 and 48 kHz.
// "realtime" is audio seconds per CPU second.
#include "core/PluginProcessor.h"
#include "engine/drums/DrumVoices.h"
#include "engine/excite/Looper.h"
#include "engine/excite/Shifter.h"
#include "engine/excite/Terrazzo.h"

#include "CallgrindCounting.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace
{
namespace id = vel::params::id;

std::array<float, vel::kChunk> noiseChunk (std::uint32_t seed)
{
    std::array<float, vel::kChunk> x{};
    for (auto& sample : x)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = (static_cast<float> (seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
    }
    return x;
}

template <typename Run>
void stageLoop (benchmark::State& state, Run&& run)
{
    // As in the processor's callback: denormals flushed.
    juce::ScopedNoDenormals noDenormals;
    const auto source = noiseChunk (7u);
    std::array<float, vel::kChunk> left{}, right{};
    std::int64_t chunks = 0;
    VEL_TOGGLE_COUNTING();
    for (auto _ : state)
    {
        left = source;
        right = source;
        run (left.data(), right.data());
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        ++chunks;
    }
    VEL_TOGGLE_COUNTING();
    VEL_REPORT_COUNTED (chunks);
    const auto samples = static_cast<double> (chunks * vel::kChunk);
    state.counters["realtime"] = benchmark::Counter (samples / 48000.0, benchmark::Counter::kIsRate);
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void stageBenchmark (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    constexpr std::size_t n = vel::kChunk;
    switch (mode)
    {
        case 0:
        {
            // Three-second grains at 32 Hz: all six slots always sound.
            auto grains = std::make_unique<vel::Terrazzo>();
            grains->setSettings (false, 3.0f, 32.0f, 0.7f);
            stageLoop (state, [&] (float* l, float* r) { grains->process (l, r, n); });
            state.SetLabel ("bacterio, six grains");
            break;
        }
        case 4:
        {
            // Plucky grains of 0.3 s at 20 Hz: six slots sound, each its own
            // decaying envelope.
            auto grains = std::make_unique<vel::Terrazzo>();
            grains->setSettings (true, 0.3f, 20.0f, 0.7f);
            stageLoop (state, [&] (float* l, float* r) { grains->process (l, r, n); });
            state.SetLabel ("bacterio, six plucky grains");
            break;
        }
        case 5:
        {
            // The worst case's grains: smooth 0.55 s grains at 32 Hz, six
            // slots sounding, rendered in the 8-sample calls that 200 Hz
            // LFOs give.
            auto grains = std::make_unique<vel::Terrazzo>();
            grains->setSettings (false, 0.1f * std::sqrt (30.0f), 32.0f, 0.7f);
            // A second first, so that every slot sounds from the first
            // timed call on.
            const auto warmUp = noiseChunk (3u);
            for (int i = 0; i < 2000; ++i)
            {
                auto l = warmUp, r = warmUp;
                grains->process (l.data(), r.data(), n);
            }
            stageLoop (state,
                       [&] (float* l, float* r)
                       {
                           for (std::size_t at = 0; at < n; at += 8)
                               grains->process (l + at, r + at, 8);
                       });
            state.SetLabel ("bacterio, six grains, 8-sample calls");
            break;
        }
        case 1:
        {
            auto looper = std::make_unique<vel::Looper>();
            looper->setSettings (-1, 1.3f, 0.8f);
            looper->loopPressCount = 2; // record, then overdub: the busiest state
            stageLoop (state, [&] (float* l, float* r) { looper->process (l, r, n); });
            state.SetLabel ("ciclio, overdubbing");
            break;
        }
        case 2:
        {
            vel::DrumKit kit;
            int chunk = 0;
            stageLoop (state,
                       [&] (float* l, float* r)
                       {
                           if (++chunk % 100 == 0)
                               kit.trigger (7, { 1.0f, 1.0f, 1.0f });
                           kit.process (l, r, n, 0.6f);
                       });
            state.SetLabel ("ritmo, three voices");
            break;
        }
        default:
        {
            vel::Shifter shifter;
            shifter.setSettings (0.88f * 0.55f, 0.3f, 1.0f);
            stageLoop (state, [&] (float* l, float* r) { shifter.process (l, r, n); });
            state.SetLabel ("rotazione");
            break;
        }
    }
}

constexpr int kWorstCase = 4;

void setPlain (VelmoraProcessor& p, const char* paramId, float plain)
{
    auto* parameter = p.getParameters().getParameter (paramId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// mode -1: the default patch (excite off); 0..3: that mode on, after the
// resonators, reverb on (after them, the default); 4: the worst case, pipes
// with six grains after them, the reverb on and all four LFOs at their
// fastest, assigned, which puts the control chunk at 8 samples.
void processBlockWithExcite (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    const double rate = static_cast<double> (state.range (1));
    constexpr int block = 512;

    auto processor = std::make_unique<VelmoraProcessor>();
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
    if (mode == kWorstCase)
    {
        setPlain (*processor, id::model, 1.0f);
        setPlain (*processor, id::touchMode, 0.0f);
        setPlain (*processor, id::touchPlace, 1.0f);
        setPlain (*processor, id::touchOn, 1.0f);
        setPlain (*processor, id::tzGrain, 0.75f);
        setPlain (*processor, id::tzRate, 1.0f);
        for (const char* lfoRate : { id::lfo1Rate, id::lfo2Rate, id::lfo3Rate, id::lfo4Rate })
            setPlain (*processor, lfoRate, 1.0f);
        for (const char* sync : { id::lfo1Sync, id::lfo2Sync, id::lfo3Sync, id::lfo4Sync })
            setPlain (*processor, sync, 0.0f);
        const std::pair<const char*, int> assignments[] = {
            { id::tone, 1 }, { id::decay, 2 }, { id::position, 3 }, { id::inFilter, 4 }, { id::reverbTime, 4 }
        };
        for (const auto& [target, lfo] : assignments)
            processor->toggleAssignment (vel::params::modTargetIndex (target), lfo);
    }
    else if (mode >= 0)
    {
        setPlain (*processor, id::touchMode, static_cast<float> (mode));
        setPlain (*processor, id::touchPlace, 1.0f);
        setPlain (*processor, id::touchOn, 1.0f);
        if (mode == 0)
        {
            setPlain (*processor, id::tzGrain, 1.0f); // 3 s grains
            setPlain (*processor, id::tzRate, 1.0f);  // 32 Hz: six slots busy
        }
    }

    const int noiseLength = static_cast<int> (rate);
    juce::AudioBuffer<float> noise (2, noiseLength);
    std::minstd_rand random (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noiseLength; ++i)
            noise.setSample (c, i, dist (random));

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int position = 0;
    const auto next = [&]
    {
        if (position + block > noiseLength)
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, noise, c, position, block);
        position += block;
        processor->processBlock (buffer, midi);
    };

    // Past the switch fade and the first ring-up; the looper records a
    // second and then overdubs.
    if (mode == 1)
        processor->pressLoop();
    for (int i = 0; i < 200; ++i)
        next();
    if (mode == 1)
        processor->pressLoop();

    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.counters["realtime"] = benchmark::Counter (block / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed (state.iterations() * block);
    static constexpr const char* names[] = {
        "default patch", "bacterio", "ciclio", "ritmo", "rotazione", "worst case"
    };
    state.SetLabel (std::string (names[mode + 1]) + (mode >= 0 && mode < kWorstCase ? " after, reverb on" : ""));
}
} // namespace

BENCHMARK (stageBenchmark)->ArgName ("mode")->DenseRange (0, 5);
BENCHMARK (processBlockWithExcite)
    ->ArgNames ({ "mode", "rate" })
    ->ArgsProduct ({ { -1, 0, 1, 2, 3, 4 }, { 44100, 48000 } })
    ->Unit (benchmark::kMicrosecond);
