// The grain scheduler and the six grain slots of "bacterio".
#include "engine/excite/Terrazzo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vel
{
namespace
{
    constexpr float kRate = 48000.0f;
    constexpr double kRing = static_cast<double> (kGrainBufferLength);
    // Shortest grain (10 ms), the plucky attack (2 ms) and the guard kept
    // between a grain's reads and the write head.
    constexpr unsigned kShortestGrain = 480;
    constexpr float kAttack = 96.0f;
    constexpr double kGuard = 480.0;
    // Grains start at most half a second further back than they need to.
    constexpr double kScatter = 24000.0;

    [[nodiscard]] double wrapped (double position) noexcept
    {
        while (position < 0.0)
            position += kRing;
        while (position >= kRing)
            position -= kRing;
        return position;
    }
} // namespace

Terrazzo::Terrazzo()
    : bufferL (kGrainBufferLength, 0.0f)
    , bufferR (kGrainBufferLength, 0.0f)
{
}

void Terrazzo::setSettings (bool plucky, float grainSeconds, float grainHz, float mix) noexcept
{
    pluckySetting = plucky;
    lengthSeconds = grainSeconds;
    rateHz = grainHz;
    mixAmount = mix;
}

void Terrazzo::sync (double beatsPerGrain, double hostBpm, bool hostPlaying, double hostBeat) noexcept
{
    if (beatsPerGrain <= 0.0)
        return;
    rateHz = static_cast<float> (hostBpm / 60.0 / beatsPerGrain);
    if (! hostPlaying)
        return;

    const double beats = hostBeat / beatsPerGrain;
    const auto phase = static_cast<float> (beats - std::floor (beats));
    if (phase >= 0.0f)
    {
        // The phase fell back: a division boundary passed since the last chunk.
        if (phase < spawnPhase - 0.5f)
            spawn();
        spawnPhase = phase;
    }
}

void Terrazzo::spawn() noexcept
{
    const auto k = static_cast<std::size_t> (nextSlot);
    nextSlot = (nextSlot + 1) % kGrainSlotCount;
    auto& grain = slots[k];

    grain.length = std::max (static_cast<unsigned> (lengthSeconds * kRate), kShortestGrain);
    grain.age = 0;
    grain.plucky = pluckySetting;
    grain.speed = kSpeed[k] * kDir[k];

    const double theta = (std::clamp (static_cast<double> (kPan[k]), -1.0, 1.0) + 1.0) * 0.25 * std::numbers::pi;
    grain.leftGain = static_cast<float> (std::cos (theta));
    grain.rightGain = static_cast<float> (std::sin (theta));

    // Start far enough behind the write head that the grain never reads
    // what is being written: a fast forward grain gains on the head, a
    // reverse one moves away from it but starts its whole span back.
    const double length = grain.length;
    const double span = length * kSpeed[k];
    double lead, room;
    if (kDir[k] > 0)
    {
        lead = std::max (span - length, 0.0) + kGuard;
        room = kRing - lead - kGuard;
    }
    else
    {
        lead = kGuard;
        room = kRing - kGuard - span - kGuard;
    }

    auto x = randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState = x;
    const double u = (static_cast<double> (static_cast<std::int32_t> (x)) / 2147483648.0 + 1.0) * 0.5;
    const double offset = lead + u * std::clamp (room, 0.0, kScatter);

    grain.readPosition = static_cast<double> (writeAt) - offset;
    grain.active = true;
}

void Terrazzo::process (float* left, float* right, std::size_t n) noexcept
{
    const float phaseStep = rateHz / kRate;
    for (std::size_t i = 0; i < n; ++i)
    {
        bufferL[writeAt] = left[i];
        bufferR[writeAt] = right[i];

        spawnPhase += phaseStep;
        if (spawnPhase >= 1.0f)
        {
            spawnPhase -= 1.0f;
            spawn();
        }

        float sumL = 0.0f, sumR = 0.0f;
        for (auto& grain : slots)
        {
            if (! grain.active)
                continue;
            const float age = static_cast<float> (grain.age);
            const float length = static_cast<float> (grain.length);
            float e;
            if (grain.plucky)
                e = std::min (age / kAttack, 1.0f) * std::exp (-5.0f * age / length);
            else
            {
                const float s = std::sin (std::numbers::pi_v<float> * age / length);
                e = s * s;
            }

            const double p = wrapped (grain.readPosition);
            const auto j = static_cast<std::size_t> (p);
            const std::size_t next = j + 1 == kGrainBufferLength ? 0 : j + 1;
            const auto t = static_cast<float> (p - static_cast<double> (j));
            sumL += e * (bufferL[j] + (bufferL[next] - bufferL[j]) * t) * grain.leftGain;
            sumR += e * (bufferR[j] + (bufferR[next] - bufferR[j]) * t) * grain.rightGain;

            grain.envelope = e;
            grain.readPosition += grain.speed;
            if (++grain.age >= grain.length)
                grain.active = false;
        }

        left[i] += (0.75f * sumL - left[i]) * mixAmount;
        right[i] += (0.75f * sumR - right[i]) * mixAmount;

        if (++writeAt == kGrainBufferLength)
            writeAt = 0;
    }
}
} // namespace vel
