// Everything is drawn in the component's own units (the canvas scales it);
// shapes "through the grain" are clipped to one of four noise masks that are
// built at twice the component's size on resize and cycled every third tick.
#include "editor/Visualizer.h"

#include "core/Params.h"
#include "editor/StatusLines.h"
#include "kit/ui/Motion.h"
#include "kit/ui/Riso.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vel::ui
{
namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float pi = juce::MathConstants<float>::pi;

    // Lanes, strip and grid span x 145 .. 524.
    constexpr float laneX = 145.0f, laneW = 379.0f;
    // A sixteenth of laneW, 379 / 16, so the sixteen drum steps fill the lane width exactly.
    // Painting and hit testing both use it.
    constexpr float stepW = 23.6875f;

    // Spawn points of the six grain slots: x at the slot's stereo position
    // 145 + 379 (pan + 1) / 2, y stepping down 3.1 per slot.
    constexpr float speckX[6]{ 163.95f, 505.05f, 249.225f, 419.775f, 306.075f, 362.925f };
    constexpr float speckY[6]{ 159.0f, 162.1f, 165.2f, 168.3f, 171.4f, 174.5f };

    const char* const modeNames[]{ "bacterio", "ciclio", "ritmo", "rotazione" };

    // Returns the outline of the dashes, not their centre line, so callers must fill the path
    // rather than stroke it.
    juce::Path dashedLine (juce::Point<float> a, juce::Point<float> b)
    {
        juce::Path line, dashed;
        line.startNewSubPath (a);
        line.lineTo (b);
        const float dashes[]{ 1.5f, 2.5f };
        juce::PathStrokeType (0.5f).createDashedStroke (dashed, line, dashes, 2);
        return dashed;
    }

    // The 64-bit generator of the grain masks.
    struct MaskRandom
    {
        // The fixed seed gives the same masks again for the same size.
        uint64_t x = 17;
        float next() noexcept
        {
            // Unsigned overflow wraps modulo 2^64, which the generator relies on.
            x = x * 25214903917ull + 11ull;
            // Takes bits 16 .. 47, because the lowest bits of such a generator repeat after short
            // periods.
            const auto r = (float) ((double) (uint32_t) (x >> 16) * (1.0 / 4294967296.0));
            // The conversion to float can round the largest values up to 1; the cap keeps the
            // result below it.
            return std::min (r, 0.9999999f);
        }
    };
} // namespace

Visualizer::Visualizer (vorla::ui::Theme& t, ProcessorLink& l)
    : theme (t)
    , link (l)
{
    // Set before the timer starts, so the first tick measures its time from here.
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    // Room for the full number up front: advance stops adding at kMaxSpecks, so the vector need
    // not grow while animating.
    specks.reserve (kMaxSpecks);
    startTimer (33);
}

Visualizer::~Visualizer()
{
    stopTimer();
}

// Maps the hovered control to the part of the picture it affects: 1 the input band, 2 note names
// and strings, 3 the level lanes, 4 the excite strip, 0 none. Excite controls are found by prefix,
// so "tzMix" gives 4 but "touchMode" gives 0.
int Visualizer::partOf (const juce::String& id) const
{
    if (id == "decay")
        return 3;
    if (id == "root" || id == "voicing")
        return 2;
    if (id == "inFilter")
        return 1;
    for (const char* prefix : { "tz", "lp", "rh", "sh" })
        if (id.startsWith (prefix))
            return 4;
    return 0;
}

