// The last step of every render chunk: dry/wet mix, volume with drive above
// 0 dB, DC blocking, the limiter and the final clamp. It also carries the
// wet fade that hides switch changes (its target comes from the glide).
#pragma once

#include "engine/EngineSettings.h"

#include <cstdint>

namespace vel
{
// Every output sample lies within +-this, at 48 kHz and after the rate
// bridge alike.
inline constexpr float kOutputCeiling = 2.0f;

class OutputStage
{
public:
    // Back to the starting state: gain 1, drive 0, mix 1, wet fade 1, limiter
    // and DC blocker at rest.
    void reset() noexcept;

    // n samples at 48 kHz; reads settings.volumeDb, dryWet, limit and
    // wetFadeTarget. Each sample is read before it is written, so an output
    // may share its buffer with its dry or wet input.
    void process (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL, float* outR,
                  int n, const EngineSettings& settings) noexcept;

    [[nodiscard]] float smoothedGain() const noexcept { return gain; }
    [[nodiscard]] float smoothedDrive() const noexcept { return drive; }
    [[nodiscard]] float smoothedMix() const noexcept { return mix; }
    [[nodiscard]] float wetFade() const noexcept { return fade; }
    [[nodiscard]] float limiterEnvelope() const noexcept { return envelope; }

private:
    // Whether the smoothers and the wet fade stand still for this call.
    [[nodiscard]] bool settled (float gainTarget, float driveTarget, float mixTarget, float fadeTarget) const noexcept;
    // process's body, built once for the SSE2 baseline and once more, inside
    // processWide, in the AVX encoding.
    template <bool wide>
    void run (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL, float* outR,
              int n, const EngineSettings& settings) noexcept;
    // Each build a function of its own, so that process only chooses.
    void processWide (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                      float* outR, int n, const EngineSettings& settings) noexcept;
    void processNarrow (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                        float* outR, int n, const EngineSettings& settings) noexcept;
    // Everything but the settled call without drive, which run takes
    // inline: built once for each of run's builds, out of line, so that the
    // common call sets up no more than it needs.
    struct Targets
    {
        float gain, drive, mix, fade;
    };
    template <bool wide>
    void runRest (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL, float* outR,
                  int n, bool limiting, Targets targets) noexcept;
    void restWide (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL, float* outR,
                   int n, bool limiting, Targets targets) noexcept;
    void restNarrow (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                     float* outR, int n, bool limiting, Targets targets) noexcept;
    void processSettled (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                         float* outR, int n, bool limiting) noexcept;
    static constexpr int kMaxSettledBlock = 64;
    // The settled path's recurrences: DC blockers, limiter and clamp.
    void blockAndLimit (const float* left, const float* right, float* outL, float* outR, int n, bool limiting) noexcept;
    // Brings the drive's tanh and slope correction up to the smoothed drive.
    void shapeForDrive (float bias) noexcept;
    // One sample through the drive, the limiter and the clamp: the steps
    // the settled and the moving paths share.
    [[nodiscard]] float driven (float y, float bias, float amount) const noexcept;
    void limitAndClamp (float& yL, float& yR, bool limiting) noexcept;

    float gain = 1.0f;
    float drive = 0.0f;
    float mix = 1.0f;
    float fade = 1.0f;
    float envelope = 0.0f;
    // The two channels' DC blockers (pole kDcPole), left in element 0 and
    // right in element 1, laid out as the vector path holds them, so that
    // a call loads and keeps them whole; the other two elements are spare.
    static constexpr float kDcPole = 0.9995f;
    alignas (16) float blockerIn[4]{};
    alignas (16) float blockerOut[4]{};

    // tanh of the drive bias and the slope correction, kept while the
    // smoothed drive does not move.
    float shapedFor = -1.0f;
    float biasTanh = 0.0f;
    float slopeFix = 1.0f;

    // The volume's gain, kept while the volume setting does not move (it
    // changes at most once per control chunk).
    float gainFor = 0.0f;
    float gainOfVolume = 1.0f;

    // A settled call leaves gain, drive, mix and fade as they were, so
    // the next call with the same volume, mix and fade target is settled
    // too: these are the bits of the settings the last settled call had.
    bool settledLast = false;
    std::uint32_t settledVolume = 0, settledMix = 0, settledFade = 0;
};
} // namespace vel
