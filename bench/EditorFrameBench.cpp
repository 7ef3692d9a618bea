// Cost of one editor frame: the editor's timer tick, the visualizer's
// animation step and a full repaint of the canvas into an image, at a window
// of 560 and of 1120 pixels, with the visualizer busy (bacterio with the
// excite effect on and noise in, every LFO target assigned). Audio runs
// between frames on the same thread and is not timed. Reports the median
// and the worst of 300 frames in milliseconds. A second figure per size
// paints only what a window would repaint after the tick: the visualizer,
// the scopes and the knobs that an LFO moves.
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Each benchmark holds JUCE initialised while it runs. A function-local
// static initialiser would be destroyed after the framework's own list of
// objects deleted at shutdown (created later, by the first timer), and its
// shutdown would then read that freed list at exit.
struct Juce
{
    juce::ScopedJuceInitialiser_GUI initialiser;
};

void editorFrame (benchmark::State& state)
{
    const Juce juceRunning;
    const int side = static_cast<int> (state.range (0));
    const bool dirtyOnly = state.range (1) != 0;
    constexpr int block = 512;
    constexpr int frames = 300;

    VelmoraProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, block);
    processor.prepareToPlay (48000.0, block);
    auto& parameters = processor.getParameters();
    const auto set = [&parameters] (const char* id, float plain)
    {
        auto* p = parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    set (vel::params::id::touchMode, 0.0f);
    set (vel::params::id::touchOn, 1.0f);
    set (vel::params::id::tzRate, 1.0f);
    for (size_t k = 0; k < processor.lfoAssign.size(); ++k)
        processor.lfoAssign[k].store (static_cast<int> (k % 4) + 1);
    processor.assignRevision.fetch_add (1);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::minstd_rand random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const auto audio = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, noise (random));
        processor.processBlock (buffer, midi);
    };
    for (int i = 0; i < 100; ++i)
        audio();

    std::unique_ptr<VelmoraEditor> editor (dynamic_cast<VelmoraEditor*> (processor.createEditor()));
    editor->setSize (side, side);
    editor->stopTimer();
    editor->display().stopTimer();
    juce::Image image (juce::Image::ARGB, side, side, true);

    std::vector<double> times;
    times.reserve (frames);
    for (auto _ : state)
    {
        times.clear();
        for (int f = 0; f < frames; ++f)
        {
            // 33 ms of audio between frames at 512 samples is about three blocks.
            for (int b = 0; b < 3; ++b)
                audio();
            const auto start = std::chrono::steady_clock::now();
            editor->timerCallback();
            editor->display().advance (0.033f);
            {
                juce::Graphics g (image);
                if (dirtyOnly)
                {
                    juce::RectangleList<int> dirty;
                    for (auto* c : editor->canvas().getChildren())
                        if (c->isVisible()
                            && (dynamic_cast<vel::ui::Visualizer*> (c) != nullptr
                                || dynamic_cast<vel::ui::LfoScope*> (c) != nullptr
                                || dynamic_cast<vorla::ui::KnobView*> (c) != nullptr))
                            dirty.add (editor->getLocalArea (c, c->getLocalBounds()).expanded (1));
                    g.reduceClipRegion (dirty);
                }
                editor->paintEntireComponent (g, true);
            }
            const auto stop = std::chrono::steady_clock::now();
            times.push_back (std::chrono::duration<double, std::milli> (stop - start).count());
        }
    }
    std::sort (times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["specks"] = static_cast<double> (editor->display().currentSpecks().size());
}
// processBlock's cost on an audio thread with no editor (0) and with an
// editor (1) whose timer tick and full repaint run 30 times a second on
// this thread meanwhile: the figure is the audio thread's CPU time per
// 512-sample block, median and worst of 2000 blocks.
void processBlockWithEditor (benchmark::State& state)
{
    const Juce juceRunning;
    const bool withEditor = state.range (0) != 0;
    constexpr int block = 512;
    constexpr int blocks = 400;

    VelmoraProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, block);
    processor.prepareToPlay (48000.0, block);
    for (size_t k = 0; k < processor.lfoAssign.size(); ++k)
        processor.lfoAssign[k].store (static_cast<int> (k % 4) + 1);

    std::unique_ptr<VelmoraEditor> editor;
    if (withEditor)
    {
        editor.reset (dynamic_cast<VelmoraEditor*> (processor.createEditor()));
        editor->setSize (560, 560);
    }
    juce::Image image (juce::Image::ARGB, 560, 560, true);

    std::vector<double> times;
    for (auto _ : state)
    {
        std::atomic<bool> done{ false };
        times.clear();
        times.reserve (blocks);
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, block);
                juce::MidiBuffer midi;
                std::minstd_rand random (1);
                std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
                const auto begin = std::chrono::steady_clock::now();
                for (int b = 0; b < blocks; ++b)
                {
                    std::this_thread::sleep_until (
                        begin + std::chrono::microseconds ((long long) b * block * 1000000 / 48000));
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < block; ++i)
                            buffer.setSample (c, i, noise (random));
                    timespec start{}, stop{};
                    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
                    processor.processBlock (buffer, midi);
                    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &stop);
                    times.push_back ((double) (stop.tv_sec - start.tv_sec) * 1e3
                                     + (double) (stop.tv_nsec - start.tv_nsec) * 1e-6);
                }
                done.store (true);
            });
        while (! done.load())
        {
            if (editor != nullptr)
            {
                editor->timerCallback();
                editor->display().advance (0.033f);
                juce::Graphics g (image);
                editor->paintEntireComponent (g, true);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
        }
        audio.join();
    }
    std::sort (times.begin(), times.end());
    state.counters["block_median_ms"] = times[times.size() / 2];
    state.counters["block_worst_ms"] = times.back();
}
} // namespace

BENCHMARK (processBlockWithEditor)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFrame)
    ->Args ({ 560, 0 })
    ->Args ({ 1120, 0 })
    ->Args ({ 560, 1 })
    ->Args ({ 1120, 1 })
    ->ArgNames ({ "side", "dirtyOnly" })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
