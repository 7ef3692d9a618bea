// Parses velmora-render's arguments. Options take their value either as the
// next argument ("--rate 44100") or after an equals sign ("--rate=44100").
// Every option is one entry of kOptions: its name, its value's name (none
// for a switch), its help lines and what it does to Options; the usage text
// is made from the same table.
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
    // The error messages of --rate, --block and --tail, and the help of --tail, spell these limits
    // out as text, so a changed limit needs its wording changed too.
    constexpr double kMaxTailSeconds = 3600.0;

    using Apply = juce::Result (*) (Options&, const juce::String& value);

    // One row of the table. parseOptions looks it up by name, uses value to decide whether an
    // argument is consumed, and calls apply; usageText prints the first three fields. Because
    // apply is a plain function pointer, the lambdas below cannot capture anything.
    struct OptionEntry
    {
        const char* name;
        const char* value; // nullptr: a switch, which takes no value
        const char* help;  // one paragraph; the usage text wraps it
        Apply apply;
    };

    juce::Result ok()
    {
        return juce::Result::ok();
    }

    // The order here is the order of the usage text and does not affect parsing. Entries are
    // applied in command-line order, so a repeated --rate keeps the last value, while a repeated
    // --set adds another setting.
    const OptionEntry kOptions[] = {
        { "--program", "NAME", "start from a built-in program: init, antwerp, dallas",
          [] (Options& o, const juce::String& v)
          {
              o.program = v;
              return ok();
          } },
        { "--state", "FILE",
          "then restore a saved state blob (as a host or a patch file holds it:\n"
          "user chord, LFO assignments, drum lanes, ...)",
          [] (Options& o, const juce::String& v)
          {
              o.stateFile = v;
              return ok();
          } },
        { "--save-state", "FILE", "after the render, write the state the processor holds",
          [] (Options& o, const juce::String& v)
          {
              o.saveStateFile = v;
              return ok();
          } },
        { "--patch", "FILE", "then load a patch file as the editor's patch menu does (the editor\nsize is kept)",
          [] (Options& o, const juce::String& v) { return takePatchOption ("--patch", v, o); } },
        { "--save-patch", "FILE", "after the render, save the settings as a patch file",
          [] (Options& o, const juce::String& v) { return takePatchOption ("--save-patch", v, o); } },
        { "--set", "ID=VALUE",
          "set a parameter after the program (repeatable). VALUE as the\n"
          "parameter's own text shows it, with or without its unit, in any\n"
          "letter case: tone=64, volume=-6dB, \"volume=+3.5 drive\", tzRate=2.8hz,\n"
          "decay=off, decay=inf, inFilter=\"hp 1.3 khz\", model=pipes or model=1,\n"
          "\"chord=minor 9\", root=G3 or root=-5, limit=on/off. Values out of\n"
          "range are clamped, with a warning",
          [] (Options& o, const juce::String& v)
          {
              // Splits at the first equals sign, so the value may contain further ones. "tone =
              // 64" gives "tone" and "64"; "tone=" and "=64" are refused. Whether the id exists is
              // not checked here.
              const auto id = v.upToFirstOccurrenceOf ("=", false, false).trim();
              const auto text = v.fromFirstOccurrenceOf ("=", false, false).trim();
              if (! v.containsChar ('=') || id.isEmpty() || text.isEmpty())
                  return juce::Result::fail ("--set needs id=value, got '" + v + "'");
              // Appended in the order given, so two settings for the same id are both kept, the
              // later one last.
              o.settings.emplace_back (id, text);
              return ok();
          } },
        { "--rate", "HZ",
          "output sample rate; the processor runs at this rate and the input\n"
          "is converted to it (default: the input's rate)",
          [] (Options& o, const juce::String& v)
          {
              // has_value() has to be tested first, since reading an empty optional is undefined.
              // The option is stored only after the range check, so 8000 and 384000 are accepted
              // and 7999 is an error rather than being clamped.
              const auto rate = parseNumber (v);
              if (! rate.has_value() || *rate < kMinRate || *rate > kMaxRate)
                  return juce::Result::fail ("--rate needs a sample rate from 8000 to 384000 Hz, got '" + v + "'");
              o.rate = *rate;
              return ok();
          } },
        { "--block", "N", "block size handed to the processor (default 512)",
          [] (Options& o, const juce::String& v)
          {
              const auto block = parseInteger (v);
              if (! block.has_value() || *block < 1 || *block > kMaxBlockSize)
                  return juce::Result::fail ("--block needs a whole number of samples from 1 to 65536, got '" + v
                                             + "'");
              o.blockSize = *block;
              return ok();
          } },
        { "--tail", "SECONDS|auto",
          "time rendered after the input ends. auto (the default): until the\n"
          "output has stayed below -90 dBFS for 0.5 s, at most 120 s (then it\n"
          "fades out). SECONDS (0 to 3600): exactly that long, ending with a\n"
          "50 ms fade",
          [] (Options& o, const juce::String& v)
          {
              if (v.trim().equalsIgnoreCase ("auto"))
              {
                  // Puts back the whole default Tail, so "--tail 5 --tail auto" keeps nothing of
                  // the earlier 5 seconds.
                  o.tail = Tail{};
                  return ok();
              }
              const auto tail = parseNumber (v);
              if (! tail.has_value() || *tail < 0.0 || *tail > kMaxTailSeconds)
                  return juce::Result::fail ("--tail needs auto or a number of seconds from 0 to 3600, got '" + v
                                             + "'");
              // Both fields are set together: a number has to switch the automatic mode off as
              // well. 0 is a valid length.
              o.tail.automatic = false;
              o.tail.seconds = *tail;
              return ok();
          } },
        { "--bpm", "BPM",
          "tempo of the host transport, which plays from the start of the\n"
          "file (default 120)",
          [] (Options& o, const juce::String& v)
          {
              const auto bpm = parseNumber (v);
              if (! bpm.has_value() || *bpm < 20.0 || *bpm > 400.0)
                  return juce::Result::fail ("--bpm needs a tempo from 20 to 400, got '" + v + "'");
              o.bpm = *bpm;
              return ok();
          } },
        { "--loop-presses", "T1,T2,...",
          "press the looper's button at these input times in seconds, as the\n"
          "editor's button does (with touchMode=ciclio: record, close and\n"
          "overdub, then play / overdub in turn)",
          [] (Options& o, const juce::String& v)
          {
              // A repeated --loop-presses replaces the earlier list instead of adding to it.
              o.loopPresses.clear();
              const auto items = juce::StringArray::fromTokens (v, ",", "");
              // An empty value, as in "--loop-presses=", yields no tokens at all, so the loop
              // below would accept it without this check.
              if (items.isEmpty())
                  return juce::Result::fail ("--loop-presses needs times in seconds from 0, comma-separated");
              for (const auto& item : items)
              {
                  const auto seconds = parseNumber (item.trim());
                  if (! seconds.has_value() || *seconds < 0.0)
                      return juce::Result::fail ("--loop-presses needs times in seconds from 0, comma-separated, got '"
                                                 + v + "'");
                  o.loopPresses.push_back (*seconds);
              }
              // The times may be typed in any order: "3,1.5" is stored as 1.5, 3. Equal times are
              // both kept, as two presses.
              std::sort (o.loopPresses.begin(), o.loopPresses.end());
              return ok();
          } },
        { "--quiet", nullptr,
          "no progress bar and no closing line (warnings and errors are still\n"
          "printed)",
          [] (Options& o, const juce::String&)
          {
              o.quiet = true;
              return ok();
          } },
        { "--demo", "FOLDER",
          "make the demo: test signals FOLDER/input-*.wav, renders of them\n"
          "with several settings FOLDER/*.wav, and a picture (waveform over\n"
          "spectrogram) beside every file, same name .png",
          [] (Options& o, const juce::String& v)
          {
              // Only records the mode and the folder. parseOptions checks the folder and the
              // clashes with other options once all arguments are read.
              o.mode = Options::Mode::demo;
              o.demoFolder = v;
              return ok();
          } },
        { "--help", nullptr, "this text and the list of parameters",
          [] (Options& o, const juce::String&)
          {
              // Replaces a demo mode set earlier on the command line, and makes parseOptions stop
              // right after this entry.
              o.mode = Options::Mode::help;
              return ok();
          } },
    };

    // Names must match in full and in letter case; there are no abbreviations. "-h" is looked up
    // again as "--help", which is in the table, so the recursion goes one level deep. Returns
    // nullptr for an unknown name.
    const OptionEntry* findOption (const juce::String& name)
    {
        for (const auto& option : kOptions)
            if (name == option.name)
                return &option;
        return name == "-h" ? findOption ("--help") : nullptr;
    }
} // namespace

