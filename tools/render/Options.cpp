// Parses velmora-render's arguments. Options take their value either as the
// next argument ("--rate 44100") or after an equals sign ("--rate=44100").
#include "render/Options.h"

#include "render/PatchFiles.h"
#include "render/TextNumbers.h"

#include <algorithm>

namespace vel::render
{
namespace
{
    // Block sizes beyond this are no host's and only waste memory.
    constexpr int kMaxBlockSize = 65536;
    // JUCE's formats and the processor's bridge are happy anywhere in here.
    constexpr double kMinRate = 8000.0;
    constexpr double kMaxRate = 384000.0;
} // namespace

juce::Result parseOptions (const juce::StringArray& arguments, Options& options)
{
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        juce::String argument = arguments[i];

        if (! argument.startsWith ("--") || argument == "--")
        {
            if (argument == "--")
            {
                for (++i; i < arguments.size(); ++i)
                    positional.add (arguments[i]);
                break;
            }
            positional.add (argument);
            continue;
        }

        juce::String name = argument;
        std::optional<juce::String> inlineValue;
        if (argument.containsChar ('='))
        {
            name = argument.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
        }

        const auto takeValue = [&] (juce::String& value) -> juce::Result
        {
            if (inlineValue.has_value())
            {
                value = *inlineValue;
                return juce::Result::ok();
            }
            if (i + 1 >= arguments.size())
                return juce::Result::fail (name + " needs a value");
            value = arguments[++i];
            return juce::Result::ok();
        };

        const auto noValue = [&]() -> juce::Result
        { return inlineValue.has_value() ? juce::Result::fail (name + " takes no value") : juce::Result::ok(); };

        juce::String value;

        if (name == "--help" || name == "-h")
        {
            if (auto r = noValue(); r.failed())
                return r;
            options.mode = Options::Mode::help;
            return juce::Result::ok();
        }
        else if (name == "--quiet")
        {
            if (auto r = noValue(); r.failed())
                return r;
            options.quiet = true;
        }
        else if (name == "--demo")
        {
            if (auto r = takeValue (value); r.failed())
                return r;
            options.mode = Options::Mode::demo;
            options.demoFolder = value;
        }
        else if (name == "--program")
        {
            if (auto r = takeValue (value); r.failed())
                return r;
            options.program = value;
        }
        else if (name == "--state" || name == "--save-state")
        {
            if (auto r = takeValue (value); r.failed())
                return r;
            (name == "--state" ? options.stateFile : options.saveStateFile) = value;
        }
        else if (isPatchOption (name))
        {
            if (auto r = takeValue (value); r.failed())
                return r;
            if (auto r = takePatchOption (name, value, options); r.failed())
                return r;
        }
        else if (name == "--set")
        {
            if (auto r = takeValue (value); r.failed())
                return r;
            if (! value.containsChar ('='))
                return juce::Result::fail ("--set needs id=value, got '" + value + "'");
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = value.fromFirstOccurrenceOf ("=", false, false).trim();
            if (id.isEmpty() || text.isEmpty())
                return juce::Result::fail ("--set needs id=value, got '" + value + "'");
            options.settings.emplace_back (id, text);
        }
        else if (name == "--rate")
        {
            if (auto r = takeValue (value); r.failed())
                return r;
            const auto rate = parseNumber (value);
            if (! rate.has_value() || *rate < kMinRate || *rate > kMaxRate)
                return juce::Result::fail ("--rate needs a sample rate from 8000 to 384000 Hz, got '" + value + "'");
            options.rate = *rate;
        }
        else if (name == "--block")
        {
            if (auto r = takeValue (value); r.failed())
                return r;
            const auto block = parseInteger (value);
            if (! block.has_value() || *block < 1 || *block > kMaxBlockSize)
                return juce::Result::fail ("--block needs a whole number of samples from 1 to 65536, got '" + value
                                           + "'");
            options.blockSize = *block;
        }
        else if (name == "--tail")
        {
            if (auto r = takeValue (value); r.failed())
                return r;
            const auto tail = parseNumber (value);
            if (! tail.has_value() || *tail < 0.0 || *tail > 3600.0)
                return juce::Result::fail ("--tail needs a number of seconds from 0 to 3600, got '" + value + "'");
            options.tailSeconds = *tail;
        }
        else if (name == "--bpm")
        {
            if (auto r = takeValue (value); r.failed())
                return r;
            const auto bpm = parseNumber (value);
            if (! bpm.has_value() || *bpm < 20.0 || *bpm > 400.0)
                return juce::Result::fail ("--bpm needs a tempo from 20 to 400, got '" + value + "'");
            options.bpm = *bpm;
        }
        else if (name == "--loop-presses")
        {
            if (auto r = takeValue (value); r.failed())
                return r;
            options.loopPresses.clear();
            const auto items = juce::StringArray::fromTokens (value, ",", "");
            if (items.isEmpty())
                return juce::Result::fail ("--loop-presses needs times in seconds from 0, comma-separated");
            for (const auto& item : items)
            {
                const auto seconds = parseNumber (item.trim());
                if (! seconds.has_value() || *seconds < 0.0)
                    return juce::Result::fail ("--loop-presses needs times in seconds from 0, comma-separated, got '"
                                               + value + "'");
                options.loopPresses.push_back (*seconds);
            }
            std::sort (options.loopPresses.begin(), options.loopPresses.end());
        }
        else
        {
            return juce::Result::fail ("unknown option " + name + " (see --help)");
        }
    }

