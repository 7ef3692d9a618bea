// The processor-facing calls of the editor that are not plain meter reads.
#include "editor/ProcessorLink.h"

#include "core/Lfo.h"

namespace vel::ui
{
namespace
{
    // The half-open test keeps a negative or too large index from reaching an array, where the
    // cast to size_t would turn -1 into a huge subscript.
    bool inRange (int i, int count) noexcept
    {
        return i >= 0 && i < count;
    }
} // namespace

float ProcessorLink::loopOverview (int section) const noexcept
{
    // A section outside the overview reads as 0, so a caller may ask for more sections than the
    // meters hold and get silence for the rest.
    return inRange (section, vel::kLoopOverviewSections) ? meters().loopOverview[(size_t) section].get() : 0.0f;
}

int ProcessorLink::loopPresses() const noexcept
{
    return processor.getEngine().looper.loopPressCount.load (std::memory_order_acquire);
}

bool ProcessorLink::loopClearRequested() const noexcept
{
    return processor.getEngine().looper.loopClearRequest.load (std::memory_order_acquire);
}

float ProcessorLink::scopeOutput (int lfo) const noexcept
{
    return inRange (lfo, vel::params::kLfoCount) ? processor.scopeOutput[(size_t) lfo].load() : 0.0f;
}

float ProcessorLink::scopePhase (int lfo) const noexcept
{
    return inRange (lfo, vel::params::kLfoCount) ? processor.scopePhase[(size_t) lfo].load() : 0.0f;
}

float ProcessorLink::shapeValue (int shape, float phase) const noexcept
{
    return vel::lfo::frameValue (shape, phase, nullptr);
}

float ProcessorLink::grainSlotValue (int slot) const noexcept
{
    return inRange (slot, vel::kGrainSlots) ? meters().grainEnvelope[(size_t) slot].get() : 0.0f;
}

bool ProcessorLink::grainSlotOutlined (int slot) const noexcept
{
    // The range test comes first because && then skips the meter read for a bad slot.
    return inRange (slot, vel::kGrainSlots) && meters().grainReverse[(size_t) slot].get();
}

char ProcessorLink::drumCell (int lane, int step) const noexcept
{
    // A cell outside the 3 by 16 grid reads as 0, which the visualizer paints like an empty step.
    return inRange (lane, 3) && inRange (step, 16) ? processor.drumGridAt (lane, step) : char (0);
}

bool ProcessorLink::setDrumCell (int lane, int step, char c) noexcept
{
    // The result is also false for a lane or step off the grid; nothing is passed on in that case.
    return inRange (lane, 3) && inRange (step, 16) && processor.setDrumStep (lane, step, c);
}
} // namespace vel::ui
