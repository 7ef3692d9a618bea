// The processor's parameter cache: which values reach the audio side
// smoothed, switched or as they stand, how LFO modulation is added and
// clamped, the control-chunk rule, assignment clearing and reported latency.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace id = vel::params::id;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

juce::RangedAudioParameter& parameterOf (VelmoraProcessor& p, const char* paramId)
{
    auto* parameter = p.getParameters().getParameter (paramId);
    if (parameter == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + paramId);
    return *parameter;
}

void setPlain (VelmoraProcessor& p, const char* paramId, float plain)
{
    auto& parameter = parameterOf (p, paramId);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

void processBlocks (VelmoraProcessor& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

// The nineteen smoothed floats and the twelve LFO shape, rate and depth
// parameters; the five switches fade the wet signal around their change.
const std::set<std::string> kSmoothed{
    "tone",       "decay",     "position", "inFilter",  "tzGrain",     "tzRate",    "tzMix",     "lpDirection",
    "lpSpeed",    "lpLevel",   "rhTempo",  "rhLevel",   "shIntensity", "shRate",    "shMix",     "reverbAmount",
    "reverbTime", "dryWet",    "volume",   "lfo1Morph", "lfo1Rate",    "lfo1Depth", "lfo2Morph", "lfo2Rate",
    "lfo2Depth",  "lfo3Morph", "lfo3Rate", "lfo3Depth", "lfo4Morph",   "lfo4Rate",  "lfo4Depth",
};
const std::set<std::string> kSwitches{ "model", "touchMode", "touchPlace", "reverbPlace", "touchOn" };

void clearAllAssignments (VelmoraProcessor& p)
{
    for (auto& assignment : p.lfoAssign)
        assignment.store (0);
}
} // namespace

TEST (ProcessorCache, EachParameterIsReadSmoothedSwitchedOrDirect)
{
    VelmoraProcessor p;
    p.prepareToPlay (kRate, kBlock);

    struct Move
    {
        const char* paramId;
        float from;
        float to;
        float span;
    };
    std::vector<Move> moves;
    for (const char* paramId : vel::params::kAllIds)
    {
        auto& parameter = parameterOf (p, paramId);
        const auto* value = p.getParameters().getRawParameterValue (paramId);
        const float from = value->load();
        EXPECT_FLOAT_EQ (p.raw (paramId), from) << paramId << " reads its value once prepared";
        // Far across the range, and for discrete parameters a legal value.
        parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 0.9f : 0.1f);
        const auto& range = parameter.getNormalisableRange();
        moves.push_back ({ paramId, from, value->load(), range.end - range.start });
    }

    // Before any audio: only the parameters read as they stand have moved.
    for (const auto& m : moves)
    {
        const bool direct = kSmoothed.count (m.paramId) == 0 && kSwitches.count (m.paramId) == 0;
        EXPECT_FLOAT_EQ (p.raw (m.paramId), direct ? m.to : m.from) << m.paramId;
    }

    // One 64-sample block is one glide step, c += (1 - k)(t - c) with
    // k = exp (n / (rate * -0.02)): a 20 ms time constant in host time.
    processBlocks (p, 1);
    const double k = std::exp (kBlock / (kRate * -0.02));
    for (const auto& m : moves)
    {
        const float got = p.raw (m.paramId);
        if (kSmoothed.count (m.paramId) != 0)
        {
            const double expected = (double) m.from + (1.0 - k) * (double) (m.to - m.from);
            EXPECT_GT (got, std::min (m.from, m.to)) << m.paramId << " from " << m.from << " to " << m.to;
            EXPECT_LT (got, std::max (m.from, m.to)) << m.paramId << " from " << m.from << " to " << m.to;
            EXPECT_NEAR ((double) got, expected, 1.0e-5 * (double) m.span)
                << m.paramId << " from " << m.from << " to " << m.to;
        }
        else if (kSwitches.count (m.paramId) != 0)
        {
            // Still fading the wet signal out: the applied value is the old one.
            EXPECT_FLOAT_EQ (got, m.from) << m.paramId;
        }
        else
        {
            EXPECT_FLOAT_EQ (got, m.to) << m.paramId;
        }
    }

    // Fade out (3 ms), hold (2 ms), apply: well inside 20 blocks (27 ms).
    processBlocks (p, 20);
    for (const auto& m : moves)
    {
        if (kSwitches.count (m.paramId) != 0)
        {
            EXPECT_FLOAT_EQ (p.raw (m.paramId), m.to) << m.paramId << " is applied after the fade";
        }
    }
}

