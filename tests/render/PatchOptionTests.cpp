// velmora-render's patch files: --save-patch writes the state without its
// editor size, --patch loads one as the patch menu does, and what is no
// patch is refused before rendering.
#include "RenderTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

using namespace vel::render::testing;

namespace
{
// A tenth of a second of silence (4800 frames at 48 kHz) is enough, because these tests look at
// stored settings, messages and exit codes, not at sound.
juce::File silentInput (const ScratchFolder& scratch)
{
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    const auto file = scratch.file ("in.wav");
    writeAudio (file, silence, 48000.0);
    return file;
}

// The result is null both when the file cannot be read and when its bytes hold no XML in the
// processor's binary form, so callers assert on it before looking inside.
std::unique_ptr<juce::XmlElement> readBlob (const juce::File& file)
{
    juce::MemoryBlock blob;
    if (! file.loadFileAsData (blob))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
}
} // namespace

// The settings go full circle: one render saves them as a patch, a second loads that patch without
// setting anything itself, and its --save-state file shows what arrived.
TEST (RenderPatch, SavesAndLoadsAPatch)
{
    ScratchFolder scratch;
    const auto in = silentInput (scratch);
    const auto patch = scratch.file ("warm.patch");
    auto run = runRender ({ "--quiet", "--program", "dallas", "--set", "decay=30", "--tail", "0", "--save-patch",
                            patch.getFullPathName(), in.getFullPathName(), scratch.file ("a.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    auto saved = readBlob (patch);
    ASSERT_NE (saved, nullptr);
    EXPECT_FALSE (saved->hasAttribute ("editorSize"));
    // The preset is named after the patch file: warm.patch must give "warm", although the run
    // started from the dallas program.
    EXPECT_EQ (saved->getStringAttribute ("preset"), "warm");

    const auto state = scratch.file ("after.state");
    run = runRender ({ "--quiet", "--patch", patch.getFullPathName(), "--tail", "0", "--save-state",
                       state.getFullPathName(), in.getFullPathName(), scratch.file ("b.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    auto loaded = readBlob (state);
    ASSERT_NE (loaded, nullptr);
    EXPECT_NEAR (loaded->getChildByAttribute ("id", "decay")->getDoubleAttribute ("value"), 0.3, 1e-6);
    // Compared with the first file instead of a literal, so the check holds whatever the program
    // assigns.
    EXPECT_EQ (loaded->getStringAttribute ("lfoAssign"), saved->getStringAttribute ("lfoAssign"));
    EXPECT_EQ (loaded->getStringAttribute ("preset"), "warm");
}

TEST (RenderPatch, RefusesWhatIsNoPatchBeforeRendering)
{
    ScratchFolder scratch;
    const auto in = silentInput (scratch);
    const auto out = scratch.file ("out.wav");
    scratch.file ("empty.patch").create();
    // A WAV file, an empty file and a missing one must all get the same message; the last two
    // cases fail on the path given, not on its content.
    const std::vector<std::pair<juce::StringArray, const char*>> cases{
        { { "--patch", in.getFullPathName() }, "is no Velmora patch" },
        { { "--patch", scratch.file ("empty.patch").getFullPathName() }, "is no Velmora patch" },
        { { "--patch", scratch.file ("missing.patch").getFullPathName() }, "is no Velmora patch" },
        { { "--save-patch", scratch.file ("no/folder/x.patch").getFullPathName() }, "no folder" },
        { { "--patch=" }, "needs a file name" },
    };
    for (const auto& [options, message] : cases)
    {
        auto arguments = options;
        arguments.addArray ({ "--quiet", in.getFullPathName(), out.getFullPathName() });
        const auto run = runRender (arguments);
        EXPECT_NE (run.exitCode, 0) << arguments.joinIntoString (" ");
        EXPECT_TRUE (run.errors.contains (message)) << run.errors;
        EXPECT_FALSE (out.exists());
    }
}
