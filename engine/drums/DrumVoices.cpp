// The drum voices' per-sample synthesis and the kit's stereo mix.
#include "engine/drums/DrumVoices.h"

#include "engine/dsp/VectorPaths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vel
{
namespace
{
    // The impulse holds for 48 samples (1 ms) before it decays.
    constexpr int kImpulseSamples = 48;
    // The kick's pitch stays raised for 6 ms, then falls with a click.
    constexpr int kPitchSamples = 288;

    // A soft knee for negative swings: 2x * 0.7 / (|2x| + 1).
    [[nodiscard]] float softNegative (float x) noexcept
    {
        return x < 0.0f ? 2.0f * x * 0.7f / (std::abs (2.0f * x) + 1.0f) : x;
    }

    // The held impulse, then its geometric decay.
    [[nodiscard]] float impulseStep (int& counter, float& impulse, float amplitude, float decay) noexcept
    {
        if (counter > 0)
        {
            --counter;
            impulse = counter == 0 ? amplitude - 1.0f : amplitude;
        }
        else
            impulse *= decay;
        return impulse;
    }
} // namespace

void Kick::trigger (float velocity) noexcept
{
    impulseCounter = kImpulseSamples;
    pitchCounter = kPitchSamples;
    amplitude = 3.0f + 7.0f * velocity;
    previousLowPass = 0.0f;
}

// Defined inline here: the kit's loop below keeps the voices' states in
// registers only when the steps are inlined into it.
inline float Kick::step() noexcept
{
    const float pulse = impulseStep (impulseCounter, impulse, amplitude, 0.8958333f);
    lowPass += (pulse - lowPass) * 0.20833334f;
    const float x = softNegative (0.044f * pulse + (pulse - lowPass));

    float target = 0.0f;
    if (pitchCounter > 0)
    {
        --pitchCounter;
        target = 1.0f;
        click = pitchCounter == 0 ? -0.8f : 0.0f;
    }
    else
        click *= 0.9995833f;
    pitchEnvelope += (target - pitchEnvelope) * 0.20833334f;

    // The ring tightens as its own low-pass output swings: about 52 Hz at rest.
    const float tension = softNegative (10.0f * previousLowPass - 1.0f);
    const float f = std::clamp ((1.0f + 1.7f * 0.3f * pitchEnvelope + (tension + 0.7f) * 0.08f * 0.35f) * 0.0010833333f,
                                0.0f, 0.4f);
    // The two-pole step with g, r = 1 / d and h = 1 / (1 + r g + g^2) = d / e
    // folded in: hp = (x - (r + g) s1 - s2) h = ((x - s2 - g s1) d - s1) / e,
    // one division where the record's form needs two after each other (the
    // coefficients change every sample, and this is the kick's longest chain).
    const float g = f * (std::numbers::pi_v<float> + 11.583945f * f * f);
    const float d = 1.0f + 19048.813f * f;
    const float e = d + g + g * g * d;
    const float input = (x - 0.2f * click) * 0.923077f;
    const float hp = ((input - filter.state2 - g * filter.state1) * d - filter.state1) / e;
    const float bp = g * hp + filter.state1;
    filter.state1 = g * hp + bp;
    const float lp = g * bp + filter.state2;
    filter.state2 = g * bp + lp;
    previousLowPass = lp;

    out += (0.048f * x + bp - out) * 0.03845813f;
    return out;
}

Snare::Snare()
{
    mode1.setCoefficients (0.012108801f, 0.024479337f);     // 185 Hz, Q about 41
    mode2.setCoefficients (0.024221076f, 0.047788832f);     // 370 Hz, Q about 21
    noiseFilter.setCoefficients (0.19615169f, 0.91533184f); // 2.96 kHz, Q about 1.1
}

void Snare::trigger (float velocity) noexcept
{
    impulseCounter = kImpulseSamples;
    amplitude = 3.0f + 7.0f * velocity;
    noiseEnvelope = 2.0f;
}

inline float Snare::step (float noise) noexcept
{
    const float pulse = impulseStep (impulseCounter, impulse, amplitude, 0.7916666f);
    lowPass += (pulse - lowPass) * 0.75f;

    const float u1 = 0.006f * pulse + (pulse - lowPass);
    const float y1 = (0.08775f * u1 + mode1.step (u1).bp) * 1.78125f;
    const float u2 = 0.026f * pulse;
    const float y2 = (0.08775f * u2 + mode2.step (u2).bp) * 1.65f;

    const float body = y1 + y2;
    float clipped;
    if (body < -3.0f)
        clipped = -1.0f;
    else if (body > 3.0f)
        clipped = 1.0f;
    else
        clipped = body * (27.0f + body * body) / (27.0f + 9.0f * body * body);

    const float white = std::max (2.0f * noise - 1.0f, 0.0f);
    noiseEnvelope *= 0.99960858f;
    const float rattle = noiseFilter.step (2.0f * 0.665f * noiseEnvelope * white).bp;
    return rattle + 0.335f * clipped;
}

Hat::Hat()
{
    bandPass.setCoefficients (0.11960421f, 0.20833333f); // 1.82 kHz, Q 4.8
    highPass.setCoefficients (0.11960421f, 2.0f);        // Q 0.5
}

void Hat::trigger (float velocity) noexcept
{
    envelope = (0.3f + 0.7f * velocity) * 1.875f;
}

float Hat::hold (DrumNoise& noise) noexcept
{
    holdPhase += 0.25833336f;
    if (holdPhase >= 1.0f)
    {
        holdPhase -= 1.0f;
        held = noise.next() - 0.5f;
    }
    return held;
}

namespace
{
    // Six square waves at 800, 1043.2, 1172.8, 1429.6, 1545.6 and 2028.8 Hz.
    constexpr std::array<std::uint32_t, 6> kHatIncrements{ 71582792u,  93343960u,  104940368u,
                                                           127918448u, 138297952u, 181533968u };
} // namespace

inline float Hat::squaresNext() noexcept
{
    int high = 0;
    for (std::size_t k = 0; k < phases.size(); ++k)
    {
        phases[k] += kHatIncrements[k];
        high += static_cast<int> (phases[k] >> 31);
    }
    return 0.33f * static_cast<float> (high) - 1.0f;
}

void Hat::squares (float* out, std::size_t n) noexcept
{
    std::size_t i = 0;
#if VEL_SSE2_PATHS
    // Four samples at a time: each accumulator's next four phases (whole
    // numbers modulo 2^32, so the same as four single steps).
    if (n >= 4)
    {
        __m128i phase[6], step[6];
        for (std::size_t k = 0; k < phases.size(); ++k)
        {
            const std::uint32_t inc = kHatIncrements[k];
            phase[k] = _mm_add_epi32 (
                _mm_set1_epi32 (static_cast<std::int32_t> (phases[k])),
                _mm_setr_epi32 (static_cast<std::int32_t> (inc), static_cast<std::int32_t> (2u * inc),
                                static_cast<std::int32_t> (3u * inc), static_cast<std::int32_t> (4u * inc)));
            step[k] = _mm_set1_epi32 (static_cast<std::int32_t> (4u * inc));
        }
        for (; i + 4 <= n; i += 4)
        {
            __m128i high = _mm_setzero_si128();
            for (std::size_t k = 0; k < phases.size(); ++k)
            {
                high = _mm_add_epi32 (high, _mm_srli_epi32 (phase[k], 31));
                phase[k] = _mm_add_epi32 (phase[k], step[k]);
            }
            _mm_storeu_ps (out + i,
                           _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (0.33f), _mm_cvtepi32_ps (high)), _mm_set1_ps (1.0f)));
        }
        for (std::size_t k = 0; k < phases.size(); ++k)
            phases[k] += static_cast<std::uint32_t> (i) * kHatIncrements[k];
    }