//==============================================================================
void Visualizer::resized()
{
    // Twice the size for finer grain, and at least 8 pixels so that an empty component still gets
    // a valid image.
    const int w = std::max (8, 2 * getWidth()), h = std::max (8, 2 * getHeight());
    // One generator runs on through the four frames, which is what makes them differ.
    MaskRandom random;
    for (auto& frame : grain)
    {
        // The blend below also reads the next lattice row and column, hence the extra 2. A width
        // of 1072 gives 50 columns; its last pixel, 1071, reads columns 48 and 49.
        const int cols = w / 22 + 2, rows = h / 22 + 2;
        std::vector<float> lattice ((size_t) (cols * rows));
        for (auto& v : lattice)
            v = random.next();
        const auto at = [&] (int r, int c) { return lattice[(size_t) (r * cols + c)]; };

        // The image is not cleared, since the loops below write every pixel.
        frame = juce::Image (juce::Image::ARGB, w, h, false);
        juce::Image::BitmapData data (frame, juce::Image::BitmapData::writeOnly);
        for (int i = 0; i < h; ++i)
        {
            const float u = (float) i / 22.0f;
            const int r0 = (int) u;
            const float fu = u - (float) r0;
            for (int j = 0; j < w; ++j)
            {
                const float v = (float) j / 22.0f;
                const int c0 = (int) v;
                const float fv = v - (float) c0;
                const float top = at (r0, c0) + (at (r0, c0 + 1) - at (r0, c0)) * fv;
                const float bottom = at (r0 + 1, c0) + (at (r0 + 1, c0 + 1) - at (r0 + 1, c0)) * fv;
                const float s = top + (bottom - top) * fu;
                const float n = random.next();
                // Fine noise n weighs more than the smooth blotches s, and the gain of 2.6 pushes
                // many pixels to fully open or closed. With n = s = 0.5 the alpha is 0.24 * 2.6 =
                // 0.624; with n = 0.1 and s = 0.2 it is clamped to 0.
                const float a = std::clamp ((0.78f * n + 0.42f * s - 0.36f) * 2.6f, 0.0f, 1.0f);
                data.setPixelColour (j, i, juce::Colours::white.withAlpha (a));
            }
        }
    }
}

//==============================================================================
void Visualizer::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // Capped at a tenth of a second, so a stalled message thread does not make the animation leap
    // when it resumes.
    const auto dt = (float) std::clamp ((now - lastTickMs) / 1000.0, 0.0, 0.1);
    lastTickMs = now;
    advance (dt);
    repaint();
}

