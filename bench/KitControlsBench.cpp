// Cost of one full paint of the kit's controls, at 1x and 2x: a knob idle and
// a knob hovered with an LFO (modulation arc and value text), a labelled
// SegView of three items, and the Panel component itself. Each paint is timed
// on its own; the counters give the median and the worst.
#include "KitPaint.h"

#include "kit/ui/KnobView.h"
#include "kit/ui/Panel.h"
#include "kit/ui/SegView.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
struct Parameters
{
    juce::AudioParameterFloat level{ { "level", 1 }, "level", juce::NormalisableRange<float> (0.0f, 1.0f), 0.62f };
    juce::AudioParameterChoice shape{ { "shape", 1 }, "shape", juce::StringArray{ "sine", "tri", "saw" }, 1 };
};

Parameters& parameters()
{
    (void) kitbench::theme(); // JUCE first
    static Parameters instance;
    return instance;
}

void paintComponent (benchmark::State& state, juce::Component& c)
{
    const auto scale = static_cast<float> (state.range (0));
    kitbench::timePaints (state, c.getWidth(), c.getHeight(), scale,
                          [&c] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
    state.SetLabel (juce::String (static_cast<int> (scale)).toStdString() + "x");
}

void knobIdle (benchmark::State& state)
{
    vorla::ui::KnobView knob (kitbench::theme(), parameters().level, "decay");
    knob.setBounds (0, 0, 50, 60);
    paintComponent (state, knob);
}

void knobModulatedHovered (benchmark::State& state)
{
    vorla::ui::KnobView knob (kitbench::theme(), parameters().level, "decay");
    knob.setBounds (0, 0, 50, 60);
    knob.lfoIndex = [] { return 3; };
    knob.modulatedValue = [] { return 0.3f; };
    knob.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &knob, &knob, juce::Time(), {}, juce::Time(), 1, false));
    for (int i = 0; i < 8; ++i)
        knob.timerCallback(); // hover fully eased in
    paintComponent (state, knob);
}

void segView (benchmark::State& state)
{
    vorla::ui::SegView seg (kitbench::theme(), parameters().shape, "shape", { "sine", "tri", "saw" });
    seg.setBounds (0, 0, 90, 44);
    paintComponent (state, seg);
}

void panelView (benchmark::State& state)
{
    vorla::ui::Panel panel (kitbench::theme(), "resonators");
    panel.setBounds (0, 0, 180, 140);
    paintComponent (state, panel);
}
} // namespace

BENCHMARK (knobIdle)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (knobModulatedHovered)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (segView)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (panelView)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
