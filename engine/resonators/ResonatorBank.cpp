// The bank's render chunk: excitation, then each voice's glide, input ramp,
// DC blocker and model, its guarded sum into the wet buffers, and last the
// saturation that keeps six ringing voices (and lossless strings) in range.
#include "engine/resonators/ResonatorBank.h"

#include "engine/dsp/OnePole.h"
#include "engine/dsp/Tables.h"
#include "engine/dsp/VectorPaths.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__GNUC__) || defined(__clang__)
    #define VEL_ALWAYS_INLINE __attribute__ ((always_inline))
    #define VEL_FLATTEN __attribute__ ((flatten))
    #define VEL_NEVER_INLINE __attribute__ ((noinline))
#else
    #define VEL_ALWAYS_INLINE
    #define VEL_FLATTEN
    #define VEL_NEVER_INLINE
#endif

namespace vel
{
namespace
{
    // The AVX build wherever the processor has it; tests may choose the other.
    dsplib::AvxChoice vectorChoice;
} // namespace

static_assert (kChunk <= reso::Resonator::kMaxBlock, "a render chunk gets one modal design");

namespace
{
    constexpr float kPipesStructure = 0.58f;
    constexpr float kBarsStructure = 0.82f;

    // Once per chunk of n samples the note moves by this times n of the
    // way: a 30 ms time constant at 48 kHz.
    constexpr float kGlidePerSample = dsplib::onePoleCoefficient (0.030);
    // Per sample: a 5 ms rise of the input gain.
    constexpr float kInputRise = dsplib::onePoleCoefficient (0.005);
    constexpr float kHighestF0 = 0.45f;

    // Peak meters release by this per chunk (about 0.13 s to -20 dB).
    constexpr float kMeterRelease = 0.985f;

    // Saturation: fast attack, release over about a second, so a loud
    // ring is levelled without pumping.
    constexpr float kSaturationDrive = 1.4f;
    constexpr float kEnvelopeAttack = 0.05f;
    constexpr float kEnvelopeRelease = 0.00002f;
    constexpr float kSaturationInput = 0.8f;

    // Whole rows: a clear of a fixed size compiles to a few vector stores,
    // where one of n floats would become a call.
    void clearRows (float (&rows)[kVoiceCount][kChunk]) noexcept
    {
        for (auto& row : rows)
            std::fill_n (row, kChunk, 0.0f);
    }

#if VEL_AVX_PATHS

    // The first Vectors vectors of eight of every row, unrolled: as a loop
    // the compiler turns it into a call of memset per row.
    template <int Vectors>
    VEL_TARGET_AVX inline void clearVectors (float (&rows)[kVoiceCount][kChunk]) noexcept
    {
        const __m256 zero = _mm256_setzero_ps();
    #pragma GCC unroll 6
        for (auto& row : rows)
    #pragma GCC unroll 3
            for (int i = 0; i < Vectors * 8; i += 8)
                _mm256_store_ps (row + i, zero);
    }

    // The rows as far as a chunk of n samples reaches: the models add into
    // its n samples, and the mix reads them in whole vectors of eight.
    VEL_TARGET_AVX inline void clearRowsWide (float (&rows)[kVoiceCount][kChunk], int n) noexcept
    {
        static_assert (kChunk == 24, "three vectors of eight per row");
        if (n > 16)
            clearVectors<3> (rows);
        else if (n > 8)
            clearVectors<2> (rows);
        else
            clearVectors<1> (rows);
    }

    // One step of the saturation envelope on lane 0, as saturate writes it.
    // The coefficient is picked by the sign of x - env, which is positive
    // exactly where x > env; where they are equal the step adds 0 with
    // either coefficient. (x is a magnitude, never -0; a NaN makes the
    // chunk take the voice-by-voice path.)
    VEL_TARGET_AVX inline __m128 followEnvelope (__m128& env, __m128 x, __m128 attack, __m128 release) noexcept
    {
        const __m128 rise = _mm_sub_ss (x, env);
        env = _mm_add_ss (env, _mm_mul_ss (rise, _mm_blendv_ps (attack, release, rise)));
        return env;
    }

    // The envelope through the four samples of x, its values in lane order.
    VEL_TARGET_AVX inline __m128 followFour (__m128& env, __m128 x, __m128 attack, __m128 release) noexcept
    {
        const __m128 e0 = followEnvelope (env, x, attack, release);
        const __m128 e1 = followEnvelope (env, _mm_movehdup_ps (x), attack, release);
        const __m128 e2 = followEnvelope (env, _mm_movehl_ps (x, x), attack, release);
        const __m128 e3 = followEnvelope (env, _mm_permute_ps (x, 0xff), attack, release);
        return _mm_movelh_ps (_mm_unpacklo_ps (e0, e1), _mm_unpacklo_ps (e2, e3));
    }

