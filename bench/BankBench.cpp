// The six-voice resonator bank per model, reported as a real-time factor at
// 48 kHz (audio seconds per CPU second) and as nanoseconds per engine sample.
#include "engine/ResonatorBank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
void bankBenchmark (benchmark::State& state)
{
    const int model = static_cast<int> (state.range (0));

    // Constructed on the heap: the voices' delay lines make the bank large.
    auto bank = std::make_unique<vel::ResonatorBank>();
    bank->configure (model);
    bank->setControl (0.6f, 0.7f, 0.4f, model);

    // Low enough that every pipe voice runs all 24 modes.
    constexpr std::array<float, vel::kVoiceCount> chord{ 48.0f, 55.0f, 60.0f, 64.0f, 67.0f, 72.0f };
    for (std::size_t k = 0; k < chord.size(); ++k)
        bank->voices[k].note = bank->voices[k].targetNote = chord[k];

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
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        wetL.fill (0.0f);
        wetR.fill (0.0f);
        bank->process (input.data() + offset, input.data() + offset, wetL.data(), wetR.data(), vel::kChunk);
        benchmark::DoNotOptimize (wetL.data());
        benchmark::DoNotOptimize (wetR.data());
        offset = (offset + vel::kChunk) % (kLength - vel::kChunk);
        samples += vel::kChunk;
    }

    const auto audioSeconds = static_cast<double> (samples) / 48000.0;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["ns_per_sample"] = benchmark::Counter (static_cast<double> (samples) * 1.0e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["modes"] = model == 0 ? 0.0 : static_cast<double> (bank->voices[0].resonator.modeCount());
}
} // namespace

BENCHMARK (bankBenchmark)->ArgName ("model")->Arg (0)->Arg (1)->Arg (2);
