// The last step of every render chunk: dry/wet mix, volume with drive above
// 0 dB, DC blocking, the limiter and the final clamp.
// PLACEHOLDER: mixes dry and wet only until the stage is written.
#pragma once

#include "engine/EngineSettings.h"

namespace vel
{
    class OutputStage
    {
    public:
        void reset() noexcept {}

        void process (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                      float* outR, int n, const EngineSettings& settings) noexcept
        {
            const float mix = settings.dryWet;
            for (int i = 0; i < n; ++i)
            {
                outL[i] = dryL[i] * (1.0f - mix) + wetL[i] * mix;
                outR[i] = dryR[i] * (1.0f - mix) + wetR[i] * mix;
            }
        }
    };
} // namespace vel
