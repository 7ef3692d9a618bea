// A long, seeded host session per rate: blocks of 1 to 4096 samples that
// change from call to call, random automation of every parameter, state
// restores (random assignments, drum grids and user chords, and states saved
// earlier in the run), program changes, looper presses and a transport that
// starts, stops, jumps and changes tempo. Two processors receive the same
// session in lockstep: the output must be finite and within +-2 throughout,
// processBlock must not touch the heap, and both must give the same samples.
//
// Everything a host does between blocks happens here on the one test thread;
// the threaded suites cover state calls that race the audio thread.
// VELMORA_STRESS_SECONDS shortens or lengthens the session (default 60).
#include "AllocationCounter.h"
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kMaxBlock = 4096;
constexpr char kDrumCharacters[] = { 'X', 'x', '.' };

double sessionSeconds()
{
    if (const char* text = std::getenv ("VELMORA_STRESS_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 60.0;
}

// A play head with a tempo and a running position that the session moves.
class SessionPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;
};

// The two processors of the lockstep run and what they share.
struct Pair
{
    std::unique_ptr<VelmoraProcessor> a;
    std::unique_ptr<VelmoraProcessor> b;

    template <typename Action>
    void both (Action&& action)
    {
        action (*a);
        action (*b);
    }
};

// Draws every host action of the session from one seeded generator, so the
// session is the same on every run and for both processors.
class Session
{
public:
    explicit Session (unsigned seed)
        : random (seed)
    {
    }

    [[nodiscard]] int nextBlockSize()
    {
        // Log-uniform from 1 to 4096, with the host's usual sizes now and then.
        if (chance (0.1))
        {
            constexpr int kUsual[] = { 1, 32, 64, 128, 256, 441, 512, 1024, 4096 };
            return kUsual[below (std::size (kUsual))];
        }
        const double size = std::exp (uniform() * std::log ((double) kMaxBlock));
        return std::clamp (static_cast<int> (size), 1, kMaxBlock);
    }

    // Writes a few parameters (occasionally many) with random values, as
    // automation lanes do; choices, ints and bools land on any of their values.
    void automate (Pair& pair)
    {
        const int writes = chance (0.02) ? 50 : static_cast<int> (below (4));
        for (int w = 0; w < writes; ++w)
        {
            const char* id = vel::params::kAllIds[below (vel::params::kAllIds.size())];
            const float normalised = chance (0.15) ? (chance (0.5) ? 0.0f : 1.0f) : (float) uniform();
            pair.both ([&] (VelmoraProcessor& p)
                       { p.getParameters().getParameter (id)->setValueNotifyingHost (normalised); });
        }
    }

    // A state document of the kind a host or a patch file brings: some of the
    // parameters, random assignments of the modulation targets, and now and
    // then a drum grid, a user chord and pages.
    [[nodiscard]] juce::MemoryBlock randomState (VelmoraProcessor& shape)
    {
        juce::XmlElement document ("state");
        juce::StringArray assignments;
        for (const char* target : vel::params::kModTargets)
            if (chance (0.2))
                assignments.add (juce::String (target) + ":" + juce::String ((int) below (5)));
        document.setAttribute ("lfoAssign", assignments.joinIntoString (" "));
        if (chance (0.5))
        {
            juce::String grid;
            for (int i = 0; i < vel::kDrumGridCharacters; ++i)
                grid += juce::String::charToString ((juce::juce_wchar) kDrumCharacters[below (3)]);
            document.setAttribute ("drumGrid", grid);
        }
        if (chance (0.5))
        {
            juce::StringArray notes;
            const auto count = below (8);
            for (size_t n = 0; n < count; ++n)
                notes.add (juce::String ((int) below (49) - 12));
            document.setAttribute ("userNotes", notes.joinIntoString (" "));
        }
        document.setAttribute ("lfoPages", (int) below (4));
        for (const char* id : vel::params::kAllIds)
        {
            if (! chance (0.6))
                continue;
            auto* parameter = shape.getParameters().getParameter (id);
            auto* child = document.createNewChildElement ("PARAM");
            child->setAttribute ("id", id);
            child->setAttribute ("value", (double) parameter->convertFrom0to1 ((float) uniform()));
        }
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (document, blob);
        return blob;
    }

    // Between blocks, now and then: a state restore (new or saved earlier),
    // a save, a program change, a looper press or clear, a transport move.
    void hostEvents (Pair& pair, SessionPlayHead& head, double blockSeconds)
    {
        // Each figure below is a rate per second of audio.
        const double perSecond = blockSeconds;
        if (chance (2.0 * perSecond))
        {
            const auto blob = (! saved.empty() && chance (0.3)) ? saved[below (saved.size())] : randomState (*pair.a);
            pair.both ([&] (VelmoraProcessor& p) { p.setStateInformation (blob.getData(), (int) blob.getSize()); });
            ++restores;
        }
        if (chance (0.5 * perSecond) && saved.size() < 16)
        {
            juce::MemoryBlock blob;
            pair.a->getStateInformation (blob);
            saved.push_back (blob);
        }
        if (chance (0.7 * perSecond))
        {
            const int program = static_cast<int> (below ((size_t) pair.a->getNumPrograms()));
            pair.both ([&] (VelmoraProcessor& p) { p.setCurrentProgram (program); });
            ++programChanges;
        }
        if (chance (1.0 * perSecond))
            pair.both ([] (VelmoraProcessor& p) { p.pressLoop(); });
        if (chance (0.1 * perSecond))
            pair.both ([] (VelmoraProcessor& p) { p.clearLoop(); });
        if (chance (0.3 * perSecond))
            head.playing = ! head.playing;
        if (chance (0.2 * perSecond))
            head.bpm = 40.0 + 260.0 * uniform();
        if (chance (0.2 * perSecond))
            head.ppq = 64.0 * uniform(); // a loop or a locate
    }

    // Input of a varying level, with silent stretches and clicks.
    void fillInput (juce::AudioBuffer<float>& buffer, int n)
    {
        if (chance (0.05))
            level = chance (0.3) ? 0.0f : (float) uniform();
        for (int c = 0; c < 2; ++c)
        {
            float* x = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] = level * (2.0f * (float) uniform() - 1.0f);
        }
        if (n > 0 && chance (0.02))
            buffer.setSample (0, static_cast<int> (below ((size_t) n)), 1.0f);
    }

    int restores = 0;
    int programChanges = 0;

private:
    [[nodiscard]] double uniform() { return std::uniform_real_distribution<double> (0.0, 1.0) (random); }
    [[nodiscard]] bool chance (double p) { return uniform() < p; }
    [[nodiscard]] size_t below (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); }

    std::mt19937 random;
    std::vector<juce::MemoryBlock> saved;
    float level = 0.5f;
};