// Walks the arguments once, applying each option to `options` as it is met and collecting the rest
// as file names, then checks the combination. The first error ends the walk, and options applied
// before it stay changed, so a caller should not use `options` after a failure.
juce::Result parseOptions (const juce::StringArray& arguments, Options& options)
{
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const juce::String argument = arguments[i];

        if (argument == "--")
        {
            // After a bare "--" everything is a file name, which is how a file whose name begins
            // with "--" can be given. The ++i steps over the "--" itself.
            for (++i; i < arguments.size(); ++i)
                positional.add (arguments[i]);
            break;
        }
        if (! argument.startsWith ("--") && argument != "-h")
        {
            // A single dash does not make an option: apart from "-h", an argument such as
            // "-take1.wav" or "-" counts as a file name.
            positional.add (argument);
            continue;
        }

        // Looks only at the option's own argument. "--set tone=64" has no equals sign in "--set",
        // so the value is the next argument; "--set=tone=64" is cut at the first one, leaving
        // "tone=64" as the value.
        const bool inlineValue = argument.containsChar ('=');
        const auto name = inlineValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument;
        const auto* option = findOption (name);
        if (option == nullptr)
            return juce::Result::fail ("unknown option " + name + " (see --help)");

        // Stays empty for a switch, whose apply function ignores it.
        juce::String value;
        if (option->value == nullptr)
        {
            if (inlineValue)
                return juce::Result::fail (name + " takes no value");
        }
        else if (inlineValue)
        {
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        }
        else
        {
            if (i + 1 >= arguments.size())
                return juce::Result::fail (name + " needs a value");
            // Moves i past the value so it is not parsed again. It is taken as it stands, even if
            // it begins with dashes: "--tail --quiet" passes "--quiet" to --tail, which refuses
            // it.
            value = arguments[++i];
        }

        if (auto result = option->apply (options, value); result.failed())
            return result;
        // Leaves before the file name checks, so --help works without INPUT and OUTPUT. Arguments
        // after it are not looked at, but an error before it is still reported.
        if (options.mode == Options::Mode::help)
            return juce::Result::ok();
    }

    // Checked after the loop, so --demo may come before or after the options it clashes with.
    if (options.mode == Options::Mode::demo)
    {
        if (! positional.isEmpty())
            return juce::Result::fail ("--demo takes a folder and no other files");
        // Reached when the value is empty, as in "--demo=", since a missing value has already
        // failed above.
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

    // Both names are stored as typed; nothing here checks that the files exist or that the
    // extension is supported.
    options.input = positional[0];
    options.output = positional[1];
    return juce::Result::ok();
}

