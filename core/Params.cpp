// The parameter layout: the fifty host parameters in their fixed order, the
// texts a host shows for their values, and the name tables that the editor
// shares with those texts.
#include "core/Params.h"

#include "engine/ParameterCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vel::params
{
// Entry by entry the same lengths as kDivisionBeats, so a change to one table has to be made in
// the other. Lengths fall from first to last, so a higher index from divisionIndex means a shorter
// division.
const std::array<const char*, kDivisionCount> kDivisionNames{
    "8 bars", "4 bars", "2 bars", "1 bar", "1/2",  "1/4 d",  "1/4",  "1/8 d",
    "1/4 t",  "1/8",    "1/16 d", "1/8 t", "1/16", "1/16 t", "1/32",
};

// Counted in quarter notes: "1/4" is 1 and "1 bar" is 4. A dotted length is 1.5 times the plain
// one and a triplet two thirds of it, so "1/8 d" is 0.75 and "1/8 t" is 1/3.
const std::array<double, kDivisionCount> kDivisionBeats{
    32.0, 16.0, 8.0, 4.0, 2.0, 1.5, 1.0, 0.75, 2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125,
};

// The position in the table is the parameter's value, here and in the two tables below, so moving
// a name changes what a stored value or the default index in createLayout stands for.
const juce::StringArray kChordNames{ "octaves", "fifths", "sus2",    "sus4",    "major", "minor", "major 7",
                                     "minor 7", "dom 7",  "major 9", "minor 9", "6/9",   "user" };

const juce::StringArray kVoicingNames{ "low", "root", "1st inv", "2nd inv", "3rd inv", "spread", "high" };

const juce::StringArray kPatternNames{ "four",  "halftime", "break",   "boom bap", "dembow", "electro",
                                       "bossa", "shuffle",  "motorik", "sparse",   "hats",   "euclid" };

int divisionIndex (float rate) noexcept
{
    // Fifteen equal steps over 0 .. 1: a rate of 0.5 gives floor (7.5) = 7, "1/8 d".
    const float scaled = std::floor (rate * 15.0f);
    // NaN fails both comparisons and lands on the first division.
    if (! (scaled > 0.0f))
        return 0;
    // A rate of 1 scales to 15, one past the end, and is held at 14. Comparing before the cast
    // also keeps huge values away from a conversion that int cannot hold.
    return scaled >= 14.0f ? 14 : static_cast<int> (scaled);
}

int modTargetIndex (const char* id) noexcept
{
    if (id == nullptr)
        return -1;
    for (int i = 0; i < kModTargetCount; ++i)
        if (std::strcmp (kModTargets[static_cast<size_t> (i)], id) == 0)
            return i;
    return -1;
}

juce::String noteName (int midiNote)
{
    static const char* const names[]{ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Both operators round towards zero, so -1 gives remainder -1 and octave 0; the correction
    // below turns that into 11 and -1, printed as "B-2". Exact multiples such as -12 need none.
    int pitchClass = midiNote % 12;
    int octaveNumber = midiNote / 12;
    // A negative note keeps its name and octave in step: -1 is the B below
    // C-1, so the octave is floored along with the remainder.
    if (pitchClass < 0)
    {
        pitchClass += 12;
        octaveNumber -= 1;
    }
    return juce::String (names[pitchClass]) + juce::String (octaveNumber - 1);
}

juce::String lfoPageName (int lfo)
{
    static const char* const pages[]{ "1a", "2a", "1b", "2b" };
    // LFOs count from 1 here, unlike the shape index of frameName; a number outside the range
    // gives an empty name.
    if (lfo < 1 || lfo > kLfoCount)
        return {};
    return pages[lfo - 1];
}
} // namespace vel::params

namespace vel::lfo
{
juce::String frameName (int shape)
{
    // The reader of typed shape names compares lower-cased text with these, so they have to stay
    // lower case and distinct.
    static const char* const frames[kShapeCount]{ "sine",       "triangle", "saw",      "ramp",     "square", "pulse",
                                                  "thin pulse", "4 steps",  "8 steps",  "rise",     "fall",   "bump",
                                                  "harmonic",   "chirp",    "random 1", "random 2", "drift",  "noise" };
    if (shape < 0 || shape >= kShapeCount)
        return {};
    return frames[shape];
}
} // namespace vel::lfo

namespace vel::params::text
{
namespace
{
    const juce::String infinity{ juce::CharPointer_UTF8 ("\xe2\x88\x9e") };

    // Fixed-point text with exactly `decimals` digits, correctly rounded.
    juce::String fixed (double value, int decimals)
    {
        char buffer[64];
        std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
        return buffer;
    }

    // printf's %g: six significant digits, trailing zeros and point dropped.
    juce::String general (double value)
    {
        char buffer[64];
        std::snprintf (buffer, sizeof (buffer), "%g", value);
        return buffer;
    }

    // Nearest integer, halves to even (the default rounding mode).
    juce::String nearest (double value)
    {
        return juce::String (static_cast<long long> (std::nearbyint (value)));
    }

    juce::String frequency (double hertz)
    {
        // Decided on the unrounded value: 1300 gives "1.3 khz", while 999.6 stays below the limit
        // and shows as "1000 hz".
        if (hertz >= 1000.0)
            return fixed (hertz / 1000.0, 1) + " khz";
        return nearest (hertz) + " hz";
    }
} // namespace

juce::String percent (float v)
{
    // The text is the number alone, without a percent sign. 0.625 gives 62.5, which rounds to the
    // even "62".
    return nearest (static_cast<double> (v) * 100.0);
}

juce::String note (int v)
{
    return noteName (v + 60);
}

juce::String decay (float v)
{
    if (curves::decayOff (v))
        return "off";
    if (curves::decayEndless (v))
        return infinity;
    return percent (v);
}

juce::String inputFilter (float v)
{
    if (curves::inputFilterOff (v))
        return "off";
    const double x = v;
    if (x > 0.0)
        return "hp " + frequency (curves::inputHighPassHz (x));
    return "lp " + frequency (curves::inputLowPassHz (-x));
}

juce::String grain (float v)
{
    const double x = v;
    const double seconds = curves::grainSeconds (x);
    const juce::String prefix = curves::grainPlucky (x) ? "plucky " : "smooth ";
    // The word is part of the value, as the same length occurs on both sides of the centre.
    // Lengths below one second get two decimals: 0.226 gives "0.23 s", 1.5 gives "1.5 s".
    return prefix + fixed (seconds, seconds < 1.0 ? 2 : 1) + " s";
}

juce::String grainRate (float v)
{
    const double hertz = curves::grainRateHz (static_cast<double> (v));
    return (hertz < 10.0 ? fixed (hertz, 1) : general (hertz)) + " hz";
}

juce::String direction (float v)
{
    return curves::loopReverse (v) ? "rev" : "fwd";
}

juce::String speed (float v)
{
    return fixed (curves::loopSpeed (static_cast<double> (v)), 2) + "x";
}

juce::String tempo (float v)
{
    // Tested first, as the low end of the range stands for the host's tempo and not for a slow
    // one.
    if (curves::tempoFollowsHost (v))
        return "host";
    return nearest (curves::tempoBpm (static_cast<double> (v))) + " bpm";
}

juce::String rotationRate (float v)
{
    const double x = v;
    // Around the centre there is no direction to name, so this test comes before the choice of a
    // word.
    if (curves::rotationStill (x))
        return "still";
    const double hertz = curves::rotationSpeedHz (x);
    const juce::String prefix = curves::rotationAmount (x) > 0.0 ? "up " : "down ";
    return prefix + fixed (hertz, hertz < 1.0 ? 2 : 1) + " hz";
}

juce::String reverbTime (float v)
{
    if (curves::reverbFrozen (v))
        return infinity;
    return percent (v);
}

juce::String volume (float v)
{
    // A value above this threshold rounds to at least 0.1, so the text does not read "+0.0 drive";
    // 0.04 shows as "0.0 db".
    if (v > 0.05f)
        return "+" + fixed (v, 1) + " drive";
    return fixed (v, 1) + " db";
}

juce::String shape (float v)
{
    // Rounds to the nearest of the 18 shapes, halves upwards: 0.5 gives 8.5, hence 9, "rise". The
    // clamp comes before the cast so that the index stays in the table, and the rounding brings
    // the reader's i / 17 back to i even when the product falls slightly short.
    const float x = std::clamp (v, 0.0f, 1.0f) * 17.0f;
    int index = static_cast<int> (x);
    if (x - static_cast<float> (index) >= 0.5f)
        ++index;
    return vel::lfo::frameName (std::min (index, vel::lfo::kShapeCount - 1));
}

juce::String lfoRate (float v)
{
    // Each quarter of the range is a factor of ten: 0 gives 0.02, 0.5 gives 2 and 1 gives 200.
    const double hertz = 0.02 * std::pow (10000.0, static_cast<double> (v));
    if (hertz < 1.0)
        return fixed (hertz, 2) + " hz";
    if (hertz < 100.0)
        return fixed (hertz, 1) + " hz";
    return general (hertz) + " hz";
}
} // namespace vel::params::text

namespace vel::params
{
namespace
{
    using FloatText = juce::String (*) (float);

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const juce::String& name,
                                                          juce::NormalisableRange<float> range, float defaultValue,
                                                          FloatText toText)
    {
        // The lambda holds a copy of the function pointer, so it stays valid after this call. Its
        // second argument, JUCE's length limit, is ignored, so a text can be longer than the host
        // asked for.
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [toText] (float value, int) { return toText (value); });
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 }, name, range, defaultValue,
                                                            attributes);
    }

    std::unique_ptr<juce::AudioParameterFloat> makeUnit (const char* id, const juce::String& name, float defaultValue,
                                                         FloatText toText)
    {
        return makeFloat (id, name, { 0.0f, 1.0f }, defaultValue, toText);
    }

    std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* id, const juce::String& name,
                                                            const juce::StringArray& options, int defaultIndex)
    {
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ id, 1 }, name, options, defaultIndex);
    }

    std::unique_ptr<juce::AudioParameterBool> makeBool (const char* id, const juce::String& name, bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ id, 1 }, name, defaultValue);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    // The order of the add calls is the order hosts see, and a host may address a parameter by
    // position, so a new one goes at the end, after the unipolar switches.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeChoice (id::chord, "chord", kChordNames, 9));
    // A whole-number parameter, so it has its own lambda: FloatText takes a float. The default 0
    // shows as "C4".
    layout.add (
        std::make_unique<juce::AudioParameterInt> (juce::ParameterID{ id::root, 1 }, "root", -12, 12, 0,
                                                   juce::AudioParameterIntAttributes().withStringFromValueFunction (
                                                       [] (int value, int) { return text::note (value); })));
    layout.add (makeChoice (id::voicing, "voicing", kVoicingNames, 1));
    layout.add (makeChoice (id::model, "model", { "strings", "pipes", "bars" }, 0));
    layout.add (makeUnit (id::tone, "tone", 0.64f, text::percent));
    layout.add (makeUnit (id::decay, "decay", 0.8f, text::decay));
    layout.add (makeUnit (id::position, "position", 0.35f, text::percent));
    // The centre, 0, is the filter's "off"; the two sides are the two filter kinds.
    layout.add (makeFloat (id::inFilter, "input filter", { -1.0f, 1.0f }, 0.0f, text::inputFilter));
    layout.add (makeChoice (id::touchMode, "excite mode", { "bacterio", "ciclio", "ritmo", "rotazione" }, 0));
    layout.add (makeChoice (id::touchPlace, "excite placement", { "pre", "post" }, 0));
    layout.add (makeBool (id::touchOn, "excite on", false));
    // 0.62 lies above the centre: 0.1 * 30^0.24 = 0.226, shown as "smooth 0.23 s".
    layout.add (makeUnit (id::tzGrain, "grain", 0.62f, text::grain));
    layout.add (makeUnit (id::tzRate, "grain rate", 0.5f, text::grainRate));
    layout.add (makeUnit (id::tzMix, "excite mix", 0.7f, text::percent));
    layout.add (makeBool (id::tzSync, "grain sync", false));
    layout.add (makeUnit (id::lpDirection, "direction", 0.75f, text::direction));
    layout.add (makeUnit (id::lpSpeed, "speed", 0.5f, text::speed));
    layout.add (makeUnit (id::lpLevel, "loop level", 0.8f, text::percent));
    layout.add (makeChoice (id::rhPattern, "pattern", kPatternNames, 0));
    layout.add (makeUnit (id::rhTempo, "tempo", 0.0f, text::tempo));
    layout.add (makeUnit (id::rhLevel, "drums", 0.6f, text::percent));
    layout.add (makeUnit (id::shIntensity, "intensity", 0.55f, text::percent));
    layout.add (makeUnit (id::shRate, "rate", 0.62f, text::rotationRate));
    layout.add (makeUnit (id::shMix, "rotazione mix", 1.0f, text::percent));
    layout.add (makeChoice (id::reverbPlace, "reverb placement", { "pre", "post" }, 1));
    layout.add (makeUnit (id::reverbAmount, "reverb", 0.3f, text::percent));
    layout.add (makeUnit (id::reverbTime, "reverb time", 0.55f, text::reverbTime));
    layout.add (makeUnit (id::dryWet, "dry/wet", 1.0f, text::percent));
    // Skew 1.6 gives the range below 0 dB most of the knob; above 0 dB is drive.
    layout.add (makeFloat (id::volume, "volume", { -36.0f, 6.0f, 0.0f, 1.6f }, 0.0f, text::volume));
    layout.add (makeBool (id::limit, "limit", true));

    struct LfoIds
    {
        const char* morph;
        const char* rate;
        const char* sync;
        const char* depth;
        float defaultRate;
    };
    // Rows are in LFO order, because the loop takes the page name from the row number. The default
    // rates come to about 0.46, 1.3, 0.22 and 2.4 hz; the first is 0.02 * 10000^0.34 = 0.458.
    const LfoIds lfos[kLfoCount]{
        { id::lfo1Morph, id::lfo1Rate, id::lfo1Sync, id::lfo1Depth, 0.34f },
        { id::lfo2Morph, id::lfo2Rate, id::lfo2Sync, id::lfo2Depth, 0.45f },
        { id::lfo3Morph, id::lfo3Rate, id::lfo3Sync, id::lfo3Depth, 0.26f },
        { id::lfo4Morph, id::lfo4Rate, id::lfo4Sync, id::lfo4Depth, 0.52f },
    };
    for (int n = 0; n < kLfoCount; ++n)
    {
        const auto& ids = lfos[n];
        // n counts from 0 and lfoPageName from 1; the first prefix is "lfo 1a ".
        const juce::String prefix = "lfo " + lfoPageName (n + 1) + " ";
        layout.add (makeUnit (ids.morph, prefix + "shape", 0.0f, text::shape));
        layout.add (makeUnit (ids.rate, prefix + "rate", ids.defaultRate, text::lfoRate));
        layout.add (makeBool (ids.sync, prefix + "sync", false));
        layout.add (makeFloat (ids.depth, prefix + "depth", { -1.0f, 1.0f }, 0.5f, text::percent));
    }

    // A second pass, not part of the loop above: adding each switch beside its LFO would shift the
    // position of the parameters that follow.
    const char* const unipolar[kLfoCount]{ id::lfo1Uni, id::lfo2Uni, id::lfo3Uni, id::lfo4Uni };
    for (int n = 0; n < kLfoCount; ++n)
        layout.add (makeBool (unipolar[n], "lfo " + lfoPageName (n + 1) + " unipolar", false));

    return layout;
}
} // namespace vel::params
