// The state document: the parameter tree plus the attributes for what is
// not a parameter (user chord, preset name, editor size, LFO assignments
// and pages, drum grid), written and read by the processor for the host, the
// patches and the programs.
#include "core/StateDocument.h"

#include "core/PluginProcessor.h"
#include "core/Programs.h"
#include "engine/chords/ChordModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace vel::state
{
namespace
{
    juce::StringArray tokens (const juce::String& text)
    {
        juce::StringArray parts;
        parts.addTokens (text, " ", "");
        return parts;
    }
} // namespace

juce::String joinInts (const std::vector<int>& values)
{
    juce::StringArray parts;
    for (const int v : values)
        parts.add (juce::String (v));
    return parts.joinIntoString (" ");
}

std::vector<int> splitInts (const juce::String& text)
{
    constexpr size_t kMaxNotes = 6;
    std::vector<int> values;
    for (const auto& token : tokens (text))
    {
        if (token.trim().isEmpty())
            continue;
        values.push_back (std::atoi (token.toRawUTF8()));
        if (values.size() == kMaxNotes)
            break;
    }
    return values;
}

juce::String assignmentText (const Assignments& assignments)
{
    juce::StringArray parts;
    for (size_t i = 0; i < assignments.size(); ++i)
        if (assignments[i] > 0)
            parts.add (juce::String (params::kModTargets[i]) + ":" + juce::String (assignments[i]));
    return parts.joinIntoString (" ");
}

Assignments parseAssignments (const juce::String& text)
{
    Assignments assignments{};
    for (const auto& token : tokens (text))
    {
        const int colon = token.indexOfChar (':');
        const auto key = colon < 0 ? token : token.substring (0, colon);
        const int index = params::modTargetIndex (key.toRawUTF8());
        if (index < 0)
            continue;
        const int lfo = colon < 0 ? 0 : std::atoi (token.substring (colon + 1).toRawUTF8());
        assignments[static_cast<size_t> (index)] = std::clamp (lfo, 0, params::kLfoCount);
    }
    return assignments;
}
} // namespace vel::state

namespace
{
namespace id = vel::params::id;

const juce::Identifier kParamType{ "PARAM" };
const juce::Identifier kParamId{ "id" };
const juce::Identifier kParamValue{ "value" };

const juce::Identifier kUserNotes{ "userNotes" };
const juce::Identifier kUserName{ "userName" };
const juce::Identifier kPreset{ "preset" };
const juce::Identifier kEditorSize{ "editorSize" };
const juce::Identifier kLfoAssign{ "lfoAssign" };
const juce::Identifier kLfoPages{ "lfoPages" };
const juce::Identifier kDrumGrid{ "drumGrid" };

// The framework's conversion keeps a repeated attribute twice, reads the
// first and writes the last; here the last one counts, for reading and
// writing alike. Text elements are skipped.
void copyElement (const juce::XmlElement& element, juce::ValueTree& tree)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        tree.setProperty (element.getAttributeName (i), element.getAttributeValue (i), nullptr);
    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            continue;
        juce::ValueTree childTree (child->getTagName());
        copyElement (*child, childTree);
        tree.appendChild (childTree, nullptr);
    }
}

// A parameter's PARAM child; of several the last, as the framework applies
// the last.
juce::ValueTree paramChild (const juce::ValueTree& tree, const char* paramId)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        if (child.hasType (kParamType) && child[kParamId].toString() == paramId)
            return child;
    }
    return {};
}

// The framework's binary form is a magic number, the text's length and the
// text. Its reader parses whatever part of the text is there, and a document
// cut off inside the root's start tag still parses, as a root with fewer
// attributes and no parameters: restoring that would clear the assignments
// and the unipolar switches. A block shorter than it says is refused, and so
// is text the framework's parser cannot be trusted with (below).
bool isCompleteBinaryXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 kMagic = 0x21324356; // what copyXmlToBinary writes first
    if (data == nullptr || sizeInBytes <= 8)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return false;
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length > static_cast<juce::uint32> (sizeInBytes - 8))
        return false;
    // The framework's UTF-8 reader trusts a lead byte's count of following
    // bytes and reads past the end of the text on a malformed one (0xFF),
    // so only well-formed text goes to the XML parser.
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, static_cast<int> (length)))
        return false;
    // Its parser also loops for ever on a processing instruction followed
    // by text inside an element. The document needs none but the XML
    // declaration at its start.
    const std::string_view text (bytes + 8, ::strnlen (bytes + 8, length));
    size_t from = text.find_first_not_of (" \t\r\n");
    if (from != std::string_view::npos && text.substr (from, 5) == "<?xml")
    {
        from = text.find ("?>", from);
        if (from == std::string_view::npos)
            return false;
    }
    return text.find ("<?", from == std::string_view::npos ? 0 : from) == std::string_view::npos;
}

