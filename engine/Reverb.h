// A stereo plate-style reverb sharing one ring of 16-bit words.
// PLACEHOLDER: passes the signal through until the reverb is written.
#pragma once

#include <cstddef>

namespace reso
{
    class Reverb
    {
    public:
        void clear() noexcept {}
        // Per control chunk, from the reverb-time parameter (0 .. 1).
        void setTime (float) noexcept {}
        void setAmount (float newAmount) noexcept { amount = newAmount; }
        void process (float*, float*, size_t) noexcept {}

    private:
        float amount = 0.0f;
    };
} // namespace reso
