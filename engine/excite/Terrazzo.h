// "bacterio": a cloud of up to six grains read back from the last eight
// seconds of input. The rings record only while the effect runs; each slot
// has its own speed, direction and place in the stereo field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vel
{
inline constexpr std::size_t kGrainBufferLength = 384000; // 8 s at 48 kHz
inline constexpr int kGrainSlotCount = 6;

struct GrainSlot
{
    bool active = false;
    bool plucky = false;
    double readPosition = 0.0; // samples; wrapped into the ring when read
    double speed = 1.0;        // samples per sample, negative backwards
    unsigned length = 0;
    unsigned age = 0;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    float envelope = 0.0f; // the last envelope value, for the editor

    // The plucky decay exp(-5 age / length), carried as a running product.
    double decay = 1.0, decayStep = 1.0;
    // 1 / length, for the smooth envelope's phase.
    float inverseLength = 1.0f;
    // The read position's whole part and fraction while the cloud is
    // steady (the position itself moves on with them).
    std::int32_t steadyWhole = 0;
    float steadyFraction = 0.0f;
};

class Terrazzo
{
public:
    static constexpr std::array<double, kGrainSlotCount> kSpeed{ 1.0, 1.0, 2.0, 1.0, 2.0, 1.0 };
    static constexpr std::array<int, kGrainSlotCount> kDir{ +1, -1, +1, +1, -1, -1 };
    static constexpr std::array<float, kGrainSlotCount> kPan{ -0.9f, 0.9f, -0.45f, 0.45f, -0.15f, 0.15f };

    // Allocates and clears both rings (once, before audio).
    Terrazzo();

    Terrazzo (const Terrazzo&) = delete;
    Terrazzo& operator= (const Terrazzo&) = delete;

    // Per control chunk.
    void setSettings (bool plucky, float grainSeconds, float grainHz, float mix) noexcept;

    // Per render chunk, before the effect, when the grain period is tied to
    // the host tempo: the rate follows the tempo, and while the host plays a
    // grain starts on every division boundary.
    void sync (double beatsPerGrain, double hostBpm, bool hostPlaying, double hostBeat) noexcept;

    // One render chunk in place: record, spawn, sum the slots, mix.
    void process (float* left, float* right, std::size_t n) noexcept;

    // Starts a grain in the next slot now.
    void spawn() noexcept;

    // Sums the grains eight samples per vector (AVX, where the processor
    // has it; the default there) or four. Returns whether eight are in use.
    // Both give the same samples bit for bit.
    static bool useWideVectors (bool wide) noexcept;
    // Sums a steady cloud's grains together in one pass (the default) or
    // each on its own, as the other stretches are; both give the same
    // samples bit for bit. Set before audio runs.
    static void sumTogether (bool inOnePass) noexcept;

    [[nodiscard]] const GrainSlot& slot (int k) const noexcept { return slots[(std::size_t) k]; }
    [[nodiscard]] std::size_t writeIndex() const noexcept { return writeAt; }
    [[nodiscard]] float recorded (std::size_t index, bool right) const noexcept
    {
        return (right ? bufferR : bufferL)[index];
    }
    [[nodiscard]] float grainRate() const noexcept { return rateHz; }

private:
    static constexpr std::size_t kBlock = 32;
    void processBlock (float* left, float* right, std::size_t n) noexcept;
    // Out of line, so that processBlock keeps no sums of its own for the
    // steady blocks it plays in one pass.
    [[gnu::noinline]] void renderBlock (float* left, float* right, std::size_t n, bool spawning,
                                        bool trySteady) noexcept;
    // Out of line, so that process saves no registers for the one block
    // most calls are.
    [[gnu::noinline]] void processInBlocks (float* left, float* right, std::size_t n) noexcept;
    // Adds the stretch from .. to of every active grain into the sums: all
    // at once where sumSmoothSlots can, else grain by grain.
    void sumSlots (float* sumL, float* sumR, std::size_t from, std::size_t to) noexcept;
    void sumEachSlot (float* sumL, float* sumR, std::size_t from, std::size_t to) noexcept;
    // The stretch for all grains at once where they allow it (returns
    // whether it did); fresh sums have not been cleared.
    bool sumSmoothSlots (float* sumL, float* sumR, std::size_t from, std::size_t to, bool fresh) noexcept;
    bool findSteadyStretch (std::int32_t total) noexcept;
    // Whether the next total samples (total > 0) of every active grain may
    // run together in one pass; counts them off steadyFor.
    bool holdsSteady (std::int32_t total) noexcept
    {
        if (total > steadyFor && ! findSteadyStretch (total))
            return false;
        steadyFor -= total;
        return true;
    }

    std::vector<float> bufferL, bufferR;
    std::size_t writeAt = 0;
    float spawnPhase = 0.0f;
    int nextSlot = 0;
    std::array<GrainSlot, kGrainSlotCount> slots{};
    std::uint32_t randomState = 0x9E3779B9u;
    // Samples for which the active grains are known to stay steady enough
    // for sumSmoothSlots (0: look again); cleared whenever a slot changes
    // any other way.
    std::int32_t steadyFor = 0;

    bool pluckySetting = false;
    float lengthSeconds = 0.23f;
    float rateHz = 2.0f;
    float mixAmount = 0.7f;
};
} // namespace vel
