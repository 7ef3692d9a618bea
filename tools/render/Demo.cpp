// Each render goes through the same job as a command-line render, from the
// same arguments, so the demo shows exactly what `velmora-render ARGUMENTS
// INPUT OUTPUT` writes. A new demo render is one entry of kRenders.
#include "render/Demo.h"

#include "render/Console.h"
#include "render/DemoSignal.h"
#include "render/InputFile.h"
#include "render/OutputFile.h"
#include "render/Picture.h"
#include "render/RenderJob.h"

#include <algorithm>
#include <cstdio>

namespace vel::render
{
namespace
{
    // Test signals are synthesised, written as WAV files with a picture each, and then rendered by
    // the kRenders entries that accept them. An entry's arguments go through parseOptions into an
    // Options, runRenderJob writes the output from that, and the file is read back for its
    // picture. The steps meet through files in the demo folder, so an input has to be on disk
    // before a job names it. renderPatchDemo comes last because it reads the phrase input again.
    // The first step that fails ends the demo with its Result, and files written before it stay.
    constexpr double kSignalRate = 48000.0;
    // Long enough for both signals: the last notes of makePhrase start at 5.20 s and sound for 2.5
    // s, ending at 7.7 s, and makeBursts starts nothing from 7.0 s on.
    constexpr double kSignalSeconds = 8.0;
    constexpr std::uint32_t kSeed = 20240611u;

    struct Signal
    {
        const char* name; // written as input-NAME.wav
        juce::AudioBuffer<float> (*make) (double rate, double seconds, std::uint32_t seed);
        std::uint32_t seed;
    };

    // The names are also keys: DemoRender::signals refers to them as text, and renderPatchDemo
    // opens "input-phrase.wav" by its full name, so a renamed signal has to be changed there too.
    // The seeds differ so that the two signals do not draw the same noise.
    const Signal kSignals[] = {
        { "bursts", makeBursts, kSeed },
        { "phrase", makePhrase, kSeed + 1 },
    };

    struct DemoRender
    {
        const char* name;                   // written as SIGNAL-NAME.wav
        // Each element becomes one argument with no shell in between, so an option and its value
        // are two elements, and a value with a space, such as "chord=minor 7", takes no quotes.
        std::vector<const char*> arguments; // as on the command line, before INPUT OUTPUT
        std::vector<const char*> signals{}; // the signals it renders; empty: all of them
    };

    // Names must be unique, as a second entry with the same name would write the same file.
    // "patch" is taken too, since renderPatchDemo writes phrase-patch.wav. The first four entries
    // name no signal and run on both; with the restricted ones that makes 7 renders of bursts and
    // 9 of phrase.
    const DemoRender kRenders[] = {
        { "default", {} },
        { "pipes", { "--set", "model=pipes" } },
        { "bars", { "--set", "model=bars", "--set", "chord=minor 7", "--set", "root=-5" } },
        { "dallas", { "--program", "dallas" } },
        // The four excite effects, before and after the resonators where that
        // changes what is heard. Long smooth grains: the cloud keeps playing
        // after the phrase ends.
        { "bacterio-pre",
          { "--set", "touchMode=bacterio", "--set", "touchPlace=pre", "--set", "touchOn=on", "--set",
            "tzGrain=smooth 1.08 s" },
          { "phrase" } },
        { "bacterio-post",
          { "--set", "touchMode=bacterio", "--set", "touchPlace=post", "--set", "touchOn=on", "--set",
            "tzGrain=smooth 1.08 s", "--set", "tzMix=80" },
          { "phrase" } },
        // The grains alone, resonators and reverb off: the cloud outlives the bursts.
        { "bacterio-dry",
          { "--set", "touchMode=bacterio", "--set", "touchOn=on", "--set", "tzGrain=smooth 1.08 s", "--set",
            "decay=off", "--set", "reverbAmount=0" },
          { "bursts" } },
        // Record 2 s of the phrase, overdub 2 s, then play the loop through the tail.
        { "ciclio-post",
          { "--set", "touchMode=ciclio", "--set", "touchPlace=post", "--loop-presses", "0.5,2.5,4.5" },
          { "phrase" } },
        { "ciclio-pre",
          { "--set", "touchMode=ciclio", "--set", "touchPlace=pre", "--loop-presses", "0.5,2.5,4.5" },
          { "phrase" } },
        // The transport plays, so the drums run with excite off too.
        { "ritmo-pre",
          { "--set", "touchMode=ritmo", "--set", "touchPlace=pre", "--set", "rhPattern=break" },
          { "bursts" } },
        { "ritmo-post",
          { "--set", "touchMode=ritmo", "--set", "touchPlace=post", "--set", "rhPattern=break", "--set", "decay=off" },
          { "bursts" } },
        { "rotazione-post",
          { "--set", "touchMode=rotazione", "--set", "touchPlace=post", "--set", "touchOn=on", "--set",
            "shRate=up 3.0 hz", "--set", "shIntensity=90" },
          { "phrase" } },
    };

