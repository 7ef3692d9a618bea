// The kit gallery: every kit element in its states on one board per section,
// rendered headless in both palettes at 1x and 2x. A section is one entry of
// the table in Sections.cpp: a name (the file name stem) and a function that
// builds its board for the current palette.
#pragma once

#include "kit/ui/KitLookAndFeel.h"
#include "kit/ui/Theme.h"
#include "kit/ui/VelmoraLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace gallery
{
// What every board is built from; the palette is already the mode's.
struct Context
{
    vorla::ui::Theme& theme;
    vorla::ui::KitLookAndFeel& kitLook;
    VelmoraLookAndFeel& productLook;
};

// A grid of captioned cells on the editor's paper, in the kit's look. Each
// cell holds a real component (laid out below its caption) or a paint
// function.
class Board : public juce::Component
{
public:
    Board (Context& context, int columns, int cellWidth, int cellHeight);

    // Adds a component; it is owned by the board and placed in the next cell.
    juce::Component& add (const juce::String& caption, std::unique_ptr<juce::Component> component);

    // Adds a cell that paints itself into its area (below the caption).
    void addPainted (const juce::String& caption,
                     std::function<void (juce::Graphics&, juce::Rectangle<float> area)> paintCell);

    void paint (juce::Graphics& g) override;

    // Lays the cells out and sizes the board to fit them.
    void layOut();

private:
    struct Cell
    {
        juce::String caption;
        std::unique_ptr<juce::Component> component;
        std::function<void (juce::Graphics&, juce::Rectangle<float>)> paintCell;
    };

    [[nodiscard]] juce::Rectangle<int> cellArea (int index) const;

    Context& context;
    int columns, cellWidth, cellHeight;
    std::vector<Cell> cells;
};

struct Section
{
    const char* name;
    std::function<std::unique_ptr<Board> (Context&)> build;
};

[[nodiscard]] const std::vector<Section>& sections();

// The sections of the primitives and of JUCE's widgets in the kit's look.
std::unique_ptr<Board> risoBoard (Context&);
std::unique_ptr<Board> popupMenuBoard (Context&);
std::unique_ptr<Board> alertWindowBoard (Context&);
std::unique_ptr<Board> textButtonBoard (Context&);
std::unique_ptr<Board> textFieldBoard (Context&);
std::unique_ptr<Board> tooltipBoard (Context&);
std::unique_ptr<Board> resizerBoard (Context&);

// The kit's own controls.
std::unique_ptr<Board> smallButtonBoard (Context&);
std::unique_ptr<Board> segViewBoard (Context&);
std::unique_ptr<Board> dropViewBoard (Context&);
std::unique_ptr<Board> switchBoard (Context&);
std::unique_ptr<Board> panelBoard (Context&);
std::unique_ptr<Board> titleBoard (Context&);
std::unique_ptr<Board> knobBoard (Context&);

// The palette editor and the update link.
std::unique_ptr<Board> paletteBoard (Context&);
std::unique_ptr<Board> updateLinkBoard (Context&);

// The preset bar and save window.
std::unique_ptr<Board> presetBoard (Context&);
} // namespace gallery
