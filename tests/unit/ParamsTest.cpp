// The parameter layout as a host sees it: order, IDs, names, kinds, ranges,
// defaults and the texts shown for values, plus the lookup tables and name
// functions that go with the parameters.
#include "core/Params.h"
#include "kit/ui/BareProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace id = vel::params::id;

// The smallest processor that holds the layout in a value tree state, so
// the tests reach the parameters through the same objects a host does.
class LayoutHost : public vorla::ui::BareProcessor
{
public:
    // The value tree state registers the parameters with the processor passed as its first
    // argument, which is why getParameters() on this host returns the same objects that state
    // looks up by ID. The nullptr means no undo manager.
    LayoutHost()
        : BareProcessor ("layout")
        , state (*this, nullptr, "state", vel::params::createLayout())
    {
    }

    juce::AudioProcessorValueTreeState state;
};

// JUCE's plain const char* constructor is meant for ASCII, so text with bytes above 127, such as
// the infinity sign, has to be wrapped as UTF-8 before it can be compared with what a parameter
// shows.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

enum class Kind
{
    floating,
    integer,
    choice,
    boolean
};

// Gives the failure message in the layout test a word in place of a bare enum number.
const char* kindName (Kind kind)
{
    switch (kind)
    {
        case Kind::floating:
            return "float";
        case Kind::integer:
            return "int";
        case Kind::choice:
            return "choice";
        case Kind::boolean:
            return "bool";
    }
    // The switch has no default, so a compiler can warn when a new Kind lacks a case. This line is
    // reached just for a value outside the enum.
    return "?";
}

// Tells the kinds apart by trying the JUCE parameter classes in turn. Boolean is the fallback and
// not a check of its own: a null pointer or some other parameter class would also come back as
// boolean, so the caller rules out null first.
Kind kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
        return Kind::floating;
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
        return Kind::integer;
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return Kind::choice;
    return Kind::boolean;
}

// One expected parameter in plain units, not normalised ones. For a choice, start and end are the
// first and last option index, so the thirteen chords run from 0 to 12 and the default 9 is the
// tenth option.
struct LayoutRow
{
    std::string id;
    std::string name;
    Kind kind;
    float start;
    float end;
    float defaultValue;
    // 1 is a linear range, so a row names a skew just when it differs; volume, with 1.6, is the
    // one that does.
    float skew = 1.0f;
};

