// The editor's polling against a running audio thread: audio blocks on one
// thread, state saves and restores on another, and on the message thread
// editors that open, tick, paint and close. Built for the ThreadSanitizer
// configuration (suites ending in "Threads"); in the main build it checks
// that the audio thread keeps going throughout.
#include "EditorRig.h"

#include "core/Params.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace
{
TEST (EditorThreads, TimerAndPaintPollWhileAudioRunsAndStateIsRestored)
{
    kittest::OfflineUpdates updates;
    VelmoraProcessor processor;
    constexpr int block = 256;
    processor.setRateAndBufferSizeDetails (48000.0, block);
    processor.prepareToPlay (48000.0, block);
    for (size_t k = 0; k < processor.lfoAssign.size(); k += 3)
        processor.lfoAssign[k].store ((int) (k % 4) + 1);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            std::minstd_rand random (3);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            while (! stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (c, i, noise (random));
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });
    std::thread state (
        [&]
        {
            while (! stop.load())
            {
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

    // The message thread runs its real loop: the editor's and the
    // visualizer's timers fire, the parameter attachments' async updates
    // arrive. A script timer opens, pokes and closes the editor.
    struct Script : juce::Timer
    {
        VelmoraProcessor& processor;
        std::atomic<int>& blocks;
        std::unique_ptr<VelmoraEditor> editor;
        juce::Image image{ juce::Image::ARGB, 560, 560, true };
        int tick = 0, round = 0, blocksAtOpen = 0;
        bool done = false;
        std::vector<int> blocksPerRound;

        Script (VelmoraProcessor& p, std::atomic<int>& b)
            : processor (p)
            , blocks (b)
        {
        }

        void timerCallback() override
        {
            if (editor == nullptr)
            {
                blocksAtOpen = blocks.load();
                editor.reset (dynamic_cast<VelmoraEditor*> (processor.createEditor()));
                editor->setSize (560, 560);
            }
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            if (tick % 5 == 2)
            {
                editortest::Mouse mouse (*editor);
                mouse.click (editor->getLocalPoint (editor->canvas().findChildWithID ("box0.assign"),
                                                    juce::Point<float> (17.0f, 7.0f)));
                mouse.click (editor->getLocalPoint (editor->canvas().findChildWithID ("tone"),
                                                    juce::Point<float> (22.0f, 29.0f)));
            }
            if (++tick % 20 == 0)
            {
                editor.reset();
                blocksPerRound.push_back (blocks.load() - blocksAtOpen);
                if (++round == 4)
                {
                    stopTimer();
                    done = true;
                }
            }
        }
    } script (processor, blocks);
    script.startTimer (20);
    // Pumped in slices rather than run and stopped: a stopped dispatch loop
    // stays stopped for the rest of the process, and later tests in the same
    // process would never see their posted messages.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! script.done && juce::Time::getMillisecondCounter() < deadline)
        kittest::pumpMessages (10);

    // The audio thread went on while each editor lived and died.
    ASSERT_EQ (script.blocksPerRound.size(), 4u);
    for (size_t r = 0; r < script.blocksPerRound.size(); ++r)
        EXPECT_GT (script.blocksPerRound[r], 0) << "round " << r;

    stop.store (true);
    audio.join();
    state.join();
}
} // namespace