    // The rational soft clip of saturate, eight samples at once.
    VEL_TARGET_AVX inline __m256 softClipEight (__m256 x, __m256 gain) noexcept
    {
        const __m256 y = _mm256_mul_ps (_mm256_mul_ps (x, gain), _mm256_set1_ps (kSaturationInput));
        const __m256 y2 = _mm256_mul_ps (y, y);
        const __m256 twentySeven = _mm256_set1_ps (27.0f);
        return _mm256_div_ps (_mm256_mul_ps (y, _mm256_add_ps (twentySeven, y2)),
                              _mm256_add_ps (twentySeven, _mm256_mul_ps (_mm256_set1_ps (9.0f), y2)));
    }

    // The mono excitation input of eight samples, (l + r) * 0.5 as the
    // plain loop forms it, for the serial filter to read one by one.
    VEL_TARGET_AVX inline void monoEight (const float* left, const float* right, float* mono) noexcept
    {
        _mm256_store_ps (mono, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (left), _mm256_loadu_ps (right)),
                                              _mm256_set1_ps (0.5f)));
    }

    // Whether voices 1 .. 5 hold the bits of voice 0 in the four floats
    // their conditioning starts from: blocker pole, previous input, previous
    // output and input gain, the first, second, third and sixth of the
    // eight floats from the blocker on (see inputsShared).
    VEL_TARGET_AVX inline bool sameConditioning (const std::array<Voice, kVoiceCount>& voices) noexcept
    {
        const __m256 first = _mm256_loadu_ps (&voices[0].dcBlocker.pole);
        __m256 differ = _mm256_setzero_ps();
    #pragma GCC unroll 5
        for (std::size_t k = 1; k < kVoiceCount; ++k)
            differ = _mm256_or_ps (differ, _mm256_xor_ps (first, _mm256_loadu_ps (&voices[k].dcBlocker.pole)));
        const __m256i fields = _mm256_setr_epi32 (-1, -1, -1, 0, 0, -1, 0, 0);
        return _mm256_testz_si256 (_mm256_castps_si256 (differ), fields) != 0;
    }
#else
    // Never called without the AVX paths; runChunk<true> names them.
    inline void clearRowsWide (float (&rows)[kVoiceCount][kChunk], int) noexcept
    {
        clearRows (rows);
    }

    inline void monoEight (const float* left, const float* right, float* mono) noexcept
    {
        for (int i = 0; i < 8; ++i)
            mono[i] = (left[i] + right[i]) * 0.5f;
    }
#endif

    [[nodiscard]] inline bool isFinite (float x) noexcept
    {
        return std::isfinite (x);
    }

    // Rational soft clip: slope 1 at 0, rising monotonically to exactly 1 at 3.
    [[nodiscard]] inline float softClip (float y) noexcept
    {
        const float y2 = y * y;
        return y * (27.0f + y2) / (27.0f + 9.0f * y2);
    }
} // namespace

ResonatorBank::ResonatorBank() noexcept
{
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t k = 0; k < kVoiceCount; ++k)
        {
            const float* x = s == 1 ? conditioned[0] : conditioned[k];
            auto& strings = stringJobs[s][k];
            strings.string = &voices[k].string;
            strings.x = x;
            strings.out = outRows[k];
            strings.aux = auxRows[k];
            auto& modal = modalJobs[s][k];
            modal.resonator = &voices[k].resonator;
            modal.x = x;
            modal.out = outRows[k];
            modal.aux = auxRows[k];
        }
}

void ResonatorBank::setControl (float newTone, float newDecay, float newPosition, int model) noexcept
{
    // Clamped so the excitation's semitone look-up stays inside its table.
    tone = std::clamp (newTone, 0.0f, 1.0f);
    decay = std::clamp (newDecay, 0.0f, 1.0f);
    position = std::clamp (newPosition, 0.0f, 1.0f);
    currentModel = std::clamp (model, 0, 2);

    // The coefficients follow tone alone; under a steady tone they stand.
    if (tone == excitationTone)
        return;
    excitationTone = tone;
    // 19.2 kHz at tone 1 down to 2^-9 of that (about 37.5 Hz) at tone 0.
    const float s = (tone * (2.0f - tone) - 1.0f) * 108.0f;
    const float f = std::min (0.4f * dsplib::semitoneRatio (s), 0.49f);
    excitation.setCoefficients (f * (3.14159265f + 11.583945f * f * f), 1.25f);
}

