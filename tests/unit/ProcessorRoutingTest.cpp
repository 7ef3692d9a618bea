// The processor driven as a host drives it: transport from the play head,
// channel routing for every bus layout it accepts, blocks larger than the
// prepared maximum, and the voice model reaching the engine only through the
// switch fade.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace id = vel::params::id;
using Set = juce::AudioChannelSet;

void setPlain (VelmoraProcessor& p, const char* paramId, float plain)
{
    auto* parameter = p.getParameters().getParameter (paramId);
    if (parameter == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + paramId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// A host's play head: hands out whatever position the test last gave it, or
// none at all.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

juce::AudioPlayHead::PositionInfo positionOf (std::optional<double> bpm, std::optional<double> ppq, bool playing,
                                              std::optional<juce::int64> samples = std::nullopt)
{
    juce::AudioPlayHead::PositionInfo info;
    if (bpm)
        info.setBpm (*bpm);
    if (ppq)
        info.setPpqPosition (*ppq);
    if (samples)
        info.setTimeInSamples (*samples);
    info.setIsPlaying (playing);
    return info;
}

struct Layout
{
    Set input;
    Set output;
    const char* name;
};

std::unique_ptr<VelmoraProcessor> makeProcessor (const Layout& layout, double rate, int maximumBlock)
{
    auto p = std::make_unique<VelmoraProcessor>();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout.input);
    buses.outputBuses.add (layout.output);
    if (! p->setBusesLayout (buses))
        throw std::runtime_error (std::string ("layout refused: ") + layout.name);
    p->setRateAndBufferSizeDetails (rate, maximumBlock);
    return p;
}

// The plainest path through the engine: no resonators, no reverb, no drive,
// no limiter, only the dry signal at unity gain.
void setPlainPath (VelmoraProcessor& p)
{
    setPlain (p, id::dryWet, 0.0f);
    setPlain (p, id::volume, 0.0f);
    setPlain (p, id::limit, 0.0f);
    setPlain (p, id::decay, 0.0f);
    setPlain (p, id::reverbAmount, 0.0f);
}

// Host-side audio: one deterministic noise signal per channel.
std::vector<std::vector<float>> noiseChannels (int channels, int samples, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> amplitude (-0.5f, 0.5f);
    std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) samples));
    for (auto& channel : audio)
        for (auto& sample : channel)
            sample = amplitude (generator);
    return audio;
}

// Streams `input` (one vector per buffer channel, the host's input in the
// first channels) through p in blocks of `block` samples, each handed over
// in pieces of at most `piece` samples (0: whole), in a buffer of
// `bufferChannels` channels, and returns every buffer channel afterwards.
std::vector<std::vector<float>> stream (VelmoraProcessor& p, const std::vector<std::vector<float>>& input,
                                        int bufferChannels, int block, int piece = 0)
{
    const int total = (int) input.front().size();
    if (piece <= 0)
        piece = block;
    std::vector<std::vector<float>> result ((size_t) bufferChannels, std::vector<float> ((size_t) total));
    juce::AudioBuffer<float> buffer (bufferChannels, block);
    juce::MidiBuffer midi;
    for (int blockStart = 0; blockStart < total; blockStart += block)
    {
        const int blockEnd = std::min (blockStart + block, total);
        for (int start = blockStart; start < blockEnd; start += piece)
        {
            const int n = std::min (piece, blockEnd - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), bufferChannels, n);
            for (int c = 0; c < bufferChannels; ++c)
            {
                if (c < (int) input.size())
                    std::copy_n (input[(size_t) c].data() + start, n, view.getWritePointer (c));
                else
                    view.clear (c, 0, n);
            }
            p.processBlock (view, midi);
            for (int c = 0; c < bufferChannels; ++c)
                std::copy_n (view.getReadPointer (c), n, result[(size_t) c].data() + start);
        }
    }
    return result;
}

struct Mismatch
{
    int count = 0;
    int first = -1;
    float got = 0.0f;
    float expected = 0.0f;
    float worst = 0.0f;
};

