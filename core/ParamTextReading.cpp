// Each reader undoes one value-to-text conversion of Params.cpp; the table
// at the bottom says which parameter uses which. Numbers are read in the C
// locale's syntax whatever the machine's locale.
#include "core/ParamTextReading.h"

#include "core/Params.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

namespace vel::params
{
namespace
{
    using Reading = std::optional<TextReading>;

    // The text lower-cased and trimmed; "∞" and its spellings become "inf".
    std::string normalised (const juce::String& text)
    {
        // Lower-casing here lets the readers compare against lower-case words alone, and the ASCII
        // "inf" spares them the UTF-8 sign.
        auto s = text.trim().toLowerCase().replace (juce::CharPointer_UTF8 ("\xe2\x88\x9e"), "inf");
        return s.toStdString();
    }

    std::string trimmed (std::string s)
    {
        const auto first = s.find_first_not_of (" \t");
        if (first == std::string::npos)
            return {};
        const auto last = s.find_last_not_of (" \t");
        return s.substr (first, last - first + 1);
    }

    // Removes a leading word (followed by a space or a digit) and says
    // whether it was there: "hp 1.3 khz", "up1.5".
    bool takeWord (std::string& s, const char* word)
    {
        // On false s is left as it was, so a caller can go on to try another word. On true the
        // rest is trimmed, since leadingNumber does not skip blanks: "hp 1.3 khz" leaves "1.3
        // khz".
        const size_t n = std::strlen (word);
        if (s.compare (0, n, word) != 0)
            return false;
        // A letter straight after means a longer word, so "upper" is not taken as "up". The cast
        // matters: isalpha is undefined for negative values, which bytes of UTF-8 text are where
        // char is signed.
        if (s.size() > n && std::isalpha ((unsigned char) s[n]))
            return false;
        s = trimmed (s.substr (n));
        return true;
    }

    struct Number
    {
        double value;
        std::string unit; // what follows the number, trimmed
    };

    // A finite number at the start of the text (a leading '+' allowed) and
    // whatever follows it.
    std::optional<Number> leadingNumber (const std::string& s)
    {
        const char* begin = s.data();
        const char* end = s.data() + s.size();
        // from_chars does not accept a plus sign, so one is stepped over here. The check below
        // then refuses a lone "+", "++5" and "+-5".
        const bool plus = begin != end && *begin == '+';
        if (plus)
            ++begin;
        if (begin == end || *begin == '+' || (plus && *begin == '-'))
            return std::nullopt;
        // from_chars would take "inf" and "nan"; a number starts with a
        // digit, a point or a minus sign.
        if (! (std::isdigit ((unsigned char) *begin) || *begin == '.' || *begin == '-'))
            return std::nullopt;
        double value = 0.0;
        const auto [stop, error] = std::from_chars (begin, end, value);
        // A number too large for a double, such as "1e999", is an error here and is refused, not
        // clamped. The isfinite test catches "-inf", which gets past the first-character check by
        // its minus sign.
        if (error != std::errc() || ! std::isfinite (value))
            return std::nullopt;
        return Number{ value, trimmed (std::string (stop, end)) };
    }

    // A number whose unit is one of `units` ("" for none); the matched unit's
    // scale is applied (khz reads as 1000 hz).
    std::optional<double> numberIn (const std::string& s, std::initializer_list<std::pair<const char*, double>> units)
    {
        const auto number = leadingNumber (s);
        if (! number.has_value())
            return std::nullopt;
        // The whole remainder has to equal a listed unit: "1.3 khz" gives 1.3 * 1000 = 1300, while
        // "1,5" leaves ",5" as its unit and gives nothing.
        for (const auto& [unit, scale] : units)
            if (number->unit == unit)
                return number->value * scale;
        return std::nullopt;
    }

    TextReading within (double value, double low, double high)
    {
        // Compared before narrowing to float, so rounding to float does not count as clamping.
        const double used = std::clamp (value, low, high);
        return { (float) used, used != value };
    }

    // The exact float inverse can land a hair on the wrong side of a
    // threshold of the text ("off", "host", "still"); these are the first
    // values past it.
    const float kPastFilterOff = std::nextafter (0.02f, 1.0f);
    const float kPastHostTempo = 0.01f;
    // Measured on p = |2 v - 1|, not on the parameter: it corresponds to v = 0.51005 upwards and
    // 0.48995 downwards.
    constexpr double kPastStill = 0.0201;