bool ResonatorBank::useWideVectors (bool wide) noexcept
{
    return vectorChoice.choose (wide);
}

void ResonatorBank::resetVoices (int model) noexcept
{
    currentModel = std::clamp (model, 0, 2);
    for (auto& voice : voices)
    {
        resetVoice (voice);
        voice.peak = 0.0f;
    }
}

void ResonatorBank::resetVoice (Voice& voice) const noexcept
{
    if (currentModel == 0)
    {
        voice.string.reset();
    }
    else
    {
        voice.resonator.init();
        voice.resonator.resolution = kWorkingModes;
    }
}

void ResonatorBank::decayMeters (float factor) noexcept
{
    for (auto& voice : voices)
        voice.peak *= factor;
}

#if VEL_AVX_PATHS
namespace
{
    using ChunkRows = float[kVoiceCount][kChunk];

    template <int Vectors>
    VEL_TARGET_AVX inline bool mixAndSaturateWide (std::array<Voice, kVoiceCount>& voices, float& envelope,
                                                   const ChunkRows& out, const ChunkRows& aux, float* wetL, float* wetR,
                                                   int n) noexcept
    {
        // mixAndSaturate eight samples to a vector: the same operations in the
        // same order. A chunk takes at most three vectors a channel, so both
        // channels' sums stay in registers while the voices are added one by
        // one, each voice's peak folded as soon as its rows are read; the wet
        // buffers are read once and written once (the last vector through
        // masks), and only when every sum is finite, so that the voice-by-voice
        // path finds them as they were.
        static_assert (Vectors >= 1 && Vectors * 8 <= kChunk, "the rows hold whole vectors of eight");
        constexpr int kLast = Vectors - 1;
        const int count = n - kLast * 8; // 1 .. 8 samples in the last vector
        const __m256i lanes =
            _mm256_castps_si256 (_mm256_cmp_ps (_mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f),
                                                _mm256_set1_ps (static_cast<float> (count)), _CMP_LT_OQ));
        __m256 l[static_cast<std::size_t> (Vectors)], r[static_cast<std::size_t> (Vectors)];
    #pragma GCC unroll 3
        for (int j = 0; j < kLast; ++j)
        {
            l[j] = _mm256_loadu_ps (wetL + 8 * j);
            r[j] = _mm256_loadu_ps (wetR + 8 * j);
        }
        if (count == 8)
        {
            l[kLast] = _mm256_loadu_ps (wetL + 8 * kLast);
            r[kLast] = _mm256_loadu_ps (wetR + 8 * kLast);
        }
        else
        {
            l[kLast] = _mm256_maskload_ps (wetL + 8 * kLast, lanes);
            r[kLast] = _mm256_maskload_ps (wetR + 8 * kLast, lanes);
        }

        const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        float chunkPeaks[kVoiceCount];
    #pragma GCC unroll 6
        for (std::size_t k = 0; k < kVoiceCount; ++k)
        {
            const __m256 leftGain = _mm256_set1_ps (voices[k].leftGain);
            const __m256 rightGain = _mm256_set1_ps (voices[k].rightGain);
            __m256 peak = _mm256_setzero_ps();
    #pragma GCC unroll 3
            for (int j = 0; j < Vectors; ++j)
            {
                // Lanes past n hold 0 in both rows: they add nothing.
                const __m256 v = _mm256_sub_ps (_mm256_load_ps (out[k] + 8 * j), _mm256_load_ps (aux[k] + 8 * j));
                peak = _mm256_max_ps (peak, _mm256_and_ps (v, magnitude));
                l[j] = _mm256_add_ps (l[j], _mm256_mul_ps (v, leftGain));
                r[j] = _mm256_add_ps (r[j], _mm256_mul_ps (v, rightGain));
            }
            // Finite magnitudes (else the chunk is not kept): the order of the
            // maxima does not matter.
            const __m128 four = _mm_max_ps (_mm256_castps256_ps128 (peak), _mm256_extractf128_ps (peak, 1));
            const __m128 two = _mm_max_ps (four, _mm_movehl_ps (four, four));
            chunkPeaks[k] = _mm_cvtss_f32 (_mm_max_ss (two, _mm_movehdup_ps (two)));
            // The sums as they stand after this voice, in registers: left to
            // itself the compiler forms every voice's rows first and keeps
            // them, and the gains, on the stack (with one vector a row there
            // are registers enough for its own order).
            if constexpr (Vectors > 1)
            {
    #pragma GCC unroll 3
                for (int j = 0; j < Vectors; ++j)
                    __asm__("" : "+x"(l[j]), "+x"(r[j]));
            }
        }

