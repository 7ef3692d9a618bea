// The processor-facing calls of the editor that are not plain meter reads.
#include "editor/ProcessorLink.h"

#include <algorithm>

namespace vel::ui
{
float ProcessorLink::loopOverview (int) const noexcept
{
    return 0.0f;
} // held here
float ProcessorLink::scopeOutput (int) const noexcept
{
    return 0.0f;
} // held here
float ProcessorLink::scopePhase (int) const noexcept
{
    return 0.0f;
} // held here
float ProcessorLink::shapeValue (int, float) const noexcept
{
    return 0.0f;
} // held here
float ProcessorLink::grainSlotValue (int) const noexcept
{
    return 0.0f;
} // held here
int ProcessorLink::drumStep() const noexcept
{
    return 0;
} // held here
float ProcessorLink::rotationRate() const noexcept
{
    return 0.0f;
} // held here

bool ProcessorLink::grainSlotOutlined (int slot) const noexcept
{
    // The three slots that play in reverse.
    static constexpr bool reversed[6]{ false, true, false, false, true, true };
    return slot >= 0 && slot < 6 && reversed[slot];
}

char ProcessorLink::drumCell (int lane, int step) const noexcept
{
    if (lane < 0 || lane > 2 || step < 0 || step > 15)
        return 0;
    return drumGrid[(size_t) (lane * 16 + step)].load();
}

void ProcessorLink::setDrumCell (int lane, int step, char c) noexcept
{
    if (lane >= 0 && lane <= 2 && step >= 0 && step <= 15)
        drumGrid[(size_t) (lane * 16 + step)].store (c);
}

bool ProcessorLink::pushDrumEdit (int, int, char) noexcept
{
    return false;
} // held here: no queue yet
} // namespace vel::ui