    bool rendersSignal (const DemoRender& render, const char* signal)
    {
        if (render.signals.empty())
            return true;
        // Compared as juce::String, because == on two const char* would compare addresses and not
        // the text.
        return std::any_of (render.signals.begin(), render.signals.end(),
                            [signal] (const char* s) { return juce::String (s) == signal; });
    }

    juce::String describe (const DemoRender& render)
    {
        juce::StringArray parts;
        // Arguments with a space are quoted so that the text can be pasted into a shell: the
        // "bars" entry reads --set model=bars --set "chord=minor 7" --set root=-5.
        for (const char* argument : render.arguments)
            parts.add (juce::String (argument).containsChar (' ') ? "\"" + juce::String (argument) + "\"" : argument);
        return parts.isEmpty() ? juce::String ("default settings") : parts.joinIntoString (" ");
    }

    void announce (const juce::File& file)
    {
        // Called only once the file is complete. The flush after it lets a script reading a pipe
        // see the path at once and not when the buffer fills.
        std::fputs ((file.getFullPathName() + "\n").toRawUTF8(), stdout);
        std::fflush (stdout);
    }

    // Writes the picture alone; the caller has already written `wav`, which serves here only to
    // name the PNG, so input-bursts.wav gives input-bursts.png.
    juce::Result writeWithPicture (const juce::File& wav, const juce::AudioBuffer<float>& audio, double rate,
                                   const juce::String& title)
    {
        const auto png = wav.withFileExtension ("png");
        if (auto result = writePicture (png, drawPicture (audio, rate, title)); result.failed())
            return result;
        announce (png);
        return juce::Result::ok();
    }

    // The demo's own options (block size, tail, rate, tempo, quiet) with the
    // render's arguments on top, read by the same parser as the command line.
    juce::Result jobFor (const Options& demo, const DemoRender& render, const juce::File& input,
                         const juce::File& output, Options& job)
    {
        juce::StringArray arguments;
        for (const char* argument : render.arguments)
            arguments.add (argument);
        // The two paths go last, in the order INPUT OUTPUT, as they would be typed.
        arguments.addArray ({ input.getFullPathName(), output.getFullPathName() });

        // The copy has to come before parsing: the parser then writes the render's arguments over
        // the demo's values, while a later copy would wipe them out. The mode is set anew because
        // the copy brings the demo's own along.
        job = demo;
        job.mode = Options::Mode::render;
        // The user never typed these arguments, so a parse error names the kRenders entry it came
        // from.
        if (auto result = parseOptions (arguments, job); result.failed())
            return juce::Result::fail ("demo render '" + juce::String (render.name) + "': " + result.getErrorMessage());
        return juce::Result::ok();
    }

