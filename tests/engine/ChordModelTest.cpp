// The chord model: padding of the user chord, the six target pitches for
// chord, root and voicing, the fixed equal-power pans, and the engine entry
// point that writes them into the voices.
#include "engine/chords/ChordModel.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using Six = std::array<float, 6>;

// Pitches are sums of small floats (12.04 + 12 + 60), so a few ulps at 100.
constexpr float kPitchTolerance = 1e-4f;

// Already the sorted, padded form of 0 4 7, so it can go straight in where a padded chord is
// expected. Cases on built-in chords (0 to 11) pass it too, although their expected pitches don't
// depend on it.
constexpr Six kDefaultUser{ 0.0f, 4.0f, 7.0f, 12.0f, 16.0f, 19.0f };

// Compares pitch only; the gains in the same targets have their own test below. The order matters
// too: voice k must hold the k-th expected pitch.
void expectPitches (const vel::ChordTargets& targets, const Six& expected)
{
    // EXPECT_NEAR doesn't stop at a miss, so one wrong row reports each voice that is off.
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (targets[k].note, expected[k], kPitchTolerance) << "voice " << k;
}

void expectSix (const Six& actual, const Six& expected)
{
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (actual[k], expected[k], kPitchTolerance) << "entry " << k;
}

// The notes go in as a user might give them, in whatever order and number; expected is always six
// entries, in semitones relative to the root.
struct PadCase
{
    const char* name;
    std::vector<int> notes;
    Six expected;
};

