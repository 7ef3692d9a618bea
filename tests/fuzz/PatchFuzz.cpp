// Arbitrary bytes as a patch file loaded through the patch store: no crash
// or hang, a file the store refuses changes nothing, and an accepted one
// keeps the editor size and takes the patch's name.
#include "FuzzSupport.h"
#include "presets/VelmoraPatches.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
const char* const kBaseline = R"(<state userNotes="1 5 8" userName="fuzz" preset="dallas" editorSize="700"
    lfoAssign="decay:2 tone:4" lfoPages="1"><PARAM id="decay" value="0.25"/><PARAM id="chord" value="3"/></state>)";

struct Rig
{
    fuzzing::PrivateHome home{ "velmora-patch-fuzz" };
    juce::ScopedJuceInitialiser_GUI juce;
    VelmoraProcessor processor;
    VelmoraPatches patches{ processor };
    juce::MemoryBlock baseline;

    Rig()
    {
        auto xml = juce::parseXML (kBaseline);
        if (xml == nullptr)
            std::abort();
        juce::AudioProcessor::copyXmlToBinary (*xml, baseline);
        patches.folder().createDirectory();
    }

    juce::String saved() { return fuzzing::savedDocument (processor); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static Rig rig;
    auto& p = rig.processor;
    p.setStateInformation (rig.baseline.getData(), static_cast<int> (rig.baseline.getSize()));
    p.editorSize.store (640);
    const auto before = rig.saved();

    if (! rig.patches.fileFor ("input").replaceWithData (data, size))
        std::abort();
    const bool accepted = rig.patches.load ("input");
    const auto after = rig.saved();

    if (! accepted && after != before)
    {
        std::fprintf (stderr, "a refused patch changed the state\n%s\n%s\n", before.toRawUTF8(), after.toRawUTF8());
        std::abort();
    }
    if (accepted && (p.editorSize.load() != 640 || p.getPresetName() != "input"))
    {
        std::fprintf (stderr, "an accepted patch changed the editor size or kept its own name\n");
        std::abort();
    }
    return 0;
}