    // A patch saved by one render and loaded by the next: "demo.patch" holds
    // a user chord and LFO settings from program dallas with its changes.
    juce::Result renderPatchDemo (const Options& options, const juce::File& folder)
    {
        // Must already exist: runDemo writes it in its signal loop, before calling this.
        const auto input = folder.getChildFile ("input-phrase.wav");
        const auto patch = folder.getChildFile ("demo.patch");
        const std::vector<std::pair<juce::String, juce::String>> settings{
            { "chord", "user" }, { "model", "pipes" }, { "decay", "90" }, { "root", "-3" }
        };

        // This first job is run for the patch file it saves. Its audio needs somewhere to go, so
        // it is written under a name of its own and deleted once the job has succeeded.
        Options saving = options;
        saving.mode = Options::Mode::render;
        saving.input = input.getFullPathName();
        saving.output = folder.getChildFile ("phrase-patch-source.wav").getFullPathName();
        saving.program = "dallas";
        saving.settings = settings;
        saving.savePatchFile = patch.getFullPathName();
        JobSummary summary;
        if (auto result = runRenderJob (saving, summary); result.failed())
            return result;
        folder.getChildFile ("phrase-patch-source.wav").deleteFile();
        announce (patch);

        const auto output = folder.getChildFile ("phrase-patch.wav");
        Options loading = options;
        loading.mode = Options::Mode::render;
        loading.input = input.getFullPathName();
        loading.output = output.getFullPathName();
        loading.program = "";
        // Starts again from the demo's options, not from `saving`, and passes no settings, so
        // chord, model, decay and root can reach this render only through the patch file.
        loading.settings = {};
        loading.patchFile = patch.getFullPathName();
        if (auto result = runRenderJob (loading, summary); result.failed())
            return result;
        announce (output);
        // Spelled out by hand, so it has to be changed together with `settings` and the program
        // above.
        const juce::String title = "patch demo.patch (program dallas, chord=user, model=pipes, decay=90, root=-3)";
        if (! options.quiet)
            printLine ("rendered " + output.getFileName() + " (" + title + ") in "
                       + juce::String (summary.wallSeconds, 2) + " s");

        // Read back from disk so that the picture shows what the file holds.
        Audio rendered;
        if (auto result = readAudioFile (output, rendered); result.failed())
            return result;
        return writeWithPicture (output, rendered.samples, rendered.sampleRate,
                                 output.getFileName() + ": phrase through " + title);
    }
} // namespace

juce::Result runDemo (const Options& options)
{
    // A relative demoFolder is taken from the working directory; getChildFile returns an absolute
    // path as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (options.demoFolder);
    if (! folder.isDirectory())
    {
        // Tested first to give a clearer message than createDirectory would for a name already
        // taken by a file.
        if (folder.existsAsFile())
            return juce::Result::fail ("'" + folder.getFullPathName() + "' is a file, not a folder");
        if (auto result = folder.createDirectory(); result.failed())
            return juce::Result::fail ("cannot make the folder '" + folder.getFullPathName()
                                       + "': " + result.getErrorMessage());
    }

    for (const auto& signal : kSignals)
    {
        const auto audio = signal.make (kSignalRate, kSignalSeconds, signal.seed);
        const auto input = folder.getChildFile ("input-" + juce::String (signal.name) + ".wav");
        // Written before the inner loop, whose jobs open the input by its path. The picture below
        // is drawn from the float buffer in memory, not from the 24-bit file.
        if (auto result = writeAudioFile (input, audio, kSignalRate); result.failed())
            return result;
        announce (input);
        if (auto result = writeWithPicture (input, audio, kSignalRate, input.getFileName() + ": test signal");
            result.failed())
            return result;

        for (const auto& render : kRenders)
        {
            if (! rendersSignal (render, signal.name))
                continue;
            const auto output = folder.getChildFile (juce::String (signal.name) + "-" + render.name + ".wav");

            // A fresh Options for each render, so no setting carries over from the entry before
            // it.
            Options job;
            if (auto result = jobFor (options, render, input, output, job); result.failed())
                return result;
            JobSummary summary;
            if (auto result = runRenderJob (job, summary); result.failed())
                return result;
            announce (output);
            // Quiet drops this progress line on stderr only; the paths on stdout are still
            // printed.
            if (! options.quiet)
                printLine ("rendered " + output.getFileName() + " (" + describe (render) + ") in "
                           + juce::String (summary.wallSeconds, 2) + " s");

            Audio rendered;
            if (auto result = readAudioFile (output, rendered); result.failed())
                return result;
            // Uses the rate read from the file, not kSignalRate, because the demo's rate option
            // can make the output differ from the input.
            if (auto result =
                    writeWithPicture (output, rendered.samples, rendered.sampleRate,
                                      output.getFileName() + ": " + signal.name + " through " + describe (render));
                result.failed())
                return result;
        }
    }

    // Runs after the loop, when input-phrase.wav is on disk.
    if (auto result = renderPatchDemo (options, folder); result.failed())
        return result;
    return juce::Result::ok();
}
} // namespace vel::render