// Padding sorts, drops repeats, then repeats the remaining notes an octave higher each round until
// there are six. For 2 and -3 that gives -3 2, then 9 14, then 21 26. With seven distinct notes
// the cut comes after sorting, so the 12 listed first is the one dropped.
TEST (ChordModel, PadChordSortsDropsDuplicatesAndStacksOctaves)
{
    const std::vector<PadCase> cases{
        { "unsorted with a duplicate", { 7, 0, 4, 0 }, { 0, 4, 7, 12, 16, 19 } },
        { "empty reads as note 0", {}, { 0, 12, 24, 36, 48, 60 } },
        { "default triad", { 0, 4, 7 }, { 0, 4, 7, 12, 16, 19 } },
        { "single note", { 5 }, { 5, 17, 29, 41, 53, 65 } },
        { "only duplicates", { 4, 4, 4 }, { 4, 16, 28, 40, 52, 64 } },
        { "negative offsets", { 2, -3 }, { -3, 2, 9, 14, 21, 26 } },
        { "four notes wrap once", { 11, 0, 4, 7 }, { 0, 4, 7, 11, 12, 16 } },
        { "six notes as they are", { 9, 7, 5, 4, 2, 0 }, { 0, 2, 4, 5, 7, 9 } },
        { "seven notes keep the lowest six", { 12, 0, 2, 4, 5, 7, 9 }, { 0, 2, 4, 5, 7, 9 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectSix (vel::padChord (c.notes), c.expected);
    }
}

// user holds six offsets and matters only where chord is 12 or more; expected holds absolute MIDI
// pitches, ascending.
struct TargetCase
{
    const char* name;
    int chord, root, voicing;
    Six user;
    Six expected;
};

// The expected pitches put built-in chords on 48 and the user chord on 60, each plus root. So the
// user chord 0 4 7 starts an octave above the low note of "major".
TEST (ChordModel, TargetsFollowChordRootAndVoicing)
{
    const Six seventhUser{ 19.0f, 0.0f, 7.0f, 4.0f, 16.0f, 11.0f }; // deliberately unsorted
    // Voicing 0 lowers everything an octave and 6 raises it. Voicings 2 to 4 raise the lowest one,
    // two or three notes an octave; 5 raises the second, fourth and sixth. The result is sorted
    // again: major spread goes from 48 60 64 67 72 76 to 48 72 64 79 72 88, listed as 48 64 72 72
    // 79 88. Duplicates made this way stay, since there must be six voices.
    const std::vector<TargetCase> cases{
        { "major, root", 4, 0, 1, kDefaultUser, { 48, 60, 64, 67, 72, 76 } },
        { "major, 1st inv keeps the duplicate", 4, 0, 2, kDefaultUser, { 60, 60, 64, 67, 72, 76 } },
        { "major, 2nd inv", 4, 0, 3, kDefaultUser, { 60, 64, 67, 72, 72, 76 } },
        { "major, 3rd inv", 4, 0, 4, kDefaultUser, { 60, 67, 72, 72, 76, 76 } },
        { "major, spread", 4, 0, 5, kDefaultUser, { 48, 64, 72, 72, 79, 88 } },
        { "fifths, root -12, low", 1, -12, 0, kDefaultUser, { 24, 31, 36, 43, 48, 55 } },
        { "octaves, root 12, high", 0, 12, 6, kDefaultUser, { 72, 72.04f, 84, 96, 96.04f, 108 } },
        { "minor 9, root 3", 10, 3, 1, kDefaultUser, { 51, 63, 66, 70, 73, 77 } },
        { "user chord padded from 7 0 4 0", 12, 0, 1, vel::padChord ({ 7, 0, 4, 0 }), { 60, 64, 67, 72, 76, 79 } },
        { "user chord with no notes", 12, 0, 1, vel::padChord ({}), { 60, 72, 84, 96, 108, 120 } },
        { "user chord is sorted first", 12, -2, 2, seventhUser, { 62, 65, 69, 70, 74, 77 } },
        { "chord above 12 selects the user chord", 13, 0, 1, seventhUser, { 60, 64, 67, 71, 76, 79 } },
        { "chord far above 12 selects the user chord", 1000, 0, 1, seventhUser, { 60, 64, 67, 71, 76, 79 } },
        { "negative chord clamps to octaves", -1, 0, 1, seventhUser, { 48, 48.04f, 60, 72, 72.04f, 84 } },
        { "voicing 7 changes nothing", 4, 0, 7, kDefaultUser, { 48, 60, 64, 67, 72, 76 } },
        { "voicing -1 changes nothing", 4, 0, -1, kDefaultUser, { 48, 60, 64, 67, 72, 76 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectPitches (vel::chordTargets (c.chord, c.root, c.voicing, c.user), c.expected);
    }
}

// Every row in "chord" option order, at root 0 and voicing "root"; a row
// out of place or a mistyped interval shows up here.
TEST (ChordModel, EveryChordRowInOptionOrder)
{
    struct Row
    {
        const char* name;
        Six expected;
    };
    // The index of a row is the chord number passed below, so the order here is part of the test.
    // Chord 12, the user chord, has no fixed row.
    const std::array<Row, 12> rows{ {
        { "octaves", { 48, 48.04f, 60, 72, 72.04f, 84 } },
        { "fifths", { 48, 55, 60, 67, 72, 79 } },
        { "sus2", { 48, 60, 62, 67, 72, 74 } },
        { "sus4", { 48, 60, 65, 67, 72, 77 } },
        { "major", { 48, 60, 64, 67, 72, 76 } },
        { "minor", { 48, 60, 63, 67, 72, 75 } },
        { "major 7", { 48, 60, 64, 67, 71, 76 } },
        { "minor 7", { 48, 60, 63, 67, 70, 75 } },
        { "dom 7", { 48, 60, 64, 67, 70, 76 } },
        { "major 9", { 48, 60, 64, 67, 71, 74 } },
        { "minor 9", { 48, 60, 63, 67, 70, 74 } },
        { "6/9", { 48, 60, 64, 69, 74, 79 } },
    } };
    for (size_t c = 0; c < rows.size(); ++c)
    {
        SCOPED_TRACE (rows[c].name);
        expectPitches (vel::chordTargets (static_cast<int> (c), 0, 1, kDefaultUser), rows[c].expected);
    }
}

// Voice k sits at a fixed pan whatever the chord, with the published
// equal-power gain pair.
TEST (ChordModel, PanGainsAreTheFixedEqualPowerPairs)
{
    // Position runs from 0 at the left to 1 at the right; the gains are the cosine and sine of
    // position times a quarter turn.
    struct Pan
    {
        float position, left, right;
    };
    // Voices alternate left and right of the centre at 0.5 and move outwards. Voice 1 at 0.6 is an
    // angle of 54 degrees, giving 0.588 left and 0.809 right.
    const std::array<Pan, 6> pans{ {
        { 0.425f, 0.78531688f, 0.61909395f },
        { 0.6f, 0.58778518f, 0.80901706f },
        { 0.275f, 0.90814316f, 0.41865978f },
        { 0.75f, 0.38268343f, 0.92387953f },
        { 0.125f, 0.98078525f, 0.19509032f },
        { 0.9f, 0.15643449f, 0.98768836f },
    } };

    // Includes a user chord and a spread voicing, whose sorting changes which note a voice gets;
    // the pan must stay with the voice index.
    const std::array<std::array<int, 3>, 4> settings{ { { 4, 0, 1 }, { 0, 12, 6 }, { 12, -12, 0 }, { 11, 5, 5 } } };
    for (const auto& s : settings)
    {
        SCOPED_TRACE ("chord " + std::to_string (s[0]) + " root " + std::to_string (s[1]) + " voicing "
                      + std::to_string (s[2]));
        const auto targets = vel::chordTargets (s[0], s[1], s[2], kDefaultUser);
        for (size_t k = 0; k < pans.size(); ++k)
        {
            const double angle = static_cast<double> (pans[k].position) * std::numbers::pi / 2.0;
            // Checked against both the written numbers and the formula, so a slip in this table
            // can't pass as a new pan law.
            EXPECT_NEAR (targets[k].leftGain, pans[k].left, 1e-6) << "voice " << k;
            EXPECT_NEAR (targets[k].rightGain, pans[k].right, 1e-6) << "voice " << k;
            EXPECT_NEAR (targets[k].leftGain, std::cos (angle), 1e-6) << "voice " << k;
            EXPECT_NEAR (targets[k].rightGain, std::sin (angle), 1e-6) << "voice " << k;
            const float power = targets[k].leftGain * targets[k].leftGain + targets[k].rightGain * targets[k].rightGain;
            EXPECT_NEAR (power, 1.0f, 1e-6f) << "voice " << k;
        }
    }
}

// The engine entry point copies the targets into the voices and leaves the
// gliding current pitch alone: the bank moves it, not the chord model.
TEST (ChordModel, EngineWritesTargetsWithoutMovingCurrentPitch)
{
    // One engine serves all the settings, so later passes also show that old targets are replaced.
    auto engine = std::make_unique<vel::Engine>();
    // Pads to 2 5 9 14 17 21. With root 7 and voicing 5 the second setting should reach 69 76 84
    // 84 93 100.
    const Six user = vel::padChord ({ 2, 5, 9 });
    const std::array<std::array<int, 3>, 3> settings{ { { 4, 0, 1 }, { 12, 7, 5 }, { 1, -12, 0 } } };

    for (const auto& s : settings)
    {
        SCOPED_TRACE ("chord " + std::to_string (s[0]) + " root " + std::to_string (s[1]) + " voicing "
                      + std::to_string (s[2]));
        // Must be read before the update, or the last check would compare the pitch with itself.
        std::array<float, 6> before{};
        for (size_t k = 0; k < before.size(); ++k)
            before[k] = engine->bank.voices[k].note;

        // updateChordTargets takes no arguments and works from these settings, so they have to be
        // in place before the call.
        engine->settings.chord = s[0];
        engine->settings.root = s[1];
        engine->settings.voicing = s[2];
        engine->settings.userChord = user;
        engine->updateChordTargets();

        // The model itself supplies the expected values here: its pitches are pinned by the tests
        // above, and this one only checks that they arrive in the right voice.
        const auto expected = vel::chordTargets (s[0], s[1], s[2], user);
        for (size_t k = 0; k < expected.size(); ++k)
        {
            const auto& voice = engine->bank.voices[k];
            EXPECT_FLOAT_EQ (voice.targetNote, expected[k].note) << "voice " << k;
            EXPECT_FLOAT_EQ (voice.leftGain, expected[k].leftGain) << "voice " << k;
            EXPECT_FLOAT_EQ (voice.rightGain, expected[k].rightGain) << "voice " << k;
            EXPECT_FLOAT_EQ (voice.note, before[k]) << "voice " << k;
        }
    }
}
} // namespace
