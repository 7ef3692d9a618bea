// Arbitrary bytes as a saved state: setStateInformation must not crash or
// hang, a blob that is no state document changes nothing, and an accepted
// one saves as a document that restores to itself.
#include "FuzzSupport.h"
#include "core/PluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
// A start that is not the defaults, so a restore that falls back to them shows.
const char* const kBaseline = R"(<state userNotes="1 5 8" userName="fuzz" preset="dallas" editorSize="700"
    lfoAssign="decay:2 tone:4 rhPattern:1" lfoPages="3"
    drumGrid="X..x..X..x..X...x...x...x...x...xxxxxxxx........">
  <PARAM id="decay" value="0.25"/><PARAM id="chord" value="3"/><PARAM id="touchOn" value="1"/>
  <PARAM id="volume" value="-12"/><PARAM id="lfo2Uni" value="1"/><PARAM id="root" value="5"/>
</state>)";

struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    VelmoraProcessor processor;
    juce::MemoryBlock baseline;
    juce::AudioBuffer<float> buffer{ 2, 64 };
    juce::MidiBuffer midi;

    Rig()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
        auto xml = juce::parseXML (kBaseline);
        if (xml == nullptr)
            std::abort();
        juce::AudioProcessor::copyXmlToBinary (*xml, baseline);
    }

    juce::String saved() { return fuzzing::savedDocument (processor); }
};

[[noreturn]] void fail (const char* what, const juce::String& first, const juce::String& second)
{
    std::fprintf (stderr, "%s\n--- first\n%s\n--- then\n%s\n", what, first.toRawUTF8(), second.toRawUTF8());
    std::abort();
}

// What counts as a state document: the framework's whole binary block (magic,
// length, text) whose text is UTF-8 and parses with a root named "state", in
// any case.
bool isStateDocument (const std::uint8_t* data, size_t size)
{
    if (size <= 8 || size > 0x7fffffff)
        return false;
    std::uint32_t magic = 0;
    std::uint32_t length = 0;
    std::memcpy (&magic, data, 4);
    std::memcpy (&length, data + 4, 4);
    if (juce::ByteOrder::swapIfBigEndian (magic) != 0x21324356u)
        return false;
    length = juce::ByteOrder::swapIfBigEndian (length);
    if (length == 0 || length > size - 8)
        return false;
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data) + 8, static_cast<int> (length)))
        return false;
    // No processing instruction but a leading declaration: the framework's
    // parser loops on one followed by text.
    const auto* chars = reinterpret_cast<const char*> (data) + 8;
    const std::string_view text (chars, ::strnlen (chars, length));
    size_t from = 0;
    const auto first = text.find_first_not_of (" \t\r\n");
    if (first != std::string_view::npos && text.substr (first, 5) == "<?xml")
    {
        from = text.find ("?>", first);
        if (from == std::string_view::npos)
            return false;
    }
    if (text.find ("<?", from) != std::string_view::npos)
        return false;
    auto xml =
        juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + 8, static_cast<int> (length)));
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("state");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static Rig rig;
    auto& p = rig.processor;

    p.setStateInformation (rig.baseline.getData(), static_cast<int> (rig.baseline.getSize()));
    const auto before = rig.saved();

    p.setStateInformation (data, static_cast<int> (size));
    const auto after = rig.saved();

    if (! isStateDocument (data, size))
    {
        if (after != before)
            fail ("a blob that is no state document changed the state", before, after);
    }
    else
    {
        // What an accepted document leaves behind restores to itself.
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        const auto again = rig.saved();
        if (again != after)
            fail ("an accepted document did not restore to itself", after, again);
    }

    // The restored values through the engine (the drum queue drains too).
    rig.buffer.clear();
    p.processBlock (rig.buffer, rig.midi);
    return 0;
}
