// The eighteen LFO shapes, the preview curves the editor's scope draws for
// the random ones, and the per-chunk phase, random and morph update.
#include "core/Lfo.h"

#include "core/Params.h"
#include "engine/dsp/VectorPaths.h"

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
    // Shapes 0 .. 13, which depend on the phase alone; other shapes give 0.
    inline float plainShape (int shape, float x) noexcept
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
            default:
                return 0.0f;
        }
    }

    constexpr bool isRandomShape (int shape) noexcept
    {
        return shape >= 14 && shape <= 17;
    }

    // The random shapes 14 .. 17 from one LFO's held, drift and noise values.
    inline float randomShape (int shape, float x, float previous, float next, float drift, float noise) noexcept
    {
        switch (shape)
        {
            case 14:
                return previous + (next - previous) * (0.5f - 0.5f * std::cos (kPi * x));
            case 15:
                return next;
            case 16:
                return drift;
            default:
                return noise;
        }
    }
} // namespace

float frameValue (int shape, float x, const LfoNoise* noise) noexcept
{
    if (! isRandomShape (shape))
        return plainShape (shape, x);
    if (noise == nullptr)
        return previewValue (shape, x);
    return randomShape (shape, x, noise->previous, noise->next, noise->drift, noise->noise);
}

namespace
{
    // What a chunk's phase step hands the random update: whether the cycle
    // wrapped (or the host jumped back) and the drift walk's scale.
    struct PhaseStep
    {
        bool wrapped = false;
        float walkScale = 0.0f;
    };

    // The phase and rate part of one LFO's chunk, shared by Lfo::advance
    // and the four lanes of advanceAll.
    [[gnu::always_inline]] inline PhaseStep stepPhase (Clock& lfo, double& phase, const Controls& controls,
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
            next = phase + delta;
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
                    delta = next - phase;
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
                next = phase + delta;
                if (! controls.sync)
                {
                    lfo.freeStepKept = true;
                    lfo.freeStepRate = rateBits;
                }
            }
        }
        lfo.frequency = static_cast<float> (hz);

        // A wrap, or the host jumping back: the held values move on.
        const bool wrapped = next >= 1.0 || next < phase;
        // Inside the cycle the floor is 0 and the subtraction changes nothing.
        phase = next > 0.0 && next < 1.0 ? next : next - std::floor (next);
        return { wrapped, walkScale };
    }

    // One LFO's random update after its phase step, on its own fields.
    [[gnu::always_inline]] inline void stepNoise (std::uint32_t& state, float& previous, float& next, float& drift,
                                                  float& noise, const PhaseStep& step) noexcept
    {
        if (step.wrapped)
        {
            previous = next;
            next = randomStep (state);
        }
        const float walk = randomStep (state);
        drift = std::clamp ((drift + step.walkScale * walk * 0.9f) * 0.9995f, -1.0f, 1.0f);
        noise = randomStep (state);
    }

    // The shape and blend from the morph control, kept while it holds.
    [[gnu::always_inline]] inline void followMorph (Clock& lfo, float morph) noexcept
    {
        if (! (morph == lfo.morphFor))
        {
            lfo.morphFor = morph;
            // Written so that a NaN morph reads as 0 rather than reaching the cast.
            const float m = (morph > 0.0f ? std::min (morph, 1.0f) : 0.0f) * 17.0f;
            lfo.morphShape = static_cast<int> (m);
            lfo.morphBlend = m - static_cast<float> (lfo.morphShape);
        }
    }

    // The output before the unipolar offset: the shape at the phase,
    // blended towards the next shape; shape 17 is the noise value itself.
    template <typename ShapeAt>
    [[gnu::always_inline]] inline float shapeOutput (const Clock& lfo, float x, float noise, ShapeAt shapeAt) noexcept
    {
        float out = noise;
        if (lfo.morphShape <= 16)
        {
            out = shapeAt (lfo.morphShape, x);
            if (lfo.morphBlend > 0.0f)
                out += lfo.morphBlend * (shapeAt (lfo.morphShape + 1, x) - out);
        }
        return out;
    }
} // namespace

