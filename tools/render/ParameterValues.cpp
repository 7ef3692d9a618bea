// Parameter values from text. The kinds are told apart by the framework's
// parameter classes, so the parser follows the layout without a table of its
// own; only the IDs of the layout are accepted.
#include "render/ParameterValues.h"

#include "core/Params.h"
#include "render/TextNumbers.h"

#include <cmath>

namespace vel::render
{
namespace
{
    juce::String formatPlain (double v)
    {
        // Enough digits to tell 0.9 from 0.9000001 without printing float noise.
        return juce::String (v, 6, false).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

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
        const int used = juce::jlimit (0, last, *index);
        if (used != *index)
            setting.warning = clampWarning (id, text, "0", juce::String (last), juce::String (used));
        setting.plainValue = (float) used;
        return juce::Result::ok();
    }

    juce::Result parseInt (juce::AudioParameterInt& parameter, const juce::String& id, const juce::String& text,
                           ParameterSetting& setting)
    {
        const auto range = parameter.getRange();
        auto value = parseInteger (text);

        if (! value.has_value())
        {
            // The parameter's own display text ("C3" for root) reads back too.
            for (int v = range.getStart(); v <= range.getEnd(); ++v)
            {
                if (static_cast<juce::RangedAudioParameter&> (parameter)
                        .getText (parameter.convertTo0to1 ((float) v), 64)
                        .equalsIgnoreCase (text.trim()))
                {
                    setting.plainValue = (float) v;
                    return juce::Result::ok();
                }
            }
            return juce::Result::fail ("cannot read " + id + "=" + text + ": expected a whole number "
                                       + juce::String (range.getStart()) + " .. " + juce::String (range.getEnd()));
        }

        const int used = juce::jlimit (range.getStart(), range.getEnd(), *value);
        if (used != *value)
            setting.warning = clampWarning (id, text, juce::String (range.getStart()), juce::String (range.getEnd()),
                                            juce::String (used));
        setting.plainValue = (float) used;
        return juce::Result::ok();
    }

    juce::Result parseFloat (juce::RangedAudioParameter& parameter, const juce::String& id, const juce::String& text,
                             ParameterSetting& setting)
    {
        const auto value = parseNumber (text);
        if (! value.has_value())
            return juce::Result::fail ("cannot read " + id + "=" + text + ": expected a number");

        const auto& range = parameter.getNormalisableRange();
        const double used = juce::jlimit ((double) range.start, (double) range.end, *value);
        if (used != *value)
            setting.warning =
                clampWarning (id, text, formatPlain (range.start), formatPlain (range.end), formatPlain (used));
        setting.plainValue = (float) used;
        return juce::Result::ok();
    }
} // namespace

juce::Result parseSetting (juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                           const juce::String& text, ParameterSetting& setting)
{
    const char* known = findId (id);
    auto* parameter = known != nullptr ? parameters.getParameter (known) : nullptr;
    if (parameter == nullptr)
        return juce::Result::fail ("unknown parameter id '" + id + "' (see --help for the list)");

    setting = {};
    setting.parameter = parameter;

    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        return parseBool (id, text, setting);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return parseChoice (*choice, id, text, setting);
    if (auto* integer = dynamic_cast<juce::AudioParameterInt*> (parameter))
        return parseInt (*integer, id, text, setting);
    return parseFloat (*parameter, id, text, setting);
}

void applySetting (const ParameterSetting& setting)
{
    jassert (setting.parameter != nullptr);
    setting.parameter->setValueNotifyingHost (setting.parameter->convertTo0to1 (setting.plainValue));
}

juce::String describeParameters (juce::AudioProcessorValueTreeState& parameters)
{
    juce::String text;
    for (const char* id : vel::params::kAllIds)
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        juce::String kind;
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            kind = "on/off";
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            kind = "\"" + choice->choices.joinIntoString ("\", \"") + "\"";
        }
        else
        {
            const auto& range = parameter->getNormalisableRange();
            kind = formatPlain (range.start) + " .. " + formatPlain (range.end);
        }

        const float defaultPlain = parameter->convertFrom0to1 (parameter->getDefaultValue());
        text << "  " << juce::String (id).paddedRight (' ', 13) << kind << "  (default "
             << parameter->getText (parameter->getDefaultValue(), 64);
        if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
            text << " = " << formatPlain (defaultPlain);
        text << ")\n";
    }
    return text;
}
} // namespace vel::render
