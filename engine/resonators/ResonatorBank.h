// The six tuned voices that ring the conditioned input along the chord: one
// shared excitation low-pass, per voice a gliding pitch and the resonating
// element of the current model, then a soft saturation of the summed output.
#pragma once

#include "engine/EngineRate.h"
#include "engine/dsp/TwoPoleFilter.h"
#include "engine/resonators/Voice.h"

#include <array>
#include <limits>

namespace vel
{
class ResonatorBank
{
public:
    static constexpr int kWorkingModes = 24;

    ResonatorBank() noexcept;
    ResonatorBank (const ResonatorBank&) = delete;
    ResonatorBank& operator= (const ResonatorBank&) = delete;

    // Per control chunk: excitation filter and voice settings, all 0 .. 1;
    // model 0 strings, 1 pipes, 2 bars.
    void setControl (float tone, float decay, float position, int model) noexcept;

    // Re-initialises every voice for a model (0 strings, 1 pipes, 2 bars)
    // and clears the peak meters. Notes and input gains carry on, so a
    // model switch never restarts the glide.
    void resetVoices (int model) noexcept;

    // Adds the bank's output for one render chunk (n <= kChunk) to wetL/wetR.
    void process (const float* left, const float* right, float* wetL, float* wetR, int n) noexcept;

    // Whether chunks take the AVX path (where the processor has it) or the
    // SSE2 one, which give the same output; returns the choice in effect.
    static bool useWideVectors (bool wide) noexcept;

    // While the bank is skipped the meters fall by this factor per chunk.
    void decayMeters (float factor) noexcept;

    [[nodiscard]] int model() const noexcept { return currentModel; }
    [[nodiscard]] const dsplib::TwoPoleFilter& excitationFilter() const noexcept { return excitation; }
    [[nodiscard]] float saturationEnvelope() const noexcept { return envelope; }

    std::array<Voice, kVoiceCount> voices{};

private:
    // The chunk's body, built once for SSE2 and once more, inside
    // processWide, for AVX, where the mix takes eight samples to a vector.
    template <bool wide>
    void runChunk (const float* left, const float* right, float* wetL, float* wetR, int n) noexcept;
    // process for AVX, its chunks' bodies inlined into one function, and
    // for SSE2; each a function of its own, so that process itself only
    // chooses and sets up no frame.
    void processWide (const float* left, const float* right, float* wetL, float* wetR, int n) noexcept;
    void processNarrow (const float* left, const float* right, float* wetL, float* wetR, int n) noexcept;
    // Moves the voice's note one chunk along its glide; returns f0.
    [[nodiscard]] static float glide (Voice& voice, int n) noexcept;
    // glide() with a short way for a note already on its target.
    [[nodiscard]] static float heldOrGlide (Voice& voice, int n) noexcept;
    // Whether every voice has the input gain and DC blocker of the first.
    template <bool wide>
    [[nodiscard]] bool inputsShared() const noexcept;
    // One row per voice of a chunk's model outputs.
    using ChunkRows = float[kVoiceCount][kChunk];
    // The voices' sum and the saturation of a chunk in one pass; false,
    // changing nothing, when a voice or a sum is not finite (or there is no
    // vector path), and then addVoice and saturate do the work.
    [[nodiscard]] bool mixAndSaturate (const ChunkRows& out, const ChunkRows& aux, float* wetL, float* wetR,
                                       int n) noexcept;
    void addVoice (Voice& voice, const float* out, const float* aux, float* wetL, float* wetR, int n) noexcept;
    void saturate (float* wetL, float* wetR, int n) noexcept;
    void resetVoice (Voice& voice) const noexcept;

    dsplib::TwoPoleFilter excitation;
    // The tone the excitation's coefficients were made for (none yet).
    float excitationTone = std::numeric_limits<float>::quiet_NaN();
    float tone = 0.64f;
    float decay = 0.8f;
    float position = 0.35f;
    int currentModel = 0;
    float envelope = 0.0f;

    // A chunk's rows: each voice's conditioned input (only the first while
    // all six share it) and the models' two outputs. Members, so that the
    // models' jobs, which point into them, are made once (the bank never
    // moves): index 1 for a shared input, 0 for each voice its own.
    alignas (32) ChunkRows conditioned{};
    alignas (32) ChunkRows outRows{};
    alignas (32) ChunkRows auxRows{};
    DelayString::Job stringJobs[2][kVoiceCount]{};
    reso::Resonator::Job modalJobs[2][kVoiceCount]{};
};
} // namespace vel