Mismatch compare (const std::vector<float>& got, const std::vector<float>& expected, float tolerance)
{
    Mismatch m;
    for (size_t i = 0; i < got.size(); ++i)
    {
        const float difference = std::abs (got[i] - expected[i]);
        if (! (difference <= tolerance))
        {
            if (m.count++ == 0)
            {
                m.first = (int) i;
                m.got = got[i];
                m.expected = expected[i];
            }
        }
        m.worst = std::max (m.worst, difference);
    }
    return m;
}

std::string describe (const Mismatch& m)
{
    std::ostringstream text;
    text << m.count << " samples differ, largest difference " << m.worst;
    if (m.count > 0)
        text << "; first at " << m.first << ": got " << m.got << ", expected " << m.expected;
    return text.str();
}

float peakOf (const std::vector<float>& channel)
{
    float peak = 0.0f;
    for (float sample : channel)
        peak = std::max (peak, std::abs (sample));
    return peak;
}

const Layout kStereo{ Set::stereo(), Set::stereo(), "stereo in, stereo out" };
const Layout kMonoInStereoOut{ Set::mono(), Set::stereo(), "mono in, stereo out" };
const Layout kStereoInMonoOut{ Set::stereo(), Set::mono(), "stereo in, mono out" };
const Layout kMono{ Set::mono(), Set::mono(), "mono in, mono out" };
const Layout kNoInput{ Set::disabled(), Set::stereo(), "input disabled, stereo out" };
} // namespace

//==============================================================================
// Transport: one processor through a sequence of blocks, each with what the
// play head says; the engine's settings after the block are those of its
// last control chunk. A play head with no position after a rolling one (an
// LV2 host between two position events) carries the transport on.
TEST (ProcessorRoutingTransport, PlayHeadPositionReachesTheEngineChunkByChunk)
{
    struct Step
    {
        const char* what;
        bool hasPlayHead;
        std::optional<juce::AudioPlayHead::PositionInfo> position;
        double engineBpm; // the tempo the engine should be given
        double blockBeat; // beat position at the block's first sample; -1: from the 192000 samples of its time
        bool playing;
        bool carriedOn = false; // blockBeat is the previous block's start plus one block
    };

    const std::vector<Step> steps{
        { "no play head before any position", false, std::nullopt, 120.0, 0.0, false },
        { "position without tempo at first", true, positionOf (std::nullopt, 2.0, true), 120.0, 2.0, true },
        { "tempo 90 at beat 4, playing", true, positionOf (90.0, 4.0, true), 90.0, 4.0, true },
        { "position without tempo keeps 90", true, positionOf (std::nullopt, 8.0, true), 90.0, 8.0, true },
        { "position without beat starts at 0", true, positionOf (90.0, std::nullopt, true), 90.0, 0.0, true },
        { "stopped transport", true, positionOf (90.0, 12.0, false), 90.0, 12.0, false },
        { "play head with no position", true, std::nullopt, 90.0, 0.0, false },
        { "play head removed", false, std::nullopt, 90.0, 0.0, false },
        { "tempo 0 is stored, engine gets 120", true, positionOf (0.0, 1.0, true), 120.0, 1.0, true },
        { "tempo 140 again", true, positionOf (140.0, 3.0, true), 140.0, 3.0, true },
        { "no position while rolling", true, std::nullopt, 140.0, 0.0, true, true },
        { "and again", true, std::nullopt, 140.0, 0.0, true, true },
        { "a position again wins", true, positionOf (140.0, 20.0, true), 140.0, 20.0, true },
        { "stopped there", true, positionOf (140.0, 20.0, false), 140.0, 20.0, false },
        { "no position after stopping", true, std::nullopt, 140.0, 0.0, false },
        { "rolling at 60", true, positionOf (60.0, 1.0, true), 60.0, 1.0, true },
        { "play head removed while rolling", false, std::nullopt, 60.0, 0.0, false },
        // 192000 samples: 4 s at 48 kHz, 4.35 s at 44.1 kHz, 2 s at 96 kHz.
        { "time but no quarter notes", true, positionOf (60.0, std::nullopt, true, 192000), 60.0, -1.0, true },
        { "quarter notes win over time", true, positionOf (60.0, 2.5, true, 192000), 60.0, 2.5, true },
    };

    struct Host
    {
        double rate;
        int prepared;
        int block;
    };
    // The last of these hands over blocks four times the prepared size.
    for (const Host host :
         { Host{ 48000.0, 512, 512 }, Host{ 44100.0, 512, 512 }, Host{ 96000.0, 512, 500 }, Host{ 48000.0, 128, 512 } })
    {
        VelmoraProcessor p;
        p.prepareToPlay (host.rate, host.prepared);
        TestPlayHead head;
        juce::AudioBuffer<float> buffer (2, host.block);
        juce::MidiBuffer midi;

        const int chunk = p.controlChunkLength();
        const int lastOffset = ((host.block - 1) / chunk) * chunk;

        double previousBlockBeat = 0.0;
        for (const auto& step : steps)
        {
            SCOPED_TRACE (std::string (step.what) + " at " + std::to_string (host.rate) + " Hz, block "
                          + std::to_string (host.block) + " of " + std::to_string (host.prepared));
            if (step.position)
                head.position = *step.position;
            else
                head.position = juce::nullopt;
            p.setPlayHead (step.hasPlayHead ? &head : nullptr);
            buffer.clear();
            p.processBlock (buffer, midi);

            const auto& s = p.getEngine().settings;
            double blockBeat =
                step.carriedOn ? previousBlockBeat + host.block / host.rate * step.engineBpm / 60.0 : step.blockBeat;
            if (step.blockBeat < 0.0) // from the position's time in samples
                blockBeat = 192000.0 / host.rate * step.engineBpm / 60.0;
            previousBlockBeat = blockBeat;
            const double expectedBeat = blockBeat + (lastOffset / host.rate) * step.engineBpm / 60.0;
            EXPECT_DOUBLE_EQ (s.bpm, step.engineBpm);
            EXPECT_NEAR (s.beatPosition, expectedBeat, 1e-9) << "last chunk at offset " << lastOffset;
            EXPECT_EQ (s.hostPlaying, step.playing);
        }
    }
}