float Lfo::advance (const Controls& controls, const Transport& transport) noexcept
{
    const PhaseStep step = stepPhase (*this, phase, controls, transport);
    stepNoise (noise.state, noise.previous, noise.next, noise.drift, noise.noise, step);
    followMorph (*this, controls.morph);
    float out = shapeOutput (*this, static_cast<float> (phase), noise.noise,
                             [this] (int shape, float x) { return frameValue (shape, x, &noise); });
    if (controls.unipolar)
        out += 1.0f;
    return out;
}

namespace
{
#if VEL_SSE2_PATHS
    // randomStep on four generators at once: the same shifts and exclusive
    // ors, and the same conversion (24 bits convert exactly, and the
    // division and subtraction round as their scalar forms do).
    inline __m128i xorshift (__m128i x) noexcept
    {
        x = _mm_xor_si128 (x, _mm_slli_epi32 (x, 13));
        x = _mm_xor_si128 (x, _mm_srli_epi32 (x, 17));
        return _mm_xor_si128 (x, _mm_slli_epi32 (x, 5));
    }
    inline __m128 stepValue (__m128i x) noexcept
    {
        const __m128 level = _mm_cvtepi32_ps (_mm_and_si128 (x, _mm_set1_epi32 (0xFFFFFF)));
        return _mm_sub_ps (_mm_div_ps (level, _mm_set1_ps (8388607.5f)), _mm_set1_ps (1.0f));
    }

    // stepNoise for the four lanes, wrapped holding each lane's wrap as all
    // ones or zero.
    inline void stepNoiseLanes (Quartet& q, __m128i wrapped, __m128 walkScale) noexcept
    {
        __m128i state = _mm_load_si128 (reinterpret_cast<const __m128i*> (q.state.data()));
        const __m128 wrap = _mm_castsi128_ps (wrapped);

        // The held step moves only the wrapped lanes' generators.
        const __m128i held = xorshift (state);
        const __m128 next = _mm_load_ps (q.next.data());
        const __m128 previous = _mm_load_ps (q.previous.data());
        _mm_store_ps (q.previous.data(), _mm_or_ps (_mm_and_ps (wrap, next), _mm_andnot_ps (wrap, previous)));
        _mm_store_ps (q.next.data(), _mm_or_ps (_mm_and_ps (wrap, stepValue (held)), _mm_andnot_ps (wrap, next)));
        state = _mm_or_si128 (_mm_and_si128 (wrapped, held), _mm_andnot_si128 (wrapped, state));

        state = xorshift (state);
        const __m128 walk = stepValue (state);
        __m128 drift = _mm_mul_ps (walkScale, walk);
        drift = _mm_mul_ps (drift, _mm_set1_ps (0.9f));
        drift = _mm_add_ps (_mm_load_ps (q.drift.data()), drift);
        drift = _mm_mul_ps (drift, _mm_set1_ps (0.9995f));
        // std::clamp's order: below -1 gives -1, above 1 gives 1, and a NaN
        // stays (maxps and minps give their second operand when unordered).
        drift = _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (_mm_set1_ps (-1.0f), drift));
        _mm_store_ps (q.drift.data(), drift);

        state = xorshift (state);
        _mm_store_ps (q.noise.data(), stepValue (state));
        _mm_store_si128 (reinterpret_cast<__m128i*> (q.state.data()), state);
    }
#endif
} // namespace

