// The riso primitives on their own: outlines, prints, boxes, dots, shadows,
// grain, and the accent colours with their inks.
#include "Gallery.h"

#include "kit/ui/Riso.h"

namespace gallery
{
namespace riso = vorla::ui::riso;

std::unique_ptr<Board> risoBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 4, 150, 90);
    // Refers to the caller's theme itself, not to the parameter, so the paint functions may keep
    // it after this function returns. They read the palette when they paint, so the theme must
    // outlive the board, and the board has to be drawn before the palette is switched to the other
    // mode.
    const auto& theme = c.theme;

    board->addPainted ("rough outlines",
                       [&theme] (juce::Graphics& g, juce::Rectangle<float> r)
                       {
                           const auto& p = theme.palette;
                           // One path holds two closed shapes and an open line, so a single
                           // outline call covers all three. The new sub-path gives the line its
                           // own start, 10 above the bottom of the area, instead of continuing
                           // from the ellipse.
                           juce::Path shapes;
                           shapes.addRectangle (r.getX() + 6, r.getY() + 6, 60, 40);
                           shapes.addEllipse (r.getX() + 80, r.getY() + 6, 56, 56);
                           shapes.startNewSubPath (r.getX() + 6, r.getBottom() - 10);
                           shapes.lineTo (r.getX() + 70, r.getBottom() - 24);
                           riso::roughOutline (g, shapes, p.keyInk);
                       });
    // In an area of 150 by 90 the margins leave a print of 110 by 58.
    board->addPainted ("offset print", [&theme] (juce::Graphics& g, juce::Rectangle<float> r)
                       { riso::offsetPrint (g, r.reduced (20, 16), theme.palette, 3.0f); });
    board->addPainted ("box off / on",
                       [&theme] (juce::Graphics& g, juce::Rectangle<float> r)
                       {
                           // The boxes span x 8 to 68 and 80 to 140, which leaves 12 between them.
                           // They differ in the flag alone: false for the left box, true for the
                           // right.
                           riso::box (g, { r.getX() + 8, r.getY() + 20, 60, 30 }, theme.palette, false, 2.0f);
                           riso::box (g, { r.getX() + 80, r.getY() + 20, 60, 30 }, theme.palette, true, 2.0f);
                       });
    board->addPainted ("halftone dots (ink, dots colour)",
                       [&theme] (juce::Graphics& g, juce::Rectangle<float> r)
                       {
                           const auto& p = theme.palette;
                           // The left half puts ink dots straight on the board's background. The
                           // right half is filled with the panel colour first, since its dots have
                           // to lie on top of that.
                           riso::fillDots (g, r.withWidth (r.getWidth() / 2).reduced (4), p.keyInk);
                           g.setColour (p.panel);
                           g.fillRect (r.withTrimmedLeft (r.getWidth() / 2).reduced (4));
                           riso::fillDots (g, r.withTrimmedLeft (r.getWidth() / 2).reduced (4), p.dots);
                       });
    board->addPainted ("panel shadow (pink, teal)",
                       [&theme] (juce::Graphics& g, juce::Rectangle<float> r)
                       {
                           const auto& p = theme.palette;
                           for (int i = 0; i < 2; ++i)
                           {
                               // With a step of 72 the panels start at x 6 and 78, so 12 is left
                               // between them for the shadow of the first.
                               const juce::Rectangle<float> panel (r.getX() + 6 + 72.0f * static_cast<float> (i),
                                                                   r.getY() + 8, 60, 60);
                               // The shadow goes down first, then the panel's fill covers the part
                               // beneath it, and the outline comes last. Another order would put
                               // the shadow or the fill over the edge.
                               riso::panelShadow (g, panel, i == 0 ? p.accent[0] : p.teal);
                               g.setColour (p.panel);
                               g.fillRoundedRectangle (panel, 3.0f);
                               riso::roughRoundedRectangle (g, panel.reduced (0.5f), 3.0f, p.keyInk);
                           }
                       });
    board->addPainted ("paper grain (menu background)",
                       [&theme] (juce::Graphics& g, juce::Rectangle<float> r)
                       {
                           juce::Graphics::ScopedSaveState s (g);
                           // The background call takes a width and a height but no position, so
                           // the origin moves to the cell's corner. The saved state puts it back
                           // afterwards.
                           g.setOrigin (r.getTopLeft().toInt());
                           riso::menuBackground (g, juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()),
                                                 theme.palette);
                       });
    board->addPainted ("accents and their inks",
                       [&theme] (juce::Graphics& g, juce::Rectangle<float> r)
                       {
                           const auto& p = theme.palette;
                           g.setFont (theme.font (9.68f));
                           for (size_t i = 0; i < 4; ++i)
                           {
                               // The swatches start at 4, 40, 76 and 112, and the last ends at
                               // 142, inside a cell of 150. Labels are 34 wide, 2 less than the
                               // step, so neighbours do not overlap.
                               const auto x = r.getX() + 4 + 36.0f * static_cast<float> (i);
                               g.setColour (p.accent[i]);
                               g.fillRoundedRectangle (x, r.getY() + 6, 30, 30, 2.0f);
                               // Same index as the swatch above, so each accent is shown with its
                               // own ink. The label counts from one: index 0 reads "lfo 1".
                               g.setColour (p.accentInk[i]);
                               g.drawText ("lfo " + juce::String (i + 1),
                                           juce::Rectangle<float> (x, r.getY() + 42, 34, 14),
                                           juce::Justification::centredLeft);
                           }
                       });
    board->addPainted ("fonts",
                       [&theme] (juce::Graphics& g, juce::Rectangle<float> r)
                       {
                           // Three strips below each other: the title from 0 to 30, body text from
                           // 34 to 50 and small text from 54 to 66. The heading colour set here
                           // also serves the second strip.
                           const auto& p = theme.palette;
                           g.setColour (p.heading);
                           g.setFont (theme.titleFont (20.8f));
                           g.drawText ("velmora", r.withHeight (30), juce::Justification::centredLeft);
                           g.setFont (theme.font (10.89f));
                           g.drawText ("resonators 0123456789", r.withTrimmedTop (34).withHeight (16),
                                       juce::Justification::centredLeft);
                           g.setColour (p.label);
                           g.setFont (theme.font (8.47f));
                           g.drawText ("decay 2.40 s, tone 61 %", r.withTrimmedTop (54).withHeight (12),
                                       juce::Justification::centredLeft);
                       });
    // Needed after the last cell: it places the eight cells in two rows of four and sizes the
    // board. The snapshot is taken from the board's bounds, so without a size there would be
    // nothing to render.
    board->layOut();
    return board;
}
} // namespace gallery
