// styleTextEditor: font and colour ids of a kit text field.
#include "kit/ui/TextEditorStyle.h"

#include "kit/ui/Theme.h"

namespace vorla::ui
{
// Writes the theme's sans font and palette colours into one editor; they are stored there, so
// after a palette change each field has to be styled again.
void styleTextEditor (juce::TextEditor& editor, const Theme& theme, float fontSize)
{
    const auto& palette = theme.palette;
    editor.setFont (theme.font (fontSize));
    editor.setColour (juce::TextEditor::backgroundColourId, palette.field);
    editor.setColour (juce::TextEditor::textColourId, palette.text);
    editor.setColour (juce::TextEditor::outlineColourId, palette.fieldOutline);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, palette.focus);
    editor.setColour (juce::TextEditor::highlightColourId, palette.focus.withAlpha (static_cast<juce::uint8> (0x59)));
    editor.setColour (juce::TextEditor::highlightedTextColourId, palette.text);
    editor.setColour (juce::CaretComponent::caretColourId, palette.text);
    // Text already in the editor keeps the colour it was inserted with, so setting textColourId
    // alone would leave it in the old one.
    editor.applyColourToAllText (palette.text, true);
}
} // namespace vorla::ui