#endif
    for (; i < n; ++i)
        out[i] = squaresNext();
}

inline float Hat::stepFrom (float squareSum, float heldNoise) noexcept
{
    float s = bandPass.step (squareSum).bp;
    s += (heldNoise - s) * 0.0625f;

    envelope *= 0.99910808f;
    const float y = s > 0.0f ? s * 4.0f : s * 0.1f;
    s = envelope * (y / (std::abs (y) + 1.0f) + 0.1f);
    return highPass.step (s).hp;
}

inline float Hat::step (float heldNoise) noexcept
{
    return stepFrom (squaresNext(), heldNoise);
}

void DrumKit::trigger (int hits, const std::array<float, 3>& velocity) noexcept
{
    if ((hits & 1) != 0)
        kick.trigger (velocity[0]);
    if ((hits & 2) != 0)
        snare.trigger (velocity[1]);
    if ((hits & 4) != 0)
        hat.trigger (velocity[2]);
}

float Kick::next() noexcept
{
    return step();
}

float Snare::next (DrumNoise& noise) noexcept
{
    return step (noise.next());
}

float Hat::next (DrumNoise& noise) noexcept
{
    return step (hold (noise));
}

#if VEL_AVX_PATHS
namespace
{
    // The AVX build wherever the processor has it.
    dsplib::AvxChoice kitChoice;
} // namespace
#endif

