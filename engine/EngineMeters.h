// Values the render routine publishes for the editor. They are plain fields:
// the editor's timer reads them unlocked, and a torn or one-chunk-old value
// only shows for one frame.
#pragma once

#include "engine/EngineRate.h"

#include <array>

namespace vel
{
inline constexpr int kLoopOverviewSections = 128;
inline constexpr int kGrainSlots = 6;
inline constexpr int kDrumGridCharacters = 48;

struct EngineMeters
{
    std::array<float, kVoiceCount> voicePeak{};
    std::array<float, kVoiceCount> voiceNote{};
    std::array<bool, kVoiceCount> voiceShown{ true, true, true, true, true, true };
    float inputPeak = 0.0f;
    int touchModeShown = 0;
    bool exciteActive = false;
    bool exciteAfter = false;

    // Every 64th render chunk.
    int looperState = 0;
    float loopProgress = 0.0f;
    float loopSeconds = 0.0f;
    std::array<float, kLoopOverviewSections> loopOverview{};
    int drumStep = 0;
    int drumHits = 0; // bit 0 kick, bit 1 snare, bit 2 hat
    std::array<char, kDrumGridCharacters> drumGrid{};
    std::array<float, kGrainSlots> grainEnvelope{};
    std::array<float, kGrainSlots> grainProgress{};
    std::array<bool, kGrainSlots> grainReverse{ false, true, false, false, true, true };
    float rotationPhase = 0.0f;
    float rotationHz = 0.0f;
    unsigned renderChunkCounter = 0;
};
} // namespace vel