    // low and high are fractions while the text is in percent: "64" gives 0.64, and "0.5" gives
    // 0.005, not one half.
    Reading percent (const std::string& s, double low, double high)
    {
        const auto n = numberIn (s, { { "", 1.0 }, { "%", 1.0 } });
        if (! n.has_value())
            return std::nullopt;
        return within (*n / 100.0, low, high);
    }

    Reading unitPercent (const std::string& s)
    {
        return percent (s, 0.0, 1.0);
    }

    Reading depthPercent (const std::string& s)
    {
        return percent (s, -1.0, 1.0);
    }

    // "off" and "inf" name the two ends of the range, so "100" reads as the same 1.0 as "inf".
    Reading decay (const std::string& s)
    {
        if (s == "off")
            return TextReading{ 0.0f, false };
        if (s == "inf" || s == "infinity")
            return TextReading{ 1.0f, false };
        return unitPercent (s);
    }

    Reading reverbTime (const std::string& s)
    {
        if (s == "inf" || s == "infinity")
            return TextReading{ 1.0f, false };
        return unitPercent (s);
    }

    // The sign of the result carries the filter's side, high pass above zero and low pass below,
    // so a frequency without "hp" or "lp" is refused. s is a copy because takeWord cuts the word
    // from it.
    Reading inputFilter (std::string s)
    {
        if (s == "off")
            return TextReading{ 0.0f, false };
        const bool high = takeWord (s, "hp");
        if (! high && ! takeWord (s, "lp"))
            return std::nullopt;
        const auto hz = numberIn (s, { { "", 1.0 }, { "hz", 1.0 }, { "khz", 1000.0 } });
        // The logarithms below need a positive frequency. "hp 200 hz" gives log 10 / log 100 =
        // 0.5.
        if (! hz.has_value() || *hz <= 0.0)
            return std::nullopt;
        // hp: 20 * 100^v hertz; lp: 20000 * 0.02^-v hertz.
        if (high)
            return within (std::log (*hz / 20.0) / std::log (100.0), kPastFilterOff, 1.0);
        // Worked out as a positive amount and negated afterwards, so the same lower bound keeps it
        // clear of "off". "lp 400 hz" gives log 50 / log 50 = 1, hence -1; "lp 20 khz" gives 0,
        // which is raised to the bound and marked clamped.
        const auto reading = within (std::log (20000.0 / *hz) / std::log (50.0), kPastFilterOff, 1.0);
        return TextReading{ -reading.value, reading.clamped };
    }

    Reading grain (std::string s)
    {
        const bool smooth = takeWord (s, "smooth");
        if (! smooth && ! takeWord (s, "plucky"))
            return std::nullopt;
        const auto seconds = numberIn (s, { { "", 1.0 }, { "s", 1.0 }, { "ms", 0.001 } });
        if (! seconds.has_value() || *seconds <= 0.0)
            return std::nullopt;
        // 0.1 * 30^(2 |v - 0.5|) seconds, plucky below the centre.
        const auto half = within (std::log (*seconds / 0.1) / std::log (30.0) / 2.0, 0.0, 0.5);
        // half is the distance from the centre, so one duration has two readings, told apart by
        // the word. 3 s is a distance of 0.5: "smooth 3 s" gives 1 and "plucky 3 s" gives 0.
        // Durations under 0.1 s clamp to the centre.
        return TextReading{ smooth ? 0.5f + half.value : 0.5f - half.value, half.clamped };
    }

    Reading grainRate (const std::string& s)
    {
        const auto hz = numberIn (s, { { "", 1.0 }, { "hz", 1.0 }, { "khz", 1000.0 } });
        if (! hz.has_value())
            return std::nullopt;
        // Taken before the logarithm: log2 of a negative number is NaN, which std::clamp would let
        // through. "2 hz" goes on to log2 (8) / 7 = 0.43.
        if (*hz <= 0.0)
            return TextReading{ 0.0f, true };
        // 0.25 * 2^(7 v) hertz.
        return within (std::log2 (*hz / 0.25) / 7.0, 0.0, 1.0);
    }

    Reading direction (const std::string& s)
    {
        if (s == "rev")
            return TextReading{ 0.0f, false };
        if (s == "fwd")
            return TextReading{ 1.0f, false };
        return std::nullopt;
    }

    Reading speed (const std::string& s)
    {
        const auto factor = numberIn (s, { { "", 1.0 }, { "x", 1.0 } });
        if (! factor.has_value())
            return std::nullopt;
        if (*factor <= 0.0)
            return TextReading{ 0.0f, true };
        // 0.5 * 2^(2 v).
        return within (std::log2 (*factor / 0.5) / 2.0, 0.0, 1.0);
    }

