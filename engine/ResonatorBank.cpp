/*
 * Adds the input unchanged onto the wet buffers, while each voice's peak meter is only zeroed or
 * scaled, apart from the audio.
 */
#include "engine/ResonatorBank.h"

namespace vel
{
    void ResonatorBank::setControl (float, float, float, int) noexcept {}

    void ResonatorBank::configure (int) noexcept
    {
        for (auto& voice : voices)
            voice.peak = 0.0f;
    }

    void ResonatorBank::process (const float* left, const float* right, float* wetL, float* wetR, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            // Accumulates, so wetL and wetR must already hold valid samples.
            wetL[i] += left[i];
            wetR[i] += right[i];
        }
    }

    void ResonatorBank::decayMeters (float factor) noexcept
    {
        // Geometric fall: at factor 0.5, 0.8 becomes 0.4, then 0.2.
        for (auto& voice : voices)
            voice.peak *= factor;
    }
} // namespace vel
