// The state as a host saves and restores it through the built bundles: what
// the plug-in remembers comes back, the values a host reads after a restore
// are the ones the state holds, and blobs that are no state change nothing.
#include "HostRig.h"

#include <map>
#include <optional>

using namespace host;

namespace
{
// The plug-in's own bytes inside a host's saved state. JUCE's VST3 host
// keeps the component state in base64 under "IComponent" (the plug-in's
// block followed by the wrapper's private trailer); its LV2 host keeps a
// Turtle document in which the plug-in's block is one base64 string.
struct HostState
{
    Format format;
    juce::MemoryBlock host;

    [[nodiscard]] std::optional<juce::MemoryBlock> own() const
    {
        juce::MemoryBlock bytes;
        if (format == Format::vst3)
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (host.getData(), static_cast<int> (host.getSize()));
            auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
            if (component == nullptr || ! bytes.fromBase64Encoding (component->getAllSubText()))
                return std::nullopt;
            return bytes;
        }
        const auto literal = lv2Literal();
        if (literal.isEmpty() || ! bytes.fromBase64Encoding (literal))
            return std::nullopt;
        return bytes;
    }

    [[nodiscard]] HostState withOwn (const juce::MemoryBlock& bytes) const
    {
        HostState result{ format, {} };
        if (format == Format::vst3)
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (host.getData(), static_cast<int> (host.getSize()));
            auto* component = xml->getChildByName ("IComponent");
            component->deleteAllChildElements();
            component->addTextElement (bytes.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*xml, result.host);
            return result;
        }
        const auto text = host.toString().replace (lv2Literal(), bytes.toBase64Encoding());
        result.host.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return result;
    }

    // The one quoted string of the Turtle that reads as JUCE's base64 ("size.chars").
    [[nodiscard]] juce::String lv2Literal() const
    {
        const auto text = host.toString();
        for (int start = text.indexOfChar ('"'); start >= 0; start = text.indexOfChar (start + 1, '"'))
        {
            const int end = text.indexOfChar (start + 1, '"');
            if (end < 0)
                break;
            const auto candidate = text.substring (start + 1, end);
            juce::MemoryBlock probe;
            if (candidate.containsChar ('.')
                && candidate.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789")
                && probe.fromBase64Encoding (candidate) && probe.getSize() > 8)
                return candidate;
            start = end;
        }
        return {};
    }
};

HostState saveHost (Format format, juce::AudioPluginInstance& instance)
{
    HostState state{ format, {} };
    instance.getStateInformation (state.host);
    return state;
}

void restoreHost (juce::AudioPluginInstance& instance, const HostState& state)
{
    instance.setStateInformation (state.host.getData(), static_cast<int> (state.host.getSize()));
    pumpMessages (20);
}

// The plug-in's document inside a host state; the block may carry the
// wrapper's trailer after it.
std::unique_ptr<juce::XmlElement> document (const HostState& state)
{
    const auto own = state.own();
    if (! own)
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (own->getData(), static_cast<int> (own->getSize()));
}

// The host state with the plug-in's document replaced, the trailer kept.
HostState withDocument (const HostState& state, const juce::XmlElement& xml)
{
    const auto own = *state.own();
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    const auto declared = juce::ByteOrder::littleEndianInt (static_cast<const char*> (own.getData()) + 4);
    const auto documentEnd = static_cast<size_t> (8 + declared);
    if (documentEnd < own.getSize())
        block.append (static_cast<const char*> (own.getData()) + documentEnd, own.getSize() - documentEnd);
    return state.withOwn (block);
}

void runBlocks (juce::AudioPluginInstance& instance, int blocks)
{
    processNoise (instance, 48000.0, 512, blocks * 512.0 / 48000.0);
    pumpMessages (20);
}

struct Prepared
{
    Loaded loaded;
    juce::AudioPluginInstance& operator*() { return *loaded.instance; }
    juce::AudioPluginInstance* operator->() { return loaded.instance.get(); }
};

Prepared loadPrepared (Format format)
{
    Prepared p{ load (format, 48000.0, 512) };
    if (p.loaded.instance != nullptr)
    {
        p.loaded.instance->prepareToPlay (48000.0, 512);
        pumpMessages (50);
    }
    return p;
}
} // namespace

TEST_P (HostedPlugin, SaveAndRestoreBringBackUserChordAssignmentAndDrumLane)
{
    auto first = loadPrepared (GetParam());
    ASSERT_NE (first.loaded.instance, nullptr) << first.loaded.error;
    runBlocks (*first, 4);

    const auto original = saveHost (GetParam(), *first);
    auto doc = document (original);
    ASSERT_NE (doc, nullptr) << "no plug-in document in the host's state";
    auto grid = doc->getStringAttribute ("drumGrid");
    ASSERT_EQ (grid.length(), 48);

    // What the editor would set: a user chord, an assignment, an edited lane.
    doc->setAttribute ("userNotes", "2 5 9");
    doc->setAttribute ("userName", "host chord");
    doc->setAttribute ("lfoAssign", "decay:3 tone:1");
    grid = grid.replaceSection (16 + 5, 1, "X");
    doc->setAttribute ("drumGrid", grid);
    restoreHost (*first, withDocument (original, *doc));
    runBlocks (*first, 8); // the lanes reach the audio thread and are published again

    // Saved by the host from the first instance, restored into a fresh one.
    const auto saved = saveHost (GetParam(), *first);
    auto second = loadPrepared (GetParam());
    ASSERT_NE (second.loaded.instance, nullptr) << second.loaded.error;
    restoreHost (*second, saved);
    runBlocks (*second, 8);

    const auto back = document (saveHost (GetParam(), *second));
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getStringAttribute ("userNotes"), "2 5 9");
    EXPECT_EQ (back->getStringAttribute ("userName"), "host chord");
    EXPECT_EQ (back->getStringAttribute ("lfoAssign"), "tone:1 decay:3");
    EXPECT_EQ (back->getStringAttribute ("drumGrid"), grid);
}

