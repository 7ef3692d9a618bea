// The rate bridge's queues and its two conversion halves; the template that
// calls the render routine between them lives in the header.
#include "engine/rate/RateBridge.h"

#include "engine/EngineRate.h"
#include "engine/output/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vel
{
namespace
{
    // Rates this close to 48 kHz are played unconverted.
    constexpr double kUnityTolerance = 0.5;
    // Engine samples queued for output at preparation (less what the guard
    // filters delay, so the latency stays the one reported).
    constexpr int kPrefill = 48;
    // Above 48 kHz: the band kept (to 20 kHz) and where rejection is full
    // (48 - 20 kHz: whatever is left above folds to beyond 20 kHz).
    constexpr double kGuardPassHz = 20000.0;
    constexpr double kGuardStopHz = 28000.0;
    constexpr double kGuardAttenuationDb = 80.0;
    // Each five-point interpolator reads two of its own samples behind the
    // newest: 2 host samples in, 2 engine samples out.
    constexpr double kInterpolatorDelay = 2.0;
    // Host samples the input side leaves queued, and engine samples beyond
    // one chunk's need the output side keeps, for the five-point look-ahead.
    constexpr int kLookAhead = 4;
    // Headroom on the buffer sizes beyond one block.
    constexpr int kInputSlack = 64;
    constexpr int kEngineSlack = 64;
    constexpr int kOutputSlack = 256;
} // namespace

//==============================================================================
void StereoQueue::allocate (int newCapacity)
{
    space = std::max (0, newCapacity);
    for (auto& channel : storage)
        channel = std::make_unique<float[]> (static_cast<size_t> (kHistory + space));
    clear();
}

void StereoQueue::clear() noexcept
{
    for (auto& channel : storage)
        if (channel != nullptr)
            std::fill_n (channel.get(), kHistory, 0.0f);
    start = kHistory;
    count = 0;
}

void StereoQueue::compact() noexcept
{
    if (start > kHistory)
    {
        for (auto& channel : storage)
            std::memmove (channel.get(), channel.get() + start - kHistory,
                          static_cast<size_t> (kHistory + count) * sizeof (float));
        start = kHistory;
    }
}

bool StereoQueue::insertZerosAtFront (int n) noexcept
{
    if (n <= 0)
        return true;
    if (count + n > space)
        return false;
    for (auto& channel : storage)
    {
        float* const buffer = channel.get();
        // The history goes in front of the zeros; the samples slide up
        // first where the zeros do not fit in front of them.
        float history[kHistory];
        std::copy_n (buffer + start - kHistory, kHistory, history);
        int newStart = start - n;
        if (newStart < kHistory)
        {
            newStart = kHistory;
            std::memmove (buffer + kHistory + n, buffer + start, static_cast<size_t> (count) * sizeof (float));
        }
        std::fill_n (buffer + newStart, n, 0.0f);
        std::copy_n (history, kHistory, buffer + newStart - kHistory);
        if (&channel == &storage[1])
            start = newStart;
    }
    count += n;
    return true;
}

void StereoQueue::removeFront (int n) noexcept
{
    n = std::clamp (n, 0, count);
    start += n;
    count -= n;
}

//==============================================================================
int RateBridge::latencyFor (double hostRate) noexcept
{
    if (! (hostRate > 0.0) || std::abs (hostRate - kEngineRate) < kUnityTolerance)
        return 0;
    return static_cast<int> (std::lround (hostRate * 52.0 / kEngineRate)) + 4;
}

void RateBridge::prepare (double hostRate, int maximumBlockSize)
{
    rate = hostRate > 0.0 ? hostRate : kEngineRate;
    up = rate / kEngineRate;
    down = kEngineRate / rate;
    unity = std::abs (rate - kEngineRate) < kUnityTolerance;

    maxBlock = std::max (1, maximumBlockSize);
    engineBlock = static_cast<int> (std::ceil (maxBlock / up)) + kEngineSlack;

    inputQueue.allocate (maxBlock * 4 + kInputSlack);
    for (auto& buffer : work)
        buffer = std::make_unique<float[]> (static_cast<size_t> (engineBlock)); // value-initialised: zeros

    guarded = ! unity && rate > kEngineRate;
    for (auto* filters : { guardIn, guardOut })
        for (int c = 0; c < 2; ++c)
        {
            if (guarded)
                filters[c].prepare (rate, kGuardPassHz, kGuardStopHz, kGuardAttenuationDb);
            else
                filters[c].prepare (0.0, 0.0, 0.0, 0.0);
        }
    for (auto& buffer : guardedInput)
        buffer = guarded ? std::make_unique<float[]> (static_cast<size_t> (maxBlock)) : nullptr;

    // The two look-aheads delay by 2 host + 2 engine samples, the guard
    // filters by their delay; the queued silence makes up the rest of the
    // reported latency, whole engine samples as leading zeros and the
    // fraction by starting the read phase that much earlier. Without guard
    // filters that is 48 zeros and a few more.
    const double owed = unity ? 0.0 : (latencyFor (rate) - kInterpolatorDelay - guardDelay()) / up - kInterpolatorDelay;
    prefill = unity ? kPrefill : static_cast<int> (std::floor (owed));
    const double startPhase = unity ? 1.0 : 1.0 - (owed - prefill);

    outputQueue.allocate (engineBlock * 4 + kOutputSlack + prefill);
    outputQueue.insertZerosAtFront (prefill);

    toEnginePhase = 1.0;
    toHostPhase = startPhase;
}

int RateBridge::convertIn (const float* inL, const float* inR, int n) noexcept
{
    const float* inputs[2] = { inL, inR };
    if (guarded)
        for (int c = 0; c < 2; ++c)
        {
            float* filtered = guardedInput[c].get();
            std::copy (inputs[c], inputs[c] + n, filtered);
            guardIn[c].process (filtered, n);
            inputs[c] = filtered;
        }

    if (! inputQueue.append (inputs[0], inputs[1], n))
    {
        // Cannot happen with n <= maxBlock, as the queue keeps only a few
        // samples between chunks; starting over beats writing past it.
        inputQueue.clear();
        inputQueue.append (inputs[0], inputs[1], n);
    }

    // Counted before any sample is taken: m outputs take at most
    // floor(1 + m * up) <= length - 3 samples, so the queue never runs dry.
    // (The quotient is positive, so truncating it is its floor.)
    const int length = inputQueue.size();
    const int m = length <= kLookAhead ? 0 : std::min (engineBlock, static_cast<int> ((length - kLookAhead) / up));
    if (m == 0)
        return 0;

    inputQueue.removeFront (LagrangeInterpolator::processRuns (toEnginePhase, inputQueue.data (0), inputQueue.data (1),
                                                               length, work[0].get(), work[1].get(), m, up));

    // Cannot fail either: what the input side yields and what the output
    // side takes differ by a bounded amount. Never write past it.
    if (! outputQueue.makeRoom (m))
        outputQueue.clear();
    return m;
}

void RateBridge::convertOut (int m, float* outL, float* outR, int n) noexcept
{
    if (m >= 1)
        outputQueue.extend (m);
    // The ceiling of a product that is not negative, from its truncation.
    const double span = down * n;
    const int whole = static_cast<int> (span);
    const int needed = whole + (whole < span ? 1 : 0) + kLookAhead;
    if (outputQueue.size() < needed)
        outputQueue.insertZerosAtFront (needed - outputQueue.size());

    // The interpolator and the guard filters ring a few percent past a
    // clamped peak; the host gets the output stage's bound all the same,
    // applied as the outputs are formed where no guard filter follows.
    const float* const queued[2] = { outputQueue.data (0), outputQueue.data (1) };
    if (! guarded)
    {
        outputQueue.removeFront (LagrangeInterpolator::processRunsWithin (
            toHostPhase, queued[0], queued[1], outputQueue.size(), outL, outR, n, down, kOutputCeiling));
        return;
    }
    outputQueue.removeFront (
        LagrangeInterpolator::processRuns (toHostPhase, queued[0], queued[1], outputQueue.size(), outL, outR, n, down));
    for (int c = 0; c < 2; ++c)
    {
        float* const out = c == 0 ? outL : outR;
        guardOut[c].process (out, n);
        for (int i = 0; i < n; ++i)
            out[i] = std::clamp (out[i], -kOutputCeiling, kOutputCeiling);
    }
}
} // namespace vel
