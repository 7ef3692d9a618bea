// Cost of the reverb and the output stage per 24-sample render chunk at
// 48 kHz. The "realtime" counter is seconds of audio per second of CPU, so
// 1000 means the stage takes a thousandth of the real-time budget.
#include "engine/EngineRate.h"
#include "engine/output/OutputStage.h"
#include "engine/reverb/Reverb.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <random>

namespace
{
constexpr size_t kChunk = static_cast<size_t> (vel::kChunk);

// A second of stereo noise to cycle through, so the loops see real data.
struct Noise
{
    static constexpr size_t kLength = 48000;
    std::array<float, kLength> left{}, right{};
    Noise()
    {
        std::mt19937 random (1234);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        for (size_t i = 0; i < kLength; ++i)
        {
            left[i] = uniform (random);
            right[i] = uniform (random);
        }
    }
};

const Noise& noise()
{
    static const Noise n;
    return n;
}

void reportRealtime (benchmark::State& state)
{
    const double audioSeconds = double (state.iterations()) * double (kChunk) / vel::kEngineRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void reverbChunk (benchmark::State& state)
{
    reso::Reverb reverb;
    reverb.reset();
    reverb.setTime (static_cast<float> (state.range (0)) / 100.0f);
    reverb.setAmount (0.3f);
    const auto& in = noise();
    std::array<float, kChunk> left{}, right{};
    size_t at = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kChunk; ++i)
        {
            left[i] = in.left[at + i];
            right[i] = in.right[at + i];
        }
        reverb.process (left.data(), right.data(), kChunk);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        at = (at + kChunk) % (Noise::kLength - kChunk);
    }
    reportRealtime (state);
}
// reverbTime 0.55 (the default) and 1.0 (frozen, the 16-bit store saturating).
BENCHMARK (reverbChunk)->Arg (55)->Arg (100);

void outputChunk (benchmark::State& state)
{
    vel::OutputStage stage;
    stage.reset();
    vel::EngineSettings settings;
    settings.volumeDb = static_cast<float> (state.range (0)); // above 0 dB the drive runs
    settings.dryWet = 0.7f;
    settings.limit = true;
    settings.wetFadeTarget = 1.0f;
    const auto& in = noise();
    std::array<float, kChunk> outL{}, outR{};
    size_t at = 0;
    for (auto _ : state)
    {
        const size_t wetAt = (at + 4800) % (Noise::kLength - kChunk);
        stage.process (in.left.data() + at, in.right.data() + at, in.left.data() + wetAt, in.right.data() + wetAt,
                       outL.data(), outR.data(), static_cast<int> (kChunk), settings);
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
        at = (at + kChunk) % (Noise::kLength - kChunk);
    }
    reportRealtime (state);
}
BENCHMARK (outputChunk)->Arg (0)->Arg (6);
} // namespace