// The layout as the product defines it, written out independently of the
// code under test; the LFO rows are generated from their page names.
std::vector<LayoutRow> expectedLayout()
{
    std::vector<LayoutRow> rows{
        { "chord", "chord", Kind::choice, 0, 12, 9 },
        { "root", "root", Kind::integer, -12, 12, 0 },
        { "voicing", "voicing", Kind::choice, 0, 6, 1 },
        { "model", "model", Kind::choice, 0, 2, 0 },
        { "tone", "tone", Kind::floating, 0, 1, 0.64f },
        { "decay", "decay", Kind::floating, 0, 1, 0.8f },
        { "position", "position", Kind::floating, 0, 1, 0.35f },
        { "inFilter", "input filter", Kind::floating, -1, 1, 0 },
        { "touchMode", "excite mode", Kind::choice, 0, 3, 0 },
        { "touchPlace", "excite placement", Kind::choice, 0, 1, 0 },
        { "touchOn", "excite on", Kind::boolean, 0, 1, 0 },
        { "tzGrain", "grain", Kind::floating, 0, 1, 0.62f },
        { "tzRate", "grain rate", Kind::floating, 0, 1, 0.5f },
        { "tzMix", "excite mix", Kind::floating, 0, 1, 0.7f },
        { "tzSync", "grain sync", Kind::boolean, 0, 1, 0 },
        { "lpDirection", "direction", Kind::floating, 0, 1, 0.75f },
        { "lpSpeed", "speed", Kind::floating, 0, 1, 0.5f },
        { "lpLevel", "loop level", Kind::floating, 0, 1, 0.8f },
        { "rhPattern", "pattern", Kind::choice, 0, 11, 0 },
        { "rhTempo", "tempo", Kind::floating, 0, 1, 0 },
        { "rhLevel", "drums", Kind::floating, 0, 1, 0.6f },
        { "shIntensity", "intensity", Kind::floating, 0, 1, 0.55f },
        { "shRate", "rate", Kind::floating, 0, 1, 0.62f },
        { "shMix", "rotazione mix", Kind::floating, 0, 1, 1.0f },
        { "reverbPlace", "reverb placement", Kind::choice, 0, 1, 1 },
        { "reverbAmount", "reverb", Kind::floating, 0, 1, 0.3f },
        { "reverbTime", "reverb time", Kind::floating, 0, 1, 0.55f },
        { "dryWet", "dry/wet", Kind::floating, 0, 1, 1.0f },
        { "volume", "volume", Kind::floating, -36, 6, 0, 1.6f },
        { "limit", "limit", Kind::boolean, 0, 1, 1 },
    };

    // Indexed by LFO number minus one, so lfo2 is page "2a" and lfo3 is page "1b". The default
    // rates below follow the same order.
    const char* pages[]{ "1a", "2a", "1b", "2b" };
    const float rates[]{ 0.34f, 0.45f, 0.26f, 0.52f };
    // Four rows for each LFO, kept together: n = 2 gives lfo3Morph, lfo3Rate, lfo3Sync and
    // lfo3Depth, named "lfo 1b shape" and so on, with 0.26 as the default rate.
    for (int n = 0; n < 4; ++n)
    {
        const std::string lfo = "lfo" + std::to_string (n + 1);
        const std::string name = std::string ("lfo ") + pages[n] + " ";
        rows.push_back ({ lfo + "Morph", name + "shape", Kind::floating, 0, 1, 0 });
        rows.push_back ({ lfo + "Rate", name + "rate", Kind::floating, 0, 1, rates[n] });
        rows.push_back ({ lfo + "Sync", name + "sync", Kind::boolean, 0, 1, 0 });
        rows.push_back ({ lfo + "Depth", name + "depth", Kind::floating, -1, 1, 0.5f });
    }
    // The unipolar switches follow after the last LFO's block and so need a loop of their own.
    // Pushing them in the loop above would move the rows from lfo2Morph on, and the layout test
    // compares by position. With the 30 fixed rows and the 16 above, these four bring the table to
    // 50.
    for (int n = 0; n < 4; ++n)
        rows.push_back ({ "lfo" + std::to_string (n + 1) + "Uni", std::string ("lfo ") + pages[n] + " unipolar",
                          Kind::boolean, 0, 1, 0 });
    return rows;
}

// Looks a parameter up by ID and throws when there is none, so a wrong ID fails the test with the
// ID in the message. A gtest ASSERT can't be used here, because it needs a function that returns
// void. The reference is good for as long as the host lives.
juce::RangedAudioParameter& parameterOf (LayoutHost& host, const char* paramId)
{
    auto* p = host.state.getParameter (paramId);
    if (p == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + paramId);
    return *p;
}
} // namespace

// Walks the expected table, the processor's parameter list and kAllIds side by side by index, so
// an inserted, removed or swapped parameter shows up as a mismatch from that position on.
TEST (ParameterLayout, MatchesTheTableInOrderWithNamesKindsRangesAndDefaults)
{
    LayoutHost host;
    const auto& parameters = host.getParameters();
    const auto rows = expectedLayout();

    // Both size checks have to stop the test on failure, since the loop below uses one index for
    // three lists.
    ASSERT_EQ (parameters.size(), (int) rows.size());
    ASSERT_EQ (rows.size(), vel::params::kAllIds.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // Adds the position, counted from 1, and the ID to any failure in this pass; the first row
        // reads "#1 chord".
        SCOPED_TRACE (testing::Message() << "#" << (i + 1) << " " << row.id);

        // The processor hands out base class pointers. The ID, the range and the conversion to
        // plain units need the ranged class, so the cast is checked before anything else is read.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID.toStdString(), row.id);
        EXPECT_STREQ (vel::params::kAllIds[i], row.id.c_str());
        // JUCE uses the version hint when it orders parameters for Audio Units, so changing it on
        // an existing parameter can change the order there.
        EXPECT_EQ (withId->getVersionHint(), 1);
        // The argument is a maximum length; 100 is well above the longest expected name, so
        // nothing is cut off.
        EXPECT_EQ (withId->getName (100).toStdString(), row.name);

        const Kind kind = kindOf (withId);
        EXPECT_EQ (kind, row.kind) << "kind is " << kindName (kind) << ", expected " << kindName (row.kind);

        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        // An interval of 0 means a continuous range. The other kinds move in whole steps, so the
        // check is limited to floats.
        if (row.kind == Kind::floating)
        {
            EXPECT_FLOAT_EQ (range.interval, 0.0f);
        }

        // getDefaultValue() is normalised, so it is converted back to plain units before it is
        // compared with the table. For volume, 0 dB is stored as about 0.781 and comes back
        // through the inverse power, which can cost a little float precision.
        const float defaultPlain = withId->convertFrom0to1 (withId->getDefaultValue());
        // Scaled with the width of the range, because a rounding error in the normalised value
        // grows by that factor: 1e-6 for a 0 to 1 knob, 4.2e-5 for the 42 dB of volume.
        const float tolerance = 1.0e-6f * (row.end - row.start);
        EXPECT_NEAR (defaultPlain, row.defaultValue, tolerance);
        // The live value starts at the default too.
        EXPECT_NEAR (host.state.getRawParameterValue (row.id)->load(), row.defaultValue, tolerance);
    }
}

