// A stereo plate-style reverb: four diffusing all-passes into a figure-eight
// loop of two modulated branches. Every delay shares one ring of 32768
// 16-bit words, so the whole structure fits in 64 KiB.
#pragma once

#include "engine/dsp/VectorPaths.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace reso
{
class Reverb
{
public:
    static constexpr int kRingSize = 32768;
    static_assert (std::has_single_bit (static_cast<unsigned> (kRingSize)), "the ring is indexed with a mask");

    Reverb();

    // The ring is the reverb's memory; copying it by accident would be a bug.
    Reverb (const Reverb&) = delete;
    Reverb& operator= (const Reverb&) = delete;

    // Empties the ring and puts the write position at 0; the LFOs and the
    // damping states carry on.
    void reset() noexcept;

    // Whether runs of four samples take the AVX build (where the processor
    // has it) or the SSE2 one, which give the same output; returns the
    // choice in effect.
    static bool useWideVectors (bool wide) noexcept;

    // Per control chunk, from the reverb-time parameter (0 .. 1).
    void setTime (float reverbTime) noexcept;
    // Just before each call of process: the crossfade towards the reverb.
    void setAmount (float newAmount) noexcept { amount = newAmount; }

    // In place on one render chunk.
    void process (float* L, float* R, size_t n) noexcept;

    [[nodiscard]] float feedback() const noexcept { return time; }
    [[nodiscard]] float dampingCoefficient() const noexcept { return damping; }
    [[nodiscard]] float currentAmount() const noexcept { return amount; }
    [[nodiscard]] int writePosition() const noexcept { return writePos; }
    // The stored word at an offset from the write position (for tests).
    [[nodiscard]] std::int16_t wordAt (int offset) const noexcept
    {
        return ring[static_cast<std::size_t> (index (offset))];
    }

private:
    struct SineLfo
    {
        // next = c * y0 - y1; double keeps the amplitude from drifting
        // over hours with c this close to 2.
        double c, y1, y0;
        void advance() noexcept
        {
            const double next = c * y0 - y1;
            y1 = y0;
            y0 = next;
        }
    };

    [[nodiscard]] int index (int offset) const noexcept { return (writePos + offset) & (kRingSize - 1); }
    // The longest run: what the two passes of stepFours hand over fits
    // on the stack.
    static constexpr int kRun = 128;

    void processRuns (float* L, float* R, size_t n) noexcept;
    void processRun (float* L, float* R, int m) noexcept;
#if VEL_AVX_PATHS
    // process in the AVX build, and its runs that are not whole eights.
    VEL_TARGET_AVX void processWide (float* L, float* R, size_t n) noexcept;
    VEL_TARGET_AVX void processPadded (float* L, float* R, int m) noexcept;
#endif
    // The first sample after `start` at which some fixed tap passes word 0
    // of the ring (or m): up to there every tap's words run contiguously.
    [[nodiscard]] int wrapFreeEnd (int start, int m) const noexcept;
    // The LFO values in use through a run.
    struct LfoCursor
    {
        int nextStep; // the sample of the run at which the LFOs step next
        float value1, value2;
    };
    void stepLfos (LfoCursor& lfo) noexcept;
    // For a padded eight ending past `end`: an LFO step among its spare
    // samples waits for the call that takes them for real (the spare
    // samples read at the old positions, which leaves no trace).
    [[nodiscard]] static LfoCursor heldPastEnd (const LfoCursor& lfo, int end) noexcept
    {
        return { lfo.nextStep < end ? lfo.nextStep : std::numeric_limits<int>::max(), lfo.value1, lfo.value2 };
    }
    // Where the two modulated reads sit while the LFOs hold (whole and
    // fractional parts of the position), worked out when the LFOs step
    // rather than on every call: the right read follows LFO 1, the left
    // one LFO 2.
    struct SteadyTaps
    {
        int wholeL = 0, wholeR = 0;
        float fractionL = 0.0f, fractionR = 0.0f;
    };
    void placeSteadyTaps() noexcept;
    // The whole structure at sample i of the current run (the write
    // position still where the run began); and four samples side by side
    // from `from` on while four fit before `to` (no fixed tap passing word
    // 0 in between), returning where it stopped.
    void stepOne (float* L, float* R, LfoCursor& lfo, int i) noexcept;
    [[nodiscard]] int stepFours (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept;
    // stepFours' body, built for SSE2 and, as stepFoursWide, for AVX;
    // `flat` as for stepEightsIn.
    template <bool wide, bool flat>
    [[nodiscard]] int stepFoursIn (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept;
    [[nodiscard]] int stepFoursWide (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept;
    // Eight samples side by side (AVX) from `from` while eight fit before
    // `to`, returning where it stopped; stepFoursWide takes what is left.
    [[nodiscard]] int stepEights (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept;
    // stepEights' body; `flat` where every fixed tap's word lies at its
    // offset from one pointer through the whole range.
    // With `partial`, the last eight is one of which only the samples
    // before `to` are real (see stepLastFew). `eights` (where not 0): how
    // many eights to take from the range (at least that many fit), fixed
    // when the steps are built; a partial eight counts as one.
#if VEL_AVX_PATHS
    template <bool flat, bool partial, int eights>
    [[nodiscard]] VEL_TARGET_AVX int stepEightsIn (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept;
    // stepEights for one kind of addressing: picks the step built for the
    // range's count of eights.
    template <bool flat>
    [[nodiscard, gnu::always_inline]] VEL_TARGET_AVX int stepEightsCounted (float* L, float* R, LfoCursor& lfo,
                                                                            int from, int to) noexcept;
    // The last one to seven samples of a run (from .. to) as one whole eight
    // whose spare samples leave no trace: they read silence, their ring
    // words keep what the ring holds, their outputs are dropped and the
    // damping states taken after the last real sample. Needs the fixed taps
    // clear of word 0 through from + 8, and the LFO cursor held past `to`
    // (heldPastEnd).
    VEL_TARGET_AVX void stepLastFew (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept;
    // What stepEights leaves of a run (from .. to, fewer than eight): as a
    // padded eight where it may, else four and what stepOne then takes.
    // Out of line, so that whole eights pay only for the test that skips it.
    [[nodiscard]] int stepLeftOver (float* L, float* R, LfoCursor& lfo, int from, int to) noexcept;
#endif

    std::unique_ptr<std::int16_t[]> ring;
    int writePos = 0;
    // How many samples from writePos on no fixed tap passes word 0 (0:
    // not known, search again).
    int wrapFree = 0;

    SineLfo lfo1{ 1.9999964, 0.49999911, 0.5 }; // about 0.45 Hz
    SineLfo lfo2{ 1.9999987, 0.49999967, 0.5 }; // about 0.27 Hz
    // The LFOs' current values as the reads use them, and their taps.
    float lfoValue1 = 0.5f, lfoValue2 = 0.5f;
    SteadyTaps steady;

    float amount = 0.0f;
    float inputGain = 0.2f;
    float time = 0.4f;
    float diffusion = 0.625f;
    float damping = 0.72f;
    float lowpassL = 0.0f;
    float lowpassR = 0.0f;
};
} // namespace reso
