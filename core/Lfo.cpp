// The eighteen LFO shapes, the preview curves the editor's scope draws for
// the random ones, and the per-chunk phase, random and morph update.
#include "core/Lfo.h"

#include "core/Params.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vel::lfo
{
namespace
{
    constexpr float kPi = 3.14159265358979f;
    constexpr std::uint32_t kGolden = 0x9E3779B1u;

    // A fixed hash of an integer into -1 .. 1 for the preview curves.
    float hashValue (std::uint32_t k) noexcept
    {
        const std::uint32_t m = (k ^ (k >> 13)) * 0x5BD1E995u;
        return static_cast<float> ((m ^ (m >> 15)) & 0xFFFFu) / 32767.5f - 1.0f;
    }

    std::uint32_t segment (float scaledPhase) noexcept
    {
        return static_cast<std::uint32_t> (static_cast<int> (scaledPhase));
    }

    float rise (float x) noexcept
    {
        // e^4 - 1 = 53.59815: the curve ends at +1.
        return (std::exp (4.0f * x) - 1.0f) * 2.0f / 53.59815f - 1.0f;
    }

    float previewValue (int shape, float x) noexcept
    {
        switch (shape)
        {
            case 14:
            {
                const float a = 4.0f * x;
                const auto i = segment (a);
                const float w = 0.5f - 0.5f * std::cos ((a - static_cast<float> (i)) * kPi);
                // i * G + 0x78DDE6C4 equals (i + 1) * G + 0xDAA66D13, so the
                // segments join without jumps.
                const float from = hashValue (i * kGolden + 0xDAA66D13u);
                const float to = hashValue (i * kGolden + 0x78DDE6C4u);
                return from + (to - from) * w;
            }
            case 15:
                return 0.9f * hashValue (segment (6.0f * x) * kGolden + 0xCC623A9Bu);
            case 16:
                return 0.6f * std::sin (6.2832f * 1.3f * x + 0.5f) * std::cos (6.2832f * 0.7f * x)
                       + 0.075f * hashValue (segment (40.0f * x) * kGolden);
            default:
                return 0.9f * hashValue (segment (120.0f * x) * kGolden + 0x538453D7u);
        }
    }
} // namespace

float randomStep (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float> (state & 0xFFFFFFu) / 8388607.5f - 1.0f;
}

namespace
{
    // frameValue's body, inlined into the per-chunk update.
    inline float shapeValue (int shape, float x, const LfoNoise* noise) noexcept
    {
        switch (shape)
        {
            case 0:
                return std::sin (2.0f * kPi * x);
            case 1:
                return 1.0f - 4.0f * std::abs (x - 0.5f);
            case 2:
                return 2.0f * x - 1.0f;
            case 3:
                return 1.0f - 2.0f * x;
            case 4:
                return x < 0.5f ? 1.0f : -1.0f;
            case 5:
                return x < 0.25f ? 1.0f : -1.0f;
            case 6:
                return x < 0.1f ? 1.0f : -1.0f;
            case 7:
                return std::floor (4.0f * x) / 1.5f - 1.0f;
            case 8:
                return std::floor (8.0f * x) / 3.5f - 1.0f;
            case 9:
                return rise (x);
            case 10:
                return rise (1.0f - x);
            case 11:
                return 2.0f * std::sin (kPi * x) - 1.0f;
            case 12:
                return (std::sin (2.0f * kPi * x) + 0.5f * std::sin (6.0f * kPi * x)
                        + 0.25f * std::sin (10.0f * kPi * x))
                       / 1.25f;
            case 13:
                return std::sin (8.0f * kPi * x * x);
            case 14:
            case 15:
            case 16:
            case 17:
                break;
            default:
                return 0.0f;
        }

        if (noise == nullptr)
            return previewValue (shape, x);

        switch (shape)
        {
            case 14:
                return noise->previous + (noise->next - noise->previous) * (0.5f - 0.5f * std::cos (kPi * x));
            case 15:
                return noise->next;
            case 16:
                return noise->drift;
            default:
                return noise->noise;
        }
    }
} // namespace

float frameValue (int shape, float x, const LfoNoise* noise) noexcept
{
    return shapeValue (shape, x, noise);
}

namespace
{
    // Lfo::advance's body, inlined into both callers so that advanceEach
    // pays one call for all four LFOs instead of one each.
    [[gnu::always_inline]] inline float advanceOne (Lfo& lfo, const Controls& controls,
                                                    const Transport& transport) noexcept
    {
        double delta = 0.0;
        double next = 0.0;
        double hz = 0.0;
        // sqrt (max (delta, 0)) for the walk, as a float.
        float walkScale = 0.0f;

        // Free running at the rate and chunk length of the step kept from
        // an earlier free chunk: that step again, compared as bits (a rate
        // of equal bits gives equal hertz and an equal step).
        const auto rateBits = std::bit_cast<std::uint32_t> (controls.rate);
        if (! controls.sync && lfo.freeStepKept && rateBits == lfo.freeStepRate && transport.length == lfo.stepLength
            && transport.sampleRate == lfo.stepRate)
        {
            hz = lfo.rateHertz;
            delta = lfo.freeDelta;
            walkScale = lfo.freeWalkScale;
            next = lfo.phase + delta;
        }
        else
        {
            const bool freeRunning = ! controls.sync || ! transport.playing;
            lfo.freeStepKept = false;
            if (! controls.sync)
            {
                if (controls.rate != lfo.rateFor)
                {
                    lfo.rateFor = controls.rate;
                    lfo.rateHertz = 0.02 * std::pow (10000.0, static_cast<double> (controls.rate));
                }
                hz = lfo.rateHertz;
            }
            else
            {
                const double beats =
                    params::kDivisionBeats[static_cast<size_t> (params::divisionIndex (controls.rate))];
                hz = transport.bpm / 60.0 / beats;
                if (transport.playing)
                {
                    // Locked to the host position, so every play from one position
                    // draws the same curve. A negative position folds below.
                    const double y = transport.beat / beats;
                    next = y - std::trunc (y);
                    delta = next - lfo.phase;
                    if (delta < -0.5)
                        delta += 1.0;
                    walkScale = static_cast<float> (std::sqrt (std::max (delta, 0.0)));
                }
            }
            if (freeRunning)
            {
                // Chunks mostly keep one length and the rate mostly holds.
                if (transport.length != lfo.stepLength || transport.sampleRate != lfo.stepRate || hz != lfo.stepHertz)
                {
                    lfo.stepLength = transport.length;
                    lfo.stepRate = transport.sampleRate;
                    lfo.stepHertz = hz;
                    lfo.freeDelta = transport.length / transport.sampleRate * hz;
                    lfo.freeWalkScale = static_cast<float> (std::sqrt (std::max (lfo.freeDelta, 0.0)));
                }
                delta = lfo.freeDelta;
                walkScale = lfo.freeWalkScale;
                next = lfo.phase + delta;
                if (! controls.sync)
                {
                    lfo.freeStepKept = true;
                    lfo.freeStepRate = rateBits;
                }
            }
        }
        lfo.frequency = static_cast<float> (hz);

        // A wrap, or the host jumping back: the held values move on.
        if (next >= 1.0 || next < lfo.phase)
        {
            lfo.noise.previous = lfo.noise.next;
            lfo.noise.next = randomStep (lfo.noise.state);
        }
        // Inside the cycle the floor is 0 and the subtraction changes nothing.
        lfo.phase = next > 0.0 && next < 1.0 ? next : next - std::floor (next);

        const float walk = randomStep (lfo.noise.state);
        lfo.noise.drift = std::clamp ((lfo.noise.drift + walkScale * walk * 0.9f) * 0.9995f, -1.0f, 1.0f);
        lfo.noise.noise = randomStep (lfo.noise.state);

        if (! (controls.morph == lfo.morphFor))
        {
            lfo.morphFor = controls.morph;
            // Written so that a NaN morph reads as 0 rather than reaching the cast.
            const float m = (controls.morph > 0.0f ? std::min (controls.morph, 1.0f) : 0.0f) * 17.0f;
            lfo.morphShape = static_cast<int> (m);
            lfo.morphBlend = m - static_cast<float> (lfo.morphShape);
        }
        const float x = static_cast<float> (lfo.phase);
        float out = lfo.noise.noise;
        if (lfo.morphShape <= 16)
        {
            out = shapeValue (lfo.morphShape, x, &lfo.noise);
            if (lfo.morphBlend > 0.0f)
                out += lfo.morphBlend * (shapeValue (lfo.morphShape + 1, x, &lfo.noise) - out);
        }

        if (controls.unipolar)
            out += 1.0f;
        return out;
    }
} // namespace

float Lfo::advance (const Controls& controls, const Transport& transport) noexcept
{
    return advanceOne (*this, controls, transport);
}

void advanceEach (Lfo* lfos, const Controls* controls, float* outputs, int count, const Transport& transport) noexcept
{
    for (int l = 0; l < count; ++l)
        outputs[l] = advanceOne (lfos[l], controls[l], transport);
}
} // namespace vel::lfo