// Checks the curve itself, where the layout test checks just the skew number. At 0 dB the knob
// stands at (36 / 42) ^ 1.6, about 0.78, so cuts take the lower 78 percent and the 6 dB above zero
// the rest.
TEST (ParameterLayout, VolumeIsSkewedSoTheRangeBelowZeroGetsMostOfTheKnob)
{
    LayoutHost host;
    auto& volume = parameterOf (host, id::volume);

    // normalised = ((dB + 36) / 42) ^ 1.6
    for (float dB : { -36.0f, -24.0f, -12.0f, 0.0f, 3.0f, 6.0f })
    {
        // Worked out in double so that the expected side adds next to no rounding of its own. For
        // -12 dB it is (24 / 42) ^ 1.6, about 0.408.
        const double expected = std::pow (((double) dB + 36.0) / 42.0, 1.6);
        EXPECT_NEAR (volume.convertTo0to1 (dB), expected, 1.0e-6) << dB << " dB";
    }
}

TEST (ParameterLayout, ChoiceParametersOfferTheirOptionsInOrder)
{
    LayoutHost host;
    struct Case
    {
        const char* paramId;
        std::vector<std::string> options;
    };
    // An option's position is its plain value, so the order matters as much as the wording: moving
    // an entry would change what an already stored index selects.
    const Case cases[]{
        { id::chord,
          { "octaves", "fifths", "sus2", "sus4", "major", "minor", "major 7", "minor 7", "dom 7", "major 9", "minor 9",
            "6/9", "user" } },
        { id::voicing, { "low", "root", "1st inv", "2nd inv", "3rd inv", "spread", "high" } },
        { id::model, { "strings", "pipes", "bars" } },
        { id::touchMode, { "bacterio", "ciclio", "ritmo", "rotazione" } },
        { id::touchPlace, { "pre", "post" } },
        { id::reverbPlace, { "pre", "post" } },
        { id::rhPattern,
          { "four", "halftime", "break", "boom bap", "dembow", "electro", "bossa", "shuffle", "motorik", "sparse",
            "hats", "euclid" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paramId);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameterOf (host, c.paramId));
        ASSERT_NE (choice, nullptr);
        // Has to stop the test on a mismatch, because the loop below indexes the parameter's
        // choices by the expected count.
        ASSERT_EQ (choice->choices.size(), (int) c.options.size());
        for (size_t i = 0; i < c.options.size(); ++i)
            EXPECT_EQ (choice->choices[(int) i].toStdString(), c.options[i]) << "option " << i;
    }

    // The shared name tables are the same lists the choices show.
    const auto sameAs = [&host] (const juce::StringArray& table, const char* paramId)
    { return dynamic_cast<juce::AudioParameterChoice*> (&parameterOf (host, paramId))->choices == table; };
    // The lambda uses its cast without a null check. That holds because these three IDs are also
    // in the cases above, where a failed cast would have ended the test. The comparison is by
    // order and by case.
    EXPECT_TRUE (sameAs (vel::params::kChordNames, id::chord));
    EXPECT_TRUE (sameAs (vel::params::kVoicingNames, id::voicing));
    EXPECT_TRUE (sameAs (vel::params::kPatternNames, id::rhPattern));
}

