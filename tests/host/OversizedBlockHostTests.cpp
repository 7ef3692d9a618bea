// Hosts must not send blocks longer than they announced in prepareToPlay,
// but some do. The processor cuts such blocks into prepared-size slices;
// through the LV2 wrapper, which grows its own buffer, the hosted bundle
// then gives finite, non-silent audio.
//
// JUCE 7.0.5's VST3 wrapper copies the host's input into a scratch buffer
// sized at setupProcessing for the announced block, without checking the
// length of the block it is given, so a longer block overruns that buffer
// before the processor is called and crashes the host. That lies in the
// framework's wrapper, outside the processor's reach, so the VST3 run is
// skipped rather than left to bring down the test program.
#include "HostRig.h"

using namespace host;

TEST_P (HostedPlugin, SurvivesBlocksLongerThanAnnounced)
{
    if (GetParam() == Format::vst3)
        GTEST_SKIP() << "JUCE 7.0.5's VST3 wrapper overruns its own scratch buffer on a block longer than "
                        "announced, before the plug-in is called";

    const struct
    {
        double rate;
        int announced;
        int sent;
    } cases[] = { { 48000.0, 256, 4096 }, { 44100.0, 256, 4096 }, { 96000.0, 64, 1000 } };

    for (const auto& c : cases)
    {
        auto loaded = load (GetParam(), c.rate, c.announced);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        loaded.instance->prepareToPlay (c.rate, c.announced);
        const float peak = processNoise (*loaded.instance, c.rate, c.sent, 0.5);
        EXPECT_TRUE (std::isfinite (peak)) << c.rate << " Hz, " << c.sent << " after " << c.announced;
        EXPECT_GT (peak, 1.0e-4f) << c.rate << " Hz: silent output";
        EXPECT_LE (peak, 2.0f) << c.rate << " Hz";
        loaded.instance->releaseResources();
    }
}