// Numbers read here, not by the framework: its readers overflow a signed
// int on long digit strings and huge exponents, and a double beyond float's
// range turns into a float only by undefined behaviour. Read like atoi and
// atof: leading blanks and a sign, trailing text ignored, no number 0.
std::optional<double> readNumber (const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const char* begin = utf8.c_str();
    const char* end = begin + utf8.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value);
    if (error == std::errc::result_out_of_range)
        return std::nullopt; // beyond double: not a value a parameter can take
    if (error != std::errc())
        return 0.0;
    return value;
}

int readInt (const juce::String& text)
{
    const auto number = readNumber (text).value_or (0.0);
    if (! (number > std::numeric_limits<int>::min())) // NaN too
        return number < 0.0 ? std::numeric_limits<int>::min() : 0;
    return number >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int> (number);
}

// The value a PARAM child gives its parameter, inside the parameter's range,
// or nothing: no value, or one that is not a finite number.
std::optional<float> paramValue (const juce::ValueTree& param, const juce::RangedAudioParameter& parameter)
{
    if (! param.hasProperty (kParamValue))
        return std::nullopt;
    const auto number = readNumber (param[kParamValue].toString());
    if (! number || ! std::isfinite (*number))
        return std::nullopt;
    const auto& range = parameter.getNormalisableRange();
    return static_cast<float> (
        std::clamp (*number, static_cast<double> (range.start), static_cast<double> (range.end)));
}
} // namespace

void VelmoraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = parameters.copyState();

    tree.setProperty (kUserNotes, vel::state::joinInts (userNotes), nullptr);
    tree.setProperty (kUserName, getUserName(), nullptr);
    tree.setProperty (kPreset, getPresetName(), nullptr);
    tree.setProperty (kEditorSize, editorSize.load(), nullptr);

    vel::state::Assignments assignments{};
    for (size_t i = 0; i < assignments.size(); ++i)
        assignments[i] = lfoAssign[i].load();
    tree.setProperty (kLfoAssign, vel::state::assignmentText (assignments), nullptr);
    tree.setProperty (kLfoPages, lfoPages[0].load() + 2 * lfoPages[1].load(), nullptr);

    auto grid = drumGridText();
    for (int i = 0; i < grid.length(); ++i)
        if (grid[i] != 'X' && grid[i] != 'x')
            grid = grid.replaceSection (i, 1, ".");
    tree.setProperty (kDrumGrid, grid, nullptr);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmoraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool VelmoraProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (! isCompleteBinaryXml (data, sizeInBytes))
        return false;
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return false;
    applyState (*xml);
    return true;
}