TEST (ParameterTexts, ValuesShowTheirTexts)
{
    struct Case
    {
        const char* paramId;
        float plain;
        const char* expected; // UTF-8
    };
    const char* infinity = "\xe2\x88\x9e";

    // Many rows sit on either side of a switch. The percent ties are real ones, since 0.125 and
    // 0.375 are exact in binary: 12.5 becomes 12 and 37.5 becomes 38. The grain rates fit 0.25 *
    // 128 ^ x, so 0.76 gives 9.99, still below ten, and shows one decimal as "10.0 hz", while 0.77
    // gives 10.48 and takes the general form. For the LFO shape, 0.029 * 17 is 0.493 and stays at
    // the first name, while 0.0295 * 17 is 0.5015 and moves to the second.
    const Case cases[]{
        // percent, nearest integer with halves to even
        { id::tone, 0.64f, "64" },
        { id::tone, 0.0f, "0" },
        { id::dryWet, 1.0f, "100" },
        { id::position, 0.125f, "12" },
        { id::position, 0.375f, "38" },
        { id::lfo2Depth, -1.0f, "-100" },
        { id::lfo3Depth, -0.125f, "-12" },
        { id::lfo4Depth, 0.5f, "50" },
        // note name of the root
        { id::root, 0.0f, "C4" },
        { id::root, -12.0f, "C3" },
        { id::root, 12.0f, "C5" },
        { id::root, 1.0f, "C#4" },
        { id::root, -1.0f, "B3" },
        { id::root, -5.0f, "G3" },
        { id::root, 11.0f, "B4" },
        // decay
        { id::decay, 0.0f, "off" },
        { id::decay, 0.005f, "off" },
        { id::decay, 0.006f, "1" },
        { id::decay, 0.8f, "80" },
        { id::decay, 0.994f, "99" },
        { id::decay, 0.995f, infinity },
        { id::decay, 1.0f, infinity },
        // input filter
        { id::inFilter, 0.0f, "off" },
        { id::inFilter, 0.02f, "off" },
        { id::inFilter, -0.02f, "off" },
        { id::inFilter, 0.03f, "hp 23 hz" },
        { id::inFilter, 0.5f, "hp 200 hz" },
        { id::inFilter, 0.85f, "hp 1.0 khz" },
        { id::inFilter, 0.9064f, "hp 1.3 khz" },
        { id::inFilter, 1.0f, "hp 2.0 khz" },
        { id::inFilter, -0.5f, "lp 2.8 khz" },
        { id::inFilter, -0.9f, "lp 592 hz" },
        { id::inFilter, -1.0f, "lp 400 hz" },
        // grain length
        { id::tzGrain, 0.62f, "smooth 0.23 s" },
        { id::tzGrain, 0.5f, "smooth 0.10 s" },
        { id::tzGrain, 0.4f, "plucky 0.20 s" },
        { id::tzGrain, 0.25f, "plucky 0.55 s" },
        { id::tzGrain, 0.15f, "plucky 1.1 s" },
        { id::tzGrain, 0.0f, "plucky 3.0 s" },
        { id::tzGrain, 1.0f, "smooth 3.0 s" },
        // grain rate: one decimal below 10 hz, then the general form
        { id::tzRate, 0.5f, "2.8 hz" },
        { id::tzRate, 0.7f, "7.5 hz" },
        { id::tzRate, 0.76f, "10.0 hz" },
        { id::tzRate, 0.77f, "10.4831 hz" },
        { id::tzRate, 0.8f, "12.1257 hz" },
        { id::tzRate, 0.9f, "19.6983 hz" },
        { id::tzRate, 1.0f, "32 hz" },
        // loop direction and speed
        { id::lpDirection, 0.0f, "rev" },
        { id::lpDirection, 0.49f, "rev" },
        { id::lpDirection, 0.5f, "fwd" },
        { id::lpDirection, 1.0f, "fwd" },
        { id::lpSpeed, 0.0f, "0.50x" },
        { id::lpSpeed, 0.25f, "0.71x" },
        { id::lpSpeed, 0.5f, "1.00x" },
        { id::lpSpeed, 1.0f, "2.00x" },
        // drum tempo
        { id::rhTempo, 0.0f, "host" },
        { id::rhTempo, 0.009f, "host" },
        { id::rhTempo, 0.01f, "52 bpm" },
        { id::rhTempo, 0.5f, "135 bpm" },
        { id::rhTempo, 1.0f, "220 bpm" },
        // rotation rate
        { id::shRate, 0.5f, "still" },
        { id::shRate, 0.505f, "still" },
        { id::shRate, 0.52f, "up 0.02 hz" },
        { id::shRate, 0.62f, "up 0.07 hz" },
        { id::shRate, 0.9f, "up 1.1 hz" },
        { id::shRate, 1.0f, "up 3.0 hz" },
        { id::shRate, 0.25f, "down 0.24 hz" },
        { id::shRate, 0.1f, "down 1.1 hz" },
        { id::shRate, 0.0f, "down 3.0 hz" },
        // reverb time
        { id::reverbTime, 0.55f, "55" },
        { id::reverbTime, 0.984f, "98" },
        { id::reverbTime, 0.985f, infinity },
        { id::reverbTime, 1.0f, infinity },
        // volume
        { id::volume, -36.0f, "-36.0 db" },
        { id::volume, -12.0f, "-12.0 db" },
        { id::volume, 0.0f, "0.0 db" },
        { id::volume, 0.04f, "0.0 db" },
        { id::volume, 0.1f, "+0.1 drive" },
        { id::volume, 3.5f, "+3.5 drive" },
        { id::volume, 6.0f, "+6.0 drive" },
        // LFO shape: the nearest of the eighteen names, halves up
        { id::lfo1Morph, 0.0f, "sine" },
        { id::lfo1Morph, 0.029f, "sine" },
        { id::lfo2Morph, 0.0295f, "triangle" },
        { id::lfo3Morph, 0.5f, "rise" },
        { id::lfo4Morph, 0.97f, "drift" },
        { id::lfo4Morph, 1.0f, "noise" },
        // LFO rate
        { id::lfo1Rate, 0.0f, "0.02 hz" },
        { id::lfo1Rate, 0.25f, "0.20 hz" },
        { id::lfo1Rate, 0.34f, "0.46 hz" },
        { id::lfo2Rate, 0.5f, "2.0 hz" },
        { id::lfo3Rate, 0.75f, "20.0 hz" },
        { id::lfo3Rate, 0.9f, "79.6 hz" },
        { id::lfo4Rate, 0.95f, "126.191 hz" },
        { id::lfo4Rate, 1.0f, "200 hz" },
        // choices show their option, switches the framework's own text
        { id::chord, 9.0f, "major 9" },
        { id::chord, 12.0f, "user" },
        { id::voicing, 5.0f, "spread" },
        { id::model, 2.0f, "bars" },
        { id::touchMode, 3.0f, "rotazione" },
        { id::touchPlace, 1.0f, "post" },
        { id::rhPattern, 11.0f, "euclid" },
        { id::limit, 1.0f, "On" },
        { id::tzSync, 0.0f, "Off" },
    };

    LayoutHost host;
    for (const auto& c : cases)
    {
        auto& p = parameterOf (host, c.paramId);
        // getText() takes a normalised value, so the plain one goes through the range and back
        // before it is formatted, as it would from a host. The text must survive the small
        // rounding on that trip: a volume of 0 may return a hair off zero and still has to read
        // "0.0 db". The length 0 must not shorten the text.
        const juce::String shown = p.getText (p.convertTo0to1 (c.plain), 0);
        EXPECT_EQ (shown, utf8 (c.expected))
            << c.paramId << " at " << c.plain << " shows \"" << shown << "\", expected \"" << c.expected << "\"";
    }
}

