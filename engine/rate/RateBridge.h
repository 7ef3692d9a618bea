// Converts a control chunk between the host rate and the engine's fixed
// 48 kHz and runs the render routine in between; at 48 kHz it hands the host
// buffers straight to the render routine.
#pragma once

#include "engine/rate/AntiAliasFilter.h"
#include "engine/rate/LagrangeInterpolator.h"

#include <cstring>
#include <memory>

namespace vel
{
// The two channels' queues of one direction, which always hold the same
// number of samples, in buffers sized before audio starts. Reads come off
// the front; the five samples last taken stay in front of it, where the
// interpolator reads them as its history (silence until five were taken).
// Appends and front inserts slide the few remaining samples back to the
// start of the buffers instead of growing them.
class StereoQueue
{
public:
    static constexpr int kHistory = LagrangeInterpolator::kHistory;

    StereoQueue() = default;
    StereoQueue (const StereoQueue&) = delete;
    StereoQueue& operator= (const StereoQueue&) = delete;

    void allocate (int newCapacity);
    // Empties the queue and silences the history.
    void clear() noexcept;

    // Each returns false, changing nothing, when the samples do not fit.
    bool append (const float* left, const float* right, int n) noexcept
    {
        if (n <= 0)
            return true;
        if (! makeRoom (n))
            return false;
        std::memcpy (end (0), left, static_cast<size_t> (n) * sizeof (float));
        std::memcpy (end (1), right, static_cast<size_t> (n) * sizeof (float));
        count += n;
        return true;
    }
    bool insertZerosAtFront (int n) noexcept;
    // Room for n samples after the last, to be written at end() and then
    // counted in with extend().
    bool makeRoom (int n) noexcept
    {
        if (count + n > space)
            return false;
        if (start + count + n > kHistory + space)
            compact();
        return true;
    }
    [[nodiscard]] float* end (int channel) noexcept { return storage[channel].get() + start + count; }
    void extend (int n) noexcept { count += n; }
    void removeFront (int n) noexcept;

    [[nodiscard]] int size() const noexcept { return count; }
    [[nodiscard]] int capacity() const noexcept { return space; }
    [[nodiscard]] const float* data (int channel) const noexcept { return storage[channel].get() + start; }

private:
    // Moves the history and the samples to the start of the buffers.
    void compact() noexcept;

    std::unique_ptr<float[]> storage[2];
    int space = 0;
    int start = kHistory;
    int count = 0;
};

class RateBridge
{
public:
    RateBridge() = default;
    RateBridge (const RateBridge&) = delete;
    RateBridge& operator= (const RateBridge&) = delete;

    // Message thread, before audio: sizes every queue and buffer for
    // blocks of up to maximumBlockSize host samples and resets the bridge.
    void prepare (double hostRate, int maximumBlockSize);

    // Host samples from a chunk's input to its output once converted: 0 at
    // 48 kHz, else lround (rate * 52 / 48000) + 4, what the processor reports.
    [[nodiscard]] static int latencyFor (double hostRate) noexcept;

    [[nodiscard]] bool isUnity() const noexcept { return unity; }
    [[nodiscard]] double hostRate() const noexcept { return rate; }
    [[nodiscard]] double upRatio() const noexcept { return up; }
    [[nodiscard]] double downRatio() const noexcept { return down; }
    [[nodiscard]] int engineBlockSize() const noexcept { return engineBlock; }
    // Above 48 kHz the guard filters run on both sides: the delay they add
    // in host samples, and the silence queued for output at preparation.
    [[nodiscard]] bool isGuarded() const noexcept { return guarded; }
    [[nodiscard]] int guardDelay() const noexcept { return guardIn[0].delay() + guardOut[0].delay(); }
    [[nodiscard]] int prefilledSamples() const noexcept { return prefill; }

    // Queue lengths between calls, for tests and meters: host samples
    // waiting for conversion, engine samples waiting to go back out.
    [[nodiscard]] int inputQueueLength() const noexcept { return inputQueue.size(); }
    [[nodiscard]] int outputQueueLength() const noexcept { return outputQueue.size(); }

    // One control chunk of n host samples. `render` is called as
    // render (const float* l, const float* r, float* outL, float* outR, int m)
    // on m engine samples, and not at all when the chunk yields none.
    template <typename Render>
    void process (const float* inL, const float* inR, float* outL, float* outR, int n, Render&& render) noexcept
    {
        if (unity)
        {
            render (inL, inR, outL, outR, n);
            return;
        }

        // A host that sends more than it announced is served in pieces
        // that fit the prepared buffers.
        for (int offset = 0; offset < n; offset += maxBlock)
        {
            const int piece = n - offset < maxBlock ? n - offset : maxBlock;
            const int m = convertIn (inL + offset, inR + offset, piece);
            if (m >= 1)
                // Rendered straight into the output queue.
                render (work[0].get(), work[1].get(), outputQueue.end (0), outputQueue.end (1), m);
            convertOut (m, outL + offset, outR + offset, piece);
        }
    }

private:
    // Appends n host samples and converts what the input queues allow;
    // returns the number of engine samples in the input work buffers, for
    // which it has made room at the end of the output queue.
    int convertIn (const float* inL, const float* inR, int n) noexcept;
    // Counts in the m engine samples rendered into the output queue and
    // produces n host samples, within the output stage's bound.
    void convertOut (int m, float* outL, float* outR, int n) noexcept;

    double rate = 48000.0;
    double up = 1.0;
    double down = 1.0;
    bool unity = true;
    bool guarded = false;
    int maxBlock = 1;
    int engineBlock = 0;
    int prefill = 0;

    StereoQueue inputQueue;
    StereoQueue outputQueue;
    std::unique_ptr<float[]> work[2]; // the engine-rate input, left and right
    // The read phases of the two directions' interpolators, whose histories
    // sit in front of their queues: host rate to 48 kHz, stepping by up,
    // and back, stepping by down.
    double toEnginePhase = 1.0;
    double toHostPhase = 1.0;
    AntiAliasFilter guardIn[2];               // at the host rate, before the input side
    AntiAliasFilter guardOut[2];              // at the host rate, after the output side
    std::unique_ptr<float[]> guardedInput[2]; // the filtered host input of one chunk
};
} // namespace vel
