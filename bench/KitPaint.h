// Helpers for benchmarks that paint kit elements: JUCE initialised once, a
// theme on the built-in palettes, and per-paint timing that reports the
// median and the worst of all the paints as counters (microseconds).
#pragma once

#include "kit/ui/Theme.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace kitbench
{
inline vorla::ui::Theme& theme()
{
    static vorla::ui::Theme t (
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-bench-no-such.settings"));
    return t;
}

// Calls paint (g) once per iteration into an image of w x h logical pixels
// at `scale`, timing each call on its own.
template <typename Paint>
void timePaints (benchmark::State& state, int w, int h, float scale, Paint&& paint)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (w) * scale),
                       juce::roundToInt (static_cast<float> (h) * scale), true);
    std::vector<double> micros;
    micros.reserve (4096);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            paint (g);
        }
        micros.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (micros.begin(), micros.end());
    if (! micros.empty())
    {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["worst_us"] = micros.back();
        state.counters["paints"] = static_cast<double> (micros.size());
    }
}
} // namespace kitbench
