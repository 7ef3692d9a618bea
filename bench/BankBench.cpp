// The six-voice resonator bank per model, reported as a real-time factor at
// 48 kHz (audio seconds per CPU second) and as nanoseconds per engine sample.
// "steady" holds notes and knobs still; "moving" glides the chord and sweeps
// position and decay every few chunks, so every chunk redesigns its modes.
#include "engine/resonators/ResonatorBank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Low enough that every pipe voice runs all 24 modes (up to about 405 Hz).
constexpr std::array<float, vel::kVoiceCount> kChord{ 43.0f, 50.0f, 55.0f, 59.0f, 62.0f, 67.0f };
constexpr std::array<float, vel::kVoiceCount> kOtherChord{ 41.0f, 48.0f, 53.0f, 57.0f, 60.0f, 65.0f };

void bankBenchmark (benchmark::State& state)
{
    const int model = static_cast<int> (state.range (0));
    const bool moving = state.range (1) != 0;
    const bool wide = reso::Resonator::useWideVectors (state.range (2) != 0);
    if (state.range (2) != 0 && ! wide)
    {
        state.SkipWithError ("no AVX on this processor");
        return;
    }

    // On the heap: the voices' delay lines make the bank large.
    auto bank = std::make_unique<vel::ResonatorBank>();
    bank->resetVoices (model);
    bank->setControl (0.6f, 0.7f, 0.4f, model);
    for (std::size_t k = 0; k < kChord.size(); ++k)
        bank->voices[k].note = bank->voices[k].targetNote = kChord[k];

    // One second of noise, read chunk by chunk in a loop.
    constexpr int kLength = 48000;
    std::vector<float> input (kLength);
    std::uint32_t seed = 12345u;
    for (auto& sample : input)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = (static_cast<float> (seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
    }

    std::array<float, vel::kChunk> wetL{}, wetR{};
    int offset = 0;
    std::int64_t chunks = 0;
    for (auto _ : state)
    {
        if (moving)
        {
            // A control chunk of 64 host samples is about three render chunks;
            // the chord changes every quarter of a second.
            if (chunks % 3 == 0)
            {
                const float phase = static_cast<float> (chunks % 3000) / 3000.0f;
                bank->setControl (0.6f, 0.7f + 0.1f * std::sin (6.2831853f * phase),
                                  0.4f + 0.3f * std::sin (6.2831853f * 2.0f * phase), model);
            }
            if (chunks % 500 == 0)
            {
                const auto& chord = (chunks / 500) % 2 == 0 ? kOtherChord : kChord;
                for (std::size_t k = 0; k < chord.size(); ++k)
                    bank->voices[k].targetNote = chord[k];
            }
        }

        wetL.fill (0.0f);
        wetR.fill (0.0f);
        bank->process (input.data() + offset, input.data() + offset, wetL.data(), wetR.data(), vel::kChunk);
        benchmark::DoNotOptimize (wetL.data());
        benchmark::DoNotOptimize (wetR.data());
        offset = (offset + vel::kChunk) % (kLength - vel::kChunk);
        ++chunks;
    }
    reso::Resonator::useWideVectors (true);

    const auto samples = static_cast<double> (chunks * vel::kChunk);
    state.counters["realtime"] = benchmark::Counter (samples / 48000.0, benchmark::Counter::kIsRate);
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["modes"] = model == 0 ? 0.0 : static_cast<double> (bank->voices.back().resonator.modeCount());
    state.SetLabel (std::string (model == 0   ? "strings"
                                 : model == 1 ? "pipes"
                                              : "bars")
                    + (moving ? " moving" : " steady")
                    + (model == 0 ? ""
                       : wide     ? ", 8 lanes"
                                  : ", 4 lanes"));
}
} // namespace

// model, moving, wide vectors (AVX where the processor has it)
BENCHMARK (bankBenchmark)
    ->ArgNames ({ "model", "moving", "wide" })
    ->Args ({ 0, 0, 1 })
    ->Args ({ 0, 1, 1 })
    ->Args ({ 1, 0, 1 })
    ->Args ({ 1, 1, 1 })
    ->Args ({ 2, 0, 1 })
    ->Args ({ 2, 1, 1 })
    ->Args ({ 1, 0, 0 })
    ->Args ({ 1, 1, 0 })
    ->Args ({ 2, 0, 0 })
    ->Args ({ 2, 1, 0 });

namespace
{
// The bank as the worst case drives it: fast LFOs on tone, decay and
// position cut the audio into eight-sample calls and move all three on
// every call, so every call redesigns every voice's modes and ramps its
// weights.
void bankFastLfoBenchmark (benchmark::State& state)
{
    const int model = static_cast<int> (state.range (0));
    const bool wide = reso::Resonator::useWideVectors (state.range (1) != 0);
    if (state.range (1) != 0 && ! wide)
    {
        state.SkipWithError ("no AVX on this processor");
        return;
    }

    auto bank = std::make_unique<vel::ResonatorBank>();
    bank->resetVoices (model);
    for (std::size_t k = 0; k < kChord.size(); ++k)
        bank->voices[k].note = bank->voices[k].targetNote = kChord[k];

    constexpr int kLength = 48000;
    constexpr int kCall = 8;
    std::vector<float> input (kLength);
    std::uint32_t seed = 54321u;
    for (auto& sample : input)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = (static_cast<float> (seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
    }

    std::array<float, kCall> wetL{}, wetR{};
    int offset = 0;
    std::int64_t calls = 0;
    for (auto _ : state)
    {
        // 200 Hz: a period of 240 samples, 30 calls.
        const float phase = 6.2831853f * static_cast<float> (calls % 30) / 30.0f;
        bank->setControl (0.6f + 0.2f * std::sin (phase), 0.7f + 0.1f * std::sin (phase + 1.0f),
                          0.4f + 0.3f * std::sin (phase + 2.0f), model);
        wetL.fill (0.0f);
        wetR.fill (0.0f);
        bank->process (input.data() + offset, input.data() + offset, wetL.data(), wetR.data(), kCall);
        benchmark::DoNotOptimize (wetL.data());
        benchmark::DoNotOptimize (wetR.data());
        offset = (offset + kCall) % (kLength - kCall);
        ++calls;
    }
    reso::Resonator::useWideVectors (true);

    const auto samples = static_cast<double> (calls * kCall);
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (std::string (model == 1 ? "pipes" : "bars") + (wide ? ", 8 lanes" : ", 4 lanes"));
}
} // namespace

// model, wide vectors (AVX where the processor has it)
BENCHMARK (bankFastLfoBenchmark)->ArgNames ({ "model", "wide" })->Args ({ 1, 1 })->Args ({ 1, 0 });
