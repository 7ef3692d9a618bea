// LFOs moving parameters through the running processor: the modulated value
// a target shows over a cycle, and the control chunk shortening while a fast
// LFO is assigned.
#include "StateTestSupport.h"

#include <cmath>
#include <functional>
#include <ostream>

namespace
{
namespace id = vel::params::id;
using statetest::runAudio;
using statetest::setPlain;

constexpr int kToneIndex = 2;
// 0.02 x 10000^rate = 1 Hz.
const float kOneHertz = static_cast<float> (std::log10 (50.0) / 4.0);

struct ModCase
{
    const char* name;
    int shape;
    bool unipolar;
    float depth;
    float tone;
    std::function<float (float)> expected; // modulated normalised tone at a phase
};

std::ostream& operator<< (std::ostream& os, const ModCase& c)
{
    return os << c.name;
}

class LfoModulation : public ::testing::TestWithParam<ModCase>
{
};

TEST_P (LfoModulation, TargetFollowsTheLfoOverACycle)
{
    const auto& c = GetParam();
    VelmoraProcessor p;
    setPlain (p, id::tone, c.tone);
    setPlain (p, id::lfo1Depth, c.depth);
    // Just past the shape's own index, so the blend toward the next one is nil.
    setPlain (p, id::lfo1Morph, static_cast<float> (c.shape) / 17.0f + 1.0e-6f);
    setPlain (p, id::lfo1Rate, kOneHertz);
    setPlain (p, id::lfo1Uni, c.unipolar ? 1.0f : 0.0f);
    p.toggleAssignment (kToneIndex, 1);
    runAudio (p, 0.3); // the glide settles on the new values

    for (int block = 0; block < 750; ++block) // one second of 64-sample blocks: one cycle
    {
        runAudio (p, 64.0 / 48000.0);
        const float phase = p.scopePhase[0].load();
        ASSERT_NEAR (p.modDisplay[kToneIndex].load(), c.expected (phase), 2.0e-3f) << "phase " << phase;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, LfoModulation,
    ::testing::Values (
        // Output 2 in the first half of the cycle (clamped at the top), 0 in the second.
        ModCase{ "unipolarSquareFromPoint9", 4, true, 1.0f, 0.9f, [] (float x) { return x < 0.5f ? 1.0f : 0.9f; } },
        // 0.5 - (2x - 1) / 2: falls from 1 to 0 over the cycle.
        ModCase{ "negativeDepthSawFromHalf", 2, false, -1.0f, 0.5f, [] (float x) { return 1.0f - x; } },
        // A bipolar sine swings by depth / 2 around the knob.
        ModCase{ "halfDepthSine", 0, false, 0.5f, 0.5f,
                 [] (float x) { return 0.5f + 0.25f * std::sin (6.2831853f * x); } }),
    [] (const ::testing::TestParamInfo<ModCase>& testInfo) { return testInfo.param.name; });

TEST (LfoChunk, AnAssignedLfoAtFifteenHertzOrMoreShortensTheChunk)
{
    VelmoraProcessor p;
    setPlain (p, id::lfo1Rate, 0.75f); // 20 Hz
    runAudio (p, 0.3);
    EXPECT_EQ (p.controlChunkLength(), 64); // fast, but moving nothing

    p.toggleAssignment (kToneIndex, 1);
    runAudio (p, 0.01);
    EXPECT_EQ (p.controlChunkLength(), 8);

    // The same LFO slowed below 15 Hz (0.02 x 10000^0.7 = 12.6 Hz).
    setPlain (p, id::lfo1Rate, 0.7f);
    runAudio (p, 0.3);
    EXPECT_EQ (p.controlChunkLength(), 64);

    setPlain (p, id::lfo1Rate, 0.75f);
    runAudio (p, 0.3);
    EXPECT_EQ (p.controlChunkLength(), 8);
    p.toggleAssignment (kToneIndex, 1); // the second click unassigns
    EXPECT_EQ (p.lfoAssign[kToneIndex].load(), 0);
    EXPECT_EQ (p.controlChunkLength(), 64);
}

TEST (LfoChunk, SyncedLfoFollowsTheHostTempo)
{
    // A play head at 120 bpm: "1/4" is 2 Hz.
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setPpqPosition (ppq);
            info.setIsPlaying (true);
            return info;
        }
        double ppq = 0.0;
    } head;

    VelmoraProcessor p;
    p.setPlayHead (&head);
    setPlain (p, id::lfo1Sync, 1.0f);
    setPlain (p, id::lfo1Rate, 6.5f / 15.0f);
    runAudio (p, 0.3);

    for (const double beat : { 5.0, 5.3, 7.8, 2.125 })
    {
        head.ppq = beat;
        runAudio (p, 64.0 / 48000.0);
        EXPECT_NEAR (p.scopePhase[0].load(), std::fmod (beat, 1.0), 1.0e-6) << "beat " << beat;
    }
    p.setPlayHead (nullptr);
}
} // namespace