//==============================================================================
// Routing: which host channels reach the engine's two inputs and where its
// two outputs go, for each layout the processor accepts.
TEST (ProcessorRouting, MonoInputFeedsBothEngineInputs)
{
    constexpr int total = 4096;
    const auto audio = noiseChannels (2, total, 11);
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        auto mono = makeProcessor (kMonoInStereoOut, rate, 256);
        auto stereo = makeProcessor (kStereo, rate, 256);
        for (auto* p : { mono.get(), stereo.get() })
        {
            setPlainPath (*p);
            p->prepareToPlay (rate, 256);
        }

        // The mono host hands over its one input in channel 0 and leaves
        // noise in the output-only channel 1; the stereo run gets channel 0
        // in both inputs.
        const auto fromMono = stream (*mono, audio, 2, 256);
        const auto fromStereo = stream (*stereo, { audio[0], audio[0] }, 2, 256);

        EXPECT_GT (peakOf (fromMono[0]), 0.1f) << "the input never reached the output";
        const auto sides = compare (fromMono[1], fromMono[0], 0.0f);
        EXPECT_EQ (sides.count, 0) << "right against left: " << describe (sides);
        for (int c = 0; c < 2; ++c)
        {
            const auto against = compare (fromMono[(size_t) c], fromStereo[(size_t) c], 0.0f);
            EXPECT_EQ (against.count, 0) << "channel " << c << " against the stereo run: " << describe (against);
        }
    }
}