// Reads the live value of a fresh host instead of passing one in, so a changed default and a
// changed formatter both show up here. The LFO rates fit 0.02 * 10 ^ (4x): the default 0.45 of
// lfo2 gives 1.26, shown as "1.3 hz".
TEST (ParameterTexts, DefaultsShowTheirTexts)
{
    struct Case
    {
        const char* paramId;
        const char* expected;
    };
    const Case cases[]{
        { id::chord, "major 9" },    { id::root, "C4" },
        { id::voicing, "root" },     { id::tzGrain, "smooth 0.23 s" },
        { id::tzRate, "2.8 hz" },    { id::lpSpeed, "1.00x" },
        { id::rhTempo, "host" },     { id::reverbPlace, "post" },
        { id::volume, "0.0 db" },    { id::limit, "On" },
        { id::lfo1Rate, "0.46 hz" }, { id::lfo2Rate, "1.3 hz" },
        { id::lfo3Rate, "0.22 hz" }, { id::lfo4Rate, "2.4 hz" },
        { id::lfo1Depth, "50" },
    };

    LayoutHost host;
    for (const auto& c : cases)
    {
        auto& p = parameterOf (host, c.paramId);
        EXPECT_EQ (p.getCurrentValueAsText(), utf8 (c.expected)) << c.paramId;
    }
}