    Reading tempo (const std::string& s)
    {
        if (s == "host")
            return TextReading{ 0.0f, false };
        // The scale is linear, so zero and negative tempos need no case of their own. "120 bpm"
        // gives 70 / 170 = 0.41; "50" gives 0, raised to 0.01 and marked clamped, so that it does
        // not turn into "host".
        const auto bpm = numberIn (s, { { "", 1.0 }, { "bpm", 1.0 } });
        if (! bpm.has_value())
            return std::nullopt;
        // 50 + 170 v bpm; below v = 0.01 the text (and the engine) say "host".
        return within ((*bpm - 50.0) / 170.0, kPastHostTempo, 1.0);
    }

    Reading rotationRate (std::string s)
    {
        if (s == "still")
            return TextReading{ 0.5f, false };
        double sign = 1.0;
        // The direction word is optional: with neither word the turn is upwards, and the call for
        // "up" is there to cut the word off.
        if (takeWord (s, "down"))
            sign = -1.0;
        else
            (void) takeWord (s, "up");
        auto hz = numberIn (s, { { "", 1.0 }, { "hz", 1.0 } });
        if (! hz.has_value())
            return std::nullopt;
        // A minus sign reverses whatever direction the word gave, so "-1.5" reads as down and
        // "down -1.5" as up. It also leaves a positive number for the logarithm.
        if (*hz < 0.0)
        {
            sign = -sign;
            *hz = -*hz;
        }
        if (*hz == 0.0)
            return TextReading{ 0.5f, false };
        // 0.02 * 150^p hertz, p = |2 v - 1|, up when 2 v - 1 > 0.
        const auto p = within (std::log (*hz / 0.02) / std::log (150.0), kPastStill, 1.0);
        // p covers the half of the range on one side of the centre: "up 3 hz" gives log 150 / log
        // 150 = 1 and v = 1, "down 3 hz" gives v = 0.
        return TextReading{ (float) (0.5 + sign * 0.5 * (double) p.value), p.clamped };
    }

    Reading volume (const std::string& s)
    {
        // "drive" is a label and not a scale: above zero the text changes its word while the
        // number stays the plain value, so "+3.5 drive" reads as 3.5.
        const auto db = numberIn (s, { { "", 1.0 }, { "db", 1.0 }, { "drive", 1.0 } });
        if (! db.has_value())
            return std::nullopt;
        return within (*db, -36.0, 6.0);
    }

    Reading shape (const std::string& s)
    {
        // The whole name has to match. Shape i is placed at i / (count - 1), a point that
        // text::shape rounds back to i.
        for (int i = 0; i < vel::lfo::kShapeCount; ++i)
            if (s == vel::lfo::frameName (i).toStdString())
                return TextReading{ (float) i / (float) (vel::lfo::kShapeCount - 1), false };
        return std::nullopt;
    }

    Reading lfoRate (const std::string& s)
    {
        const auto hz = numberIn (s, { { "", 1.0 }, { "hz", 1.0 }, { "khz", 1000.0 } });
        if (! hz.has_value())
            return std::nullopt;
        // The exponential does not reach zero, so such rates take the slowest setting. "2 hz"
        // gives log 100 / log 10000 = 0.5.
        if (*hz <= 0.0)
            return TextReading{ 0.0f, true };
        // 0.02 * 10000^v hertz.
        return within (std::log (*hz / 0.02) / std::log (10000.0), 0.0, 1.0);
    }

    // Semitones from C4 (the plain value) or a note name as the text shows
    // it: a letter, an optional '#', an octave number.
    Reading note (const std::string& s)
    {
        double semitones = 0.0;
        if (const auto n = numberIn (s, { { "", 1.0 } }); n.has_value())
        {
            if (*n != std::round (*n))
                return std::nullopt;
            semitones = *n;
        }
        else
        {
            static const char* const names[]{ "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b" };
            int pitchClass = -1;
            size_t length = 0;
            // The longest match wins: "c#4" matches "c" and then "c#", and stopping at "c" would
            // leave "#4", which is no number.
            for (int i = 0; i < 12; ++i)
            {
                const size_t l = std::strlen (names[i]);
                if (s.compare (0, l, names[i]) == 0 && l > length)
                {
                    pitchClass = i;
                    length = l;
                }
            }
            if (pitchClass < 0)
                return std::nullopt;
            // The octave follows the letter directly, as in "g3" or "c-1"; after a space
            // leadingNumber finds no number. The search for a point refuses "c4.0", which would
            // pass as whole.
            const auto octave = numberIn (s.substr (length), { { "", 1.0 } });
            if (! octave.has_value() || *octave != std::round (*octave)
                || s.substr (length).find ('.') != std::string::npos)
                return std::nullopt;
            // Octave numbers put C4 at 60, as noteName does: "g3" gives (3 + 1) * 12 + 7 - 60 =
            // -5.
            semitones = (*octave + 1.0) * 12.0 + pitchClass - 60.0;
        }
        return within (semitones, -12.0, 12.0);
    }

