// PLACEHOLDER: the chord model is being written; voices keep their targets.
#include "engine/Engine.h"

namespace vel
{
    void Engine::updateChordTargets() noexcept {}
} // namespace vel