std::string describe (const alloc::Counts& c)
{
    return std::to_string (c.allocations) + " allocations (first " + std::to_string (c.firstSize) + " bytes), "
           + std::to_string (c.deallocations) + " frees";
}

class Stress : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (Stress, RandomSessionStaysFiniteBoundedAllocationFreeAndRepeatable)
{
    const double rate = GetParam();
    const rig::Layout stereo{ rig::Set::stereo(), rig::Set::stereo(), "stereo" };

    Pair pair{ rig::makeProcessor (stereo, rate, kMaxBlock), rig::makeProcessor (stereo, rate, kMaxBlock) };
    ASSERT_NE (pair.a, nullptr);
    ASSERT_NE (pair.b, nullptr);
    SessionPlayHead head;
    pair.both ([&] (VelmoraProcessor& p) { p.setPlayHead (&head); });

    Session session (0x5eed0000u + static_cast<unsigned> (rate));
    juce::AudioBuffer<float> input (2, kMaxBlock), outA (2, kMaxBlock), outB (2, kMaxBlock);
    juce::MidiBuffer midi;

    const auto total = static_cast<long> (sessionSeconds() * rate);
    long calls = 0, fastBlocks = 0;
    long firstBad = -1, firstDifferent = -1;
    float badValue = 0.0f, peak = 0.0f;
    alloc::Counts heap;