void advanceAll (Quartet& q, const Controls* controls, bool controlsAsBefore, float* outputs,
                 const Transport& transport) noexcept
{
    constexpr auto kCount = static_cast<size_t> (Quartet::kCount);
    const bool kept =
        controlsAsBefore && q.allKept && transport.length == q.keptLength && transport.sampleRate == q.keptRate;

#if VEL_SSE2_PATHS
    __m128i wrapped;
    __m128 walkScale;
    if (kept)
    {
        // Every clock would take its kept step: next = phase + delta, the
        // wrap and the fold as stepPhase tests them, two lanes a vector.
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d phase01 = _mm_load_pd (q.phase.data());
        const __m128d phase23 = _mm_load_pd (q.phase.data() + 2);
        const __m128d next01 = _mm_add_pd (phase01, _mm_load_pd (q.keptDelta.data()));
        const __m128d next23 = _mm_add_pd (phase23, _mm_load_pd (q.keptDelta.data() + 2));
        const __m128d wrap01 = _mm_or_pd (_mm_cmpge_pd (next01, one), _mm_cmplt_pd (next01, phase01));
        const __m128d wrap23 = _mm_or_pd (_mm_cmpge_pd (next23, one), _mm_cmplt_pd (next23, phase23));
        wrapped = _mm_castps_si128 (
            _mm_shuffle_ps (_mm_castpd_ps (wrap01), _mm_castpd_ps (wrap23), _MM_SHUFFLE (2, 0, 2, 0)));
        walkScale = _mm_load_ps (q.keptWalkScale.data());

        const __m128d zero = _mm_setzero_pd();
        const int inside = _mm_movemask_pd (_mm_and_pd (_mm_cmpgt_pd (next01, zero), _mm_cmplt_pd (next01, one)))
                           | _mm_movemask_pd (_mm_and_pd (_mm_cmpgt_pd (next23, zero), _mm_cmplt_pd (next23, one)))
                                 << 2;
        _mm_store_pd (q.phase.data(), next01);
        _mm_store_pd (q.phase.data() + 2, next23);
        // A lane that left the cycle folds back into it as stepPhase folds it.
        if (inside != 0xF)
            for (size_t l = 0; l < kCount; ++l)
                if ((inside & (1 << l)) == 0)
                    q.phase[l] -= std::floor (q.phase[l]);
    }
    else
    {
        alignas (16) std::array<std::int32_t, kCount> wraps;
        alignas (16) std::array<float, kCount> walkScales;
        for (size_t l = 0; l < kCount; ++l)
        {
            const PhaseStep step = stepPhase (q.clocks[l], q.phase[l], controls[l], transport);
            wraps[l] = step.wrapped ? -1 : 0;
            walkScales[l] = step.walkScale;
        }
        wrapped = _mm_load_si128 (reinterpret_cast<const __m128i*> (wraps.data()));
        walkScale = _mm_load_ps (walkScales.data());
    }
    stepNoiseLanes (q, wrapped, walkScale);
#else
    // Without vectors the kept steps are taken lane by lane, as stepPhase
    // would take them anyway.
    for (size_t l = 0; l < kCount; ++l)
    {
        const PhaseStep step = stepPhase (q.clocks[l], q.phase[l], controls[l], transport);
        stepNoise (q.state[l], q.previous[l], q.next[l], q.drift[l], q.noise[l], step);
    }
#endif

    if (! kept)
    {
        q.allKept = true;
        for (size_t l = 0; l < kCount; ++l)
        {
            const Clock& clock = q.clocks[l];
            q.allKept = q.allKept && clock.freeStepKept;
            q.keptDelta[l] = clock.freeDelta;
            q.keptWalkScale[l] = clock.freeWalkScale;
        }
        q.keptLength = transport.length;
        q.keptRate = transport.sampleRate;
    }

    for (size_t l = 0; l < kCount; ++l)
    {
        Clock& lfo = q.clocks[l];
        // Held controls hold the morph too.
        if (! controlsAsBefore)
            followMorph (lfo, controls[l].morph);
        const float out =
            shapeOutput (lfo, static_cast<float> (q.phase[l]), q.noise[l],
                         [&q, l] (int shape, float x)
                         {
                             return isRandomShape (shape)
                                        ? randomShape (shape, x, q.previous[l], q.next[l], q.drift[l], q.noise[l])
                                        : plainShape (shape, x);
                         });
        outputs[l] = controls[l].unipolar ? out + 1.0f : out;
    }
}
} // namespace vel::lfo
