// The editor's texts that depend only on values: the two status lines, the
// synced rate names, the tooltip table and the excite button's press rule.
#include "editor/ExcitePress.h"
#include "editor/StatusLines.h"
#include "editor/Tooltips.h"

#include <gtest/gtest.h>

namespace
{
// Turns a UTF-8 literal into a juce::String, so that the expected texts can hold the dot as byte
// escapes.
juce::String dotted (const char* text)
{
    // The status lines separate their parts with " · " (U+00B7).
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Cases are named and printed by their name field.
template <typename Case>
std::string nameOf (const ::testing::TestParamInfo<Case>& info)
{
    // GoogleTest builds the full test name from this, so the names within one table must differ.
    return info.param.name;
}

// The parameters are floats, as the text functions take plain parameter values and do the rounding
// and clamping themselves.
struct HeadlineCase
{
    const char* name;
    float root, chord, voicing;
    const char* userName;
    const char* expected;
};

[[maybe_unused]] void PrintTo (const HeadlineCase& c, std::ostream* os)
{
    *os << c.name;
}

class Headline : public ::testing::TestWithParam<HeadlineCase>
{
};

// Calls the text function directly, without a processor or an editor, so a failure here lies in
// the wording rules and not in the refresh.
TEST_P (Headline, ComposesNoteChordAndVoicing)
{
    const auto& c = GetParam();
    vel::ui::StatusInputs in;
    in.root = c.root;
    in.chord = c.chord;
    in.voicing = c.voicing;
    in.userName = c.userName;
    EXPECT_EQ (vel::ui::headlineText (in), dotted (c.expected));
}

// The root counts semitones from C4: -1 gives B3, 7 gives G4, and 0.5 rounds up to 1, C#4. Values
// out of range go to the nearest end, so root 40 reads as 12 (C5), chord 99 as 12 (user) and
// voicing -3 as 0 (low). The user name replaces "user" for chord 12 only; chord 11 ignores it.
INSTANTIATE_TEST_SUITE_P (
    Cases, Headline,
    ::testing::Values (HeadlineCase{ "rootZero", 0.0f, 10.0f, 1.0f, "", "C4 minor 9 \xc2\xb7 root" },
                       HeadlineCase{ "rootLowest", -12.0f, 0.0f, 0.0f, "", "C3 octaves \xc2\xb7 low" },
                       HeadlineCase{ "rootHighest", 12.0f, 4.0f, 6.0f, "", "C5 major \xc2\xb7 high" },
                       HeadlineCase{ "sharpRoundsHalfUp", 0.5f, 5.0f, 2.0f, "", "C#4 minor \xc2\xb7 1st inv" },
                       HeadlineCase{ "unnamedUserChord", 7.0f, 12.0f, 5.0f, "", "G4 user \xc2\xb7 spread" },
                       HeadlineCase{ "namedUserChord", -1.0f, 12.0f, 3.0f, "drone", "B3 drone \xc2\xb7 2nd inv" },
                       HeadlineCase{ "nameOnlyForUserChord", 0.0f, 11.0f, 1.0f, "drone", "C4 6/9 \xc2\xb7 root" },
                       HeadlineCase{ "outOfRangeClamped", 40.0f, 99.0f, -3.0f, "", "C5 user \xc2\xb7 low" }),
    nameOf<HeadlineCase>);

// The rows below write whole numbers for the float fields. Braces accept that only because they
// are constants that a float holds exactly.
struct DetailCase
{
    const char* name;
    float model, mode, place, reverbAmount, reverbPlace;
    int looperState;
    float loopSeconds;
    int assigning;
    const char* expected;
};

[[maybe_unused]] void PrintTo (const DetailCase& c, std::ostream* os)
{
    *os << c.name;
}

class Detail : public ::testing::TestWithParam<DetailCase>
{
};

// assigning is 0 when no assignment is pending; 1 and 4 stand for "1a" and "2b" in the prompts
// below.
TEST_P (Detail, ComposesModelExciteLoopAndReverb)
{
    const auto& c = GetParam();
    vel::ui::StatusInputs in;
    in.model = c.model;
    in.touchMode = c.mode;
    in.touchPlace = c.place;
    in.reverbAmount = c.reverbAmount;
    in.reverbPlace = c.reverbPlace;
    in.looperState = c.looperState;
    in.loopSeconds = c.loopSeconds;
    in.assigningLfo = c.assigning;
    EXPECT_EQ (vel::ui::detailText (in), dotted (c.expected));
}

// The reverb part needs an amount above 0.005, so 0.006 shows it and 0.005 does not. Loop time has
// one decimal: 2.46 reads 2.5 and 12.26 reads 12.3. It appears only in mode 1 with a looper state
// other than 0. A pending assignment hides everything else, even a playing loop with reverb. Model
// 7, mode -2 and place 5 are clamped to 2, 0 and 1.
INSTANTIATE_TEST_SUITE_P (
    Cases, Detail,
    ::testing::Values (
        DetailCase{ "plain", 0, 0, 0, 0.0f, 0, 0, 0.0f, 0, "strings \xc2\xb7 bacterio pre" },
        DetailCase{ "reverbJustAbove", 1, 3, 1, 0.006f, 0, 0, 0.0f, 0,
                    "pipes \xc2\xb7 rotazione post \xc2\xb7 reverb pre" },
        DetailCase{ "reverbAtThreshold", 2, 2, 0, 0.005f, 1, 0, 0.0f, 0, "bars \xc2\xb7 ritmo pre" },
        DetailCase{ "reverbPost", 2, 2, 0, 0.3f, 1, 0, 0.0f, 0, "bars \xc2\xb7 ritmo pre \xc2\xb7 reverb post" },
        DetailCase{ "loopEmpty", 0, 1, 0, 0.0f, 0, 0, 3.0f, 0, "strings \xc2\xb7 ciclio pre" },
        DetailCase{ "loopRecording", 0, 1, 0, 0.0f, 0, 1, 2.46f, 0, "strings \xc2\xb7 ciclio pre \xc2\xb7 rec 2.5 s" },
        DetailCase{ "loopDubbing", 0, 1, 1, 0.3f, 0, 2, 4.0f, 0,
                    "strings \xc2\xb7 ciclio post \xc2\xb7 dub 4.0 s \xc2\xb7 reverb pre" },
        DetailCase{ "loopPlaying", 0, 1, 0, 0.0f, 0, 3, 12.26f, 0, "strings \xc2\xb7 ciclio pre \xc2\xb7 play 12.3 s" },
        DetailCase{ "loopStateOnlyInCiclio", 0, 0, 0, 0.0f, 0, 3, 2.0f, 0, "strings \xc2\xb7 bacterio pre" },
        DetailCase{ "assignPrompt1a", 0, 1, 0, 0.3f, 0, 3, 2.0f, 1, "click knobs to assign them to lfo 1a" },
        DetailCase{ "assignPrompt2b", 0, 0, 0, 0.0f, 0, 0, 0.0f, 4, "click knobs to assign them to lfo 2b" },
        DetailCase{ "indexesClamped", 7, -2, 5, 0.0f, 0, 9, 1.0f, 0, "bars \xc2\xb7 bacterio post" }),
    nameOf<DetailCase>);

// A rate from 0 to 1 picks a named division, from the longest to the shortest. One fifteenth is
// already the second name, 0.999 reads the same as 1, and -0.5 is held at the first.
TEST (SyncedDivision, NamesTheDivisionOfARate)
{
    const std::pair<float, const char*> cases[]{ { 0.0f, "8 bars" }, { 1.0f / 15.0f, "4 bars" }, { 0.34f, "1/4 d" },
                                                 { 0.45f, "1/4" },   { 0.999f, "1/32" },         { 1.0f, "1/32" },
                                                 { -0.5f, "8 bars" } };
    for (const auto& [rate, name] : cases)
        EXPECT_EQ (vel::ui::syncedDivisionName (rate), juce::String (name)) << "rate " << rate;
}

// The lookup is exact and case-sensitive: "decay" has a text, "Decay" has none. An unknown key
// gives an empty string, which is why EditorControls spells out the text it expects for "limit".
TEST (Tooltips, KnownKeysHaveTextsAndOthersNone)
{
    EXPECT_EQ (vel::ui::tooltipFor ("decay"), "how long the resonators ring");
    EXPECT_EQ (vel::ui::tooltipFor ("volume"), "output level. above 0 db adds warm drive");
    EXPECT_EQ (vel::ui::tooltipFor ("lfo2Depth"), "how far lfo 2 moves its knobs");
    // LFOs 3 and 4 and the switches take composed tips or none from the table.
    for (const char* key : { "lfo3Morph", "lfo4Rate", "touchOn", "limit", "tzSync", "", "Decay" })
        EXPECT_TRUE (vel::ui::tooltipFor (key).isEmpty()) << key;
}

// Expects an action at each end of the press and not a resulting state, because the rule only
// tells its caller when to switch on or off.
struct PressCase
{
    const char* name;
    bool wasOn;
    double heldMs;
    bool turnsOnAtPress, turnsOffAtRelease;
};

[[maybe_unused]] void PrintTo (const PressCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExcitePressRule : public ::testing::TestWithParam<PressCase>
{
};

// The time is passed in, so the limit can be tested exactly and without sleeping. The start of
// 1000 is arbitrary; the difference between the two calls decides.
TEST_P (ExcitePressRule, LatchesShortClicksAndHoldsFromOff)
{
    const auto& c = GetParam();
    vel::ui::ExcitePress press;
    EXPECT_EQ (press.press (c.wasOn, 1000.0), c.turnsOnAtPress);
    EXPECT_EQ (press.release (1000.0 + c.heldMs), c.turnsOffAtRelease);
}

// The hold begins at exactly 350 ms: from off, 349.9 stays latched and 350 switches off at
// release. From on, the press itself does nothing; a short click switches off at release, and a
// long hold leaves the effect on.
INSTANTIATE_TEST_SUITE_P (Cases, ExcitePressRule,
                          ::testing::Values (PressCase{ "clickFromOffLatchesOn", false, 100.0, true, false },
                                             PressCase{ "clickFromOnTurnsOff", true, 100.0, false, true },
                                             PressCase{ "holdFromOffIsMomentary", false, 500.0, true, true },
                                             PressCase{ "holdFromOnStaysOn", true, 500.0, false, false },
                                             PressCase{ "justBelowHold", false, 349.9, true, false },
                                             PressCase{ "exactlyHold", false, 350.0, true, true }),
                          nameOf<PressCase>);
} // namespace
