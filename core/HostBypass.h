// What the processor plays while a host bypasses it: the input delayed by
// the latency it reports, so a bypassed track keeps its place in time, and a
// short linear fade between that and the processed output on every toggle.
#pragma once

#include <array>
#include <vector>

namespace vel
{
class HostBypass
{
public:
    // Message thread, before audio: a delay of latencySamples, a fade of
    // fadeSamples, slices of up to maximumSlice samples. Starts processed.
    void prepare (int latencySamples, int fadeSamples, int maximumSlice);

    // Delays one slice of the input (at most maximumSlice samples) and keeps
    // the delayed copy for blend, which `bypassed` tells it will run. Every
    // slice passes here, bypassed or not, so that the delay holds the latest
    // input when bypass is switched on. With no latency the input is its own
    // delayed copy and is not copied: it must then stay as it is until blend
    // has run. While blend mixes nothing in, a slice at least as long as the
    // delay only leaves its last samples in the ring.
    void delay (const float* inL, const float* inR, int n, bool bypassed) noexcept
    {
        if (ringLength == 0)
            delayedSlice = { inL, inR };
        else if (gain == 0.0f && ! bypassed && n >= ringLength)
            keepLatest (inL, inR, n);
        else
            delayThroughRing (inL, inR, n);
    }

    // False once bypass is on and the fade has finished: then the processed
    // signal is no longer heard and need not be computed.
    [[nodiscard]] bool needsProcessing (bool bypassed) const noexcept { return ! bypassed || gain < 1.0f; }

    // Mixes the slice's delayed input into the processed output, fading
    // towards it while bypassed and away from it while not. With no outR
    // (a mono output) outL gets the average of the two delayed channels.
    void blend (float* outL, float* outR, int n, bool bypassed) noexcept
    {
        // Processed only, and staying so: nothing to mix in.
        if (gain == 0.0f && ! bypassed)
            return;
        blendDelayed (outL, outR, n, bypassed);
    }

    // 0 = processed only, 1 = delayed input only.
    [[nodiscard]] float bypassGain() const noexcept { return gain; }

private:
    // delay and blend for the slices that need the work: a latency to
    // delay by, a fade under way, or the host's bypass on.
    void delayThroughRing (const float* inL, const float* inR, int n) noexcept;
    void keepLatest (const float* inL, const float* inR, int n) noexcept;
    void blendDelayed (float* outL, float* outR, int n, bool bypassed) noexcept;

    std::array<std::vector<float>, 2> ring;
    std::array<std::vector<float>, 2> delayed;
    // What blend mixes in: the delayed buffers, or the input itself.
    std::array<const float*, 2> delayedSlice{};
    int ringLength = 0;
    int writeIndex = 0;
    float step = 1.0f;
    float gain = 0.0f;
};
} // namespace vel