TEST (ProcessorCache, ModAddsTheAssignedLfoAndLeavesOtherParametersAlone)
{
    VelmoraProcessor p;

    // Every target is moved, each by a different LFO, so a wrong index or a
    // wrong LFO number shows as a wrong value.
    const float depth[]{ 1.0f, 0.5f, -1.0f, 0.25f };
    const float output[]{ 0.2f, 0.4f, 0.3f, -2.0f };
    for (size_t l = 0; l < 4; ++l)
    {
        p.lfoSnapshot().depth[l] = depth[l];
        p.lfoSnapshot().output[l] = output[l];
    }
    for (size_t i = 0; i < p.lfoAssign.size(); ++i)
        p.lfoAssign[i].store ((int) (i % 4) + 1);

    for (const char* paramId : vel::params::kAllIds)
    {
        const float v = p.raw (paramId);
        const int index = vel::params::modTargetIndex (paramId);
        if (index < 0)
        {
            EXPECT_EQ (p.mod (paramId), v) << paramId << " is not a target";
            continue;
        }

        auto& parameter = parameterOf (p, paramId);
        const size_t lfo = (size_t) index % 4;
        const float normalised = std::clamp (parameter.convertTo0to1 (v) + depth[lfo] * output[lfo] * 0.5f, 0.0f, 1.0f);
        const float span = parameter.getNormalisableRange().end - parameter.getNormalisableRange().start;
        EXPECT_NEAR (p.mod (paramId), parameter.convertFrom0to1 (normalised), 1.0e-6f * span)
            << paramId << " moved by lfo " << lfo + 1 << " from " << v;
        EXPECT_NEAR (p.modDisplay[(size_t) index].load(), normalised, 1.0e-6f) << paramId;
    }

    // With nothing assigned, a target reads its own value and shows it.
    clearAllAssignments (p);
    for (const char* paramId : vel::params::kModTargets)
    {
        auto& parameter = parameterOf (p, paramId);
        const float span = parameter.getNormalisableRange().end - parameter.getNormalisableRange().start;
        EXPECT_NEAR (p.mod (paramId), p.raw (paramId), 1.0e-6f * span) << paramId;
        EXPECT_NEAR (p.modDisplay[(size_t) vel::params::modTargetIndex (paramId)].load(),
                     parameter.convertTo0to1 (p.raw (paramId)), 1.0e-6f)
            << paramId;
    }
}

