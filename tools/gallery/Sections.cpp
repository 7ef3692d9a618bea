// The table of gallery sections. Each kit element adds one entry here and
// builds its board in a file of its own.
#include "Gallery.h"

namespace gallery
{
const std::vector<Section>& sections()
{
    static const std::vector<Section> table{
        { "riso", risoBoard },
        { "popup-menu", popupMenuBoard },
        { "alert-window", alertWindowBoard },
        { "text-button", textButtonBoard },
        { "text-field", textFieldBoard },
        { "tooltip", tooltipBoard },
        { "resizer", resizerBoard },
        { "small-button", smallButtonBoard },
        { "seg-view", segViewBoard },
        { "drop-view", dropViewBoard },
        { "switches", switchBoard },
        { "panel", panelBoard },
        { "title", titleBoard },
        { "knob", knobBoard },
        { "palette", paletteBoard },
        { "update-link", updateLinkBoard },
        { "preset-bar", presetBoard },
    };
    return table;
}
} // namespace gallery