        // A non-finite voice leaves a non-finite sum (x - x is then NaN).
        __m256 unordered = _mm256_cmp_ps (_mm256_sub_ps (l[0], l[0]), _mm256_sub_ps (r[0], r[0]), _CMP_UNORD_Q);
    #pragma GCC unroll 3
        for (int j = 1; j < Vectors; ++j)
            unordered = _mm256_or_ps (
                unordered, _mm256_cmp_ps (_mm256_sub_ps (l[j], l[j]), _mm256_sub_ps (r[j], r[j]), _CMP_UNORD_Q));
        if (_mm256_movemask_ps (unordered) != 0)
            return false;

    #pragma GCC unroll 6
        for (std::size_t k = 0; k < kVoiceCount; ++k)
            voices[k].peak = std::max (chunkPeaks[k], voices[k].peak * kMeterRelease);

        const __m256 drive = _mm256_set1_ps (kSaturationDrive);
        const __m256 one = _mm256_set1_ps (1.0f);
        const __m128 attack = _mm_set_ss (kEnvelopeAttack);
        const __m128 release = _mm_set_ss (kEnvelopeRelease);
        __m128 env = _mm_set_ss (envelope);
    #pragma GCC unroll 3
        for (int j = 0; j < Vectors; ++j)
        {
            const bool whole = j < kLast || count == 8;
            const __m256 a = _mm256_mul_ps (l[j], drive);
            const __m256 b = _mm256_mul_ps (r[j], drive);
            const __m256 larger = _mm256_max_ps (_mm256_and_ps (b, magnitude), _mm256_and_ps (a, magnitude));
            const __m256 m = _mm256_max_ps (_mm256_and_ps (_mm256_sub_ps (b, a), magnitude), larger);

            // max (env, 1) as in saturate: env unless env < 1.
            __m256 level;
            if (whole)
            {
                const __m128 low = followFour (env, _mm256_castps256_ps128 (m), attack, release);
                const __m128 high = followFour (env, _mm256_extractf128_ps (m, 1), attack, release);
                level = _mm256_max_ps (one, _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1));
            }
            else
            {
                alignas (32) float values[8];
                alignas (32) float levels[8] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
                _mm256_store_ps (values, m);
                for (int i = 0; i < count; ++i)
                    levels[i] = _mm_cvtss_f32 (followEnvelope (env, _mm_load_ss (values + i), attack, release));
                level = _mm256_max_ps (one, _mm256_load_ps (levels));
            }

            const __m256 gain = _mm256_div_ps (one, level);
            if (whole)
            {
                _mm256_storeu_ps (wetL + 8 * j, softClipEight (l[j], gain));
                _mm256_storeu_ps (wetR + 8 * j, softClipEight (r[j], gain));
            }
            else
            {
                _mm256_maskstore_ps (wetL + 8 * j, lanes, softClipEight (l[j], gain));
                _mm256_maskstore_ps (wetR + 8 * j, lanes, softClipEight (r[j], gain));
            }
        }
        envelope = _mm_cvtss_f32 (env);
        return true;
    }
} // namespace
#endif

template <bool wide>
VEL_ALWAYS_INLINE inline bool ResonatorBank::inputsShared() const noexcept
{
    const Voice& first = voices[0];
#if VEL_AVX_PATHS
    if constexpr (wide)
    {
        // One compare of eight floats per voice where the blocker, note,
        // target and input gain lie one after another as declared (the
        // offsets fold at compile time). Equal bits give equal results
        // just as equal values do.
        const auto offset = [&first] (const float* field) noexcept
        { return reinterpret_cast<const char*> (field) - reinterpret_cast<const char*> (&first.dcBlocker.pole); };
        if (offset (&first.dcBlocker.previousOutput) == 8 && offset (&first.inputGain) == 20
            && offset (&first.leftGain) == 28)
            return sameConditioning (voices);
    }
#endif
    return std::all_of (voices.begin() + 1, voices.end(),
                        [&first] (const Voice& v)
                        { return v.inputGain == first.inputGain && v.dcBlocker == first.dcBlocker; });
}

