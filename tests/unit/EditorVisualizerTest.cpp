// The visualizer on the real editor: which part a knob emphasises and the
// hover link, the hover fade, the drum grid under the mouse, the grain masks.
#include "EditorRig.h"

#include "core/Params.h"

#include <gtest/gtest.h>

namespace
{
namespace id = vel::params::id;
using editortest::EditorRig;
using editortest::Mouse;

template <typename Meters>
void setAll (Meters& meters, float value)
{
    for (auto& m : meters)
        m.set (value);
}

TEST (VisualizerParts, MapsParameterIdsToTheDisplayTheyAffect)
{
    EditorRig rig;
    const auto& display = rig.editor->display();
    const std::pair<const char*, int> parts[]{
        { "inFilter", 1 }, { "root", 2 },  { "voicing", 2 }, { "decay", 3 },  { "tzGrain", 4 }, { "lpSpeed", 4 },
        { "rhTempo", 4 },  { "shMix", 4 }, { "tone", 0 },    { "volume", 0 }, { "", 0 },        { "lfo1Rate", 0 },
    };
    for (const auto& [paramId, part] : parts)
        EXPECT_EQ (display.partOf (paramId), part) << paramId;
}

TEST (VisualizerHover, KnobsLinkAndTheFadeTakes90Ms)
{
    EditorRig rig;
    auto& display = rig.editor->display();
    display.stopTimer(); // the test steps the animation itself
    Mouse mouse (*rig.editor);

    mouse.hover (rig.at (394.0f, 292.0f)); // decay's face
    EXPECT_EQ (display.hoveredId, "decay");
    EXPECT_TRUE (display.hoverActive);

    display.advance (0.045f);
    EXPECT_NEAR (display.hoverAmount(), 0.5f, 1e-4f);
    display.advance (0.05f);
    EXPECT_FLOAT_EQ (display.hoverAmount(), 1.0f);

    // Straight to the next knob: the new one stays hovered.
    mouse.hover (rig.at (446.0f, 292.0f)); // position's face
    EXPECT_EQ (display.hoveredId, "position");
    EXPECT_TRUE (display.hoverActive);

    // Off every knob: the link ends and the fade runs back.
    mouse.hover (rig.at (300.0f, 150.0f));
    EXPECT_FALSE (display.hoverActive);
    display.advance (0.1f);
    EXPECT_FLOAT_EQ (display.hoverAmount(), 0.0f);
}

struct GridClick
{
    bool shift;
    char expected;
};

TEST (VisualizerGrid, ClicksCycleCellsOnlyInRitmo)
{
    EditorRig rig;
    auto& meters = rig.processor.getEngine().meters;
    auto& link = rig.editor->processorLink();
    Mouse mouse (*rig.editor);
    // Lane 1, step 3 in the visualizer's coordinates, then on the canvas.
    const auto cell = rig.at (12.0f + 145.0f + 23.6875f * 3.0f + 10.0f, 42.0f + 157.0f + 7.3333f + 3.0f);

    meters.touchModeShown.set (0);
    for (const auto& [lane, step] :
         { std::pair (1, 3), std::pair (0, 3), std::pair (2, 3), std::pair (1, 2), std::pair (1, 4) })
        link.setDrumCell (lane, step, '.');
    mouse.click (cell);
    EXPECT_EQ (link.drumCell (1, 3), '.');

    meters.touchModeShown.set (2);
    const GridClick clicks[]{ { false, 'x' }, { false, '.' }, { true, 'X' },
                              { true, 'x' },  { true, 'X' },  { false, '.' } };
    for (const auto& c : clicks)
    {
        mouse.click (cell, c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys());
        EXPECT_EQ (link.drumCell (1, 3), c.expected);
    }
    for (const auto& [lane, step] : { std::pair (0, 3), std::pair (2, 3), std::pair (1, 2), std::pair (1, 4) })
        EXPECT_EQ (link.drumCell (lane, step), '.') << lane << " " << step;
    // Clicks on the grid's edges land in the nearest cell.
    link.setDrumCell (2, 15, '.');
    mouse.click (rig.at (12.0f + 523.5f, 42.0f + 180.5f));
    EXPECT_EQ (link.drumCell (2, 15), 'x');
    link.setDrumCell (0, 0, '.');
    mouse.click (rig.at (12.0f + 145.0f, 42.0f + 155.0f));
    EXPECT_EQ (link.drumCell (0, 0), 'x');
}

TEST (VisualizerLoop, BandScalesToTheLoudestSectionAndSilenceIsTwoHigh)
{
    std::array<float, 128> overview{};
    auto silent = vel::ui::Visualizer::loopBand (overview).getBounds();
    EXPECT_FLOAT_EQ (silent.getY(), 167.0f);
    EXPECT_FLOAT_EQ (silent.getBottom(), 169.0f);
    EXPECT_FLOAT_EQ (silent.getX(), 145.0f);
    EXPECT_FLOAT_EQ (silent.getRight(), 524.0f);

    overview[40] = 0.5f;
    overview[90] = 0.25f;
    const auto loud = vel::ui::Visualizer::loopBand (overview).getBounds();
    EXPECT_FLOAT_EQ (loud.getY(), 158.0f); // the loudest section fills the strip
    EXPECT_FLOAT_EQ (loud.getBottom(), 178.0f);

    // A quiet loop is drawn at the fixed floor scale, not blown up.
    overview.fill (0.0f);
    overview[3] = 0.01f;
    const auto quiet = vel::ui::Visualizer::loopBand (overview).getBounds();
    EXPECT_FLOAT_EQ (quiet.getY(), 168.0f - (4.5f + 1.0f));
}

TEST (VisualizerMasks, BuiltAtTwiceTheSizeAndAtLeastEightPixels)
{
    EditorRig rig;
    auto& display = rig.editor->display();
    EXPECT_EQ (display.grainMask (0).getWidth(), 1072);
    EXPECT_EQ (display.grainMask (3).getHeight(), 370);

    vorla::ui::Theme theme;
    vel::ui::Visualizer tiny (theme, rig.editor->processorLink());
    tiny.setSize (3, 3);
    EXPECT_EQ (tiny.grainMask (0).getWidth(), 8);
    EXPECT_EQ (tiny.grainMask (2).getHeight(), 8);

    // The masks depend only on the size: the same size gives the same noise.
    vel::ui::Visualizer again (theme, rig.editor->processorLink());
    again.setSize (3, 3);
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ (tiny.grainMask (f).getPixelAt (x, y), again.grainMask (f).getPixelAt (x, y));
}
} // namespace