// Builds the text from kOptions on every call: each entry's head goes in a left column and its
// help is wrapped to the right of it. The line breaks inside the help strings do not survive the
// wrapping.
juce::String usageText()
{
    juce::String text = R"(usage: velmora-render [options] INPUT OUTPUT
       velmora-render [--quiet] [--rate HZ] [--block N] [--tail SECONDS|auto] --demo FOLDER

Renders INPUT (WAV, FLAC, AIFF or Ogg) through the Velmora processor into
OUTPUT, a 24-bit WAV or FLAC file chosen by its extension (.wav, .flac).
The output lines up with the input (the processor's latency is removed) and
is as long as the input plus the tail.

options:
)";
    constexpr int kHelpColumn = 20;
    constexpr int kLineWidth = 79;
    const auto indent = juce::String::repeatedString (" ", kHelpColumn);
    for (const auto& option : kOptions)
    {
        juce::String head = "  " + juce::String (option.name);
        if (option.value != nullptr)
            head << " " << option.value;
        // The help starts beside the head only if at least two spaces remain between them. "
        // --program NAME" is 16 characters and is padded to 20; "  --save-state FILE" is 19, so
        // its help starts on the next line.
        text << (head.length() + 2 > kHelpColumn ? head + "\n" + indent : head.paddedRight (' ', kHelpColumn));

        // The help is one paragraph, wrapped here to the line width.
        juce::StringArray words;
        // The quote character keeps a quoted example such as "chord=minor 9" together as one word,
        // so it is never broken across lines.
        words.addTokens (option.help, " \n", "\"");
        words.removeEmptyStrings();
        int column = kHelpColumn;
        for (int w = 0; w < words.size(); ++w)
        {
            // column is the number of characters already on the line, and the 1 is the space
            // before the word. At column 70 a word of 8 characters just fits in 79, while one of 9
            // moves to the next line. The first word is placed without this test.
            if (w > 0 && column + 1 + words[w].length() > kLineWidth)
            {
                text << "\n" << indent;
                column = kHelpColumn;
            }
            else if (w > 0)
            {
                text << " ";
                ++column;
            }
            text << words[w];
            column += words[w].length();
        }
        text << "\n";
    }
    text << R"(
The exit status is 0 on success, 1 on any error, and 130 or 143 when
interrupted (Ctrl-C, SIGTERM). A failed or interrupted render leaves no
output file behind and never touches an existing one; an input whose data
ends early renders what it holds, with a warning.)";
    return text;
}
} // namespace vel::render