template <bool wide>
VEL_ALWAYS_INLINE inline void ResonatorBank::runChunk (const float* left, const float* right, float* wetL, float* wetR,
                                                       int n) noexcept
{
    // The excitation low-pass is the one serial chain every voice waits for,
    // so it runs the TwoPoleFilter step in its shorter-chain arrangement:
    //   bp = g h (x - s2) + h s1, lp = g bp + s2,
    //   state1 = 2 bp - s1, state2 = s2 + 2 g bp,
    // equal to the plain step to within float rounding. Locals, because the
    // compiler cannot tell the members from the buffers written here.
    struct Excitation
    {
        float g, h, gh, g2, s1, s2;
        float step (float x) noexcept
        {
            // gh (x - s2) + h s1 formed as h s1 - gh (s2 - x), the same to
            // the bit (s2 - x is exactly -(x - s2)), so that x can be read
            // straight from memory by the subtraction.
            const float bp = h * s1 - gh * (s2 - x);
            const float y = g * bp + s2;
            s1 = (bp + bp) - s1;
            s2 = s2 + g2 * bp;
            return y;
        }
    };
    Excitation filter{ excitation.g,      excitation.h,     excitation.g * excitation.h, excitation.g + excitation.g,
                       excitation.state1, excitation.state2 };

    // Every voice starts from the same input gain and blocker state and sees
    // the same excitation, so their conditioned inputs normally stay equal
    // bit for bit; then one ramp and one blocker serve all six, in the same
    // loop as the excitation so that the two chains overlap. Otherwise the
    // six run side by side, their short chains in flight together.
    const bool shared = inputsShared<wide>();
    if (shared)
    {
        float inputGain = voices[0].inputGain;
        auto blocker = voices[0].dcBlocker;
        float* row = conditioned[0];
        // The rise ends on a value its step rounds back to (just below 1),
        // and from there the gain holds: then the chunk needs no ramp.
        // Eight samples at a time the mono input is formed as a vector and
        // the loop's own steps are spread over eight samples' work.
        const auto run = [&] (auto ramp) VEL_ALWAYS_INLINE
        {
            const auto one = [&] (float x, int i) VEL_ALWAYS_INLINE
            {
                const float excited = filter.step (x);
                if constexpr (decltype (ramp)::value)
                    dsplib::onePoleStep (inputGain, 1.0f, kInputRise);
                row[i] = blocker.step (excited * inputGain);
            };
            int i = 0;
            if constexpr (wide)
            {
                for (; i + 8 <= n; i += 8)
                {
                    alignas (32) float mono[8];
                    monoEight (left + i, right + i, mono);
                    // Read back from memory: left to itself the compiler
                    // forwards the store as a shuffle per sample.
                    __asm__("" : "+m"(mono));
#pragma GCC unroll 8
                    for (int j = 0; j < 8; ++j)
                        one (mono[j], i + j);
                }
            }
            for (; i < n; ++i)
                one ((left[i] + right[i]) * 0.5f, i);
        };
        float next = inputGain;
        dsplib::onePoleStep (next, 1.0f, kInputRise);
        if (next == inputGain)
            run (std::false_type{});
        else
            run (std::true_type{});
        for (std::size_t k = 0; k < kVoiceCount; ++k)
        {
            voices[k].inputGain = inputGain;
            voices[k].dcBlocker = blocker;
        }
    }
    else
    {
        float excitationSignal[kChunk];
        for (int i = 0; i < n; ++i)
            excitationSignal[i] = filter.step ((left[i] + right[i]) * 0.5f);

        float inputGain[kVoiceCount];
        dsplib::DcBlocker blocker[kVoiceCount];
        for (std::size_t k = 0; k < kVoiceCount; ++k)
        {
            inputGain[k] = voices[k].inputGain;
            blocker[k] = voices[k].dcBlocker;
        }
        for (int i = 0; i < n; ++i)
        {
            for (std::size_t k = 0; k < kVoiceCount; ++k)
            {
                dsplib::onePoleStep (inputGain[k], 1.0f, kInputRise);
                conditioned[k][i] = blocker[k].step (excitationSignal[i] * inputGain[k]);
            }
        }
        for (std::size_t k = 0; k < kVoiceCount; ++k)
        {
            voices[k].inputGain = inputGain[k];
            voices[k].dcBlocker = blocker[k];
        }
    }

    // One non-finite input sample would otherwise stay in the filter state
    // and silence every voice for good.
    if (! isFinite (filter.s1) || ! isFinite (filter.s2))
        filter.s1 = filter.s2 = 0.0f;
    excitation.state1 = filter.s1;
    excitation.state2 = filter.s2;

    // The models add into the rows; the mix reads them in whole vectors.
    if constexpr (wide)
    {
        clearRowsWide (outRows, n);
        clearRowsWide (auxRows, n);
    }
    else
    {
        clearRows (outRows);
        clearRows (auxRows);
    }
    const std::size_t jobsFor = shared ? 1 : 0;
    if (currentModel == 0)
    {
        static_assert (kVoiceCount <= DelayString::kMaxJobs, "the strings step together");
        DelayString::Job* jobs = stringJobs[jobsFor];
        for (std::size_t k = 0; k < kVoiceCount; ++k)
            jobs[k].f0 = heldOrGlide (voices[k], n);
        DelayString::processTogether (jobs, kVoiceCount, tone, decay, position, n);
    }
    else
    {
        // In locals: the compiler cannot tell the members from the
        // resonators' fields written here.
        const float structure = currentModel == 1 ? kPipesStructure : kBarsStructure;
        const float brightness = tone * tone;
        const float damping = decay;
        const float at = position;
        for (std::size_t k = 0; k < kVoiceCount; ++k)
        {
            auto& resonator = voices[k].resonator;
            resonator.frequency = heldOrGlide (voices[k], n);
            resonator.structure = structure;
            resonator.brightness = brightness;
            resonator.damping = damping;
            resonator.position = at;
        }
        reso::Resonator::processTogether (modalJobs[jobsFor], kVoiceCount, n);
    }

    if constexpr (wide)
    {
#if VEL_AVX_PATHS
        const bool mixed = n > 16  ? mixAndSaturateWide<3> (voices, envelope, outRows, auxRows, wetL, wetR, n)
                           : n > 8 ? mixAndSaturateWide<2> (voices, envelope, outRows, auxRows, wetL, wetR, n)
                                   : mixAndSaturateWide<1> (voices, envelope, outRows, auxRows, wetL, wetR, n);
        if (mixed)
            return;
#endif
    }
    else if (mixAndSaturate (outRows, auxRows, wetL, wetR, n))
        return;

    for (std::size_t k = 0; k < kVoiceCount; ++k)
        addVoice (voices[k], outRows[k], auxRows[k], wetL, wetR, n);
    saturate (wetL, wetR, n);
}