TEST (ProcessorCache, ModStaysInsideTheRangeAndSnapsDiscreteTargets)
{
    struct Case
    {
        const char* paramId;
        float start; // plain
        int lfo;
        float depth;
        float output;
        float expectedNormalised;
        float expectedPlain;
    };
    const Case cases[]{
        // clamped at either end of the range
        { id::tone, 0.9f, 1, 1.0f, 2.0f, 1.0f, 1.0f },
        { id::tone, 0.3f, 2, 1.0f, -2.0f, 0.0f, 0.0f },
        { id::lfo4Depth, 0.0f, 4, -1.0f, 1.0f, 0.0f, -1.0f },
        { id::volume, 0.0f, 3, 1.0f, 2.0f, 1.0f, 6.0f },
        // inside the range: a plain offset of depth x output / 2
        { id::inFilter, 0.5f, 3, -0.5f, 1.0f, 0.5f, 0.0f },
        { id::decay, 0.4f, 1, 0.5f, 0.4f, 0.5f, 0.5f },
        // int and choice targets land on legal values
        { id::root, 0.0f, 1, 1.0f, 0.05f, 0.525f, 1.0f },
        { id::root, 0.0f, 1, 1.0f, 0.03f, 0.515f, 0.0f },
        { id::root, 0.0f, 2, 1.0f, -0.1f, 0.45f, -1.0f },
        { id::root, 12.0f, 2, 1.0f, 1.0f, 1.0f, 12.0f },
        { id::voicing, 1.0f, 4, 1.0f, 1.0f, 1.0f / 6.0f + 0.5f, 4.0f },
        { id::rhPattern, 0.0f, 1, 1.0f, 0.1f, 0.05f, 1.0f },
        { id::rhPattern, 11.0f, 3, -1.0f, 0.9f, 1.0f - 0.45f, 6.0f },
    };

    VelmoraProcessor p;
    for (const auto& c : cases)
    {
        setPlain (p, c.paramId, c.start);
        p.prepareToPlay (kRate, kBlock); // the glide starts from the value set

        clearAllAssignments (p);
        p.lfoSnapshot() = {};
        p.lfoSnapshot().depth[(size_t) c.lfo - 1] = c.depth;
        p.lfoSnapshot().output[(size_t) c.lfo - 1] = c.output;
        const int index = vel::params::modTargetIndex (c.paramId);
        ASSERT_GE (index, 0) << c.paramId;
        p.lfoAssign[(size_t) index].store (c.lfo);

        const float got = p.mod (c.paramId);
        EXPECT_NEAR (got, c.expectedPlain, 1.0e-5f) << c.paramId << " from " << c.start << " with lfo " << c.lfo
                                                    << " depth " << c.depth << " output " << c.output;
        if (parameterOf (p, c.paramId).isDiscrete())
        {
            EXPECT_EQ (got, std::round (got)) << c.paramId << " gave a value between steps";
        }
        EXPECT_NEAR (p.modDisplay[(size_t) index].load(), c.expectedNormalised, 1.0e-6f) << c.paramId;
    }
}

TEST (ProcessorCache, ChunkLengthShortensOnlyForAnAssignedFastLfo)
{
    struct Assignment
    {
        const char* target;
        int lfo;
    };
    struct Case
    {
        const char* what;
        std::array<float, 4> frequency;
        std::vector<Assignment> assignments;
        int expected;
    };
    const std::vector<Case> cases{
        { "20 hz lfo on tone", { 20, 0, 0, 0 }, { { id::tone, 1 } }, 8 },
        { "20 hz lfo unassigned", { 20, 0, 0, 0 }, {}, 64 },
        { "10 hz lfo on tone", { 10, 0, 0, 0 }, { { id::tone, 1 } }, 64 },
        { "exactly 15 hz", { 15, 0, 0, 0 }, { { id::tone, 1 } }, 8 },
        { "just under 15 hz", { 14.99f, 0, 0, 0 }, { { id::tone, 1 } }, 64 },
        { "fast lfo idle, slow lfo assigned", { 20, 0, 10, 0 }, { { id::decay, 3 } }, 64 },
        { "lfo 4 fast on another lfo's rate", { 0, 0, 0, 200 }, { { id::lfo1Rate, 4 } }, 8 },
        { "lfo 2 fast on the last target", { 1, 16, 1, 1 }, { { id::lfo4Depth, 2 } }, 8 },
    };

    VelmoraProcessor p;
    for (const auto& c : cases)
    {
        clearAllAssignments (p);
        p.lfoSnapshot().frequency = c.frequency;
        for (const auto& a : c.assignments)
            p.lfoAssign[(size_t) vel::params::modTargetIndex (a.target)].store (a.lfo);
        EXPECT_EQ (p.controlChunkLength(), c.expected) << c.what;
    }
}

