// The table is built on first use and never changes afterwards.
#include "editor/Tooltips.h"

#include <map>

namespace vel::ui
{
// Looks the key up exactly, with case and LFO number: "lfo1Rate" has a text, while "lfo3Rate"
// gives an empty string. A parameter that is renamed must be renamed here as well, or its tooltip
// disappears without an error.
juce::String tooltipFor (const juce::String& key)
{
    // A function-local static is initialised once, on the first call, even if several threads
    // arrive together. Keys must be unique: the map keeps a single entry per key, so a repeated
    // one would lose a text.
    static const std::map<juce::String, juce::String> table{
        { "chord", "the chord the six resonators are tuned to" },
        { "root", "root note of the chord" },
        { "voicing", "how the chord is spread across the six voices" },
        { "model", "resonator type: strings, pipes or bars" },
        { "tone", "brightness of the resonators" },
        { "decay", "how long the resonators ring" },
        { "position", "where along the resonator it is excited" },
        { "inFilter", "filters the input before it reaches the resonators" },
        { "touchMode", "the excite effect: bacterio, ciclio, ritmo or rotazione" },
        { "touchPlace", "run the excite effect before or after the resonators" },
        { "tzGrain", "grain length" },
        { "tzRate", "grain rate, or a note division when synced" },
        { "tzMix", "how much of the excite effect you hear" },
        { "lpDirection", "loop playback direction" },
        { "lpSpeed", "loop playback speed" },
        { "lpLevel", "loop level" },
        { "shIntensity", "depth of the rotazione shift" },
        { "shRate", "speed of the rotazione shift" },
        { "shMix", "how much of the excite effect you hear" },
        { "rhPattern", "drum pattern" },
        { "rhTempo", "drum tempo" },
        { "rhLevel", "drum level" },
        { "reverbPlace", "run the reverb before or after the resonators" },
        { "reverbAmount", "reverb amount" },
        { "reverbTime", "reverb decay time" },
        { "dryWet", "balance between the dry input and the resonators" },
        { "volume", "output level. above 0 db adds warm drive" },
        { "lfo1Morph", "lfo 1 wave shape" },
        { "lfo2Morph", "lfo 2 wave shape" },
        { "lfo1Rate", "lfo 1 rate, or a note division when synced" },
        { "lfo2Rate", "lfo 2 rate, or a note division when synced" },
        { "lfo1Depth", "how far lfo 1 moves its knobs" },
        { "lfo2Depth", "how far lfo 2 moves its knobs" },
    };
    // find leaves the table untouched when a key is absent; operator[] would insert an empty entry
    // and does not compile on a const map.
    const auto found = table.find (key);
    return found != table.end() ? found->second : juce::String();
}
} // namespace vel::ui
