// reso::Resonator: the modal voice of "pipes" and "bars", a bank of up to 64
// band-pass modes whose tuning stretches with the structure, whose quality
// follows the damping and whose weights follow the excitation position.
#pragma once

#include "engine/dsp/TwoPoleFilter.h"

#include <cstdint>

namespace reso
{
namespace kernels
{
    struct Design;
    struct Lanes;
    struct SharedBlock;
} // namespace kernels

class Resonator
{
public:
    static constexpr int kMaxModes = 64;
    // The largest block one design covers; longer calls are split into
    // pieces of this size, each with its own design and position ramp.
    static constexpr int kMaxBlock = 24;

    Resonator() noexcept { init(); }

    Resonator (const Resonator&) = delete;
    Resonator& operator= (const Resonator&) = delete;

    // The resonator's reset: frequency 220 Hz, structure 0.25, brightness
    // 0.5, position 0.999, damping 0.3, all 64 modes, every filter neutral
    // with empty state.
    void init() noexcept;

    // Designs the modes from the fields below, then rings x through them.
    // ADDS the even-numbered modes into out and the odd-numbered ones into
    // aux (the voice plays out - aux). x is scaled by 1/8 on the way in.
    void process (const float* x, float* out, float* aux, int n) noexcept;

    // process() for several resonators at once, each with its own input and
    // outputs. Their modes are independent, so stepping them side by side keeps the
    // processor busy where one resonator alone would wait on its own
    // filter chains; the result is the same as calling each one's process.
    struct Job
    {
        Resonator* resonator;
        const float* x;
        float* out;
        float* aux;
    };
    static void processTogether (const Job* jobs, int count, int n) noexcept;

    // The mode count of the last design: modes whose partial lies below
    // 0.49 cycles per sample (pinned ones above are not counted).
    [[nodiscard]] int modeCount() const noexcept { return modes; }

    // Chooses eight modes per vector (AVX, where the processor has it; the
    // default there) or four (SSE2). Returns whether eight are in use. Both
    // give the same sound to within float rounding.
    static bool useWideVectors (bool wide) noexcept;

    // One mode's record, assembled from the arrays below.
    [[nodiscard]] dsplib::TwoPoleFilter filter (int index) const noexcept;

    float frequency;        // cycles per sample
    float structure;        // 0 .. 1: stiffness of the partial series
    float brightness;       // 0 .. 1: how slowly the upper modes lose quality
    float position;         // 0 .. 1: excitation point, sets the mode weights
    float previousPosition; // where the last chunk's position ramp ended
    float damping;          // 0 .. 1: four decades of quality
    std::int32_t resolution;

    // The 64 TwoPoleFilter records, stored field by field so that
    // neighbouring modes step together in one vector. g, r and h are written
    // by the design at the start of every block.
    struct Filters
    {
        alignas (16) float g[kMaxModes];
        alignas (16) float r[kMaxModes];
        alignas (16) float h[kMaxModes];
        alignas (16) float state1[kMaxModes];
        alignas (16) float state2[kMaxModes];
        // From g and h: g h and 2 g, the factors of the step as the kernels
        // arrange it.
        alignas (16) float gh[kMaxModes];
        alignas (16) float g2[kMaxModes];
        // From the tuning, kept for the designs while the frequency holds:
        // each mode's partial (cycles per sample) and g squared.
        alignas (16) float partial[kMaxModes];
        alignas (16) float gSquared[kMaxModes];
    } filters;

