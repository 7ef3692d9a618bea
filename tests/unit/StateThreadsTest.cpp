// Restoring state and changing programs on one thread while audio runs on
// another, as hosts do: nothing crashes and the last document restored is
// what the processor holds. Run under ThreadSanitizer too (suite name ends
// in "Threads").
#include "StateTestSupport.h"

#include <atomic>
#include <random>
#include <thread>

namespace
{
using namespace statetest;

std::unique_ptr<juce::XmlElement> scrambledDocument (unsigned seed)
{
    VelmoraProcessor source;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* param : source.getParameters().processor.getParameters())
        param->setValueNotifyingHost (unit (random));
    // Every third target from voicing on; not rhPattern (index 12), whose
    // modulated value would load other patterns over the restored lanes.
    for (int target = 1; target < vel::params::kModTargetCount; target += 3)
        source.toggleAssignment (target, 1 + static_cast<int> (random() % 4));
    source.lfoPages[0] = static_cast<int> (random() % 2);
    for (int step = 0; step < vel::kDrumSteps; ++step)
        source.setDrumStep (static_cast<int> (random() % 3), step, "Xx."[random() % 3]);
    auto document = save (source);
    document->setAttribute ("userNotes", juce::String (seed % 12) + " 3 7");
    return document;
}

TEST (StateThreads, RestoresWhileAudioRunsLoseNothing)
{
    const auto a = scrambledDocument (11);
    const auto b = scrambledDocument (12);
    ASSERT_NE (paramChild (*a, vel::params::id::rhPattern)->getDoubleAttribute ("value"),
               paramChild (*b, vel::params::id::rhPattern)->getDoubleAttribute ("value"));

    VelmoraProcessor p;
    p.setRateAndBufferSizeDetails (44100.0, 128);
    p.prepareToPlay (44100.0, 128);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            std::minstd_rand noise (7);
            while (! stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 128; ++i)
                        buffer.setSample (c, i, static_cast<float> (noise() % 2000) / 1000.0f - 1.0f);
                p.processBlock (buffer, midi);
                ++blocks;
            }
        });

    for (int round = 0; round < 150; ++round)
    {
        restore (p, round % 2 == 0 ? *a : *b);
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        if (round % 25 == 0)
            p.setCurrentProgram (round % 3);
    }
    // Let the audio thread drain a restored grid and republish it.
    auto waitForAudio = [&]
    {
        const int seen = blocks.load();
        while (blocks.load() < seen + 60)
            std::this_thread::yield();
    };

    // The rounds above queue 49 grid entries each, faster than a starved
    // audio thread drains them; a full queue drops the rest of a document's
    // edits by design, so the checks below start from a drained queue.
    waitForAudio();

    // Each restore's lanes arrive whole, however the restore falls against
    // the audio thread's chunks (the pattern changes with every document).
    for (int round = 0; round < 60; ++round)
    {
        const auto& document = round % 2 == 0 ? *b : *a;
        restore (p, document);
        waitForAudio();
        const auto grid = save (p)->getStringAttribute ("drumGrid");
        EXPECT_EQ (grid, document.getStringAttribute ("drumGrid")) << "round " << round;
        if (grid != document.getStringAttribute ("drumGrid"))
            break; // the audio thread still has to be stopped
    }

    restore (p, *a);
    waitForAudio();
    stop = true;
    audio.join();

    const auto held = save (p);
    EXPECT_TRUE (held->isEquivalentTo (a.get(), false)) << a->toString().toStdString() << "\n"
                                                        << held->toString().toStdString();
}
} // namespace
