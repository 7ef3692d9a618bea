// What the editor reads from and writes to the processor besides its
// parameters: the looper's counters, the user chord's name, the LFO scope
// copies, the drum-grid queue and the engine meters. Every call is a single
// atomic or meter access, so the editor never waits for the audio thread.
//
// Values the processor does not publish yet are held here so the views can be
// built and tested against this one seam; each is marked "held here".
#pragma once

#include "core/PluginProcessor.h"

#include <array>
#include <atomic>

namespace vel::ui
{
class ProcessorLink
{
public:
    explicit ProcessorLink (VelmoraProcessor& p)
        : processor (p)
    {
    }

    VelmoraProcessor& processor;

    // Looper.
    [[nodiscard]] int looperState() const noexcept { return processor.getMeters().looperState; }
    [[nodiscard]] float loopSeconds() const noexcept { return processor.getMeters().loopSeconds; }
    [[nodiscard]] float loopProgress() const noexcept { return processor.getMeters().loopProgress; }
    void pressLoop() noexcept { loopPressCount.fetch_add (1); }
    void requestLoopClear() noexcept { loopClearRequest.store (1); }
    [[nodiscard]] int loopPresses() const noexcept { return loopPressCount.load(); }
    [[nodiscard]] bool loopClearRequested() const noexcept { return loopClearRequest.load() != 0; }
    [[nodiscard]] float loopOverview (int section) const noexcept;

    [[nodiscard]] juce::String userName() const { return {}; } // held here: empty until the processor shares it

    // LFO scope copies, per LFO index 0 .. 3.
    [[nodiscard]] float scopeOutput (int lfo) const noexcept;
    [[nodiscard]] float scopePhase (int lfo) const noexcept;
    // One LFO shape at a phase, without a noise state (the preview curve).
    [[nodiscard]] float shapeValue (int shape, float phase) const noexcept;

    // Engine meters.
    [[nodiscard]] float voicePeak (int v) const noexcept { return processor.getMeters().voicePeak[(size_t) v]; }
    [[nodiscard]] float voiceNote (int v) const noexcept { return processor.getMeters().voiceNote[(size_t) v]; }
    [[nodiscard]] float inputPeak() const noexcept { return processor.getMeters().inputPeak; }
    [[nodiscard]] int exciteModeShown() const noexcept { return processor.getMeters().touchModeShown; }
    [[nodiscard]] bool exciteActive() const noexcept { return processor.getMeters().exciteActive; }
    [[nodiscard]] bool exciteAfter() const noexcept { return processor.getMeters().exciteAfter; }
    [[nodiscard]] float grainSlotValue (int slot) const noexcept;
    [[nodiscard]] bool grainSlotOutlined (int slot) const noexcept;
    [[nodiscard]] int drumStep() const noexcept;
    [[nodiscard]] float rotationRate() const noexcept;

    // The drum lanes as the editor shows them: lane 0 .. 2, step 0 .. 15,
    // 'X', 'x', '.' or 0.
    [[nodiscard]] char drumCell (int lane, int step) const noexcept;
    void setDrumCell (int lane, int step, char c) noexcept;
    // Queues one edit for the audio thread; false when the queue is full.
    bool pushDrumEdit (int lane, int step, char c) noexcept;

private:
    // Held here until the processor publishes them.
    std::atomic<int> loopPressCount{ 0 };
    std::atomic<int> loopClearRequest{ 0 };
    std::array<std::atomic<char>, 48> drumGrid{};
};
} // namespace vel::ui