    for (long start = 0; start < total; ++calls)
    {
        const int n = (int) std::min<long> (session.nextBlockSize(), total - start);
        session.hostEvents (pair, head, n / rate);
        session.automate (pair);
        session.fillInput (input, n);
        for (int c = 0; c < 2; ++c)
        {
            outA.copyFrom (c, 0, input, c, 0, n);
            outB.copyFrom (c, 0, input, c, 0, n);
        }
        fastBlocks += pair.a->controlChunkLength() == 8 ? 1 : 0;
        juce::AudioBuffer<float> blockA (outA.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> blockB (outB.getArrayOfWritePointers(), 2, n);

        {
            alloc::Armed armed;
            pair.a->processBlock (blockA, midi);
            pair.b->processBlock (blockB, midi);
            const auto counts = armed.stop();
            if (heap.allocations + heap.deallocations == 0)
                heap = counts;
        }

        for (int c = 0; c < 2; ++c)
        {
            const float* x = outA.getReadPointer (c);
            const float* y = outB.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                if ((! std::isfinite (x[i]) || std::abs (x[i]) > 2.0f) && firstBad < 0)
                {
                    firstBad = start + i;
                    badValue = x[i];
                }
                if (std::isfinite (x[i]))
                    peak = std::max (peak, std::abs (x[i]));
            }
            if (firstDifferent < 0 && std::memcmp (x, y, sizeof (float) * (size_t) n) != 0)
                firstDifferent = start;
        }

        if (head.playing)
            head.ppq += n / rate * head.bpm / 60.0;
        start += n;
    }

    EXPECT_LT (firstBad, 0) << "sample " << firstBad << " (" << (double) firstBad / rate << " s) is " << badValue;
    EXPECT_LE (peak, 2.0f);
    EXPECT_GT (peak, 0.01f) << "the session never made a sound";
    EXPECT_EQ (heap.allocations + heap.deallocations, 0) << describe (heap);
    EXPECT_LT (firstDifferent, 0) << "the two runs part in the block from sample " << firstDifferent << " ("
                                  << (double) firstDifferent / rate << " s)";
    RecordProperty ("calls", std::to_string (calls));
    RecordProperty ("blocksInEightSampleChunks", std::to_string (fastBlocks));
    RecordProperty ("stateRestores", std::to_string (session.restores));
    RecordProperty ("programChanges", std::to_string (session.programChanges));
}

// A dry square wave three times the output stage's clamp (0 dB, so no
// drive; limiter off): at 48 kHz the clamp is the last step, at other rates
// the rate bridge comes after it and rings past the flat tops unless the
// processor clamps again.
TEST (OutputBound, ClampedPeaksStayWithinTheBoundAtEveryRate)
{
    namespace id = vel::params::id;
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        constexpr int kBlock = 512;
        auto p = rig::makeProcessor ({ rig::Set::stereo(), rig::Set::stereo(), "stereo" }, rate, kBlock);
        ASSERT_NE (p, nullptr);
        rig::setPlain (*p, id::volume, 0.0f);
        rig::setPlain (*p, id::dryWet, 0.0f);
        rig::setPlain (*p, id::limit, 0.0f);

        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        const auto period = static_cast<long> (rate / 997.0);
        for (long start = 0; start < static_cast<long> (rate / 2); start += kBlock)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (c, i, ((start + i) % period) < period / 2 ? 3.0f : -3.0f);
            p->processBlock (buffer, midi);
            peak = std::max ({ peak, buffer.getMagnitude (0, 0, kBlock), buffer.getMagnitude (1, 0, kBlock) });
        }
        EXPECT_LE (peak, 2.0f) << rate << " Hz";
        EXPECT_GT (peak, 1.9f) << rate << " Hz: the square wave should reach the clamp";
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, Stress,
                          ::testing::Values (22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0),
                          [] (const auto& testInfo) { return std::to_string ((int) testInfo.param) + "Hz"; });