TEST (ProcessorRouting, MonoOutputIsTheAverageOfBothEngineOutputs)
{
    constexpr int total = 4096;
    constexpr double rate = 48000.0;
    const auto audio = noiseChannels (2, total, 23);

    struct Case
    {
        Layout layout;
        std::vector<std::vector<float>> referenceInput; // for the stereo-in, stereo-out run
        bool plainPath;
    };
    // The resonators' pans make left and right differ even for a mono input.
    const std::vector<Case> cases{
        { kStereoInMonoOut, audio, true },
        { kStereoInMonoOut, audio, false },
        { kMono, { audio[0], audio[0] }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.layout.name) + (c.plainPath ? ", plain path" : ", default patch"));
        auto mono = makeProcessor (c.layout, rate, 256);
        auto stereo = makeProcessor (kStereo, rate, 256);
        for (auto* p : { mono.get(), stereo.get() })
        {
            if (c.plainPath)
                setPlainPath (*p);
            p->prepareToPlay (rate, 256);
        }

        const int monoChannels = std::max (c.layout.input.size(), c.layout.output.size());
        const std::vector<std::vector<float>> monoInput (c.referenceInput.begin(),
                                                         c.referenceInput.begin() + c.layout.input.size());
        const auto fromMono = stream (*mono, monoInput, monoChannels, 256);
        const auto fromStereo = stream (*stereo, c.referenceInput, 2, 256);

        std::vector<float> average ((size_t) total);
        for (size_t i = 0; i < average.size(); ++i)
            average[i] = (fromStereo[0][i] + fromStereo[1][i]) * 0.5f;

        EXPECT_GT (peakOf (average), 0.01f) << "the stereo run was silent";
        const auto m = compare (fromMono[0], average, 1e-7f);
        EXPECT_EQ (m.count, 0) << describe (m);
    }
}

TEST (ProcessorRouting, DisabledInputIsSilence)
{
    constexpr int total = 4096;
    const auto junk = noiseChannels (2, total, 5);
    const std::vector<std::vector<float>> silence (2, std::vector<float> ((size_t) total, 0.0f));

    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        auto disabled = makeProcessor (kNoInput, rate, 256);
        auto reference = makeProcessor (kStereo, rate, 256);
        disabled->prepareToPlay (rate, 256);
        reference->prepareToPlay (rate, 256);

        // Whatever the host leaves in the buffer is not input.
        const auto got = stream (*disabled, junk, 2, 256);
        const auto expected = stream (*reference, silence, 2, 256);
        for (int c = 0; c < 2; ++c)
        {
            const auto m = compare (got[(size_t) c], expected[(size_t) c], 0.0f);
            EXPECT_EQ (m.count, 0) << "channel " << c << ": " << describe (m);
        }
    }
}

TEST (ProcessorRouting, ChannelsBeyondTheBusesAreSilent)
{
    constexpr int total = 4096;
    constexpr double rate = 48000.0;
    const auto audio = noiseChannels (4, total, 31);

    struct Case
    {
        Layout layout;
        int bufferChannels;
    };
    for (const auto& c : { Case{ kStereo, 3 }, Case{ kStereo, 4 }, Case{ kStereoInMonoOut, 3 } })
    {
        SCOPED_TRACE (std::string (c.layout.name) + " in a buffer of " + std::to_string (c.bufferChannels)
                      + " channels");
        auto wide = makeProcessor (c.layout, rate, 256);
        auto reference = makeProcessor (c.layout, rate, 256);
        wide->prepareToPlay (rate, 256);
        reference->prepareToPlay (rate, 256);

        // The extra channels arrive full of noise.
        const auto got = stream (*wide, audio, c.bufferChannels, 256);
        const int busChannels = std::max (c.layout.input.size(), c.layout.output.size());
        const std::vector<std::vector<float>> busInput (audio.begin(), audio.begin() + busChannels);
        const auto expected = stream (*reference, busInput, busChannels, 256);

        for (int channel = 0; channel < c.layout.output.size(); ++channel)
        {
            const auto m = compare (got[(size_t) channel], expected[(size_t) channel], 0.0f);
            EXPECT_EQ (m.count, 0) << "output channel " << channel << ": " << describe (m);
        }
        for (int channel = 2; channel < c.bufferChannels; ++channel)
            EXPECT_EQ (peakOf (got[(size_t) channel]), 0.0f) << "channel " << channel << " is not silent";
    }
}

