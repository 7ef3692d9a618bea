// Arbitrary bytes as the user's "chords.xml": listing the saved chords and
// loading each one never crashes or hangs, a file that lists nothing loads
// nothing, and a loaded chord is at most six sorted, distinct notes under
// its own name.
#include "FuzzSupport.h"
#include "core/PluginProcessor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
struct Rig
{
    fuzzing::PrivateHome home{ "velmora-chords-fuzz" };
    juce::ScopedJuceInitialiser_GUI juce;
    VelmoraProcessor processor;

    Rig() { processor.chordFile().getParentDirectory().createDirectory(); }

    juce::String saved() { return fuzzing::savedDocument (processor); }
};

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static Rig rig;
    auto& p = rig.processor;
    p.setUserNotes ({ 0, 4, 7 }, "start");
    const auto before = rig.saved();

    if (! p.chordFile().replaceWithData (data, size))
        std::abort();
    const auto names = p.savedChordNames();
    if (names.isEmpty())
    {
        if (p.loadSavedChord ("start") || p.loadSavedChord ({}) || rig.saved() != before)
            fail ("a file without chords changed the user chord");
        return 0;
    }
    for (int i = 0; i < std::min (names.size(), 8); ++i)
    {
        if (! p.loadSavedChord (names[i]))
            fail ("a listed chord did not load");
        const auto& notes = p.getUserNotes();
        if (p.getUserName() != names[i] || notes.size() > 6 || ! std::is_sorted (notes.begin(), notes.end())
            || std::adjacent_find (notes.begin(), notes.end()) != notes.end())
            fail ("a loaded chord is not six sorted, distinct notes under its name");
    }
    return 0;
}
