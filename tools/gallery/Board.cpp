// The gallery's captioned grid.
#include "Gallery.h"

#include "kit/ui/Riso.h"

namespace gallery
{
namespace
{
    // This is both the outer border and the gap between cells, so columns repeat every cellWidth +
    // 12 pixels and rows every cellHeight + 14 + 12.
    constexpr int kMargin = 12;
    constexpr int kCaptionHeight = 14;

    // A cell drawn by a function.
    class PaintedCell : public juce::Component
    {
    public:
        explicit PaintedCell (std::function<void (juce::Graphics&, juce::Rectangle<float>)> f)
            : paintCell (std::move (f))
        {
        }
        void paint (juce::Graphics& g) override { paintCell (g, getLocalBounds().toFloat()); }

    private:
        std::function<void (juce::Graphics&, juce::Rectangle<float>)> paintCell;
    };
} // namespace

Board::Board (Context& c, int columnCount, int width, int height)
    : context (c)
    , columns (columnCount)
    , cellWidth (width)
    , cellHeight (height)
{
    setLookAndFeel (&context.kitLook);
}

juce::Component& Board::add (const juce::String& caption, std::unique_ptr<juce::Component> component)
{
    // Take the reference before the pointer is moved into the list; the component itself stays
    // where it is on the heap.
    auto& added = *component;
    addAndMakeVisible (added);
    cells.push_back ({ caption, std::move (component), {} });
    return added;
}

void Board::addPainted (const juce::String& caption,
                        std::function<void (juce::Graphics&, juce::Rectangle<float>)> paintCell)
{
    add (caption, std::make_unique<PaintedCell> (std::move (paintCell)));
}

// Cells fill row by row and include the caption strip. With 4 columns of 60 x 18, index 5 is
// column 1, row 1: x = 12 + 72 = 84, y = 12 + 44 = 56, size 60 x 32.
juce::Rectangle<int> Board::cellArea (int index) const
{
    const int column = index % columns, row = index / columns;
    return { kMargin + column * (cellWidth + kMargin), kMargin + row * (cellHeight + kCaptionHeight + kMargin),
             cellWidth, cellHeight + kCaptionHeight };
}

// Call this after the last add, which neither places a component nor resizes the board.
void Board::layOut()
{
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].component->setBounds (cellArea (static_cast<int> (i)).withTrimmedTop (kCaptionHeight));
    const int count = static_cast<int> (cells.size());
    // Rounds up, so 7 cells in 4 columns give (7 + 3) / 4 = 2 rows. An empty board gives 0 rows
    // and ends up 12 x 12.
    const int rows = (count + columns - 1) / columns;
    setSize (kMargin + juce::jmin (count, columns) * (cellWidth + kMargin),
             kMargin + rows * (cellHeight + kCaptionHeight + kMargin));
}

void Board::paint (juce::Graphics& g)
{
    const auto& p = context.theme.palette;
    g.fillAll (p.paper);
    vorla::ui::riso::fillDots (g, getLocalBounds().toFloat(), p.dots);
    g.setFont (context.theme.font (8.47f));
    g.setColour (p.hint);
    // The caption uses the same 14 pixels that layOut trims off the component, so the two never
    // overlap.
    for (size_t i = 0; i < cells.size(); ++i)
        g.drawText (cells[i].caption, cellArea (static_cast<int> (i)).withHeight (kCaptionHeight),
                    juce::Justification::centredLeft, true);
}
} // namespace gallery
