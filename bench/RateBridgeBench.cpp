// The rate bridge on its own, with a render routine that only copies: what
// the conversion (and, above 48 kHz, its guard filters) costs per second of
// host audio, in stereo.
#include "engine/rate/RateBridge.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
void rateBridge (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    constexpr int block = 64;
    vel::RateBridge bridge;
    bridge.prepare (rate, block);

    std::vector<float> inL (block, 0.1f), inR (block, -0.1f), outL (block), outR (block);
    for (auto _ : state)
    {
        bridge.process (inL.data(), inR.data(), outL.data(), outR.data(), block,
                        [] (const float* l, const float* r, float* ol, float* orr, int m) noexcept
                        {
                            std::copy (l, l + m, ol);
                            std::copy (r, r + m, orr);
                        });
        benchmark::DoNotOptimize (outL.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] = benchmark::Counter (block / rate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK (rateBridge)->Arg (44100)->Arg (88200)->Arg (96000)->Arg (192000)->ArgName ("rate");