void ResonatorBank::process (const float* left, const float* right, float* wetL, float* wetR, int n) noexcept
{
#if VEL_AVX_PATHS
    if (vectorChoice.wide())
    {
        processWide (left, right, wetL, wetR, n);
        return;
    }
#endif
    processNarrow (left, right, wetL, wetR, n);
}

VEL_NEVER_INLINE void ResonatorBank::processNarrow (const float* left, const float* right, float* wetL, float* wetR,
                                                    int n) noexcept
{
    for (int offset = 0; offset < n; offset += kChunk)
    {
        const int count = std::min (kChunk, n - offset);
        runChunk<false> (left + offset, right + offset, wetL + offset, wetR + offset, count);
    }
}

#if VEL_AVX_PATHS
// Flattened: the chunk's body and every AVX helper it calls inline into
// this one function (the helpers cannot be forced inline into runChunk,
// which is built without the AVX target).
VEL_TARGET_AVX VEL_FLATTEN void ResonatorBank::processWide (const float* left, const float* right, float* wetL,
                                                            float* wetR, int n) noexcept
{
    for (int offset = 0; offset < n; offset += kChunk)
    {
        const int count = std::min (kChunk, n - offset);
        runChunk<true> (left + offset, right + offset, wetL + offset, wetR + offset, count);
    }
}
#else
void ResonatorBank::processWide (const float* left, const float* right, float* wetL, float* wetR, int n) noexcept
{
    for (int offset = 0; offset < n; offset += kChunk)
    {
        const int count = std::min (kChunk, n - offset);
        runChunk<false> (left + offset, right + offset, wetL + offset, wetR + offset, count);
    }
}
#endif

void ResonatorBank::saturate (float* wetL, float* wetR, int n) noexcept
{
    // The envelope is a recurrence; the divisions of the gain and of the
    // soft clip are not, and run as a second pass the compiler vectorises.
    float level[kChunk];
    float env = envelope;
    for (int i = 0; i < n; ++i)
    {
        const float a = wetL[i] * kSaturationDrive;
        const float b = wetR[i] * kSaturationDrive;
        const float m = std::max ({ std::abs (a), std::abs (b), std::abs (b - a) });
        env += (m - env) * (m > env ? kEnvelopeAttack : kEnvelopeRelease);
        // 1 / max (env, 1) below is 1/env above 1 and exactly 1 otherwise.
        level[i] = std::max (env, 1.0f);
    }
    envelope = env;
    for (int i = 0; i < n; ++i)
    {
        const float gain = 1.0f / level[i];
        wetL[i] = softClip (wetL[i] * gain * kSaturationInput);
        wetR[i] = softClip (wetR[i] * gain * kSaturationInput);
    }
}