void Visualizer::advance (float dt)
{
    // With reduced motion the highlight switches at once. Otherwise it takes 90 ms, about three
    // ticks of 33 ms.
    if (vorla::ui::Motion::reduced())
        hoverFade = hoverActive ? 1.0f : 0.0f;
    else
        hoverFade = std::clamp (hoverFade + (hoverActive ? 1.0f : -1.0f) * dt * 1000.0f / 90.0f, 0.0f, 1.0f);

    for (size_t v = 0; v < 6; ++v)
    {
        // The square root lifts quiet voices: a peak of 0.25 shows as 0.65, and peaks from about
        // 0.59 reach full height. The inner max keeps a negative value out of the root.
        const float m = std::min (1.3f * std::sqrt (std::max (link.voicePeak ((int) v), 0.0f)), 1.0f);
        // Must run before level is updated, as it compares the new peak with the old smoothed
        // level. A rise of more than 0.12 counts as a fresh hit and lights the flash, which then
        // fades over 0.28 s.
        flash[v] = m - level[v] > 0.12f ? 1.0f : std::max (flash[v] - dt / 0.28f, 0.0f);
        // Fast rise, slow fall. From 0 towards 0.65 the level reaches 0.39 after one tick and
        // 0.546 after two. The factors apply per tick and do not scale with dt.
        level[v] += (m - level[v]) * (m > level[v] ? 0.6f : 0.12f);
        levelHistory[v][(size_t) writeIndex] = level[v];
        // From 1.3 s for voice 0 to 3.7 s for voice 5, so the strings drift apart instead of
        // swaying together.
        const float period = 1.3f + 0.48f * (float) v;
        phase[v] = std::fmod (phase[v] + twoPi * dt / period, twoPi);
    }
    // After the step writeIndex points at the oldest entry, where paintVoices starts reading.
    writeIndex = (writeIndex + 1) % kHistory;

    if (ticks % 2 == 0)
    {
        // Rotating through reverse iterators moves the entries one place back; the oldest wraps to
        // the front and is overwritten, so index 0 is the newest.
        std::rotate (inputHistory.rbegin(), inputHistory.rbegin() + 1, inputHistory.rend());
        inputHistory[0] = std::min (1.3f * std::sqrt (std::max (link.inputPeak(), 0.0f)), 1.0f);
    }

    for (auto& s : specks)
    {
        // Specks drift left at 26 units a second. One born with life 1 lasts about 1.4 s and
        // travels some 37 units.
        s.x -= 26.0f * dt;
        s.life -= 0.7f * dt;
    }
    // Dead specks go before new ones are added, which frees their places in this same tick.
    specks.erase (
        std::remove_if (specks.begin(), specks.end(), [] (const Speck& s) { return s.life <= 0.0f || s.x < 105.0f; }),
        specks.end());

    if (link.exciteModeShown() == 0 && link.exciteActive())
        for (int k = 0; k < 6; ++k)
        {
            // A sounding slot leaves one speck per tick, which together form a trail. An envelope
            // of 0.5 gives a speck 14 units wide that lives about 0.7 s.
            const float l = link.grainSlotValue (k);
            if (l >= 0.05f && specks.size() <= kMaxSpecks - 1)
                specks.push_back ({ speckX[k], speckY[k], 22.0f * l + 3.0f, l, link.grainSlotOutlined (k) });
        }

    const float speed = std::clamp (22.0f * link.rotationRate(), -60.0f, 60.0f);
    // Adding a full stripe spacing of 30 keeps the fmod argument positive when the rotation runs
    // backwards: at 0.1 s and -60 units a second the step is -6. The check below matters for a dt
    // above half a second.
    scroll = std::fmod (scroll + dt * speed + 30.0f, 30.0f);
    if (scroll < 0.0f)
        scroll += 30.0f;

    ++ticks;
    // A new mask about every 100 ms; changing it on each tick would make the grain flicker faster.
    if (ticks % 3 == 0)
        grainFrame = (grainFrame + 1) % 4;
}

//==============================================================================
juce::Colour Visualizer::modelColour() const
{
    auto* model = link.processor.getParameters().getParameter (vel::params::id::model);
    // The parameter holds a normalised value, so it is converted to the plain choice before
    // rounding to an index.
    const int m = roundedIndex (model->convertFrom0to1 (model->getValue()), 0, 2);
    const auto& palette = theme.palette;
    return m == 0 ? palette.teal : m == 1 ? palette.overprint : palette.accent[2];
}

void Visualizer::fillThroughGrain (juce::Graphics& g, const juce::Path& shape, const juce::FillType& fill) const
{
    const auto& mask = grain[(size_t) grainFrame];
    juce::Graphics::ScopedSaveState save (g);
    // The mask clip costs in proportion to the clip's area: narrowing it to
    // the shape first keeps small shapes cheap and changes nothing drawn.
    if (! g.reduceClipRegion (shape.getBounds().getSmallestIntegerContainer().expanded (1)))
        return;
    // Before the first resize there is no mask and the shape is filled plainly. The scale of 0.5
    // brings the double-size mask back to component units.
    if (mask.isValid())
        g.reduceClipRegion (mask, juce::AffineTransform::scale (0.5f));
    g.setFillType (fill);
    g.fillPath (shape);
}

