// PalettePanel: the palette editor. The nine editable colours of both modes
// as six-digit hex fields; typing recolours the running editor at once,
// "save" writes them to the family settings file for every plug-in of the
// maker, "reset" returns both modes to the built-in colours.
#pragma once

#include "kit/ui/Palette.h"
#include "kit/ui/SmallButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace vorla::ui
{
class Theme;

class PalettePanel : public juce::Component
{
public:
    explicit PalettePanel (Theme& theme);

    // After a typed colour or a reset changed the Theme's palette.
    std::function<void()> onChange;
    // "close" was clicked.
    std::function<void()> onClose;

    // Shows the colours of the settings as last read, restyling the fields.
    void fill();

    // The row of token i: five rows a column, two columns.
    [[nodiscard]] juce::Rectangle<int> rowBounds (int i) const;

    void resized() override;
    void paint (juce::Graphics& g) override;

    [[nodiscard]] juce::TextEditor& field (bool light, int token);
    [[nodiscard]] SmallButton& saveButton() noexcept { return save; }
    [[nodiscard]] SmallButton& resetButton() noexcept { return reset; }
    [[nodiscard]] SmallButton& closeButton() noexcept { return close; }

private:
    void typed (bool light, int token);
    void resetColours();

    Theme& theme;
    SmallButton save, reset, close;
    std::array<juce::TextEditor, kTokenCount> darkEditors, lightEditors;
    bool filling = false;
};
} // namespace vorla::ui
