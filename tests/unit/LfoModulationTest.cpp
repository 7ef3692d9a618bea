// LFOs moving parameters through the running processor: the modulated value
// a target shows over a cycle, and the control chunk shortening while a fast
// LFO is assigned.
#include "StateTestSupport.h"

#include <array>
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

// The processor reads an LFO's controls again only when one of them can
// have moved; an LFO stepped beside it with controls read afresh before
// every block (mod and raw, as the chunk's start sees them) must agree
// bit for bit through every kind of change: an unsmoothed switch, a
// smoothed knob on its way and at rest, a control modulated by another
// LFO and released again, and chunks of changing length.
TEST (LfoUpdate, FollowsEveryChangeOfItsControlsWhileOtherwiseIdle)
{
    struct Ids
    {
        const char *depth, *morph, *rate, *sync, *unipolar;
    };
    const std::array<Ids, vel::params::kLfoCount> ids{ {
        { id::lfo1Depth, id::lfo1Morph, id::lfo1Rate, id::lfo1Sync, id::lfo1Uni },
        { id::lfo2Depth, id::lfo2Morph, id::lfo2Rate, id::lfo2Sync, id::lfo2Uni },
        { id::lfo3Depth, id::lfo3Morph, id::lfo3Rate, id::lfo3Sync, id::lfo3Uni },
        { id::lfo4Depth, id::lfo4Morph, id::lfo4Rate, id::lfo4Sync, id::lfo4Uni },
    } };

    VelmoraProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 64);
    p.prepareToPlay (48000.0, 64);
    std::array<vel::lfo::Lfo, vel::params::kLfoCount> reference;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    constexpr int kLengths[] = { 64, 40, 64, 17, 64 };
    int blocks = 0;

    const auto run = [&] (int count, const char* when)
    {
        SCOPED_TRACE (when);
        for (int b = 0; b < count; ++b, ++blocks)
        {
            const int length = kLengths[blocks % 5];
            vel::lfo::Transport transport;
            transport.length = length;
            std::array<vel::lfo::Controls, vel::params::kLfoCount> controls;
            for (size_t l = 0; l < ids.size(); ++l)
                controls[l] = { p.mod (ids[l].depth), p.mod (ids[l].morph), p.mod (ids[l].rate),
                                p.raw (ids[l].sync) > 0.5f, p.raw (ids[l].unipolar) > 0.5f };
            std::array<float, vel::params::kLfoCount> outputs{};
            for (size_t l = 0; l < ids.size(); ++l)
                outputs[l] = reference[l].advance (controls[l], transport);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, length);
            view.clear();
            p.processBlock (view, midi);

            for (size_t l = 0; l < ids.size(); ++l)
            {
                ASSERT_EQ (p.scopeOutput[l].load(), outputs[l]) << "lfo " << l + 1 << ", block " << b;
                ASSERT_EQ (p.scopePhase[l].load(), static_cast<float> (reference[l].phase)) << "lfo " << l + 1;
                ASSERT_EQ (p.lfoSnapshot().depth[l], controls[l].depth) << "lfo " << l + 1;
                ASSERT_EQ (p.lfoSnapshot().frequency[l], reference[l].frequency) << "lfo " << l + 1;
            }
        }
    };

    run (60, "idle");
    setPlain (p, id::lfo1Sync, 1.0f);
    run (5, "a switch read as it stands");
    setPlain (p, id::lfo2Uni, 1.0f);
    run (5, "polarity");
    setPlain (p, id::lfo3Rate, 0.9f);
    run (200, "a smoothed rate on its way and at rest");
    setPlain (p, id::lfo4Morph, 0.5f);
    run (200, "a smoothed shape");
    setPlain (p, id::lfo1Depth, -0.7f);
    run (200, "a smoothed depth");
    setPlain (p, id::lfo1Rate, 0.6f); // 5 Hz: the chunks stay whole blocks
    setPlain (p, id::lfo1Sync, 0.0f);
    run (600, "back to free running, faster (5 Hz), until at rest");
    p.toggleAssignment (vel::params::modTargetIndex (id::lfo2Rate), 1);
    run (20, "a rate modulated by another lfo");
    p.toggleAssignment (vel::params::modTargetIndex (id::lfo2Rate), 1);
    run (20, "and released");
}
} // namespace