void Visualizer::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    const auto bounds = getLocalBounds().toFloat();
    const int part = partOf (hoveredId);
    const float h = hoverFade;
    // At full hover the parts that do not belong to the control drop to 0.65 of their opacity. A
    // control of part 0 dims nothing.
    const float dim = 1.0f - 0.35f * h;
    const auto dimFor = [part, dim] (int own) { return part != 0 && part != own ? dim : 1.0f; };

    g.setColour (palette.panel);
    g.fillRoundedRectangle (bounds, 3.0f);
    juce::Path outline;
    outline.addRoundedRectangle (bounds.reduced (0.5f), 3.0f);
    g.setColour (palette.keyInk);
    g.strokePath (vorla::ui::riso::rough (outline),
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (theme.font (8.47f));
    g.setColour (palette.label);
    const float w = bounds.getWidth();
    g.drawText (headline, juce::Rectangle<float> (8.0f, 4.0f, w / 2.0f, 12.0f), juce::Justification::centredLeft,
                false);
    g.drawText (detail, juce::Rectangle<float> (w / 2.0f, 4.0f, w / 2.0f - 8.0f, 12.0f),
                juce::Justification::centredRight, false);
    g.setColour (palette.hint);
    g.drawText ("in", juce::Rectangle<float> (8.0f, 17.0f, 30.0f, 10.0f), juce::Justification::centredLeft, false);

    paintInputBand (g, part, dimFor (1));

    g.setColour (palette.faint);
    g.fillPath (dashedLine ({ 104.0f, 20.0f }, { 104.0f, 148.0f }));

    paintVoices (g, part, dim);

    g.setColour (palette.faint);
    g.fillPath (dashedLine ({ 12.0f, 153.0f }, { 524.0f, 153.0f }));

    paintExciteStrip (g, part, dimFor (4));
}

void Visualizer::paintInputBand (juce::Graphics& g, int part, float dim) const
{
    const auto& palette = theme.palette;
    const auto colour = modelColour();
    juce::Path band;
    // The band runs down the right edge and back up the left one around x = 50, newest level at
    // the top. Silence leaves it 4 units wide; a level of 1 spans x 20 .. 80.
    band.startNewSubPath (50.0f, 30.0f);
    for (int j = 0; j < kInputHistory; ++j)
        band.lineTo (52.0f + 28.0f * inputHistory[(size_t) j], 30.0f + 2.5f * (float) j);
    for (int j = kInputHistory - 1; j >= 0; --j)
        band.lineTo (48.0f - 28.0f * inputHistory[(size_t) j], 30.0f + 2.5f * (float) j);
    band.closeSubPath();

    // The order of the fills matters: the shifted underprint goes first, then the surface over it,
    // so the holes in the grain show the surface colour.
    g.setColour (palette.underprint.withMultipliedAlpha (0.85f * dim));
    g.fillPath (band, juce::AffineTransform::translation (1.6f, 1.1f));
    g.setColour (palette.surface);
    g.fillPath (band);
    fillThroughGrain (g, band, juce::FillType (colour.withMultipliedAlpha (0.85f * dim)));
    if (part == 1 && hoverFade > 0.01f)
    {
        g.setColour (colour.withMultipliedAlpha (0.8f * hoverFade));
        g.strokePath (band, juce::PathStrokeType (0.75f));
    }
}

