// velmora-render's saved states: --save-state writes the state the render
// ended with, --state restores one, and a file that is no state is refused.
#include "RenderTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

using namespace vel::render::testing;

namespace
{
// Gives null both for a file that can't be loaded and for bytes without JUCE's binary XML header,
// so callers assert on the pointer before reading attributes.
std::unique_ptr<juce::XmlElement> readState (const juce::File& file)
{
    juce::MemoryBlock blob;
    if (! file.loadFileAsData (blob))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
}

// A tenth of a second of stereo silence (4800 frames at 48 kHz) is enough, as these tests compare
// states and messages, not sound. The file lives inside the scratch folder, so it goes when the
// folder object does.
juce::File shortInput (const ScratchFolder& scratch)
{
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    const auto file = scratch.file ("in.wav");
    writeAudio (file, silence, 48000.0);
    return file;
}
} // namespace

TEST (RenderState, SavesAndRestoresTheProgramsState)
{
    ScratchFolder scratch;
    const auto in = shortInput (scratch);
    const auto saved = scratch.file ("antwerp.state");

    auto run = runRender ({ "--quiet", "--program", "antwerp", "--tail", "0", "--save-state", saved.getFullPathName(),
                            in.getFullPathName(), scratch.file ("a.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    auto first = readState (saved);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getStringAttribute ("preset"), "antwerp");
    EXPECT_EQ (first->getStringAttribute ("lfoAssign"), "voicing:1 tone:2 decay:4 rhPattern:3 lfo2Morph:1");
    // The drum lanes as they played: the patch's "electro" grid.
    EXPECT_EQ (first->getStringAttribute ("drumGrid"), "X.....x...x.........X.......X.....x...x...x...xx");

    // Restored into a render that starts from "init", with a setting on top.
    const auto again = scratch.file ("again.state");
    run = runRender ({ "--quiet", "--state", saved.getFullPathName(), "--set", "decay=0.25", "--tail", "0",
                       "--save-state", again.getFullPathName(), in.getFullPathName(),
                       scratch.file ("b.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    auto second = readState (again);
    ASSERT_NE (second, nullptr);
    // 0.25 is exact in binary, so it survives a trip through float and text, and an exact
    // comparison holds.
    EXPECT_DOUBLE_EQ (second->getChildByAttribute ("id", "decay")->getDoubleAttribute ("value"), 0.25);
    // Undoes the one intended difference: the first run's decay text goes into the second state,
    // so the comparison below covers all the rest, the preset name included. Setting an existing
    // attribute keeps its place.
    second->getChildByAttribute ("id", "decay")
        ->setAttribute ("value", first->getChildByAttribute ("id", "decay")->getStringAttribute ("value"));
    // With false, attribute order has to match as well as the values.
    EXPECT_TRUE (second->isEquivalentTo (first.get(), false));
}

TEST (RenderState, RefusesWhatIsNoStateBeforeRendering)
{
    ScratchFolder scratch;
    const auto in = shortInput (scratch);
    // The input itself serves as the bad state: it exists and can be read, so the refusal must
    // come from its content.
    const auto notState = scratch.file ("in.wav"); // audio, not a state
    const auto out = scratch.file ("out.wav");

    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };
    const Case cases[]{
        { { "--state", notState.getFullPathName() }, "is not a saved Velmora state" },
        { { "--state", scratch.file ("missing").getFullPathName() }, "cannot read state file" },
        { { "--save-state", scratch.file ("no/such/folder/x.state").getFullPathName() }, "no folder" },
    };
    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        arguments.addArray ({ "--quiet", in.getFullPathName(), out.getFullPathName() });
        const auto run = runRender (arguments);
        // runRender also gives -1 when the program can't be started, so the exit code alone
        // doesn't prove a refusal; the message check below does.
        EXPECT_NE (run.exitCode, 0) << c.message;
        EXPECT_TRUE (run.errors.contains (c.message)) << run.errors;
        // The cases share one output path, so a file written by one case would fail the later ones
        // too.
        EXPECT_FALSE (out.exists()) << c.message;
    }
}