    if (options.mode == Options::Mode::demo)
    {
        if (! positional.isEmpty())
            return juce::Result::fail ("--demo takes a folder and no other files");
        if (options.demoFolder.isEmpty())
            return juce::Result::fail ("--demo needs a folder");
        if (! options.program.isEmpty() || ! options.settings.empty() || options.stateFile.isNotEmpty()
            || options.saveStateFile.isNotEmpty())
            return juce::Result::fail (
                "--demo chooses its own settings; drop --program, --state, --save-state and --set");
        return juce::Result::ok();
    }

    if (positional.size() != 2)
        return juce::Result::fail ("expected INPUT and OUTPUT, got " + juce::String (positional.size()) + " file name"
                                   + (positional.size() == 1 ? "" : "s") + " (see --help)");

    options.input = positional[0];
    options.output = positional[1];
    return juce::Result::ok();
}

juce::String usageText()
{
    return R"(usage: velmora-render [options] INPUT OUTPUT
       velmora-render [--quiet] [--rate HZ] [--block N] [--tail SECONDS] --demo FOLDER

Renders INPUT (WAV, FLAC, AIFF or Ogg) through the Velmora processor into
OUTPUT, a 24-bit WAV or FLAC file chosen by its extension (.wav, .flac).
The output lines up with the input (the processor's latency is removed) and
is as long as the input plus the tail.

options:
  --program NAME    start from a built-in program: init, antwerp, dallas
  --state FILE      then restore a saved state blob (as a host or a patch file
                    holds it: user chord, LFO assignments, drum lanes, ...)
  --save-state FILE after the render, write the state the processor holds
  --patch FILE      then load a patch file as the editor's patch menu does
                    (the editor size is kept)
  --save-patch FILE after the render, save the settings as a patch file
  --set ID=VALUE    set a parameter after the program (repeatable); VALUE in
                    the parameter's own units: decay=0.9, volume=-6,
                    model=pipes or model=1, "chord=minor 9", root=-5 or root=G3,
                    limit=on/off/true/false/1/0. Values out of range are
                    clamped, with a warning
  --rate HZ         output sample rate; the processor runs at this rate and the
                    input is resampled to it (default: the input's rate)
  --block N         block size handed to the processor (default 512)
  --tail SECONDS    time rendered after the input ends (default: the
                    processor's tail, 8 s)
  --bpm BPM         tempo of the host transport, which plays from the start of
                    the file (default 120)
  --loop-presses T1,T2,...
                    press the looper's button at these input times in
                    seconds, as the editor's button does (with
                    touchMode=ciclio: record, close and overdub, then
                    play / overdub in turn)
  --quiet           no progress bar and no closing line (warnings and errors
                    are still printed)
  --demo FOLDER     make the demo: test signals FOLDER/input-*.wav, renders of
                    them with several settings FOLDER/*.wav, and a picture
                    (waveform over spectrogram) beside every file, same name .png
  --help            this text and the list of parameters

The exit status is 0 on success and 1 on any error; a failed render leaves no
output file behind and never touches an existing one.)";
}
} // namespace vel::render
