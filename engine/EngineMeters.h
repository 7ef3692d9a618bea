// Values the render routine publishes for the editor. Each is an atomic
// written and read with relaxed ordering: the editor's timer reads them
// while audio runs, no reader needs one value to be ordered after another,
// and a one-chunk-old value only shows for one frame.
#pragma once

#include "engine/EngineRate.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace vel
{
inline constexpr int kLoopOverviewSections = 128;
inline constexpr int kGrainSlots = 6;
inline constexpr int kDrumGridCharacters = 48;

// One published value. On the platforms we build for a relaxed store or
// load of these types is a plain move, so the audio path pays nothing.
template <typename T>
class Meter
{
public:
    static_assert (std::atomic<T>::is_always_lock_free);

    constexpr Meter (T initial = T{}) noexcept
        : value (initial)
    {
    }

    void set (T v) noexcept { value.store (v, std::memory_order_relaxed); }
    [[nodiscard]] T get() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

template <typename T, std::size_t N>
using MeterArray = std::array<Meter<T>, N>;

struct EngineMeters
{
    MeterArray<float, kVoiceCount> voicePeak{};
    MeterArray<float, kVoiceCount> voiceNote{};
    MeterArray<bool, kVoiceCount> voiceShown{ true, true, true, true, true, true };
    Meter<float> inputPeak;
    Meter<int> touchModeShown;
    Meter<bool> exciteActive;
    Meter<bool> exciteAfter;

    // Every 64th render chunk.
    Meter<int> looperState;
    Meter<float> loopProgress;
    Meter<float> loopSeconds;
    MeterArray<float, kLoopOverviewSections> loopOverview{};
    Meter<int> drumStep;
    Meter<int> drumHits; // bit 0 kick, bit 1 snare, bit 2 hat
    MeterArray<char, kDrumGridCharacters> drumGrid{};
    MeterArray<float, kGrainSlots> grainEnvelope{};
    MeterArray<float, kGrainSlots> grainProgress{};
    MeterArray<bool, kGrainSlots> grainReverse{ false, true, false, false, true, true };
    Meter<float> rotationPhase;
    Meter<float> rotationHz;
};
} // namespace vel