namespace
{
// The visualizer drawn on its own at design size after a given hover.
juce::Image hoveredFrame (editortest::EditorRig& rig, const juce::String& hovered)
{
    auto& display = rig.editor->display();
    display.stopTimer();
    display.hoveredId = hovered;
    display.hoverActive = hovered.isNotEmpty();
    display.advance (0.1f); // past the 90 ms fade
    juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
    juce::Graphics g (image);
    display.paintEntireComponent (g, true);
    return image;
}

// Mean absolute difference of two images over an area, per channel 0 .. 255.
double difference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs ((int) p.getRed() - (int) q.getRed()) + std::abs ((int) p.getGreen() - (int) q.getGreen())
                   + std::abs ((int) p.getBlue() - (int) q.getBlue());
        }
    return sum / (3.0 * area.getWidth() * area.getHeight());
}

TEST (VisualizerHover, DecayLightsTheLaneTailsAndDimsTheRestAndUnmappedChangesNothing)
{
    editortest::EditorRig plain, decay, tone;
    const auto none = hoveredFrame (plain, "");
    const auto tails = hoveredFrame (decay, "decay");
    const auto unmapped = hoveredFrame (tone, "tone");

    const juce::Rectangle<int> everything (0, 0, none.getWidth(), none.getHeight());
    EXPECT_EQ (difference (none, unmapped, everything), 0.0);

    // The left end of each lane (0 opaque without the hover, 30% with it);
    // with no audio a lane is 1.2 high around its row.
    for (int k = 0; k < 6; ++k)
        EXPECT_GT (difference (none, tails, { 146, 34 + 22 * k - 1, 8, 2 }), 1.0) << "lane " << k;
    // The input band is dimmed to 65%.
    EXPECT_GT (difference (none, tails, { 44, 30, 12, 110 }), 1.0);
    // The status lines are not part of any display part.
    EXPECT_EQ (difference (none, tails, { 8, 4, 100, 12 }), 0.0);
}
} // namespace

