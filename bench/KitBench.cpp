// The kit's drawing costs: building the paper grain tile (once per mode in a
// real run), and a full paint of a panel-like box (halftone shadow, face,
// rough outline, title and a line of text) at 1x and 2x, median and worst
// of many paints, and the editor canvas's textures.
#include "KitPaint.h"

#include "kit/ui/Riso.h"

namespace
{
namespace riso = vorla::ui::riso;

void grainTileBuild (benchmark::State& state)
{
    const bool light = state.range (0) != 0;
    for (auto _ : state)
    {
        auto tile = riso::makeGrainTile (light);
        benchmark::DoNotOptimize (tile);
    }
    state.SetLabel (light ? "light" : "dark");
}
BENCHMARK (grainTileBuild)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (8);

void panelPaint (benchmark::State& state)
{
    auto& theme = kitbench::theme();
    const float scale = static_cast<float> (state.range (0));
    const juce::Rectangle<float> panel (6.0f, 6.0f, 180.0f, 140.0f);
    const auto& p = theme.palette;
    const auto titleFont = theme.font (10.89f);
    const auto labelFont = theme.font (9.68f);
    // The tiles exist before the first paint, as they would in an editor.
    riso::panelShadow (*std::make_unique<juce::Graphics> (juce::Image (juce::Image::ARGB, 1, 1, true)), panel,
                       p.accent[0]);

    kitbench::timePaints (state, 192, 152, scale,
                          [&] (juce::Graphics& g)
                          {
                              g.fillAll (p.paper);
                              riso::panelShadow (g, panel, p.accent[0]);
                              g.setColour (p.panel);
                              g.fillRoundedRectangle (panel, 3.0f);
                              riso::roughRoundedRectangle (g, panel.reduced (0.5f), 3.0f, p.keyInk);
                              g.setColour (p.heading);
                              g.setFont (titleFont);
                              g.drawText ("resonators", panel.reduced (8.0f, 6.0f).withHeight (12.0f),
                                          juce::Justification::centredLeft);
                              g.setColour (p.label);
                              g.setFont (labelFont);
                              g.drawText ("decay 2.40 s", panel.reduced (8.0f, 24.0f).withHeight (12.0f),
                                          juce::Justification::centredLeft);
                          });
    state.SetLabel (juce::String (static_cast<int> (scale)).toStdString() + "x");
}
BENCHMARK (panelPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);

// The editor's 560 x 560 canvas: paper, halftone dots over all of it, and
// the grain overlay over all of it; what every full editor repaint costs
// before any control draws.
void canvasPaint (benchmark::State& state)
{
    auto& theme = kitbench::theme();
    const float scale = static_cast<float> (state.range (0));
    const auto& p = theme.palette;
    const juce::Rectangle<float> canvas (0.0f, 0.0f, 560.0f, 560.0f);
    kitbench::timePaints (state, 560, 560, scale,
                          [&] (juce::Graphics& g)
                          {
                              g.fillAll (p.paper);
                              riso::fillDots (g, canvas, p.dots);
                              riso::fillWithTile (g, canvas, riso::grainTile (p.light), riso::kGrainOversampling);
                          });
    state.SetLabel (juce::String (static_cast<int> (scale)).toStdString() + "x");
}
BENCHMARK (canvasPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
} // namespace
