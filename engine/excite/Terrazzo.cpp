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

    // sin^2 (pi x) for x in 0 .. 1, as cos^2 (pi (x - 1/2)) by its series to
    // the z^10 term: within 5e-7 of the true curve.
    [[nodiscard]] float smoothEnvelope (float x) noexcept
    {
        const float z = std::numbers::pi_v<float> * (x - 0.5f);
        const float z2 = z * z;
        const float c =
            1.0f
            + z2 * (-0.5f + z2 * (1.0f / 24.0f + z2 * (-1.0f / 720.0f + z2 * (1.0f / 40320.0f - z2 / 3628800.0f))));
        return c * c;
    }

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

    const double length = grain.length;
    grain.decay = 1.0;
    grain.decayStep = std::exp (-5.0 / length);

    const double theta = (std::clamp (static_cast<double> (kPan[k]), -1.0, 1.0) + 1.0) * 0.25 * std::numbers::pi;
    grain.leftGain = static_cast<float> (std::cos (theta));
    grain.rightGain = static_cast<float> (std::sin (theta));

    // Start far enough behind the write head that the grain never reads
    // what is being written: a fast forward grain gains on the head, a
    // reverse one moves away from it but starts its whole span back.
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
    for (std::size_t done = 0; done < n;)
    {
        const std::size_t count = std::min (n - done, kBlock);
        processBlock (left + done, right + done, count);
        done += count;
    }
}

// The block is recorded first: every grain reads at least 480 samples behind
// the write head, so what it reads is the same as if each sample were
// written just before it is summed. The slots then run one after the other
// over the stretches between spawns, with their state in registers.
void Terrazzo::processBlock (float* left, float* right, std::size_t n) noexcept
{
    const std::size_t first = writeAt;
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::size_t at = (first + i) % kGrainBufferLength;
        bufferL[at] = left[i];
        bufferR[at] = right[i];
    }

    std::array<float, kBlock> sumL{}, sumR{};
    const float phaseStep = rateHz / kRate;
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        spawnPhase += phaseStep;
        if (spawnPhase >= 1.0f)
        {
            spawnPhase -= 1.0f;
            sumSlots (sumL.data(), sumR.data(), from, i);
            writeAt = (first + i) % kGrainBufferLength;
            spawn();
            from = i;
        }
    }
    sumSlots (sumL.data(), sumR.data(), from, n);

    for (std::size_t i = 0; i < n; ++i)
    {
        left[i] += (0.75f * sumL[i] - left[i]) * mixAmount;
        right[i] += (0.75f * sumR[i] - right[i]) * mixAmount;
    }
    writeAt = (first + n) % kGrainBufferLength;
}

void Terrazzo::sumSlots (float* sumL, float* sumR, std::size_t from, std::size_t to) noexcept
{
    const float* ringL = bufferL.data();
    const float* ringR = bufferR.data();
    for (auto& grain : slots)
    {
        if (! grain.active)
            continue;

        GrainSlot g = grain;
        const float inverseLength = 1.0f / static_cast<float> (g.length);
        double p = wrapped (g.readPosition);
        for (std::size_t i = from; i < to; ++i)
        {
            float e;
            if (g.plucky)
            {
                e = std::min (static_cast<float> (g.age) / kAttack, 1.0f) * static_cast<float> (g.decay);
                g.decay *= g.decayStep;
            }
            else
                e = smoothEnvelope (static_cast<float> (g.age) * inverseLength);

            const auto j = static_cast<std::size_t> (p);
            const std::size_t next = j + 1 == kGrainBufferLength ? 0 : j + 1;
            const auto t = static_cast<float> (p - static_cast<double> (j));
            sumL[i] += e * (ringL[j] + (ringL[next] - ringL[j]) * t) * g.leftGain;
            sumR[i] += e * (ringR[j] + (ringR[next] - ringR[j]) * t) * g.rightGain;

            g.envelope = e;
            // Speeds are at most 2 samples per sample: one wrap at most.
            p += g.speed;
            if (p >= kRing)
                p -= kRing;
            else if (p < 0.0)
                p += kRing;
            // The last sample still sounds; the slot is idle after it.
            if (++g.age >= g.length)
            {
                g.active = false;
                break;
            }
        }
        g.readPosition = p;
        grain = g;
    }
}
} // namespace vel