    // The most resonators one pass steps side by side; processTogether
    // takes larger groups in turns.
    static constexpr int kMaxTogether = 8;

private:
    // The designs of every member whose inputs moved, the per-mode part
    // for all of them in one pass.
    static void designTogether (Resonator* const* members, int count) noexcept;
    // The stretch and tuning for count modes, each redone where its inputs
    // moved.
    void tune (int count) noexcept;
    void retune (int count) noexcept;
    // Whether this quality series is the one r needs for count modes.
    [[nodiscard]] bool seriesFits (const Resonator& r, int count) const noexcept;
    void workOutSeries (int count) noexcept;
    // The resonator holding the quality series this one needs: itself, one
    // of the others, or itself once it has worked the series out.
    [[nodiscard]] const Resonator* findSeries (const Resonator* const* others, int otherCount, int count) noexcept;
    // processTogether's block for a group whose members share one input and
    // every control but the frequency, as the bank's voices do: the quality
    // series, the weight rows and the scaled input are worked out once for
    // all. Returns false, having done nothing, for any other group.
    static bool stepUniform (const Job* members, int count, int offset, int n, int width) noexcept;
    // Whether the design's inputs moved since it was last worked out; if so,
    // records the new ones.
    [[nodiscard]] bool designMoved (int modeCount) noexcept;
    // designMoved for a shared block, which also tunes where that is due and
    // sizes the block where the tuning or the vector width moved.
    [[nodiscard]] bool redesign (int modeCount, int width) noexcept;
    // The block's active modes and lanes stepped.
    void sizeBlock (int width) noexcept;
    // The weights of a position that holds still, as the block's rows.
    void holdWeights() noexcept;
    // Rows of weights for the ramp from the previous position to this one,
    // for every mode the resolution allows.
    void workOutRows (int n, int width) noexcept;
    void workOutRows (float from, float step, int n, int lanes) noexcept;
    // The weights of a position that holds still for lanes lanes, zeros
    // after them: one row that serves a whole shared block.
    [[nodiscard]] const float* sharedWeights (int lanes) noexcept;
    // The block's lanes and weights; others are resonators that began the
    // same block earlier, whose weight rows may be shared.
    void beginBlock (int n, int width, const Resonator* const* others, int otherCount) noexcept;
    // Steps the lanes of a block, silencing the tails the kernels leave
    // unmasked around it.
    static void stepBlock (Resonator* const* resonators, int count, const kernels::Lanes* lanes, int stepped, int n,
                           int widest) noexcept;
    // Lanes stepped past the active modes, where the kernels do not mask
    // them: silence (no state, no input) saves their states and clears them
    // for the block, otherwise they are put back.
    void silenceTail (bool silence) noexcept;

    int modes = 0;

    // The inputs r, h and g h were last worked out for: while they hold, the
    // design is skipped.
    bool designed = false;
    float designedFrequency = 0.0f;
    float designedStructure = 0.0f;
    float designedBrightness = 0.0f;
    float designedDamping = 0.0f;
    int designedCount = 0;

    // The parts of the design, each kept while its inputs hold: each mode's
    // stretch (from the structure), its partial and g squared (from the
    // frequency and the stretch), and its quality (from structure,
    // brightness and damping), with the inputs they were worked out for.
    bool stretchValid = false;
    float stretchStructure = 0.0f;
    int stretchCount = 0;
    alignas (16) float seriesStretch[kMaxModes]{};

    bool tuned = false;
    float tunedFrequency = 0.0f;

    bool seriesValid = false;
    float seriesStructure = 0.0f;
    float seriesBrightness = 0.0f;
    float seriesDamping = 0.0f;
    int seriesCount = 0;
    alignas (16) float seriesQuality[kMaxModes]{};

    // The weights of a position that holds still, kept while it does.
    bool weighted = false;
    float weightedPosition = 0.0f;
    int weightedModes = 0;
    alignas (16) float weights[kMaxModes]{};

    // The current block: modes that run (a multiple of two), lanes stepped
    // (rounded up to the vector width), the weight rows and their stride,
    // the states of stepped lanes that do not run, and the lane sums (four
    // or eight lanes wide, as the path in use steps them).
    int blockActive = 0;
    int blockLanes = 0;
    int sizedWidth = 0; // the vector width blockLanes was rounded to
    int rowLanes = 0;   // lanes the moving-position rows were worked out for
    const float* blockRows = nullptr;
    int blockStride = 0;
    float blockRampFrom = 0.0f;
    float blockRampTo = 0.0f;
    int blockLength = 0;
    float keep1[kMaxModes]{};
    float keep2[kMaxModes]{};
    float keepGh[kMaxModes]{};
    alignas (16) float rows[kMaxBlock][kMaxModes]{};
    bool blockSilenced = false;
    alignas (32) float sums[kMaxBlock * 8]{}; // per sample one row of the vector width
};
} // namespace reso
