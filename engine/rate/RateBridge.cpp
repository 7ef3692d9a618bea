// The rate bridge's queues and its two conversion halves; the template that
// calls the render routine between them lives in the header.
#include "engine/rate/RateBridge.h"

#include "engine/EngineRate.h"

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
void SampleQueue::allocate (int newCapacity)
{
    space = std::max (0, newCapacity);
    storage = std::make_unique<float[]> (static_cast<size_t> (space));
    clear();
}

void SampleQueue::compact() noexcept
{
    if (start > 0)
    {
        std::memmove (storage.get(), storage.get() + start, static_cast<size_t> (count) * sizeof (float));
        start = 0;
    }
}

bool SampleQueue::append (const float* samples, int n) noexcept
{
    if (n <= 0)
        return true;
    if (count + n > space)
        return false;
    if (start + count + n > space)
        compact();
    std::memcpy (storage.get() + start + count, samples, static_cast<size_t> (n) * sizeof (float));
    count += n;
    return true;
}

bool SampleQueue::insertZerosAtFront (int n) noexcept
{
    if (n <= 0)
        return true;
    if (count + n > space)
        return false;
    if (start < n)
    {
        // Slide the contents up so that the zeros fit in front of them.
        std::memmove (storage.get() + n, storage.get() + start, static_cast<size_t> (count) * sizeof (float));
        start = n;
    }
    start -= n;
    std::fill (storage.get() + start, storage.get() + start + n, 0.0f);
    count += n;
    return true;
}

void SampleQueue::removeFront (int n) noexcept
{
    n = std::clamp (n, 0, count);
    start += n;
    count -= n;
    if (count == 0)
        start = 0;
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

    for (auto& queue : inputQueue)
        queue.allocate (maxBlock * 4 + kInputSlack);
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

    for (auto& queue : outputQueue)
    {
        queue.allocate (engineBlock * 4 + kOutputSlack + prefill);
        queue.insertZerosAtFront (prefill);
    }

    for (auto& interpolator : toEngine)
        interpolator.reset (1.0);
    for (auto& interpolator : toHost)
        interpolator.reset (startPhase);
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

    for (int c = 0; c < 2; ++c)
    {
        if (! inputQueue[c].append (inputs[c], n))
        {
            // Cannot happen with n <= maxBlock, as the queue keeps only a few
            // samples between chunks; starting over beats writing past it.
            inputQueue[c].clear();
            inputQueue[c].append (inputs[c], n);
        }
    }

    // Counted before any sample is taken: m outputs take at most
    // floor(1 + m * up) <= length - 3 samples, so the queue never runs dry.
    const int length = inputQueue[0].size();
    const int m =
        length <= kLookAhead ? 0 : std::min (engineBlock, static_cast<int> (std::floor ((length - kLookAhead) / up)));
    if (m == 0)
        return 0;

    for (int c = 0; c < 2; ++c)
    {
        auto& queue = inputQueue[c];
        const int taken = toEngine[c].process (queue.data(), queue.size(), work[c].get(), m, up);
        queue.removeFront (taken);
    }
    return m;
}

void RateBridge::convertOut (int m, float* outL, float* outR, int n) noexcept
{
    float* outputs[2] = { outL, outR };
    const int needed = static_cast<int> (std::ceil (down * n)) + kLookAhead;

    for (int c = 0; c < 2; ++c)
    {
        auto& queue = outputQueue[c];
        if (m >= 1 && ! queue.append (work[2 + c].get(), m))
        {
            // Cannot happen either: what the input side yields and what this
            // side takes differ by a bounded amount. Never write past it.
            queue.clear();
            queue.append (work[2 + c].get(), std::min (m, queue.capacity()));
        }

        if (queue.size() < needed)
            queue.insertZerosAtFront (needed - queue.size());

        const int taken = toHost[c].process (queue.data(), queue.size(), outputs[c], n, down);
        queue.removeFront (taken);
        guardOut[c].process (outputs[c], n);
    }
}
} // namespace vel