namespace
{
// How a parameter lands on the values it can hold, by its display name.
int stepsOf (const juce::String& name)
{
    static const std::map<juce::String, int> steps{
        { "chord", 13 },          { "root", 25 },
        { "voicing", 7 },         { "model", 3 },
        { "excite mode", 4 },     { "excite placement", 2 },
        { "excite on", 2 },       { "grain sync", 2 },
        { "pattern", 12 },        { "reverb placement", 2 },
        { "limit", 2 },           { "lfo 1a sync", 2 },
        { "lfo 2a sync", 2 },     { "lfo 1b sync", 2 },
        { "lfo 2b sync", 2 },     { "lfo 1a unipolar", 2 },
        { "lfo 2a unipolar", 2 }, { "lfo 1b unipolar", 2 },
        { "lfo 2b unipolar", 2 },
    };
    const auto found = steps.find (name);
    return found == steps.end() ? 0 : found->second;
}

float snapped (const juce::String& name, float v)
{
    const int steps = stepsOf (name);
    if (steps == 0)
        return v;
    return std::round (v * static_cast<float> (steps - 1)) / static_cast<float> (steps - 1);
}

// A random normalised value; for stepped parameters one between the steps,
// away from the halfway points, as hosts write them.
float hostValue (std::mt19937& random, const juce::String& name)
{
    const float v = std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
    const int steps = stepsOf (name);
    if (steps == 0)
        return v;
    const float spacing = 1.0f / static_cast<float> (steps - 1);
    const float base = std::round (v / spacing) * spacing;
    return std::clamp (base + (v < 0.5f ? 0.21f : -0.21f) * spacing, 0.0f, 1.0f);
}
} // namespace

TEST_P (HostedPlugin, HostReadsBackTheRestoredValues)
{
    auto p = loadPrepared (GetParam());
    ASSERT_NE (p.loaded.instance, nullptr) << p.loaded.error;
    const auto parameters = productParameters (*p);
    ASSERT_EQ (parameters.size(), 50);

    // A program change reaches the plug-in with the block after it; the
    // values set after it must not arrive in the same block.
    p->setCurrentProgram (2);
    runBlocks (*p, 2);
    std::mt19937 random (2024);
    std::map<juce::String, float> expected;
    for (auto* parameter : parameters)
    {
        const auto name = parameter->getName (64);
        const float v = hostValue (random, name);
        parameter->setValueNotifyingHost (v);
        expected[name] = snapped (name, v);
    }
    // The LV2 host hands parameter changes over in the next processed block.
    runBlocks (*p, 2);
    const auto saved = saveHost (GetParam(), *p);

    p->setCurrentProgram (1);
    runBlocks (*p, 2);
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (hostValue (random, parameter->getName (64)));
    runBlocks (*p, 2);

    restoreHost (*p, saved);
    // JUCE's LV2 host learns the plug-in's values from the messages its
    // output port carries while audio runs; its VST3 host at once.
    runBlocks (*p, 2);

    for (auto* parameter : parameters)
    {
        const auto name = parameter->getName (64);
        EXPECT_NEAR (parameter->getValue(), expected[name], 0.01f) << name;
    }
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (p->getCurrentProgram(), 2); // the restored preset, "dallas"
    }
}

TEST_P (HostedPlugin, BlobsThatAreNoStateChangeNothing)
{
    auto p = loadPrepared (GetParam());
    ASSERT_NE (p.loaded.instance, nullptr) << p.loaded.error;
    auto* decay = findByName (*p, "decay");
    ASSERT_NE (decay, nullptr);
    decay->setValueNotifyingHost (0.25f);
    runBlocks (*p, 2);

    const auto before = saveHost (GetParam(), *p);
    const auto beforeDoc = document (before);
    ASSERT_NE (beforeDoc, nullptr);
    const auto own = *before.own();

    std::vector<juce::MemoryBlock> blobs;
    std::mt19937 random (99);
    for (int i = 0; i < 20; ++i)
    {
        juce::MemoryBlock noise (1 + random() % 300);
        for (size_t b = 0; b < noise.getSize(); ++b)
            noise[b] = static_cast<char> (random());
        blobs.push_back (noise);
    }
    for (size_t cut = 9; cut < own.getSize(); cut += 131)
        blobs.emplace_back (own.getData(), cut);
    {
        // Cut just after the root's first attribute, where the text alone still parses.
        const auto text =
            juce::String::fromUTF8 (static_cast<const char*> (own.getData()) + 8, static_cast<int> (own.getSize()) - 8);
        const int open = text.indexOfChar (text.indexOf ("<state "), '"');
        const int close = text.indexOfChar (open + 1, '"');
        ASSERT_GT (close, open);
        blobs.emplace_back (own.getData(), static_cast<size_t> (8 + close + 1));
    }
    {
        auto other = std::make_unique<juce::XmlElement> (*beforeDoc);
        other->setTagName ("patch");
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*other, block);
        blobs.push_back (block);
    }

    for (const auto& blob : blobs)
        restoreHost (*p, before.withOwn (blob));
    runBlocks (*p, 2);

    EXPECT_NEAR (decay->getValue(), 0.25f, 1.0e-4f);
    const auto after = document (saveHost (GetParam(), *p));
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (after->isEquivalentTo (beforeDoc.get(), false)) << beforeDoc->toString().toStdString() << "\n"
                                                                 << after->toString().toStdString();
}
