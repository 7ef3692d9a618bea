// The user's saved chords in "chords.xml": a document whose children named
// "chord" (any case) each hold a "name" and the "notes" offsets. Reading is
// defensive (the file is the user's to edit); the list keeps file order.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace vel::chords
{
// The file's document element, whatever its tag, or null when the file is
// missing, not UTF-8 or not XML.
[[nodiscard]] std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);

// The same for text already read.
[[nodiscard]] std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& bytes);

// The "name" of every "chord" child, in order (a missing name reads "").
[[nodiscard]] juce::StringArray names (const juce::XmlElement& document);

// The notes of the last chord of exactly that name.
[[nodiscard]] std::optional<std::vector<int>> notesOf (const juce::XmlElement& document, const juce::String& name);

// Sets the notes of the last chord of that name, or appends a new chord.
void store (juce::XmlElement& document, const juce::String& name, const std::vector<int>& notes);

// Removes the first chord of exactly that name; false when there is none.
bool remove (juce::XmlElement& document, const juce::String& name);

// A new, empty list as the program creates it.
[[nodiscard]] std::unique_ptr<juce::XmlElement> emptyDocument();
} // namespace vel::chords