void Visualizer::paintVoices (juce::Graphics& g, int part, float dim) const
{
    const auto& palette = theme.palette;
    const auto colour = modelColour();
    const float h = hoverFade;
    auto* model = link.processor.getParameters().getParameter (vel::params::id::model);
    const int m = roundedIndex (model->convertFrom0to1 (model->getValue()), 0, 2);

    std::array<int, 6> order{};
    std::iota (order.begin(), order.end(), 0);
    std::array<float, 6> notes{};
    for (size_t v = 0; v < 6; ++v)
        notes[v] = link.voiceNote ((int) v);
    // Rows run from the highest note to the lowest, and order[k] is the voice in row k. The stable
    // sort keeps voices with equal notes in voice order, so their rows do not swap between frames.
    std::stable_sort (order.begin(), order.end(),
                      [&notes] (int a, int b) { return notes[(size_t) a] > notes[(size_t) b]; });

    // Note names and strings belong to part 2 and the lanes to part 3, so the two dim separately.
    const float voiceDim = part != 0 && part != 2 ? dim : 1.0f;
    const float laneDim = part != 0 && part != 3 ? dim : 1.0f;
    const float d = part == 3 ? h : 0.0f;
    const float emphasis = part == 2 ? h : 0.0f;

    for (size_t k = 0; k < 6; ++k)
    {
        const auto v = (size_t) order[k];
        const float y = 34.0f + 22.0f * (float) k;

        g.setFont (theme.font (8.47f));
        g.setColour (palette.label.interpolatedWith (palette.hoverInk, emphasis).withMultipliedAlpha (voiceDim));
        g.drawText (vel::params::noteName ((int) std::lround (notes[v])),
                    juce::Rectangle<float> (116.0f, y - 6.0f, 28.0f, 12.0f), juce::Justification::centredLeft, false);

        juce::Path lane;
        for (int i = 0; i < kHistory; ++i)
        {
            // Reads from the oldest entry at the left to the newest at the right. The lane is
            // symmetric about y, 0.6 to 8.6 units to either side for levels 0 .. 1.
            const float e = levelHistory[v][(size_t) ((writeIndex + i) % kHistory)];
            const juce::Point<float> p (laneX + laneW * (float) i / 119.0f, y - (8.0f * e + 0.6f));
            if (i == 0)
                lane.startNewSubPath (p);
            else
                lane.lineTo (p);
        }
        // The lower edge runs backwards so that the closed outline does not cross itself.
        for (int i = kHistory - 1; i >= 0; --i)
        {
            const float e = levelHistory[v][(size_t) ((writeIndex + i) % kHistory)];
            lane.lineTo (laneX + laneW * (float) i / 119.0f, y + 0.6f + 8.0f * e);
        }
        lane.closeSubPath();
        // At rest the lane fades to nothing at its oldest end; hovering the decay knob raises that
        // end to 0.3 so the tail shows. The first stop needs no laneDim, since d is above 0 only
        // while laneDim is 1.
        juce::ColourGradient gradient (colour.withAlpha (0.3f * d), laneX, y,
                                       colour.withAlpha ((0.9f + 0.1f * d) * laneDim), laneX + laneW, y, false);
        gradient.addColour (0.7, colour.withAlpha ((0.45f + 0.3f * d) * laneDim));
        fillThroughGrain (g, lane, juce::FillType (gradient));

        g.setColour (palette.faint);
        g.fillRect (juce::Rectangle<float> (laneX, (float) (int) y, laneW, 1.0f));

        // A swing of 1 to 7 units, so a silent voice still sways slightly.
        const float amplitude = -(6.0f * level[v] + 1.0f) * std::cos (phase[v]);
        juce::Path string;
        string.startNewSubPath (laneX, y);
        for (int u = 1; u <= 80; ++u)
        {
            const float t = (float) u / 80.0f;
            // base is 0 at both ends, which pins the string to its lane. For models 1 and 2 the
            // ripples multiply it instead of being added, because they are not 0 at t = 1.
            const float base = std::sin (pi * t);
            float s = base + 0.18f * std::sin (twoPi * t);
            if (m == 1)
                s = base * (1.0f + 0.45f * std::sin (17.341593f * t));
            else if (m == 2)
                s = base * (1.0f + 0.35f * std::sin (17.341593f * t) + 0.3f * std::sin (33.929203f * t));
            string.lineTo (laneX + laneW * t, y + amplitude * s);
        }
        g.setColour (colour.interpolatedWith (palette.hoverInk, 0.55f * flash[v]).withMultipliedAlpha (voiceDim));
        // The line is 0.75 units wide at rest, 1.75 on a fresh hit, and up to 2.5 when its part is
        // hovered as well.
        g.strokePath (string, juce::PathStrokeType (flash[v] + 0.75f + 0.75f * emphasis));
    }
}