TEST (ParameterTables, ModTargetIndexComparesStrings)
{
    struct Case
    {
        std::string text;
        int expected;
    };
    // The -1 rows mix real parameters that are not targets with near misses: another case, a
    // trailing space, the empty string and an unknown word. A match must therefore be exact and
    // whole.
    const Case cases[]{
        { "root", 0 },     { "voicing", 1 },    { "tone", 2 },       { "inFilter", 5 },  { "rhPattern", 12 },
        { "volume", 21 },  { "lfo1Morph", 22 }, { "lfo4Depth", 33 }, { "chord", -1 },    { "model", -1 },
        { "touchOn", -1 }, { "tzSync", -1 },    { "limit", -1 },     { "lfo1Sync", -1 }, { "lfo2Uni", -1 },
        { "Tone", -1 },    { "tone ", -1 },     { "", -1 },          { "nothing", -1 },
    };

    for (const auto& c : cases)
    {
        // A copy at another address: the lookup goes by the text, not the pointer.
        const std::string copy = c.text;
        EXPECT_EQ (vel::params::modTargetIndex (copy.c_str()), c.expected) << "\"" << c.text << "\"";
    }
    // Null is a permitted argument and means "no target", so the lookup has to test for it before
    // it compares any text.
    EXPECT_EQ (vel::params::modTargetIndex (nullptr), -1);

    // Every target finds its own position; the sixteen other IDs find none.
    int targets = 0;
    for (const char* paramId : vel::params::kAllIds)
    {
        const int index = vel::params::modTargetIndex (paramId);
        // Index 0 is a real target, root, so the test must include zero; -1 stands for not found.
        if (index >= 0)
        {
            ++targets;
            EXPECT_EQ (vel::params::kModTargets[(size_t) index], paramId);
        }
    }
    // Together with the position check above, the count shows that no entry of the target table is
    // missing from kAllIds: 50 IDs less the sixteen others leaves 34.
    EXPECT_EQ (targets, vel::params::kModTargetCount);
}

// The knob is cut into fifteen equal parts, so the index is rate * 15 rounded down: 0.0666 gives
// 0.999 and stays at 0, 0.0667 gives 1.0005 and moves to 1. A rate of 1 would give 15 and is held
// at 14, and rates outside 0 to 1 go to the nearer end.
TEST (ParameterTables, SyncedRateSelectsItsDivision)
{
    struct Case
    {
        float rate;
        int index;
        const char* name;
    };
    const Case cases[]{
        { 0.0f, 0, "8 bars" }, { 0.0666f, 0, "8 bars" },  { 0.0667f, 1, "4 bars" },
        { 0.5f, 7, "1/8 d" },  { 0.9333f, 13, "1/16 t" }, { 0.934f, 14, "1/32" },
        { 1.0f, 14, "1/32" },  { -0.5f, 0, "8 bars" },    { 1.5f, 14, "1/32" },
    };

    for (const auto& c : cases)
    {
        const int index = vel::params::divisionIndex (c.rate);
        EXPECT_EQ (index, c.index) << "rate " << c.rate;
        // EXPECT_EQ lets the test go on after a wrong index, so the table is read just when the
        // index lies inside it.
        if (index >= 0 && index < vel::params::kDivisionCount)
        {
            EXPECT_STREQ (vel::params::kDivisionNames[(size_t) index], c.name) << "rate " << c.rate;
        }
    }
    // Converting NaN to an integer is undefined in C++, and comparisons with NaN are false, so it
    // can slip through a plain clamp. The lookup has to settle on 0 for it.
    EXPECT_EQ (vel::params::divisionIndex (std::nanf ("")), 0);
}