bool ResonatorBank::mixAndSaturate (const ChunkRows& out, const ChunkRows& aux, float* wetL, float* wetR,
                                    int n) noexcept
{
#if VEL_SSE2_PATHS
    // The six voices' sums, their peaks, the saturation envelope and the
    // soft clip in one pass, four samples at a time: the envelope is a
    // recurrence that waits on itself, and the vector work of the next four
    // samples fills the wait. Every value is formed with the operations of
    // addVoice and saturate, in their order. A non-finite voice leaves a
    // non-finite sum (x - x is then NaN); then nothing is kept and the
    // voice-by-voice path runs instead.
    const int padded = (n + 3) & ~3;
    alignas (16) float left[kChunk], right[kChunk];
    for (int i = 0; i < n; ++i)
    {
        left[i] = wetL[i];
        right[i] = wetR[i];
    }
    for (int i = n; i < padded; ++i)
        left[i] = right[i] = 0.0f;

    alignas (16) float leftGains[kVoiceCount][4], rightGains[kVoiceCount][4];
    for (std::size_t k = 0; k < kVoiceCount; ++k)
        for (int j = 0; j < 4; ++j)
        {
            leftGains[k][j] = voices[k].leftGain;
            rightGains[k][j] = voices[k].rightGain;
        }

    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 drive = _mm_set1_ps (kSaturationDrive);
    const __m128 input = _mm_set1_ps (kSaturationInput);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 nine = _mm_set1_ps (9.0f);
    const __m128 twentySeven = _mm_set1_ps (27.0f);
    __m128 peaks[kVoiceCount];
    for (auto& peak : peaks)
        peak = _mm_setzero_ps();
    __m128 unordered = _mm_setzero_ps();
    __m128 env = _mm_set_ss (envelope);
    const __m128 release = _mm_set_ss (kEnvelopeRelease);
    const __m128 attackXorRelease = _mm_xor_ps (_mm_set_ss (kEnvelopeAttack), release);

    for (int i = 0; i < padded; i += 4)
    {
        __m128 l = _mm_load_ps (left + i);
        __m128 r = _mm_load_ps (right + i);
        for (std::size_t k = 0; k < kVoiceCount; ++k)
        {
            const __m128 v = _mm_sub_ps (_mm_load_ps (out[k] + i), _mm_load_ps (aux[k] + i));
            peaks[k] = _mm_max_ps (peaks[k], _mm_and_ps (v, magnitude));
            l = _mm_add_ps (l, _mm_mul_ps (v, _mm_load_ps (leftGains[k])));
            r = _mm_add_ps (r, _mm_mul_ps (v, _mm_load_ps (rightGains[k])));
        }
        unordered = _mm_or_ps (unordered, _mm_cmpunord_ps (_mm_sub_ps (l, l), _mm_sub_ps (r, r)));

        // max (x, y) as std::max (x, y) takes it: x unless x < y, NaN included.
        const __m128 a = _mm_mul_ps (l, drive);
        const __m128 b = _mm_mul_ps (r, drive);
        const __m128 larger = _mm_max_ps (_mm_and_ps (b, magnitude), _mm_and_ps (a, magnitude));
        const __m128 m = _mm_max_ps (_mm_and_ps (_mm_sub_ps (b, a), magnitude), larger);

        // The envelope step on lane 0, as the plain loop writes it; the
        // coefficient is picked by bits, release ^ ((attack ^ release) & mask).
        const auto follow = [&env, one, release, attackXorRelease] (__m128 x) noexcept
        {
            const __m128 rising = _mm_cmplt_ss (env, x);
            const __m128 coefficient = _mm_xor_ps (release, _mm_and_ps (rising, attackXorRelease));
            env = _mm_add_ss (env, _mm_mul_ss (_mm_sub_ss (x, env), coefficient));
            return _mm_max_ss (one, env); // max (env, 1): env unless env < 1
        };
        __m128 level = one;
        if (i + 4 <= n)
        {
            const __m128 l0 = follow (m);
            const __m128 l1 = follow (_mm_shuffle_ps (m, m, 0x55));
            const __m128 l2 = follow (_mm_movehl_ps (m, m));
            const __m128 l3 = follow (_mm_shuffle_ps (m, m, 0xff));
            level = _mm_movelh_ps (_mm_unpacklo_ps (l0, l1), _mm_unpacklo_ps (l2, l3));
        }
        else
        {
            alignas (16) float lanes[4];
            alignas (16) float levels[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
            _mm_store_ps (lanes, m);
            for (int j = 0; j < n - i; ++j)
                levels[j] = _mm_cvtss_f32 (follow (_mm_set_ss (lanes[j])));
            level = _mm_load_ps (levels);
        }

        const __m128 gain = _mm_div_ps (one, level);
        const auto clip = [&] (__m128 x) noexcept
        {
            const __m128 y = _mm_mul_ps (_mm_mul_ps (x, gain), input);
            const __m128 y2 = _mm_mul_ps (y, y);
            return _mm_div_ps (_mm_mul_ps (y, _mm_add_ps (twentySeven, y2)),
                               _mm_add_ps (twentySeven, _mm_mul_ps (nine, y2)));
        };
        _mm_store_ps (left + i, clip (l));
        _mm_store_ps (right + i, clip (r));
    }

    if (_mm_movemask_ps (unordered) != 0)
        return false;

    for (std::size_t k = 0; k < kVoiceCount; ++k)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, peaks[k]);
        const float chunkPeak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
        voices[k].peak = std::max (chunkPeak, voices[k].peak * kMeterRelease);
    }
    envelope = _mm_cvtss_f32 (env);
    for (int i = 0; i < n; ++i)
    {
        wetL[i] = left[i];
        wetR[i] = right[i];
    }
    return true;
