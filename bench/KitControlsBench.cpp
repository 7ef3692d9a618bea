// Cost of one full paint of the kit's controls into a software image, at 1x
// and 2x: a knob idle and a knob hovered with an LFO (modulation arc and
// value text), a SegView of three items with a label, and a Panel. Each
// paint is timed on its own; the counters give the median and the worst.
#include "kit/ui/KnobView.h"
#include "kit/ui/Panel.h"
#include "kit/ui/SegView.h"
#include "kit/ui/Theme.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
struct Kit
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile settingsFolder;
    vorla::ui::Theme theme{ settingsFolder.getFile().getChildFile ("family.settings") };
    juce::AudioParameterFloat level{ { "level", 1 }, "level", juce::NormalisableRange<float> (0.0f, 1.0f), 0.62f };
    juce::AudioParameterChoice shape{ { "shape", 1 }, "shape", juce::StringArray{ "sine", "tri", "saw" }, 1 };
};

Kit& kit()
{
    static Kit instance;
    return instance;
}

// Paints c once per iteration into an image at `scale`, timing each paint.
void timePaints (benchmark::State& state, juce::Component& c, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (c.getWidth()) * scale),
                       juce::roundToInt (static_cast<float> (c.getHeight()) * scale), true);
    std::vector<double> micros;
    for (auto _ : state)
    {
        state.PauseTiming();
        image.clear (image.getBounds());
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            c.paintEntireComponent (g, false);
        }
        const auto end = std::chrono::steady_clock::now();
        micros.push_back (std::chrono::duration<double, std::micro> (end - start).count());
    }
    std::sort (micros.begin(), micros.end());
    if (! micros.empty())
    {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["worst_us"] = micros.back();
    }
}

float scaleOf (const benchmark::State& state)
{
    return static_cast<float> (state.range (0));
}

void knobIdle (benchmark::State& state)
{
    vorla::ui::KnobView knob (kit().theme, kit().level, "decay");
    knob.setBounds (0, 0, 50, 60);
    timePaints (state, knob, scaleOf (state));
}

void knobModulatedHovered (benchmark::State& state)
{
    vorla::ui::KnobView knob (kit().theme, kit().level, "decay");
    knob.setBounds (0, 0, 50, 60);
    knob.lfoIndex = [] { return 3; };
    knob.modulatedValue = [] { return 0.3f; };
    knob.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &knob, &knob, juce::Time(), {}, juce::Time(), 1, false));
    for (int i = 0; i < 8; ++i)
        knob.timerCallback(); // hover fully eased in
    timePaints (state, knob, scaleOf (state));
}

void segView (benchmark::State& state)
{
    vorla::ui::SegView seg (kit().theme, kit().shape, "shape", { "sine", "tri", "saw" });
    seg.setBounds (0, 0, 90, 44);
    timePaints (state, seg, scaleOf (state));
}

void panel (benchmark::State& state)
{
    vorla::ui::Panel p (kit().theme, "resonators");
    p.setBounds (0, 0, 260, 150);
    timePaints (state, p, scaleOf (state));
}
} // namespace

BENCHMARK (knobIdle)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (knobModulatedHovered)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (segView)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (panel)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
