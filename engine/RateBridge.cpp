/*
 * Stores the host rate and its unity flag.
 */
#include "engine/RateBridge.h"

#include <cmath>

namespace vel
{
    void RateBridge::prepare (double hostRate, int)
    {
        rate = hostRate;
        // 48000.4 counts as unity, 48000.5 does not.
        unity = std::abs (hostRate - 48000.0) < 0.5;
    }
} // namespace vel