namespace
{
struct SpeckCase
{
    const char* name;
    float slotLevel;
    int ticks;
    size_t specks;
};
[[maybe_unused]] void PrintTo (const SpeckCase& c, std::ostream* os)
{
    *os << c.name;
}

class VisualizerSpecks : public ::testing::TestWithParam<SpeckCase>
{
};

TEST_P (VisualizerSpecks, GrainSlotsSpawnUpTo141)
{
    const auto& c = GetParam();
    editortest::EditorRig rig;
    auto& display = rig.editor->display();
    display.stopTimer();
    auto& meters = rig.processor.getEngine().meters;
    meters.touchModeShown.set (0);
    meters.exciteActive.set (true);
    setAll (meters.grainEnvelope, c.slotLevel);
    for (int t = 0; t < c.ticks; ++t)
        display.advance (0.001f); // too short for any speck to die
    EXPECT_EQ (display.currentSpecks().size(), c.specks);
}

INSTANTIATE_TEST_SUITE_P (Levels, VisualizerSpecks,
                          ::testing::Values (SpeckCase{ "belowThreshold", 0.04f, 10, 0 },
                                             SpeckCase{ "atThreshold", 0.05f, 1, 6 },
                                             SpeckCase{ "sixPerTick", 1.0f, 3, 18 },
                                             SpeckCase{ "cappedAt141", 1.0f, 40, 141 }),
                          [] (const ::testing::TestParamInfo<SpeckCase>& i) { return std::string (i.param.name); });

TEST (VisualizerSpecks, OnlyInBacterioWhileActiveAndLiveLifeOver07Seconds)
{
    editortest::EditorRig rig;
    auto& display = rig.editor->display();
    display.stopTimer();
    auto& meters = rig.processor.getEngine().meters;
    setAll (meters.grainEnvelope, 1.0f);
    meters.touchModeShown.set (2);
    meters.exciteActive.set (true);
    display.advance (0.03f);
    EXPECT_TRUE (display.currentSpecks().empty());
    meters.touchModeShown.set (0);
    meters.exciteActive.set (false);
    display.advance (0.03f);
    EXPECT_TRUE (display.currentSpecks().empty());

    meters.exciteActive.set (true);
    display.advance (0.0f);
    ASSERT_EQ (display.currentSpecks().size(), 6u);
    EXPECT_FLOAT_EQ (display.currentSpecks()[0].x, 163.95f);
    EXPECT_FLOAT_EQ (display.currentSpecks()[1].y, 162.1f);
    EXPECT_FLOAT_EQ (display.currentSpecks()[0].width, 25.0f);
    EXPECT_FALSE (display.currentSpecks()[0].outlined);
    EXPECT_TRUE (display.currentSpecks()[1].outlined);

    setAll (meters.grainEnvelope, 0.0f);
    // Life 1 lasts 1 / 0.7 = 1.43 s: alive after 1.4 s, gone by 1.45 s.
    for (int t = 0; t < 14; ++t)
        display.advance (0.1f);
    EXPECT_EQ (display.currentSpecks().size(), 6u);
    EXPECT_NEAR (display.currentSpecks()[0].x, 163.95f - 26.0f * 1.4f, 1e-3f);
    display.advance (0.05f);
    EXPECT_TRUE (display.currentSpecks().empty());
}
} // namespace

namespace
{
TEST (VisualizerGrid, EditsReachTheEngineThroughTheQueue)
{
    editortest::EditorRig rig;
    constexpr int block = 512;
    rig.processor.setRateAndBufferSizeDetails (48000.0, block);
    rig.processor.prepareToPlay (48000.0, block);
    rig.setPlain (vel::params::id::touchMode, 2.0f);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto run = [&] (double seconds)
    {
        for (int done = 0; done < (int) (seconds * 48000.0); done += block)
        {
            buffer.clear();
            rig.processor.processBlock (buffer, midi);
        }
    };
    run (0.2); // the engine now shows ritmo
    ASSERT_EQ (rig.editor->processorLink().exciteModeShown(), 2);

    // Pattern "four": lane 1 is "....X.......X...", so step 3 is a rest.
    const char before = rig.editor->processorLink().drumCell (1, 3);
    editortest::Mouse mouse (*rig.editor);
    mouse.click (rig.at (12.0f + 145.0f + 23.6875f * 3.0f + 10.0f, 42.0f + 157.0f + 7.3333f + 3.0f));
    EXPECT_EQ (before, '.');
    EXPECT_EQ (rig.editor->processorLink().drumCell (1, 3), 'x');

    // The engine republishes its lanes while it runs; the edit survives
    // only if the audio thread took it from the queue.
    run (1.0);
    EXPECT_EQ (rig.editor->processorLink().drumCell (1, 3), 'x');
    EXPECT_EQ (rig.processor.drumGridText().substring (16, 32), "...xX.......X...");
}
} // namespace
