// Cost of the reverb and the output stage per 24-sample render chunk at
// 48 kHz. The "realtime" counter is seconds of audio per second of CPU, so
// 1000 means the stage takes a thousandth of the real-time budget.
#include "engine/EngineRate.h"
#include "engine/output/OutputStage.h"
#include "engine/reverb/Reverb.h"

#include "CallgrindCounting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <xmmintrin.h>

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

// The reverb alone through the render chunks the engine hands it: 64-sample
// control chunks (24 + 24 + 16), 8-sample ones (8), 32-sample host blocks
// (24 + 8) and 69-70-sample render calls at 44.1 kHz (24 + 24 + 21 or 22).
// A fixed count of samples (several turns of the ring, so that every kind
// of addressing has its share), counted under callgrind per sample.
void reverbRenderChunks (benchmark::State& state)
{
    static constexpr int kPatterns[4][7] = { { 24, 24, 16, 0 }, { 8, 0 }, { 24, 8, 0 }, { 24, 24, 21, 24, 24, 22, 0 } };
    const int* const pattern = kPatterns[state.range (0)];
    // As in the processor's callback: denormals flushed.
    const unsigned int savedCsr = _mm_getcsr();
    _mm_setcsr (savedCsr | 0x8040u);
    reso::Reverb reverb;
    reverb.reset();
    reverb.setTime (0.55f);
    reverb.setAmount (0.3f);
    const auto& in = noise();
    std::array<float, kChunk> left{}, right{};
    size_t at = 0;
    std::int64_t samples = 0;
    int step = 0;
    VEL_TOGGLE_COUNTING();
    for (auto _ : state)
    {
        const auto n = static_cast<size_t> (pattern[step]);
        step = pattern[step + 1] == 0 ? 0 : step + 1;
        std::copy_n (in.left.data() + at, n, left.data());
        std::copy_n (in.right.data() + at, n, right.data());
        reverb.process (left.data(), right.data(), n);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        at = (at + kChunk) % (Noise::kLength - kChunk);
        samples += static_cast<std::int64_t> (n);
    }
    VEL_TOGGLE_COUNTING();
    VEL_REPORT_COUNTED (samples);
    _mm_setcsr (savedCsr);
    state.counters["realtime"] =
        benchmark::Counter (static_cast<double> (samples) / vel::kEngineRate, benchmark::Counter::kIsRate);
}
BENCHMARK (reverbRenderChunks)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Iterations (16384);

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