//==============================================================================
// A host may hand over more samples than it announced: the output must be
// the very output of the same audio in blocks of the announced size.
TEST (ProcessorRouting, BlocksLargerThanPreparedMatchPreparedSizeBlocks)
{
    struct Case
    {
        Layout layout;
        double rate;
        int prepared;
        int large;
    };
    const std::vector<Case> cases{
        { kStereo, 48000.0, 256, 1024 },         { kStereo, 44100.0, 256, 1000 },
        { kStereo, 96000.0, 100, 730 },          { kStereoInMonoOut, 48000.0, 128, 1536 },
        { kMonoInStereoOut, 44100.0, 64, 4096 },
    };

    constexpr int total = 12288;
    const auto audio = noiseChannels (2, total, 47);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.layout.name) + " at " + std::to_string (c.rate) + " Hz, blocks of "
                      + std::to_string (c.large) + " prepared for " + std::to_string (c.prepared));
        auto large = makeProcessor (c.layout, c.rate, c.prepared);
        auto reference = makeProcessor (c.layout, c.rate, c.prepared);
        large->prepareToPlay (c.rate, c.prepared);
        reference->prepareToPlay (c.rate, c.prepared);

        const int channels = std::max (c.layout.input.size(), c.layout.output.size());
        const std::vector<std::vector<float>> input (audio.begin(), audio.begin() + c.layout.input.size());

        const auto got = stream (*large, input, channels, c.large);
        // The same blocks, each cut into pieces of at most the prepared size.
        const auto expected = stream (*reference, input, channels, c.large, c.prepared);

        EXPECT_GT (peakOf (expected[0]), 0.01f) << "the reference run was silent";
        EXPECT_EQ (large->getLatencySamples(), reference->getLatencySamples());
        for (int channel = 0; channel < c.layout.output.size(); ++channel)
        {
            const auto m = compare (got[(size_t) channel], expected[(size_t) channel], 0.0f);
            EXPECT_EQ (m.count, 0) << "channel " << channel << ": " << describe (m);
        }
    }
}

//==============================================================================
// The voice model is a switch: a host change fades the wet signal out,
// holds 2 ms of silence, and only then reaches the engine.
TEST (ProcessorRoutingModelSwitch, ModelReachesTheEngineOnlyAfterFadeAndHold)
{
    constexpr int chunk = 64;
    for (const double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        VelmoraProcessor p;
        p.prepareToPlay (rate, chunk);
        ASSERT_EQ (p.controlChunkLength(), chunk);

        // Fade out over 3 ms of host time in whole chunks, then hold
        // trunc(2 ms) samples; the apply lands in the chunk after that.
        const double fadeSamples = rate * 0.003;
        const int holdSamples = (int) (rate * 0.002);
        const int fadeChunks = (int) std::ceil (fadeSamples / chunk);
        const int holdChunks = (holdSamples + chunk - 1) / chunk;
        const int firstSwitchedChunk = fadeChunks + holdChunks;

        juce::AudioBuffer<float> buffer (2, chunk);
        juce::MidiBuffer midi;
        for (int b = 0; b < 4; ++b)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
        ASSERT_EQ (p.getEngine().currentModel, 0);

        setPlain (p, id::model, 1.0f); // "pipes"
        std::vector<int> seen;
        for (int b = 0; b < firstSwitchedChunk + 4; ++b)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            const auto& engine = p.getEngine();
            seen.push_back (engine.currentModel);
            if (b == firstSwitchedChunk)
            {
                EXPECT_EQ (engine.bank.model(), 1) << "the bank was not configured for pipes";
                EXPECT_LT (engine.settings.wetFadeTarget, 1.0f) << "the fade-in has not started from silence";
            }
        }

        std::ostringstream history;
        for (int m : seen)
            history << m << ' ';
        for (int b = 0; b < (int) seen.size(); ++b)
            EXPECT_EQ (seen[(size_t) b], b < firstSwitchedChunk ? 0 : 1)
                << "chunk " << b << " (host samples " << b * chunk << ".." << (b + 1) * chunk - 1
                << "); models seen per chunk: " << history.str() << "; fade " << fadeSamples << " samples, hold "
                << holdSamples;
    }
}