TEST (ParameterTables, DivisionBeatsAgreeWithTheirNames)
{
    // "N bars" is 4N beats, "1/D" is 4/D; " d" dots (x 1.5), " t" is a triplet (x 2/3).
    double previous = 1.0e9;
    // Rebuilds the beats from the name and compares them with the table. std::stod stops at the
    // first character that is not part of the number, so "8 bars" gives 8 and 32 beats. For "1/8
    // d", substr (2) leaves "8 d", which gives 4 / 8 = 0.5 and, dotted, 0.75.
    for (int i = 0; i < vel::params::kDivisionCount; ++i)
    {
        const std::string name = vel::params::kDivisionNames[(size_t) i];
        double beats = 0.0;
        if (name.find ("bar") != std::string::npos)
            beats = 4.0 * std::stod (name);
        else
            beats = 4.0 / std::stod (name.substr (2));
        // The size test comes first because size() - 2 is unsigned and would wrap round for a name
        // shorter than two characters.
        if (name.size() > 2 && name.substr (name.size() - 2) == " d")
            beats *= 1.5;
        if (name.size() > 2 && name.substr (name.size() - 2) == " t")
            beats *= 2.0 / 3.0;

        EXPECT_NEAR (vel::params::kDivisionBeats[(size_t) i], beats, 1.0e-12) << name;
        // Slower to faster across the knob.
        EXPECT_LT (vel::params::kDivisionBeats[(size_t) i], previous) << name;
        // The comparison is strict, so two equal divisions fail as well. The huge starting value
        // lets the first one pass.
        previous = vel::params::kDivisionBeats[(size_t) i];
    }
}

// The octave is the note divided by 12, rounded down, minus 1: 60 gives 5 - 1, so C4. Below zero,
// C++ division rounds towards zero and the remainder is negative, so -1 needs the floor, -1, to
// come out as B-2 instead of landing in the octave of note 0.
TEST (ParameterTables, NoteNamesIncludingNegativeNotes)
{
    struct Case
    {
        int note;
        const char* expected;
    };
    const Case cases[]{
        { 60, "C4" },  { 61, "C#4" }, { 69, "A4" },  { 127, "G9" },  { 12, "C0" },
        { 11, "B-1" }, { 0, "C-1" },  { -1, "B-2" }, { -12, "C-2" }, { -13, "B-3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vel::params::noteName (c.note), juce::String (c.expected)) << c.note;

    // Every note has a name of its own, on both sides of zero.
    std::set<juce::String> seen;
    // Runs past the MIDI range of 0 to 127 at both ends. insert() reports false for a name already
    // in the set, which would catch two octaves that share a number around zero.
    for (int note = -40; note <= 140; ++note)
    {
        EXPECT_TRUE (seen.insert (vel::params::noteName (note)).second)
            << note << " repeats \"" << vel::params::noteName (note) << "\"";
    }
}

TEST (ParameterTables, LfoPageAndShapeNames)
{
    const char* pages[]{ "", "1a", "2a", "1b", "2b", "" };
    // LFO numbers count from 1, so 0 and 5 are the first values outside the range on either side
    // and must give an empty name.
    for (int lfo = 0; lfo <= 5; ++lfo)
        EXPECT_EQ (vel::params::lfoPageName (lfo), juce::String (pages[lfo])) << "lfo " << lfo;

    const char* shapes[]{ "sine",       "triangle", "saw",      "ramp",     "square", "pulse",
                          "thin pulse", "4 steps",  "8 steps",  "rise",     "fall",   "bump",
                          "harmonic",   "chirp",    "random 1", "random 2", "drift",  "noise" };
    // The list above must hold kShapeCount names, because the loop indexes it by that count; a new
    // shape needs its name added there too.
    for (int shape = 0; shape < vel::lfo::kShapeCount; ++shape)
        EXPECT_EQ (vel::lfo::frameName (shape), juce::String (shapes[shape])) << "shape " << shape;
    // The indices just before the first and just after the last shape must give an empty string
    // and not read outside the names.
    EXPECT_TRUE (vel::lfo::frameName (-1).isEmpty());
    EXPECT_TRUE (vel::lfo::frameName (vel::lfo::kShapeCount).isEmpty());
}
