// Cost of the strings model alone: six strings on a chord, 24-sample chunks
// at 48 kHz, driven by noise. Reports the real-time factor (audio seconds per
// CPU second) and nanoseconds per sample of one string, for the strings
// processed one by one and side by side (processTogether).
#include "engine/resonators/DelayString.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#if defined(__SSE__)
    #include <xmmintrin.h>
#endif

namespace
{
constexpr int kChunk = 24;
constexpr int kStrings = 6;
constexpr double kRate = 48000.0;

// The processor flushes denormals once per block; so does this loop.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040u);
#endif
}

// rootNote: a minor 9 chord on MIDI 48, or the same chord pushed below
// 23.5 Hz where the loop runs slower than the sample rate. gliding: the notes
// move a little every chunk, as while a chord change glides or an LFO moves
// tone or decay, so every chunk runs the tuning search.
// together: all six through processTogether, as the bank runs them.
// chunk: samples per call (the bank's render chunks are 24 at most; a
// render call that is not a multiple of 24 long ends on a shorter one).
void sixStrings (benchmark::State& state, double rootNote, bool gliding, bool together = false, int chunk = kChunk)
{
    flushDenormals();
    const std::array<double, kStrings> offsets{ -12.0, 0.0, 3.0, 7.0, 10.0, 14.0 };
    std::array<std::unique_ptr<vel::DelayString>, kStrings> strings;
    std::array<float, kStrings> f0{};
    for (int v = 0; v < kStrings; ++v)
    {
        strings[(size_t) v] = std::make_unique<vel::DelayString>();
        f0[(size_t) v] = (float) (440.0 * std::pow (2.0, (rootNote + offsets[(size_t) v] - 69.0) / 12.0) / kRate);
    }

    // 2 s of noise, read round-robin, so the input is not always the same chunk.
    constexpr int inputLength = 96000;
    std::vector<float> input (inputLength);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    for (auto& x : input)
        x = noise (random);

    std::array<float, kChunk> out{}, aux{};
    const float tone = (float) state.range (0) / 100.0f;
    const float decay = (float) state.range (1) / 100.0f;
    int read = 0;
    int chunks = 0;
    for (auto _ : state)
    {
        if (gliding)
            for (auto& f : f0)
                f *= (chunks & 1) != 0 ? 1.0001f : 0.9999f;
        ++chunks;
        out.fill (0.0f);
        aux.fill (0.0f);
        if (together)
        {
            std::array<vel::DelayString::Job, kStrings> jobs;
            for (int v = 0; v < kStrings; ++v)
                jobs[(size_t) v] = { strings[(size_t) v].get(), f0[(size_t) v], input.data() + read, out.data(),
                                     aux.data() };
            vel::DelayString::processTogether (jobs.data(), kStrings, tone, decay, 0.35f, chunk);
        }
        else
        {
            for (int v = 0; v < kStrings; ++v)
                strings[(size_t) v]->process (f0[(size_t) v], tone, decay, 0.35f, input.data() + read, out.data(),
                                              aux.data(), chunk);
        }
        read += chunk;
        if (read + chunk > inputLength)
            read = 0;
        benchmark::DoNotOptimize (out.data());
        benchmark::DoNotOptimize (aux.data());
        benchmark::ClobberMemory();
    }

    const double audioSeconds = (double) state.iterations() * chunk / kRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["ns_per_string_sample"] =
        benchmark::Counter ((double) state.iterations() * chunk * kStrings * 1.0e-9,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SixStrings (benchmark::State& state)
{
    sixStrings (state, 48.0, false);
}
void BM_SixStringsGliding (benchmark::State& state)
{
    sixStrings (state, 48.0, true);
}
void BM_SixStringsBelowLoopRate (benchmark::State& state)
{
    sixStrings (state, 4.0, false);
}
void BM_SixStringsTogether (benchmark::State& state)
{
    sixStrings (state, 48.0, false, true);
}
void BM_SixStringsTogetherGliding (benchmark::State& state)
{
    sixStrings (state, 48.0, true, true);
}
void BM_SixStringsTogetherBelowLoopRate (benchmark::State& state)
{
    sixStrings (state, 4.0, false, true);
}
// Chunks shorter than 24 samples (the third argument), as at the end of a
// render call that is not a multiple of 24 long.
void BM_SixStringsTogetherShortChunks (benchmark::State& state)
{
    sixStrings (state, 48.0, false, true, (int) state.range (2));
}
// The same with four strings per vector (SSE2), as on a processor without AVX.
void BM_SixStringsTogetherFourLanes (benchmark::State& state)
{
    vel::DelayString::useWideVectors (false);
    sixStrings (state, 48.0, false, true);
    vel::DelayString::useWideVectors (true);
}
} // namespace

// Arguments: tone and decay in percent (the defaults 64 / 80, and the
// lossless end of the decay range).
BENCHMARK (BM_SixStrings)->Args ({ 64, 80 })->Args ({ 100, 100 });
BENCHMARK (BM_SixStringsGliding)->Args ({ 64, 80 });
BENCHMARK (BM_SixStringsBelowLoopRate)->Args ({ 64, 80 });
BENCHMARK (BM_SixStringsTogether)->Args ({ 64, 80 })->Args ({ 100, 100 });
BENCHMARK (BM_SixStringsTogetherGliding)->Args ({ 64, 80 });
BENCHMARK (BM_SixStringsTogetherBelowLoopRate)->Args ({ 64, 80 });
BENCHMARK (BM_SixStringsTogetherShortChunks)->ArgsProduct ({ { 64 }, { 80 }, { 1, 2, 3, 4, 5, 6, 7, 17, 18, 21, 22 } });
BENCHMARK (BM_SixStringsTogetherFourLanes)->Args ({ 64, 80 });