TEST (ProcessorCache, ClearAssignmentsClearsOnlyThatLfo)
{
    VelmoraProcessor p;
    const auto at = [] (const char* target) { return (size_t) vel::params::modTargetIndex (target); };
    p.lfoAssign[at (id::root)].store (1);
    p.lfoAssign[at (id::inFilter)].store (2);
    p.lfoAssign[at (id::tzRate)].store (1);
    p.lfoAssign[at (id::lpSpeed)].store (3);
    p.lfoAssign[at (id::lfo4Depth)].store (1);
    p.lfoAssign[at (id::volume)].store (4);

    const int revision = p.assignRevision.load();
    p.clearAssignments (1);
    EXPECT_EQ (p.assignRevision.load(), revision + 1);

    for (size_t i = 0; i < p.lfoAssign.size(); ++i)
    {
        const char* target = vel::params::kModTargets[i];
        int expected = 0;
        if (i == at (id::inFilter))
            expected = 2;
        else if (i == at (id::lpSpeed))
            expected = 3;
        else if (i == at (id::volume))
            expected = 4;
        EXPECT_EQ (p.lfoAssign[i].load(), expected) << target;
    }

    // Clearing an LFO that moves nothing still bumps the revision, once.
    p.clearAssignments (1);
    EXPECT_EQ (p.assignRevision.load(), revision + 2);
    EXPECT_EQ (p.lfoAssign[at (id::inFilter)].load(), 2);
}

TEST (ProcessorCache, LatencyFollowsTheHostRate)
{
    struct Case
    {
        double rate;
        int expected;
        bool prepare; // also check what prepareToPlay reports to the host
    };
    const Case cases[]{
        { 48000.0, 0, true },
        { 48000.4, 0, false },
        { 47999.6, 0, false },
        { 44100.0, 52, true },
        { 88200.0, 100, true },
        { 96000.0, 108, true },
        { 192000.0, 212, true },
        { 32000.0, 39, true },
        { 22050.0, 28, true },
        // 6000 x 52 / 48000 = 6.5 and 18000 x 52 / 48000 = 19.5: halves round away from zero
        { 6000.0, 11, false },
        { 18000.0, 24, false },
    };

    VelmoraProcessor p;
    for (const auto& c : cases)
    {
        EXPECT_EQ (VelmoraProcessor::latencyFor (c.rate), c.expected) << c.rate << " Hz";
        if (c.prepare)
        {
            p.prepareToPlay (c.rate, 512);
            EXPECT_EQ (p.getLatencySamples(), c.expected) << c.rate << " Hz reported";
        }
    }
}

// The processor denormalises linear float ranges itself; every parameter
// must come out bit for bit as the parameter's own conversion gives it,
// inside the range, at its ends and beyond them.
TEST (ProcessorCache, DenormalisesEveryParameterAsItsRangeDoes)
{
    VelmoraProcessor p;
    std::vector<float> normalised{ -1.0f, -0.0f, 0.0f, 1.0e-7f, 0.5f, 1.0f - 1.0e-7f, 1.0f, 1.5f };
    for (int k = 0; k <= 1000; ++k)
        normalised.push_back (static_cast<float> (k) / 1000.0f);
    for (const char* paramId : vel::params::kAllIds)
        for (const float a : normalised)
        {
            const float expected = parameterOf (p, paramId).convertFrom0to1 (a);
            const float got = p.denormalised (paramId, a);
            ASSERT_EQ (std::bit_cast<std::uint32_t> (got), std::bit_cast<std::uint32_t> (expected))
                << paramId << " at " << a << ": " << got << " against " << expected;
        }
}

// The settings snapshot is skipped while nothing it reads has moved; every
// kind of change must still reach the engine by the next block: a parameter
// read as it stands, a smoothed one, a switch, and an LFO assigned and
// taken away again.
// While only LFOs move, a chunk reads again only the settings they modulate
// and hands the engine's stages only those; a stage left out would keep a
// stale value. With each target moving in turn, handing the stages
// everything changes nothing.
TEST (ProcessorCache, StagesFollowTheSettingsAnLfoMoves)
{
    VelmoraProcessor p;
    p.prepareToPlay (kRate, kBlock);
    clearAllAssignments (p);
    setPlain (p, id::lfo1Rate, 0.8f); // about 32 Hz
    setPlain (p, id::lfo1Depth, 1.0f);
    setPlain (p, id::inFilter, 0.3f);
    processBlocks (p, 1000); // the glide comes to rest

    auto& engine = p.getEngine();
    const auto stages = [&engine]
    {
        return std::vector<double>{ engine.inputFilter.cutoffHz(),    engine.inputFilter.isHighPass() ? 1.0 : 0.0,
                                    engine.bank.excitationFilter().g, engine.reverb.feedback(),
                                    engine.terrazzo.grainRate(),      engine.shifter.rate() };
    };
    for (const char* target : { id::inFilter, id::tone, id::reverbTime, id::tzRate, id::shRate })
    {
        SCOPED_TRACE (target);
        p.toggleAssignment (vel::params::modTargetIndex (target), 1);
        for (int block = 0; block < 10; ++block)
        {
            processBlocks (p, 1);
            const auto held = stages();
            engine.beginControlChunk();
            ASSERT_EQ (stages(), held) << "block " << block;
        }
        p.toggleAssignment (vel::params::modTargetIndex (target), 1);
        processBlocks (p, 2);
    }
}