void Visualizer::paintExciteStrip (juce::Graphics& g, int part, float dim) const
{
    const auto& palette = theme.palette;
    const auto colour = modelColour();
    // Clamped because it indexes modeNames.
    const int mode = std::clamp (link.exciteModeShown(), 0, 3);

    g.setFont (theme.font (8.47f));
    g.setColour (palette.hint);
    g.drawText (modeNames[mode], juce::Rectangle<float> (8.0f, 157.0f, 120.0f, 10.0f), juce::Justification::centredLeft,
                false);
    g.drawText (link.exciteAfter() ? "post" : "pre", juce::Rectangle<float> (8.0f, 166.0f, 120.0f, 10.0f),
                juce::Justification::centredLeft, false);

    juce::Graphics::ScopedSaveState save (g);
    // Set after the two labels, which lie left of x = 145 and would be cut away. It also hides
    // specks that drift out of the strip.
    g.reduceClipRegion (juce::Rectangle<int> (145, 157, 379, 22));
    // An idle effect is drawn at 0.25, rising to 0.6 while one of its controls is hovered.
    const float o = link.exciteActive() ? 1.0f : 0.25f + 0.35f * (part == 4 ? hoverFade : 0.0f);
    const float alpha = o * dim;

    if (mode == 0)
    {
        for (const auto& s : specks)
        {
            juce::Path speck;
            speck.addRoundedRectangle (s.x, s.y, s.width, 2.5f, 1.25f);
            if (s.outlined)
            {
                // fillThroughGrain can only fill, so an outlined speck is replaced by the outline
                // of its own stroke.
                juce::Path stroke;
                juce::PathStrokeType (0.75f).createStrokedPath (stroke, speck);
                speck = stroke;
            }
            fillThroughGrain (g, speck, juce::FillType (colour.withAlpha (std::clamp (s.life, 0.0f, 1.0f) * alpha)));
        }
        g.setColour (palette.hint.withMultipliedAlpha (alpha));
        g.drawText ("l", juce::Rectangle<float> (146.0f, 171.0f, 10.0f, 8.0f), juce::Justification::centredLeft, false);
        g.drawText ("r", juce::Rectangle<float> (513.0f, 171.0f, 10.0f, 8.0f), juce::Justification::centredRight,
                    false);
    }
    else if (mode == 1)
    {
        const int state = std::clamp (link.looperState(), 0, 3);
        if (state == 0)
        {
            g.setColour (palette.label.withMultipliedAlpha (alpha));
            g.drawText ("press rec to start a loop", juce::Rectangle<float> (145.0f, 157.0f, 379.0f, 22.0f),
                        juce::Justification::centred, false);
            // Without a loop there is no waveform or playhead to draw; the saved clip is restored
            // on leaving.
            return;
        }
        std::array<float, 128> overview{};
        for (size_t i = 0; i < overview.size(); ++i)
            overview[i] = link.loopOverview ((int) i);
        const auto wave = loopBand (overview);
        fillThroughGrain (g, wave, juce::FillType (colour.withAlpha ((uint8_t) 0xbf).withMultipliedAlpha (alpha)));
        // The playhead is left out in state 1, which the status line calls "rec".
        if (state != 1)
        {
            const float x = laneX + laneW * std::clamp (link.loopProgress(), 0.0f, 1.0f);
            g.setColour (palette.heading.withMultipliedAlpha (alpha));
            g.drawLine (x, 159.0f, x, 177.0f, 1.0f);
        }
    }
    else if (mode == 2)
    {
        const int step = std::clamp (link.drumStep(), 0, 15);
        // Drawn before the cells, so the column of the current step lies behind them.
        g.setColour (colour.withAlpha ((uint8_t) 0x24).withMultipliedAlpha (alpha));
        g.fillRect (juce::Rectangle<float> (laneX + stepW * (float) step, 158.0f, stepW, 20.0f));
        for (int lane = 0; lane < 3; ++lane)
        {
            const float y = 158.5f + 7.0f * (float) lane;
            for (int i = 0; i < 16; ++i)
            {
                const juce::Rectangle<float> cell (laneX + stepW * (float) i + 2.0f, y, 19.6875f, 5.0f);
                const char c = link.drumCell (lane, i);
                // Both '.' and 0 count as empty.
                if (c != 'X' && c != 'x')
                {
                    g.setColour (palette.faint.withMultipliedAlpha (alpha));
                    g.fillRect (cell);
                    continue;
                }
                // Cells on the current step are opaque; elsewhere an 'X' is drawn at about 90
                // percent and an 'x' at 60.
                const uint8_t a = i == step ? 0xff : c == 'X' ? 0xe6 : 0x99;
                juce::Path cellPath;
                cellPath.addRectangle (cell);
                fillThroughGrain (g, cellPath, juce::FillType (colour.withAlpha (a).withMultipliedAlpha (alpha)));
            }
        }
    }
    else
    {
        juce::Path stripes;
        // Starting 60 units left of the strip keeps its edge covered at any scroll. The spacing
        // equals the range of scroll, so wrapping from 30 to 0 shows no jump.
        for (float x0 = scroll + 85.0f; x0 < 584.0f; x0 += 30.0f)
        {
            // The stripes run from y = 181 to 155, past the clip of 157 .. 179, which hides their
            // ends.
            stripes.startNewSubPath (x0, 181.0f);
            stripes.lineTo (x0 + 24.0f, 155.0f);
        }
        juce::Path stroked;
        juce::PathStrokeType (4.0f).createStrokedPath (stroked, stripes);
        fillThroughGrain (g, stroked, juce::FillType (colour.withAlpha ((uint8_t) 0xcc).withMultipliedAlpha (alpha)));
    }
}