    using Reader = Reading (*) (std::string);

    struct Entry
    {
        const char* id;
        Reader read;
        const char* examples;
    };

    // Gives readers that take a reference the by-value signature of Reader; the ones that cut
    // words from their copy go into the table directly.
    template <Reading (*read) (const std::string&)>
    Reading byValue (std::string s)
    {
        return read (s);
    }

    // A parameter without a row counts as having no reader, so a new text form in Params.cpp needs
    // one here.
    const Entry kEntries[] = {
        { id::root, byValue<note>, "G3, C#4 or -5 (semitones from C4)" },
        { id::tone, byValue<unitPercent>, "64 or 64%" },
        { id::decay, byValue<decay>, "80, off or inf" },
        { id::position, byValue<unitPercent>, "35 or 35%" },
        { id::inFilter, inputFilter, "hp 1.3 khz, lp 400 hz or off" },
        { id::tzGrain, grain, "smooth 0.23 s or plucky 0.50 s" },
        { id::tzRate, byValue<grainRate>, "2.8 hz" },
        { id::tzMix, byValue<unitPercent>, "70 or 70%" },
        { id::lpDirection, byValue<direction>, "fwd or rev" },
        { id::lpSpeed, byValue<speed>, "1.00x or 1.5" },
        { id::lpLevel, byValue<unitPercent>, "80 or 80%" },
        { id::rhTempo, byValue<tempo>, "host or 120 bpm" },
        { id::rhLevel, byValue<unitPercent>, "60 or 60%" },
        { id::shIntensity, byValue<unitPercent>, "55 or 55%" },
        { id::shRate, rotationRate, "up 1.5 hz, down 0.50 hz or still" },
        { id::shMix, byValue<unitPercent>, "100 or 100%" },
        { id::reverbAmount, byValue<unitPercent>, "30 or 30%" },
        { id::reverbTime, byValue<reverbTime>, "55 or inf" },
        { id::dryWet, byValue<unitPercent>, "100 or 100%" },
        { id::volume, byValue<volume>, "-6 db, -6 or +3.5 drive" },
        { id::lfo1Morph, byValue<shape>, "a shape name: sine, triangle, saw ... noise" },
        { id::lfo2Morph, byValue<shape>, "a shape name: sine, triangle, saw ... noise" },
        { id::lfo3Morph, byValue<shape>, "a shape name: sine, triangle, saw ... noise" },
        { id::lfo4Morph, byValue<shape>, "a shape name: sine, triangle, saw ... noise" },
        { id::lfo1Rate, byValue<lfoRate>, "1.5 hz" },
        { id::lfo2Rate, byValue<lfoRate>, "1.5 hz" },
        { id::lfo3Rate, byValue<lfoRate>, "1.5 hz" },
        { id::lfo4Rate, byValue<lfoRate>, "1.5 hz" },
        { id::lfo1Depth, byValue<depthPercent>, "50, -50 or 50%" },
        { id::lfo2Depth, byValue<depthPercent>, "50, -50 or 50%" },
        { id::lfo3Depth, byValue<depthPercent>, "50, -50 or 50%" },
        { id::lfo4Depth, byValue<depthPercent>, "50, -50 or 50%" },
    };

    const Entry* find (const char* id) noexcept
    {
        if (id == nullptr)
            return nullptr;
        for (const auto& entry : kEntries)
            if (std::strcmp (entry.id, id) == 0)
                return &entry;
        return nullptr;
    }
} // namespace

std::optional<TextReading> readValueText (const char* id, const juce::String& text)
{
    // nullopt covers both an id without a row and text that its reader refuses; hasValueTextReader
    // tells the two apart.
    const auto* entry = find (id);
    if (entry == nullptr)
        return std::nullopt;
    return entry->read (normalised (text));
}

bool hasValueTextReader (const char* id) noexcept
{
    return find (id) != nullptr;
}

juce::String valueTextExamples (const char* id)
{
    const auto* entry = find (id);
    return entry != nullptr ? juce::String (entry->examples) : juce::String();
}
} // namespace vel::params
