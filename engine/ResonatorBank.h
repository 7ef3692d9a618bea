// The six tuned voices that ring the conditioned input along the chord.
// PLACEHOLDER: passes the input through until the voices are written.
#pragma once

#include "engine/EngineRate.h"
#include "engine/Voice.h"

#include <array>

namespace vel
{
    class ResonatorBank
    {
    public:
        // Per control chunk: excitation filter and voice settings.
        void setControl (float tone, float decay, float position, int model) noexcept;

        // Re-initialises every voice for a model (0 strings, 1 pipes, 2 bars).
        void configure (int model) noexcept;

        // Adds the bank's output for one render chunk (n <= kChunk) to wetL/wetR.
        void process (const float* left, const float* right, float* wetL, float* wetR, int n) noexcept;

        // While the bank is skipped the meters fall by this factor per chunk.
        void decayMeters (float factor) noexcept;

        std::array<Voice, kVoiceCount> voices {};
    };
} // namespace vel
