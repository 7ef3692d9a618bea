// Chord model: pads the user chord and turns chord, root and voicing into
// six sorted target pitches with fixed equal-power pans.
#include "engine/chords/ChordModel.h"

#include "engine/EngineRate.h"

#include <algorithm>
#include <cstddef>
#include <numbers>

namespace vel
{
static_assert (kVoiceCount == kChordVoices, "the chord model tunes every voice of the bank");

namespace
{
    // Taylor series, exact to double precision on 0..pi/2, so the pan gains
    // are compile-time constants rather than six cos/sin calls per chunk.
    constexpr double seriesCos (double x) noexcept
    {
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 20; ++k)
        {
            term *= -x * x / ((2.0 * k - 1.0) * (2.0 * k));
            sum += term;
        }
        return sum;
    }

    constexpr double seriesSin (double x) noexcept
    {
        double term = x, sum = x;
        for (int k = 1; k < 20; ++k)
        {
            term *= -x * x / ((2.0 * k) * (2.0 * k + 1.0));
            sum += term;
        }
        return sum;
    }

    struct PanGains
    {
        std::array<float, kChordVoices> left{}, right{};
    };

    constexpr PanGains makePanGains() noexcept
    {
        PanGains gains;
        for (std::size_t k = 0; k < kChordVoices; ++k)
        {
            const double angle = static_cast<double> (kPanPositions[k]) * std::numbers::pi / 2.0;
            gains.left[k] = static_cast<float> (seriesCos (angle));
            gains.right[k] = static_cast<float> (seriesSin (angle));
        }
        return gains;
    }

    constexpr PanGains kPanGains = makePanGains();

    // Which of the sorted notes (lowest first) a voicing moves, and by how
    // many semitones.
    struct Voicing
    {
        float shift;
        std::array<bool, kChordVoices> moved;
    };

    constexpr std::array<Voicing, 7> kVoicings{ {
        { -12.0f, { true, true, true, true, true, true } },     // low
        { 0.0f, { false, false, false, false, false, false } }, // root
        { 12.0f, { true, false, false, false, false, false } }, // 1st inv
        { 12.0f, { true, true, false, false, false, false } },  // 2nd inv
        { 12.0f, { true, true, true, false, false, false } },   // 3rd inv
        { 12.0f, { false, true, false, true, false, true } },   // spread
        { 12.0f, { true, true, true, true, true, true } },      // high
    } };

    constexpr float kMiddleC = 60.0f;
} // namespace

std::array<float, kChordVoices> padChord (std::vector<int> notes)
{
    std::sort (notes.begin(), notes.end());
    notes.erase (std::unique (notes.begin(), notes.end()), notes.end());
    if (notes.empty())
        notes.push_back (0);

    const std::size_t n = notes.size();
    std::array<float, kChordVoices> padded{};
    for (std::size_t i = 0; i < padded.size(); ++i)
        padded[i] = static_cast<float> (notes[i % n] + 12 * static_cast<int> (i / n));
    return padded;
}

ChordTargets chordTargets (int chord, int root, int voicing, const std::array<float, kChordVoices>& userChord) noexcept
{
    const int c = std::clamp (chord, 0, kUserChordIndex);

    std::array<float, kChordVoices> values{};
    if (c == kUserChordIndex)
    {
        values = userChord;
    }
    else
    {
        values = kChords[static_cast<std::size_t> (c)];
        values[0] = -12.0f; // every row starts an octave below the root
    }

    // Voicings name notes by rank ("1st" is the lowest), so rank first,
    // then re-sort so the voices stay ordered from the lowest pitch and the
    // pans keep their low-to-high layout.
    std::sort (values.begin(), values.end());
    if (voicing >= 0 && voicing < static_cast<int> (kVoicings.size()))
    {
        const Voicing& v = kVoicings[static_cast<std::size_t> (voicing)];
        for (std::size_t i = 0; i < values.size(); ++i)
            if (v.moved[i])
                values[i] += v.shift;
    }
    std::sort (values.begin(), values.end());

    ChordTargets targets{};
    for (std::size_t k = 0; k < targets.size(); ++k)
    {
        targets[k].note = values[k] + static_cast<float> (root) + kMiddleC;
        targets[k].leftGain = kPanGains.left[k];
        targets[k].rightGain = kPanGains.right[k];
    }
    return targets;
}
} // namespace vel
