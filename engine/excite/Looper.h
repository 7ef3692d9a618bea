// "ciclio": a one-button stereo looper of up to 20 s. Presses and the clear
// request arrive from the editor as atomics and are applied, in order, at
// the next render chunk.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

namespace vel
{
inline constexpr std::size_t kLoopBufferLength = 960000; // 20 s at 48 kHz
inline constexpr int kLoopOverviewLength = 128;

class Looper
{
public:
    enum State
    {
        idle = 0,
        recording = 1,
        overdubbing = 2,
        playing = 3
    };

    // Shortest loop (10 ms) and how much each overdub pass keeps of what was there.
    static constexpr unsigned kShortestLoop = 480;
    static constexpr float kOverdubDecay = 0.985f;

    // Allocates and clears both buffers (once, before audio).
    Looper();

    Looper (const Looper&) = delete;
    Looper& operator= (const Looper&) = delete;

    // Per control chunk: direction +1 or -1, speed 0.5 .. 2, level 0 .. 1.
    void setSettings (int direction, float speed, float level) noexcept;

    // One render chunk in place: first the pending requests, then the samples.
    void process (float* left, float* right, std::size_t n) noexcept;

    // Closes a take of `length` samples: fades its ends, draws the overview,
    // starts overdubbing.
    void finishRecording() noexcept;

    // Incremented by the editor per press; set by its clear button.
    std::atomic<int> loopPressCount{ 0 };
    std::atomic<bool> loopClearRequest{ false };

    [[nodiscard]] int looperState() const noexcept { return state; }
    [[nodiscard]] double position() const noexcept { return playPosition; }
    [[nodiscard]] unsigned length() const noexcept { return loopLength; }
    // 1 while recording, else where the play head is in the loop.
    [[nodiscard]] float progress() const noexcept;
    [[nodiscard]] float loopSeconds() const noexcept;
    [[nodiscard]] const std::array<float, kLoopOverviewLength>& overview() const noexcept { return sections; }
    [[nodiscard]] float sample (std::size_t index, bool right) const noexcept
    {
        return (right ? bufferR : bufferL)[index];
    }

private:
    void applyRequests() noexcept;
    void press() noexcept;
    void clear() noexcept;

    std::vector<float> bufferL, bufferR;
    int state = idle;
    double playPosition = 0.0;
    unsigned loopLength = 0;
    int direction = 1;
    float speed = 1.0f;
    float level = 0.8f;
    std::array<float, kLoopOverviewLength> sections{};
};
} // namespace vel
