// The user chord of the processor and the reader of "chords.xml".
#include "core/UserChords.h"

#include "core/PluginProcessor.h"
#include "core/StateDocument.h"
#include "engine/chords/ChordModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace vel::chords
{
namespace
{
    // Every function here recognises an entry through this test alone, so a hand-written "Chord"
    // or "CHORD" counts too, while children with other tags are passed over and stay in the
    // document when it is written again.
    bool isChord (const juce::XmlElement& e)
    {
        return e.getTagName().equalsIgnoreCase ("chord");
    }

    // The framework's parser reads past the end of malformed UTF-8 and loops
    // on a processing instruction inside an element, so only well-formed
    // text without instructions (beyond the declaration) reaches it.
    bool safeToParse (const char* text, size_t length)
    {
        // This check stops at a NUL byte, which would leave the bytes behind it unchecked; that is
        // why a text holding one is refused next.
        if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length)))
            return false;
        const std::string_view view (text, length);
        if (view.find ('\0') != std::string_view::npos)
            return false;
        // The search for "<?" starts at the declaration's own "?>", so <?xml
        // version="1.0"?><chords/> passes and <chords><?x?></chords> is refused. A declaration
        // that never closes is refused as well.
        size_t from = view.find_first_not_of (" \t\r\n");
        if (from != std::string_view::npos && view.substr (from, 5) == "<?xml")
        {
            from = view.find ("?>", from);
            if (from == std::string_view::npos)
                return false;
        }
        return view.find ("<?", from == std::string_view::npos ? 0 : from) == std::string_view::npos;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& bytes)
{
    const auto* text = static_cast<const char*> (bytes.getData());
    // The order matters: an empty block is turned away before its pointer is used, and the size
    // must fit an int before the casts below.
    if (bytes.getSize() == 0 || bytes.getSize() > static_cast<size_t> (std::numeric_limits<int>::max())
        || ! safeToParse (text, bytes.getSize()))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (bytes.getSize())));
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A read that comes up short gives null too. Callers change this document and write it back
    // whole, so a partial list would cost the user the rest.
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes)
        || static_cast<juce::int64> (bytes.getSize()) != file.getSize())
        return nullptr;
    return parse (bytes);
}

juce::StringArray names (const juce::XmlElement& document)
{
    juce::StringArray result;
    for (const auto* child : document.getChildIterator())
        if (isChord (*child))
            result.add (child->getStringAttribute ("name"));
    return result;
}

std::optional<std::vector<int>> notesOf (const juce::XmlElement& document, const juce::String& name)
{
    std::optional<std::vector<int>> found;
    // No break at a match, so a later duplicate wins. A chord with no "notes" yields an empty
    // list, which is a result, unlike nullopt for an unknown name.
    for (const auto* child : document.getChildIterator())
        if (isChord (*child) && child->getStringAttribute ("name") == name)
            found = state::splitInts (child->getStringAttribute ("notes"));
    return found;
}

void store (juce::XmlElement& document, const juce::String& name, const std::vector<int>& notes)
{
    juce::XmlElement* target = nullptr;
    // Picks the last match as notesOf does, so the notes stored here are the ones the next load
    // reads.
    for (auto* child : document.getChildIterator())
        if (isChord (*child) && child->getStringAttribute ("name") == name)
            target = child;
    if (target == nullptr)
        target = document.createNewChildElement ("chord");
    target->setAttribute ("name", name);
    target->setAttribute ("notes", state::joinInts (notes));
}

bool remove (juce::XmlElement& document, const juce::String& name)
{
    for (auto* child : document.getChildIterator())
        if (isChord (*child) && child->getStringAttribute ("name") == name)
        {
            // The element is deleted here, so the loop has to end at once: the iterator would step
            // on from freed memory.
            document.removeChildElement (child, true);
            return true;
        }
    return false;
}

std::unique_ptr<juce::XmlElement> emptyDocument()
{
    return std::make_unique<juce::XmlElement> ("chords");
}
} // namespace vel::chords

void VelmoraProcessor::setUserNotes (std::vector<int> notes, const juce::String& name)
{
    // std::unique drops only neighbouring repeats, hence the sort first: 7 0 4 7 becomes 0 4 7 7,
    // then 0 4 7. Being sorted, a list that is too long loses its highest offsets.
    std::sort (notes.begin(), notes.end());
    notes.erase (std::unique (notes.begin(), notes.end()), notes.end());
    if (notes.size() > static_cast<size_t> (vel::kChordVoices))
        notes.resize (static_cast<size_t> (vel::kChordVoices));

    userNotes = std::move (notes);
    setUserName (name);
    const auto padded = vel::padChord (userNotes);
    for (size_t i = 0; i < paddedUserChord.size(); ++i)
        paddedUserChord[i].store (padded[i], std::memory_order_release);

    // The notes are stored before the parameter turns to the user chord, so whoever reacts to the
    // change finds them in place. When it is already there, the host is told nothing.
    auto* chord = parameters.getParameter (vel::params::id::chord);
    if (std::lround (chord->convertFrom0to1 (chord->getValue())) != vel::kUserChordIndex)
        chord->setValueNotifyingHost (chord->convertTo0to1 (static_cast<float> (vel::kUserChordIndex)));
}

juce::File VelmoraProcessor::chordFile() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("velmora")
        .getChildFile ("chords.xml");
}

juce::StringArray VelmoraProcessor::savedChordNames() const
{
    if (auto document = vel::chords::readFile (chordFile()))
        return vel::chords::names (*document);
    return {};
}

bool VelmoraProcessor::loadSavedChord (const juce::String& name)
{
    // The file is read anew on each call, so edits made outside the plug-in count. On false the
    // current chord is left as it was.
    auto document = vel::chords::readFile (chordFile());
    if (document == nullptr)
        return false;
    const auto notes = vel::chords::notesOf (*document, name);
    if (! notes)
        return false;
    setUserNotes (*notes, name);
    return true;
}
