// Composition of the status lines; the separator is a space, a middle dot
// and a space.
#include "editor/StatusLines.h"

#include "core/Params.h"

#include <algorithm>
#include <cmath>

namespace vel::ui
{
namespace
{
    // The dot is built from its code point, so the text does not depend on how the source file is
    // encoded.
    const juce::String separator = juce::String (" ") + juce::String::charToString (juce::juce_wchar (0x00b7)) + " ";

    const char* const modelNames[]{ "strings", "pipes", "bars" };
    const char* const exciteNames[]{ "bacterio", "ciclio", "ritmo", "rotazione" };
    const char* const loopStateNames[]{ "", "rec", "dub", "play" };

    // The highest chord index. Its table name is replaced by the user's own name when that is not
    // empty.
    constexpr int userChord = 12;
} // namespace

int roundedIndex (float value, int lo, int hi) noexcept
{
    // NaN would pass through std::clamp and make the int cast undefined. Both infinities end here
    // too, so plus infinity gives lo, not hi.
    if (! std::isfinite (value))
        return lo;
    const float r = std::round (std::clamp (value, (float) lo, (float) hi));
    return std::clamp ((int) r, lo, hi);
}

juce::String headlineText (const StatusInputs& in)
{
    // Semitones around note 60: -12 .. 12 becomes 48 .. 72.
    const int note = roundedIndex (in.root, -12, 12) + 60;
    const int chord = roundedIndex (in.chord, 0, userChord);
    juce::String chordText = vel::params::kChordNames[chord];
    if (chord == userChord && in.userName.isNotEmpty())
        chordText = in.userName;
    const int voicing = roundedIndex (in.voicing, 0, 6);
    return vel::params::noteName (note) + " " + chordText + separator + vel::params::kVoicingNames[voicing];
}

juce::String detailText (const StatusInputs& in)
{
    // While assigning, the prompt replaces the whole line.
    if (in.assigningLfo > 0)
        return "click knobs to assign them to lfo " + vel::params::lfoPageName (in.assigningLfo);

    const int mode = roundedIndex (in.touchMode, 0, 3);
    juce::String text = juce::String (modelNames[roundedIndex (in.model, 0, 2)]) + separator + exciteNames[mode]
                        + (roundedIndex (in.touchPlace, 0, 1) == 1 ? " post" : " pre");

    const int loop = std::clamp (in.looperState, 0, 3);
    // State 0 has an empty name, so it must add nothing. In mode 1, state 3 at 4.2 seconds adds
    // "play 4.2 s".
    if (mode == 1 && loop != 0)
        text << separator << loopStateNames[loop] << " " << juce::String (in.loopSeconds, 1) << " s";

    // Amounts up to 0.005 count as no reverb, and its place is then left out.
    if (in.reverbAmount > 0.005f)
        text << separator << "reverb " << (roundedIndex (in.reverbPlace, 0, 1) == 1 ? "post" : "pre");
    return text;
}

juce::String syncedDivisionName (float rate)
{
    return vel::params::kDivisionNames[(size_t) vel::params::divisionIndex (rate)];
}
} // namespace vel::ui
