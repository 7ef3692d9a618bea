// The bank's render chunk: excitation, then each voice's glide, input ramp,
// DC blocker and model, its guarded sum into the wet buffers, and last the
// saturation that keeps six ringing voices (and lossless strings) in range.
#include "engine/resonators/ResonatorBank.h"

#include "engine/dsp/OnePole.h"
#include "engine/dsp/Tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vel
{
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

    [[nodiscard]] inline bool isFinite (float x) noexcept
    {
        return std::isfinite (x);
    }

    // Rational soft clip: slope 1 at 0, rising monotonically to exactly 1 at 3.
    [[nodiscard]] inline float saturate (float y) noexcept
    {
        const float y2 = y * y;
        return y * (27.0f + y2) / (27.0f + 9.0f * y2);
    }
} // namespace

void ResonatorBank::setControl (float newTone, float newDecay, float newPosition, int model) noexcept
{
    // Clamped so the excitation's semitone look-up stays inside its table.
    tone = std::clamp (newTone, 0.0f, 1.0f);
    decay = std::clamp (newDecay, 0.0f, 1.0f);
    position = std::clamp (newPosition, 0.0f, 1.0f);
    currentModel = std::clamp (model, 0, 2);

    // 19.2 kHz at tone 1 down to 2^-9 of that (about 37.5 Hz) at tone 0.
    const float s = (tone * (2.0f - tone) - 1.0f) * 108.0f;
    const float f = std::min (0.4f * dsplib::semitoneRatio (s), 0.49f);
    excitation.setCoefficients (f * (3.14159265f + 11.583945f * f * f), 1.25f);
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

void ResonatorBank::process (const float* left, const float* right, float* wetL, float* wetR, int n) noexcept
{
    for (int offset = 0; offset < n; offset += kChunk)
    {
        const int count = std::min (kChunk, n - offset);
        processChunk (left + offset, right + offset, wetL + offset, wetR + offset, count);
    }
}

void ResonatorBank::processChunk (const float* left, const float* right, float* wetL, float* wetR, int n) noexcept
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
        float step (float left, float right) noexcept
        {
            const float x = (left + right) * 0.5f;
            const float bp = gh * (x - s2) + h * s1;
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
    float voiceInput[kVoiceCount][kChunk];
    const float* input[kVoiceCount];
    const auto& first = voices[0];
    const bool shared = std::all_of (voices.begin() + 1, voices.end(),
                                     [&first] (const Voice& v)
                                     { return v.inputGain == first.inputGain && v.dcBlocker == first.dcBlocker; });
    if (shared)
    {
        float inputGain = first.inputGain;
        auto blocker = first.dcBlocker;
        for (int i = 0; i < n; ++i)
        {
            const float excited = filter.step (left[i], right[i]);
            dsplib::onePoleStep (inputGain, 1.0f, kInputRise);
            voiceInput[0][i] = blocker.step (excited * inputGain);
        }
        for (std::size_t k = 0; k < kVoiceCount; ++k)
        {
            voices[k].inputGain = inputGain;
            voices[k].dcBlocker = blocker;
            input[k] = voiceInput[0];
        }
    }
    else
    {
        float excitationSignal[kChunk];
        for (int i = 0; i < n; ++i)
            excitationSignal[i] = filter.step (left[i], right[i]);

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
                voiceInput[k][i] = blocker[k].step (excitationSignal[i] * inputGain[k]);
            }
        }
        for (std::size_t k = 0; k < kVoiceCount; ++k)
        {
            voices[k].inputGain = inputGain[k];
            voices[k].dcBlocker = blocker[k];
            input[k] = voiceInput[k];
        }
    }

    // One non-finite input sample would otherwise stay in the filter state
    // and silence every voice for good.
    if (! isFinite (filter.s1) || ! isFinite (filter.s2))
        filter.s1 = filter.s2 = 0.0f;
    excitation.state1 = filter.s1;
    excitation.state2 = filter.s2;

    float out[kVoiceCount][kChunk]{};
    float aux[kVoiceCount][kChunk]{};
    if (currentModel == 0)
    {
        static_assert (kVoiceCount <= DelayString::kMaxJobs, "the strings step together");
        DelayString::Job jobs[kVoiceCount];
        for (std::size_t k = 0; k < kVoiceCount; ++k)
            jobs[k] = { &voices[k].string, glide (voices[k], n), input[k], out[k], aux[k] };
        DelayString::processTogether (jobs, kVoiceCount, tone, decay, position, n);
    }
    else
    {
        reso::Resonator::Job jobs[kVoiceCount];
        for (std::size_t k = 0; k < kVoiceCount; ++k)
        {
            auto& resonator = voices[k].resonator;
            resonator.frequency = glide (voices[k], n);
            resonator.structure = currentModel == 1 ? kPipesStructure : kBarsStructure;
            resonator.brightness = tone * tone;
            resonator.damping = decay;
            resonator.position = position;
            jobs[k] = { &resonator, input[k], out[k], aux[k] };
        }
        reso::Resonator::processTogether (jobs, kVoiceCount, n);
    }

    for (std::size_t k = 0; k < kVoiceCount; ++k)
        addVoice (voices[k], out[k], aux[k], wetL, wetR, n);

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
        wetL[i] = saturate (wetL[i] * gain * kSaturationInput);
        wetR[i] = saturate (wetR[i] * gain * kSaturationInput);
    }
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
