// Values the render routine publishes for the editor. They are plain fields:
// the editor's timer reads them unlocked, and a torn or one-chunk-old value
// only shows for one frame.
#pragma once

#include "engine/EngineRate.h"

#include <array>

namespace vel
{
struct EngineMeters
{
    std::array<float, kVoiceCount> voicePeak{};
    std::array<float, kVoiceCount> voiceNote{};
    std::array<bool, kVoiceCount> voiceShown{ true, true, true, true, true, true };
    float inputPeak = 0.0f;
    int touchModeShown = 0;
    bool exciteActive = false;
    bool exciteAfter = false;

    // Every 64th render chunk (the excite sections fill these in).
    int looperState = 0;
    float loopProgress = 0.0f;
    float loopSeconds = 0.0f;
    unsigned renderChunkCounter = 0;
};
} // namespace vel
