// Parameter values from text. Choices and switches are told apart by the
// framework's parameter classes; every other parameter is read by its own
// text reader from the core, so the renderer has no table of its own. Only
// the IDs of the layout are accepted.
#include "render/ParameterValues.h"

#include "core/ParamTextReading.h"
#include "core/Params.h"
#include "render/TextNumbers.h"

#include <cmath>

namespace vel::render
{
namespace
{
    // Turns a parameter id and a text into a plain value held in a ParameterSetting, and
    // separately pushes such a value into the parameter. parseSetting looks the id up here, resets
    // the setting, then hands the text to parseBool, parseChoice or parseText according to the
    // parameter's class. Parsing changes no parameter; that happens in applySetting, which
    // converts the plain value to the 0..1 range. A setting holds a bare pointer to its parameter,
    // so it must not outlive the processor that owns it.
    const char* findId (const juce::String& id)
    {
        for (const char* known : vel::params::kAllIds)
            if (id == known)
                return known;
        return nullptr;
    }

    juce::String clampWarning (const juce::String& id, const juce::String& text, const juce::String& low,
                               const juce::String& high, const juce::String& used)
    {
        return id + "=" + text + " is outside " + low + " .. " + high + "; using " + used;
    }

    juce::Result parseBool (const juce::String& id, const juce::String& text, ParameterSetting& setting)
    {
        // Case and surrounding spaces are ignored, so " ON " reads as on. Anything else fails
        // rather than being clamped, so a switch never sets a warning.
        const auto t = text.trim().toLowerCase();
        if (t == "on" || t == "true" || t == "1")
            setting.plainValue = 1.0f;
        else if (t == "off" || t == "false" || t == "0")
            setting.plainValue = 0.0f;
        else
            return juce::Result::fail ("cannot read " + id + "=" + text + ": expected on, off, true, false, 1 or 0");
        return juce::Result::ok();
    }

    juce::Result parseChoice (juce::AudioParameterChoice& choice, const juce::String& id, const juce::String& text,
                              ParameterSetting& setting)
    {
        // Option names are tried before numbers: if an option is itself called "2", the text 2
        // selects that option and not the one at index 2.
        const auto& names = choice.choices;
        for (int i = 0; i < names.size(); ++i)
        {
            if (names[i].equalsIgnoreCase (text.trim()))
            {
                setting.plainValue = (float) i;
                return juce::Result::ok();
            }
        }

        const auto index = parseInteger (text);
        if (! index.has_value())
            return juce::Result::fail ("cannot read " + id + "=" + text + ": expected one of \""
                                       + names.joinIntoString ("\", \"") + "\" or an index 0 .. "
                                       + juce::String (names.size() - 1));

        const int last = names.size() - 1;
        // An index beyond the list is pulled to the nearest end and reported: with four options, 9
        // becomes 3 and the warning gives the range as 0 .. 3.
        const int used = juce::jlimit (0, last, *index);
        if (used != *index)
            setting.warning = clampWarning (id, text, "0", juce::String (last), juce::String (used));
        setting.plainValue = (float) used;
        return juce::Result::ok();
    }

    // getText expects a normalised value, so the plain one is converted first. 64 is the longest
    // text asked for.
    juce::String textOf (juce::RangedAudioParameter& parameter, float plain)
    {
        return parameter.getText (parameter.convertTo0to1 (plain), 64);
    }

    // Floats and root: the parameter's own text reader, the one a host uses
    // when the user types a value.
    juce::Result parseText (juce::RangedAudioParameter& parameter, const char* id, const juce::String& text,
                            ParameterSetting& setting)
    {
        const auto reading = vel::params::readValueText (id, text);
        if (! reading.has_value())
            return juce::Result::fail ("cannot read " + juce::String (id) + "=" + text + ": expected a value such as "
                                       + vel::params::valueTextExamples (id));

        setting.plainValue = reading->value;
        // The value is already in range at this point. The limits are needed only for the warning,
        // where they are shown in the parameter's own text form.
        if (reading->clamped)
        {
            const auto& range = parameter.getNormalisableRange();
            setting.warning = clampWarning (id, text, textOf (parameter, range.start), textOf (parameter, range.end),
                                            textOf (parameter, reading->value));
        }
        return juce::Result::ok();
    }
} // namespace

juce::Result parseSetting (juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                           const juce::String& text, ParameterSetting& setting)
{
    const char* known = findId (id);
    // An id outside the layout's list is refused without asking the parameter tree. A listed id
    // that the tree does not hold ends in the same error.
    auto* parameter = known != nullptr ? parameters.getParameter (known) : nullptr;
    if (parameter == nullptr)
        return juce::Result::fail ("unknown parameter id '" + id + "' (see --help for the list)");

    // Clears a value or warning left from an earlier use of the same object. With an unknown id
    // this is not reached and the caller's setting stays as it was.
    setting = {};
    setting.parameter = parameter;

    // Switches and choices must be picked out first, because parseText takes whatever is left
    // without checking its class.
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        return parseBool (id, text, setting);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return parseChoice (*choice, id, text, setting);
    return parseText (*parameter, known, text, setting);
}

void applySetting (const ParameterSetting& setting)
{
    jassert (setting.parameter != nullptr);
    // The host call takes 0..1, while plainValue is in the parameter's own units, or an index for
    // a choice.
    setting.parameter->setValueNotifyingHost (setting.parameter->convertTo0to1 (setting.plainValue));
}

juce::String describeParameters (juce::AudioProcessorValueTreeState& parameters)
{
    juce::String text;
    // Lines follow the order of kAllIds, and an id without a parameter in the tree is left out.
    for (const char* id : vel::params::kAllIds)
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        juce::String kind;
        // The same split by class as in parseSetting, so the help shows the forms that the parser
        // accepts. A new kind of parameter needs a branch in both.
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            kind = "on/off";
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            kind = "\"" + choice->choices.joinIntoString ("\", \"") + "\"";
        else
            kind = parameter->getText (0.0f, 64) + " .. " + parameter->getText (1.0f, 64) + ", as "
                   + vel::params::valueTextExamples (id);

        text << "  " << juce::String (id).paddedRight (' ', 13) << kind << "  (default "
             << parameter->getText (parameter->getDefaultValue(), 64) << ")\n";
    }
    return text;
}
} // namespace vel::render
