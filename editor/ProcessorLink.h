// What the editor reads from and writes to the processor besides its
// parameters: the looper's button and clear, the LFO scope copies, the drum
// lanes and the engine meters. Every call is a single atomic or meter
// access, so the editor never waits for the audio thread.
#pragma once

#include "core/PluginProcessor.h"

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
    [[nodiscard]] int looperState() const noexcept { return meters().looperState.get(); }
    [[nodiscard]] float loopSeconds() const noexcept { return meters().loopSeconds.get(); }
    [[nodiscard]] float loopProgress() const noexcept { return meters().loopProgress.get(); }
    [[nodiscard]] float loopOverview (int section) const noexcept;
    void pressLoop() noexcept { processor.pressLoop(); }
    void requestLoopClear() noexcept { processor.clearLoop(); }
    [[nodiscard]] int loopPresses() const noexcept;
    [[nodiscard]] bool loopClearRequested() const noexcept;

    // The user chord's name, as the chord keyboard saved or loaded it.
    [[nodiscard]] juce::String userName() const { return processor.getUserName(); }

    // LFO scope copies, per LFO index 0 .. 3.
    [[nodiscard]] float scopeOutput (int lfo) const noexcept;
    [[nodiscard]] float scopePhase (int lfo) const noexcept;
    // One LFO shape at a phase, without a noise state (the preview curve).
    [[nodiscard]] float shapeValue (int shape, float phase) const noexcept;

    // Engine meters.
    [[nodiscard]] float voicePeak (int v) const noexcept { return meters().voicePeak[(size_t) v].get(); }
    [[nodiscard]] float voiceNote (int v) const noexcept { return meters().voiceNote[(size_t) v].get(); }
    [[nodiscard]] float inputPeak() const noexcept { return meters().inputPeak.get(); }
    [[nodiscard]] int exciteModeShown() const noexcept { return meters().touchModeShown.get(); }
    [[nodiscard]] bool exciteActive() const noexcept { return meters().exciteActive.get(); }
    [[nodiscard]] bool exciteAfter() const noexcept { return meters().exciteAfter.get(); }
    [[nodiscard]] float grainSlotValue (int slot) const noexcept;
    [[nodiscard]] bool grainSlotOutlined (int slot) const noexcept;
    [[nodiscard]] int drumStep() const noexcept { return meters().drumStep.get(); }
    [[nodiscard]] float rotationRate() const noexcept { return meters().rotationHz.get(); }

    // The drum lanes as the editor shows them: lane 0 .. 2, step 0 .. 15,
    // 'X', 'x', '.' or 0.
    [[nodiscard]] char drumCell (int lane, int step) const noexcept;
    // Shows the cell at once and queues the edit for the audio thread;
    // false when the queue was full (the cell shows the edit until the
    // engine's grid is published again).
    bool setDrumCell (int lane, int step, char c) noexcept;

private:
    [[nodiscard]] const vel::EngineMeters& meters() const noexcept { return processor.getMeters(); }
};
} // namespace vel::ui