#else
    (void) out;
    (void) aux;
    (void) wetL;
    (void) wetR;
    (void) n;
    return false;
#endif
}

VEL_ALWAYS_INLINE inline float ResonatorBank::heldOrGlide (Voice& voice, int n) noexcept
{
    // A note on its target would step by nothing and land on the target,
    // and its pitch is the one kept for it. Compared as bits, which costs
    // less than comparing floats: equal bits are equal notes, and the few
    // equal notes with other bits (0 and -0) take the glide, which gives
    // them the same result.
    const auto bits = [] (float x) noexcept { return std::bit_cast<std::uint32_t> (x); };
    if (bits (voice.note) == bits (voice.targetNote) && bits (voice.note) == bits (voice.pitchFor))
        return voice.pitch;
    return glide (voice, n);
}

float ResonatorBank::glide (Voice& voice, int n) noexcept
{
    const float previous = voice.note;
    voice.note += (voice.targetNote - previous) * std::min (kGlidePerSample * static_cast<float> (n), 1.0f);
    // With short chunks the step rounds to nothing while the note is still
    // up to half a cent short (one-sample chunks near the top of the range);
    // landing there keeps every chunk length on the same pitch.
    if (voice.note == previous)
        voice.note = voice.targetNote;
    if (voice.note != voice.pitchFor)
    {
        voice.pitchFor = voice.note;
        voice.pitch = std::min (440.0f * std::exp2 ((voice.note - 69.0f) / 12.0f) / 48000.0f, kHighestF0);
    }
    return voice.pitch;
}

void ResonatorBank::addVoice (Voice& voice, const float* out, const float* aux, float* wetL, float* wetR,
                              int n) noexcept
{
    // One pass forms the voice and its peak: for finite floats the
    // magnitude's bit pattern orders like the value, an integer maximum
    // vectorises where a float one may not, and infinities and NaN have
    // patterns above every finite one, so the same maximum tells whether the
    // chunk is clean without a branch per sample.
    constexpr std::int32_t kLargestFinite = 0x7f7fffff;
    float v[kChunk];
    std::int32_t peakBits = 0;
    for (int i = 0; i < n; ++i)
    {
        v[i] = out[i] - aux[i];
        peakBits = std::max (peakBits, std::bit_cast<std::int32_t> (v[i]) & 0x7fffffff);
    }

    // The samples before the first non-finite one still count.
    const bool finite = peakBits <= kLargestFinite;
    int valid = n;
    if (! finite)
    {
        valid = 0;
        while (isFinite (v[valid]))
            ++valid;
    }

    const float leftGain = voice.leftGain;
    const float rightGain = voice.rightGain;
    for (int i = 0; i < valid; ++i)
        wetL[i] += v[i] * leftGain;
    for (int i = 0; i < valid; ++i)
        wetR[i] += v[i] * rightGain;
    const float chunkPeak = std::bit_cast<float> (peakBits);

    if (! finite)
    {
        // Nothing more of this chunk from this voice; it starts afresh.
        resetVoice (voice);
        voice.peak = 0.0f;
        // A non-finite input leaves the blocker's state non-finite too.
        if (! isFinite (voice.dcBlocker.previousInput) || ! isFinite (voice.dcBlocker.previousOutput))
            voice.dcBlocker.reset();
        return;
    }
    voice.peak = std::max (chunkPeak, voice.peak * kMeterRelease);
}
} // namespace vel