void VelmoraProcessor::applyState (const juce::XmlElement& document)
{
    const auto treeType = parameters.state.getType();
    if (! document.getTagName().equalsIgnoreCase (treeType.toString()))
        return;

    // The document as read, the last of a repeated attribute counting.
    juce::ValueTree parsed (treeType);
    copyElement (document, parsed);

    if (parsed.hasProperty (kUserNotes))
    {
        userNotes = vel::state::splitInts (parsed[kUserNotes].toString());
        setUserName (parsed[kUserName].toString());
        const auto padded = vel::padChord (userNotes);
        for (size_t i = 0; i < paddedUserChord.size(); ++i)
            paddedUserChord[i].store (padded[i], std::memory_order_release);
    }

    if (parsed.hasProperty (kPreset))
    {
        const auto preset = parsed[kPreset].toString();
        setPresetName (preset);
        const int program = vel::programs::factoryNames().indexOf (preset);
        if (program >= 0)
            currentProgram = program;
    }

    if (parsed.hasProperty (kEditorSize))
        editorSize.store (readInt (parsed[kEditorSize].toString()));

    const auto assignments = vel::state::parseAssignments (parsed[kLfoAssign].toString());
    for (size_t i = 0; i < assignments.size(); ++i)
        lfoAssign[i].store (assignments[i], std::memory_order_release);
    ++assignRevision;

    const int pages = readInt (parsed[kLfoPages].toString());
    lfoPages[0].store (pages & 1);
    lfoPages[1].store ((pages >> 1) & 1);

    // Documents from before the unipolar switches existed load as bipolar.
    for (const char* paramId : { id::lfo1Uni, id::lfo2Uni, id::lfo3Uni, id::lfo4Uni })
        if (! paramChild (parsed, paramId).isValid())
        {
            auto* parameter = parameters.getParameter (paramId);
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        }

    // The tree that replaces the parameters' own holds what this version
    // reads: the attributes above (under the tree's own type, so a root
    // spelt "STATE" saves as "state") and one PARAM child per parameter with
    // a number. Everything else in a document is ignored and not saved
    // again; names the framework's writer and reader do not agree on would
    // otherwise come back different. A parameter the document leaves out,
    // or gives no number, keeps its value (the framework's replacement
    // would give it the default).
    juce::ValueTree tree (treeType);
    for (int i = 0; i < parsed.getNumProperties(); ++i)
    {
        const auto key = parsed.getPropertyName (i);
        for (const auto& known : { kUserNotes, kUserName, kPreset, kEditorSize, kLfoAssign, kLfoPages, kDrumGrid })
            if (key == known)
                tree.setProperty (key, parsed[key], nullptr);
    }
    auto addParam = [this, &tree] (const char* paramId, const juce::ValueTree& given)
    {
        const auto& entry = cached (paramId);
        const float value =
            (given.isValid() ? paramValue (given, *entry.parameter) : std::nullopt).value_or (entry.value->load());
        juce::ValueTree param (kParamType);
        param.setProperty (kParamId, juce::String (paramId), nullptr);
        param.setProperty (kParamValue, static_cast<double> (value), nullptr);
        tree.appendChild (param, nullptr);
    };
    // In the document's order (saving again gives the same document), then
    // the parameters it leaves out.
    std::map<juce::String, juce::ValueTree> lastChild;
    for (const auto& child : parsed)
        if (child.hasType (kParamType))
            lastChild[child[kParamId].toString()] = child;
    std::array<bool, vel::params::kParameterCount> added{};
    for (const auto& child : parsed)
        for (size_t i = 0; i < added.size(); ++i)
        {
            const char* paramId = vel::params::kAllIds[i];
            if (! added[i] && child.hasType (kParamType) && child[kParamId].toString() == paramId
                && lastChild[paramId] == child)
            {
                addParam (paramId, child);
                added[i] = true;
            }
        }
    for (size_t i = 0; i < added.size(); ++i)
        if (! added[i])
            addParam (vel::params::kAllIds[i], {});

    parameters.replaceState (tree);

    // A host may have written a value between the steps of a switch or a
    // choice (0.21 on a switch). A switch keeps that raw value, and a host
    // that caches what it wrote (JUCE's LV2 host) keeps reading 0.21 when
    // the restore leaves the meaning alone and so tells it nothing. Every
    // stepped parameter is therefore set to, and announces, the value the
    // document gave it; a float differs only where the tree changed it.
    for (const char* paramId : vel::params::kAllIds)
    {
        const auto& entry = cached (paramId);
        const float normalised = entry.parameter->convertTo0to1 (entry.value->load());
        const bool stepped = entry.parameter->getNormalisableRange().interval > 0.0f;
        if (stepped || entry.parameter->getValue() != normalised)
            entry.parameter->setValueNotifyingHost (normalised);
    }

    // The tree keeps the document's number where the parameter snapped it
    // (3.7 for a choice): save what the parameter holds.
    for (const char* paramId : vel::params::kAllIds)
    {
        auto param = paramChild (parameters.state, paramId);
        const float held = cached (paramId).value->load();
        if (param.isValid() && static_cast<float> (param.getProperty (kParamValue)) != held)
            param.setProperty (kParamValue, static_cast<double> (held), nullptr);
    }

    // The grid goes behind its own pattern: the audio thread may read the
    // restored "pattern" value only after it has drained the grid, and the
    // table it then loads would replace the restored lanes.
    const auto grid = parsed[kDrumGrid].toString();
    if (grid.length() == vel::kDrumGridSize)
    {
        const int pattern = static_cast<int> (std::lround (cached (id::rhPattern).value->load()));
        if (queueDrumPattern (pattern))
            queueDrumGrid (grid);
    }
}
