// Requests that cross threads while audio runs: drum-lane edits through the
// queue and looper presses and clears through their atomics, written from a
// second thread while this one renders. Built and run under ThreadSanitizer
// as their own configuration (suites ending in "Threads").
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
void renderBlock (VelmoraProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.1f * std::sin (0.05f * (float) i));
    p.processBlock (buffer, midi);
}

void setPlain (VelmoraProcessor& p, const char* id, float plain)
{
    auto* parameter = p.getParameters().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

TEST (RhythmThreads, EditsFromAnotherThreadArriveInOrderWhileAudioRuns)
{
    VelmoraProcessor p;
    p.prepareToPlay (48000.0, 128);
    setPlain (p, vel::params::id::touchMode, 2.0f);
    setPlain (p, vel::params::id::touchOn, 1.0f);
    juce::AudioBuffer<float> buffer (2, 128);

    std::atomic<bool> done{ false };
    std::thread editor (
        [&]
        {
            const char steps[] = { 'X', 'x', '.' };
            for (int round = 0; round < 3000; ++round)
                for (int lane = 0; lane < 3; ++lane)
                    (void) p.setDrumStep (lane, round % 16, steps[(round + lane) % 3]);
            // The last word on every step, retried until the queue takes it.
            for (int lane = 0; lane < 3; ++lane)
                for (int step = 0; step < 16; ++step)
                    while (! p.setDrumStep (lane, step, (step + lane) % 2 == 0 ? 'X' : '.'))
                        std::this_thread::yield();
            done.store (true);
        });

    while (! done.load())
    {
        renderBlock (p, buffer);
        (void) p.drumGridText();
    }
    editor.join();
    for (int b = 0; b < 40; ++b) // past a 64th-chunk republish
        renderBlock (p, buffer);

    for (int lane = 0; lane < 3; ++lane)
        for (int step = 0; step < 16; ++step)
        {
            const char expected = (step + lane) % 2 == 0 ? 'X' : '.';
            EXPECT_EQ (p.getEngine().rhythm.at (lane, step), expected) << lane << "/" << step;
            EXPECT_EQ (p.drumGridAt (lane, step), expected) << lane << "/" << step;
        }
}

TEST (LooperThreads, PressesAndClearsFromAnotherThreadAreAllApplied)
{
    VelmoraProcessor p;
    p.prepareToPlay (48000.0, 128);
    setPlain (p, vel::params::id::touchMode, 1.0f);
    juce::AudioBuffer<float> buffer (2, 128);
    // Let the mode switch's fade apply the new mode first.
    for (int b = 0; b < 40; ++b)
        renderBlock (p, buffer);

    std::atomic<bool> done{ false };
    std::thread editor (
        [&]
        {
            for (int round = 0; round < 2000; ++round)
            {
                p.pressLoop();
                if (round % 97 == 0)
                    p.clearLoop();
                std::this_thread::yield();
            }
            // A clear is applied before presses pending beside it, so wait
            // for the audio thread to take the presses, then end empty.
            while (p.getEngine().looper.loopPressCount.load() != 0)
                std::this_thread::yield();
            p.clearLoop();
            done.store (true);
        });

    while (! done.load())
    {
        renderBlock (p, buffer);
        (void) p.getMeters().looperState.get();
    }
    editor.join();
    renderBlock (p, buffer);
    const auto& looper = p.getEngine().looper;
    EXPECT_EQ (looper.looperState(), vel::Looper::idle);
    EXPECT_EQ (looper.loopPressCount.load(), 0);

    p.pressLoop();
    p.pressLoop();
    p.pressLoop();
    renderBlock (p, buffer);
    EXPECT_EQ (looper.looperState(), vel::Looper::playing);
}
} // namespace