// One loop over all three voices, their states in registers: the kick's
// per-sample feedback is a long serial chain, and the snare, the hat and
// the noise they draw (the snare's each sample, then the hat's when its
// hold renews) fill the time it waits.
[[gnu::always_inline]] inline void DrumKit::voicesLoop (const float* squares, float* left, float* right,
                                                        std::size_t count, float level) noexcept
{
    Kick kickVoice = kick;
    Snare snareVoice = snare;
    Hat hatVoice = hat;
    DrumNoise source = noise;
    for (std::size_t i = 0; i < count; ++i)
    {
        const float white = source.next();
        const float held = hatVoice.hold (source);
        const float kk = 0.9f * kickVoice.step();
        const float mm = 0.75f * snareVoice.step (white);
        const float hh = 0.55f * hatVoice.stepFrom (squares[i], held);
        left[i] += level * (kk + 0.85f * mm + 0.6f * hh);
        right[i] += level * (kk + 0.75f * mm + 0.9f * hh);
    }
    kick = kickVoice;
    snare = snareVoice;
    hat = hatVoice;
    noise = source;
}

void DrumKit::runVoices (const float* squares, float* left, float* right, std::size_t count, float level) noexcept
{
    voicesLoop (squares, left, right, count, level);
}

#if VEL_AVX_PATHS
// The same loop in AVX's encoding: the same scalar operations, but with
// three operands, which spares the register copies that two-operand SSE
// needs between them (no fused multiply-adds: the results are the same).
VEL_TARGET_AVX void DrumKit::runVoicesAvx (const float* squares, float* left, float* right, std::size_t count,
                                           float level) noexcept
{
    voicesLoop (squares, left, right, count, level);
}
#endif

void DrumKit::process (float* left, float* right, std::size_t n, float level) noexcept
{
    constexpr std::size_t block = 32;
    for (std::size_t done = 0; done < n; done += block)
    {
        const std::size_t count = std::min (block, n - done);
        // The hat's square waves need nothing from the voices: ahead, side
        // by side.
        std::array<float, block> squares;
        hat.squares (squares.data(), count);
#if VEL_AVX_PATHS
        if (kitChoice.wide())
        {
            runVoicesAvx (squares.data(), left + done, right + done, count, level);
            continue;
        }
#endif
        runVoices (squares.data(), left + done, right + done, count, level);
    }
}
} // namespace vel