juce::Path Visualizer::loopBand (const std::array<float, 128>& overview)
{
    // Heights are relative to the loudest section. The floor of 0.02 avoids a division by zero and
    // keeps a nearly silent loop from filling the strip.
    float peak = 0.02f;
    for (const float o : overview)
        peak = std::max (peak, o);
    juce::Path wave;
    for (int i = 0; i < 128; ++i)
    {
        // With a peak of 0.5, a section of 0.25 reaches 4.5 + 1 = 5.5 units from the centre line.
        // A silent one keeps 1 unit, so the band never closes up.
        const juce::Point<float> p (laneX + laneW * (float) i / 127.0f,
                                    168.0f - (9.0f * overview[(size_t) i] / peak + 1.0f));
        if (i == 0)
            wave.startNewSubPath (p);
        else
            wave.lineTo (p);
    }
    for (int i = 127; i >= 0; --i)
        wave.lineTo (laneX + laneW * (float) i / 127.0f, 168.0f + 9.0f * overview[(size_t) i] / peak + 1.0f);
    wave.closeSubPath();
    return wave;
}

//==============================================================================
bool Visualizer::inDrumGrid (juce::Point<float> p) const
{
    // The area reaches 2 units above and below the painted strip, which makes the outer lanes
    // easier to hit.
    return link.exciteModeShown() == 2 && p.x >= 145.0f && p.x < 524.0f && p.y >= 155.0f && p.y < 181.0f;
}

void Visualizer::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (inDrumGrid (e.position) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void Visualizer::mouseDown (const juce::MouseEvent& e)
{
    if (! inDrumGrid (e.position))
        return;
    // Splits the 22 units of the strip into three lanes: y = 170 gives 1.77, lane 1. The clamp
    // puts the margins into the outer lanes, as y = 180 gives 3.1 and becomes lane 2.
    const int lane = std::clamp ((int) ((e.position.y - 157.0f) / 7.3333335f), 0, 2);
    const int step = std::clamp ((int) ((e.position.x - 145.0f) / stepW), 0, 15);
    const char c = link.drumCell (lane, step);
    char next;
    // Shift switches between loud and soft and turns an empty cell into 'X'. A plain click clears
    // a set cell or puts an 'x' into an empty one.
    if (e.mods.isShiftDown())
        next = c == 'X' ? 'x' : 'X';
    else
        next = c != 0 && c != '.' ? '.' : 'x';
    // Shown at once; a full queue drops the edit for the audio thread only.
    link.setDrumCell (lane, step, next);
    repaint();
}
} // namespace vel::ui
