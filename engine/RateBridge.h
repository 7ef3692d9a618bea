// Converts a control chunk between the host rate and the engine's fixed
// 48 kHz and runs the render routine in between.
// PLACEHOLDER: the converter is being written; this calls the render routine
// at the host rate.
#pragma once

namespace vel
{
    class RateBridge
    {
    public:
        void prepare (double hostRate, int maximumBlockSize);

        [[nodiscard]] bool isUnity() const noexcept { return unity; }
        [[nodiscard]] double hostRate() const noexcept { return rate; }

        template <typename Render>
        void process (const float* inL, const float* inR, float* outL, float* outR, int n, Render&& render) noexcept
        {
            render (inL, inR, outL, outR, n);
        }

    private:
        double rate = 48000.0;
        bool unity = true;
    };
} // namespace vel