// Chord, root and voicing retune the voices but never re-initialise them:
// a ringing string keeps ringing across the change.
TEST (ProcessorRoutingModelSwitch, ChordChangesDoNotReconfigureTheVoices)
{
    struct Change
    {
        const char* what;
        std::vector<std::pair<const char*, float>> values;
    };
    const std::vector<Change> changes{
        { "chord", { { id::chord, 2.0f } } },
        { "root", { { id::root, 5.0f } } },
        { "voicing", { { id::voicing, 5.0f } } },
        { "all three", { { id::chord, 0.0f }, { id::root, -7.0f }, { id::voicing, 0.0f } } },
    };

    constexpr double rate = 48000.0;
    constexpr int chunk = 64;
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        VelmoraProcessor p;
        setPlain (p, id::reverbAmount, 0.0f);
        p.prepareToPlay (rate, chunk);

        // Ring the voices with 50 ms of noise, then let the input fall silent.
        const auto burst = noiseChannels (2, 2400, 3);
        stream (p, burst, 2, chunk);
        const std::vector<std::vector<float>> silence (2, std::vector<float> (chunk * 4, 0.0f));
        stream (p, silence, 2, chunk);

        std::array<float, vel::kVoiceCount> before{};
        for (size_t k = 0; k < before.size(); ++k)
        {
            before[k] = p.getEngine().bank.voices[k].peak;
            ASSERT_GT (before[k], 1e-4f) << "voice " << k << " is not ringing";
        }

        for (const auto& [paramId, value] : change.values)
            setPlain (p, paramId, value);
        stream (p, silence, 2, chunk);

        // A re-initialised voice restarts from silence with a silent input,
        // so its meter collapses; a retuned one falls only by its release.
        for (size_t k = 0; k < before.size(); ++k)
        {
            const float after = p.getEngine().bank.voices[k].peak;
            EXPECT_GT (after, 0.5f * before[k]) << "voice " << k << " meter fell from " << before[k] << " to " << after;
        }
        EXPECT_EQ (p.getEngine().currentModel, 0);
        EXPECT_EQ (p.getEngine().bank.model(), 0);
    }
}

//==============================================================================
// While an LFO moves one parameter, the others are read again only when they
// move: a host change to any of them must still reach the engine, and an
// unassigned target must fall back to its own value at once.
TEST (ProcessorRoutingModulation, HostChangesArriveWhileAnotherGroupIsModulated)
{
    namespace params = vel::params;
    VelmoraProcessor p;
    setPlain (p, id::lfo1Rate, 1.0f); // 200 Hz: 8-sample chunks
    p.toggleAssignment (params::modTargetIndex (id::tone), 1);
    p.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    const auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    };
    run (8);
    ASSERT_EQ (p.controlChunkLength(), 8);

    // One parameter from each group that the LFO does not touch.
    const std::pair<const char*, float> changes[] = {
        { id::tzMix, 0.25f }, { id::lpLevel, 0.4f }, { id::rhLevel, 0.15f },
        { id::shMix, 0.9f },  { id::dryWet, 0.35f }, { id::decay, 0.55f },
    };
    for (const auto& [paramId, value] : changes)
        setPlain (p, paramId, value);
    run (450); // 0.6 s: thirty of the glide's 20 ms time constants, so it has snapped to its targets

    const auto& s = p.getEngine().settings;
    const std::pair<const char*, float> seen[] = {
        { id::tzMix, s.tzMix }, { id::lpLevel, s.lpLevel }, { id::rhLevel, s.rhLevel },
        { id::shMix, s.shMix }, { id::dryWet, s.dryWet },   { id::decay, s.decay },
    };
    for (size_t i = 0; i < std::size (changes); ++i)
        EXPECT_FLOAT_EQ (seen[i].second, changes[i].second) << seen[i].first;

    const float tone = p.getParameters().getParameter (id::tone)->convertFrom0to1 (
        p.getParameters().getParameter (id::tone)->getValue());
    EXPECT_NE (s.tone, tone) << "the LFO does not move the tone";
    p.toggleAssignment (params::modTargetIndex (id::tone), 1);
    run (1);
    EXPECT_EQ (s.tone, tone) << "the tone kept its modulation after the assignment went";
}
