#include "core/HostBypass.h"

#include <algorithm>
#include <cstddef>

namespace vel
{
void HostBypass::prepare (int latencySamples, int fadeSamples, int maximumSlice)
{
    ringLength = std::max (0, latencySamples);
    writeIndex = 0;
    step = 1.0f / static_cast<float> (std::max (1, fadeSamples));
    gain = 0.0f;
    for (auto& channel : ring)
        channel.assign ((size_t) ringLength, 0.0f);
    for (auto& channel : delayed)
        channel.assign ((size_t) std::max (1, maximumSlice), 0.0f);
    delayedSlice = { delayed[0].data(), delayed[1].data() };
}

void HostBypass::delayThroughRing (const float* inL, const float* inR, int n) noexcept
{
    n = std::min (n, static_cast<int> (delayed[0].size()));
    const float* in[2] = { inL, inR };
    delayedSlice = { delayed[0].data(), delayed[1].data() };

    // A block at least as long as the delay is three copies: the ring's
    // samples oldest first, then the block's own but its last ringLength,
    // which become the ring (oldest at 0).
    if (n >= ringLength)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            float* line = ring[c].data();
            float* out = delayed[c].data();
            const auto split = static_cast<std::ptrdiff_t> (writeIndex);
            out = std::copy (line + split, line + ringLength, out);
            out = std::copy (line, line + split, out);
            std::copy (in[c], in[c] + (n - ringLength), out);
            std::copy (in[c] + (n - ringLength), in[c] + n, line);
        }
        writeIndex = 0;
        return;
    }

    int index = writeIndex;
    for (size_t c = 0; c < 2; ++c)
    {
        float* line = ring[c].data();
        float* out = delayed[c].data();
        index = writeIndex;
        for (int i = 0; i < n; ++i)
        {
            out[i] = line[index];
            line[index] = in[c][i];
            if (++index == ringLength)
                index = 0;
        }
    }
    writeIndex = index;
}

// The ring as delayThroughRing leaves it after a slice at least as long as
// the delay, without the delayed copy that nobody reads.
void HostBypass::keepLatest (const float* inL, const float* inR, int n) noexcept
{
    std::copy (inL + (n - ringLength), inL + n, ring[0].data());
    std::copy (inR + (n - ringLength), inR + n, ring[1].data());
    writeIndex = 0;
}

void HostBypass::blendDelayed (float* outL, float* outR, int n, bool bypassed) noexcept
{
    n = std::min (n, static_cast<int> (delayed[0].size()));
    const float target = bypassed ? 1.0f : 0.0f;
    if (gain == 0.0f && target == 0.0f)
        return;

    const float* dL = delayedSlice[0];
    const float* dR = delayedSlice[1];
    if (gain == 1.0f && target == 1.0f)
    {
        // Settled: the processed signal was not computed, so it is not read.
        if (outR != nullptr)
        {
            std::copy_n (dL, n, outL);
            std::copy_n (dR, n, outR);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                outL[i] = (dL[i] + dR[i]) * 0.5f;
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        gain = target > gain ? std::min (target, gain + step) : std::max (target, gain - step);
        const float processedGain = 1.0f - gain;
        if (outR != nullptr)
        {
            outL[i] = outL[i] * processedGain + dL[i] * gain;
            outR[i] = outR[i] * processedGain + dR[i] * gain;
        }
        else
        {
            outL[i] = outL[i] * processedGain + (dL[i] + dR[i]) * 0.5f * gain;
        }
    }
}
} // namespace vel