TEST (ProcessorCache, SettingsFollowEveryKindOfChangeWhileOtherwiseIdle)
{
    VelmoraProcessor p;
    p.prepareToPlay (kRate, kBlock);
    clearAllAssignments (p);
    const auto& s = p.getEngine().settings;
    const auto expectInStep = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_EQ (s.chord, (int) std::lround (p.mod (id::chord)));
        EXPECT_EQ (s.model, (int) std::lround (p.mod (id::model)));
        EXPECT_EQ (s.tone, p.mod (id::tone));
        EXPECT_EQ (s.reverbAmount, p.mod (id::reverbAmount));
        EXPECT_EQ (s.volumeDb, p.mod (id::volume));
        EXPECT_EQ (s.limit, p.raw (id::limit) > 0.5f);
    };

    processBlocks (p, 100); // everything settled: the snapshots are skipped
    expectInStep ("idle");

    setPlain (p, id::chord, 3.0f);
    setPlain (p, id::limit, p.raw (id::limit) > 0.5f ? 0.0f : 1.0f);
    processBlocks (p, 1);
    expectInStep ("a direct parameter and a toggle moved");
    EXPECT_EQ (s.chord, 3);

    setPlain (p, id::tone, 0.2f);
    processBlocks (p, 1);
    expectInStep ("a smoothed parameter on its way");
    processBlocks (p, 400); // 27 time constants
    expectInStep ("a smoothed parameter arrived");
    EXPECT_FLOAT_EQ (s.tone, 0.2f);

    setPlain (p, id::model, 2.0f);
    processBlocks (p, 30);
    expectInStep ("a switch applied");
    EXPECT_EQ (s.model, 2);

    p.lfoSnapshot().depth[0] = 1.0f;
    p.lfoSnapshot().output[0] = 0.5f;
    p.lfoAssign[(size_t) vel::params::modTargetIndex (id::reverbAmount)].store (1);
    processBlocks (p, 1);
    expectInStep ("an lfo assigned");
    EXPECT_GT (s.reverbAmount, p.raw (id::reverbAmount));

    clearAllAssignments (p);
    processBlocks (p, 1);
    expectInStep ("the lfo taken away");
    EXPECT_EQ (s.reverbAmount, p.raw (id::reverbAmount));

    // The way a plug-in wrapper hands on host automation: the value, then
    // the listeners, without the host being told back.
    processBlocks (p, 400);
    for (const auto& [paramId, normalised] : { std::pair{ id::chord, 0.25f }, std::pair{ id::tone, 0.9f } })
    {
        auto& parameter = parameterOf (p, paramId);
        parameter.setValue (normalised);
        parameter.sendValueChangedMessageToListeners (normalised);
    }
    processBlocks (p, 400);
    expectInStep ("host automation");
    EXPECT_EQ (s.chord, (int) std::lround (parameterOf (p, id::chord).convertFrom0to1 (0.25f)));
    EXPECT_FLOAT_EQ (s.tone, 0.9f);

    // A state restored from another processor.
    VelmoraProcessor other;
    setPlain (other, id::chord, 5.0f);
    setPlain (other, id::volume, -12.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    processBlocks (p, 400);
    expectInStep ("a state restored");
    EXPECT_EQ (s.chord, 5);
    EXPECT_NEAR (s.volumeDb, -12.0f, 1.0e-4f);
}
