// --loop-presses: read from the command line, and pressing the looper of a
// real render so that a take recorded from the input repeats after it ends.
#include "RenderTestSupport.h"

#include "render/Options.h"

#include <cmath>

using namespace vel::render::testing;

namespace
{
TEST (LoopPresses, ReadsTimesAndRefusesBadOnes)
{
    vel::render::Options options;
    ASSERT_TRUE (vel::render::parseOptions ({ "--loop-presses", "2.5, 0.5,4.5", "a.wav", "b.wav" }, options).wasOk());
    EXPECT_EQ (options.loopPresses, (std::vector<double>{ 0.5, 2.5, 4.5 }));
    for (const char* bad : { "1,-2", "a", "1,,2", "" })
    {
        vel::render::Options refused;
        EXPECT_FALSE (vel::render::parseOptions ({ "--loop-presses", bad, "a.wav", "b.wav" }, refused).wasOk())
            << "'" << bad << "'";
    }
}

TEST (LoopPresses, RecordedTakeRepeatsAfterTheInputEnds)
{
    // One tone burst at 0.2 s; the take runs from 0.1 s to 0.6 s, then plays.
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> input (2, (int) rate);
    input.clear();
    for (int i = 0; i < 4800; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, 9600 + i, 0.5f * (float) std::sin (0.06 * i));

    ScratchFolder folder;
    const auto in = folder.file ("in.wav"), out = folder.file ("out.wav");
    writeAudio (in, input, rate);
    // Dry path only: the looper's output is all that is heard after the input.
    const auto run = runRender ({ "--quiet", "--tail", "2", "--set", "touchMode=ciclio", "--set", "decay=0", "--set",
                                  "reverbAmount=0", "--set", "touchPlace=post", "--loop-presses", "0.1,0.6,0.61",
                                  in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
    const auto rendered = readAudio (out);
    ASSERT_TRUE (rendered.ok);

    // The burst comes back every half second, as long as the take
    // (give or take the block that each press lands in).
    for (int repeat = 1; repeat <= 4; ++repeat)
    {
        const int at = 9600 + repeat * 24000;
        EXPECT_GT (rms (rendered.samples, at + 600, at + 4200), 0.1) << "repeat " << repeat;
        EXPECT_LT (rms (rendered.samples, at + 6000, at + 18000), 0.01) << "gap after repeat " << repeat;
    }

    // Without the mode the presses reach nothing, and the renderer says so.
    const auto other = runRender ({ "--quiet", "--tail", "0", "--loop-presses", "0.1", in.getFullPathName(),
                                    folder.file ("other.wav").getFullPathName() });
    EXPECT_EQ (other.exitCode, 0);
    EXPECT_TRUE (other.errors.contains ("touchMode=ciclio")) << other.errors;
}
} // namespace
