// The "strings" voice model: a tuned delay-line loop with a damping FIR and a
// loop low-pass, read at a pick-up point. The bank feeds it one voice input per
// render chunk and takes v = out - aux.
#pragma once

#include "engine/dsp/TwoPoleFilter.h"

#include <array>
#include <bit>
#include <memory>

namespace vel
{
class DelayString
{
public:
    static constexpr int kDelayLength = 2048;
    static constexpr int kDelayMask = kDelayLength - 1;
    // The loop never gets longer than this, so the four Hermite taps stay
    // inside the line together with the sample being written.
    static constexpr float kMaxDelay = 2044.0f;
    static constexpr float kMinDelay = 4.0f;
    static_assert (std::has_single_bit (static_cast<unsigned> (kDelayLength)), "the line is indexed with a mask");
    static_assert (kMaxDelay + 3.0f < static_cast<float> (kDelayLength), "the taps and the write stay apart");

    // Allocates the lane block it keeps for the strings it leads in
    // processTogether.
    DelayString();
    ~DelayString();
    DelayString (const DelayString&) = delete;
    DelayString& operator= (const DelayString&) = delete;

    // Back to the reset values: interpolated delay 48000/220 (a 220 Hz
    // loop), phase 1, the delay line cleared, the loop filter neutral,
    // everything else 0. (The loop keeps no copy of its control values:
    // each chunk's tuning and ramps are made from the arguments.)
    void reset() noexcept;

    // One render chunk: f0 in cycles per sample (already capped at 0.45 by
    // the caller), the control values, n <= 24 samples of voice input x.
    // Adds the string's output into out[] and its pick-up into aux[].
    void process (float f0, float tone, float decay, float position, const float* x, float* out, float* aux,
                  int n) noexcept;

    // process() for several strings at once, each with its own pitch, input
    // and outputs (tone, decay and position are shared, as in the bank).
    // Strings whose loop advances every sample step side by side, four or
    // eight to a vector, so their filter chains overlap instead of waiting
    // on each other; one below the loop rate takes the single-string path.
    // Their tuning searches also run in turn. With n <= 24 and separate
    // out/aux buffers per string, the result equals calling each string's
    // process bit for bit (strings sharing buffers may add in another order).
    // Longer chunks fall back to process() string by string.
    struct Job
    {
        DelayString* string;
        float f0;
        const float* x;
        float* out;
        float* aux;
    };
    static constexpr int kMaxJobs = 8;
    static void processTogether (const Job* jobs, int count, float tone, float decay, float position, int n) noexcept;

    // Chooses eight strings per vector (AVX, where the processor has it; the
    // default there) or four (SSE2) for processTogether. Returns whether
    // eight are in use. Both give the same result.
    static bool useWideVectors (bool wide) noexcept;

private:
    // The per-chunk loop settings that the per-sample loop reads.
    struct Plan
    {
        float ratio;
        float delayIncrement;
        float positionIncrement;
        float compensationIncrement;
    };
    // Everything done once per chunk: tuning, loop coefficients, ramp steps.
    [[nodiscard]] Plan prepare (float f0, float tone, float decay, float position, int n) noexcept;
    // The loop's delay, ratio, damping, brightness, compensation target and
    // low-pass coefficients for string frequency f.
    void setLoop (float f, float tone, float decay) noexcept;
    void run (const Plan& plan, const float* x, float* out, float* aux, int n) noexcept;
    struct Lanes;
    // held: the caller has seen that the lanes hold these strings already.
    static void runLanes (Lanes& lanes, int n, float pickupTarget, bool held) noexcept;
    // The chunk's fields and (with steps) its ramp steps into the lanes, then
    // the inputs of the samples from `from` on; back out, with the outputs of
    // the samples from `from` on.
    static void gatherLanes (Lanes& lanes, int n, float pickupTarget, bool held, bool steps) noexcept;
    // The running values stay in the lanes from chunk to chunk while the same
    // strings step together; holdLanes moves them there, flushLanes back into
    // the strings, and release() is called by every other path that reads or
    // changes a string's running values.
    static void holdLanes (Lanes& lanes) noexcept;
    static void flushLanes (Lanes& lanes) noexcept;
    void release() noexcept;
    // After setLoop on a string the lanes hold: its new loop settings into
    // its lane (or out of the lanes, below the loop rate).
    void holdNewLoop() noexcept;
    static void gatherInputs (Lanes& lanes, int from, int n, int width) noexcept;
    static void scatterLanes (Lanes& lanes, int from, int n) noexcept;
    template <int Groups>
    static void stepLanes (Lanes& lanes, int n) noexcept;
    static void stepLanesWide (Lanes& lanes, int from, int n) noexcept;
    // Eight samples at a time while every string's loop is long enough, a
    // tail of a few samples as one partial group; returns how many samples
    // it took (possibly none), the rest being left to stepLanesWide. Makes
    // the chunk's ramp steps first, towards pickupTarget for the pick-up.
    static int stepLanesBlocked (Lanes& lanes, int n, float pickupTarget) noexcept;

    float interpolatedDelay = 0.0f;
    float interpolatedPosition = 0.0f;
    float compensation = 0.0f;
    float phase = 1.0f;

    float previousOutput = 0.0f;
    float newestOutput = 0.0f;
    float previousPickup = 0.0f;
    float newestPickup = 0.0f;

    std::array<float, kDelayLength> line{};
    int writeIndex = 0;

    float firPrevious1 = 0.0f;
    float firPrevious2 = 0.0f;

    float runningDamping = 0.0f;
    float dampingIncrement = 0.0f;
    float runningBrightness = 0.0f;
    float brightnessIncrement = 0.0f;

    dsplib::TwoPoleFilter loopFilter;

    // The lane block holding this string's running values (the members above
    // are stale while it is set) and the lane they are in, and the block this
    // string keeps for the strings it leads.
    Lanes* heldBy = nullptr;
    int heldLane = 0;
    std::unique_ptr<Lanes> ownLanes;

    // The last tuning search and the f0, tone and decay it was made for.
    float tunedF0 = -1.0f;
    float tunedTone = 0.0f;
    float tunedDecay = 0.0f;
    double tunedFrequency = 0.0;
    // The loop settings made from them (setLoop).
    float loopDelay = 0.0f;
    float loopRatio = 1.0f;
    float loopDamping = 0.0f;
    float loopBrightness = 0.0f;
    float loopCompensation = 0.0f;
};
} // namespace vel
