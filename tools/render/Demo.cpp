// Each render goes through the same job as a command-line render, so the demo
// shows exactly what `velmora-render INPUT OUTPUT` would write.
#include "render/Demo.h"

#include "render/AudioFiles.h"
#include "render/Console.h"
#include "render/DemoSignal.h"
#include "render/Picture.h"
#include "render/RenderJob.h"

#include <cstdio>

namespace vel::render
{
namespace
{
    constexpr double kSignalRate = 48000.0;
    constexpr double kSignalSeconds = 8.0;
    constexpr std::uint32_t kSeed = 20240611u;

    struct Variant
    {
        const char* name;
        const char* program;
        std::vector<std::pair<juce::String, juce::String>> settings;
    };

    juce::String describe (const Variant& variant)
    {
        juce::StringArray parts;
        if (juce::String (variant.program).isNotEmpty())
            parts.add ("program " + juce::String (variant.program));
        for (const auto& [id, value] : variant.settings)
            parts.add (id + "=" + value);
        return parts.isEmpty() ? juce::String ("default settings") : parts.joinIntoString (", ");
    }

    void announce (const juce::File& file)
    {
        std::fputs ((file.getFullPathName() + "\n").toRawUTF8(), stdout);
        std::fflush (stdout);
    }

    juce::Result writeWithPicture (const juce::File& wav, const juce::AudioBuffer<float>& audio, double rate,
                                   const juce::String& title)
    {
        const auto png = wav.withFileExtension ("png");
        if (auto result = writePicture (png, drawPicture (audio, rate, title)); result.failed())
            return result;
        announce (png);
        return juce::Result::ok();
    }

    // The four excite effects, before and after the resonators where that
    // changes what is heard, on the input of the given name.
    struct ExciteVariant
    {
        const char* name;
        const char* signal;
        std::vector<std::pair<juce::String, juce::String>> settings;
        std::vector<double> loopPresses;
    };

    juce::Result renderExciteDemo (const Options& options, const juce::File& folder)
    {
        const std::pair<juce::String, juce::String> on{ "touchOn", "on" }, pre{ "touchPlace", "pre" },
            post{ "touchPlace", "post" };
        const ExciteVariant variants[] = {
            // Long smooth grains: the cloud keeps playing after the phrase ends.
            { "bacterio-pre", "phrase", { { "touchMode", "bacterio" }, pre, on, { "tzGrain", "0.85" } }, {} },
            { "bacterio-post",
              "phrase",
              { { "touchMode", "bacterio" }, post, on, { "tzGrain", "0.85" }, { "tzMix", "0.8" } },
              {} },
            // The grains alone, resonators and reverb off: the cloud outlives the bursts.
            { "bacterio-dry",
              "bursts",
              { { "touchMode", "bacterio" }, on, { "tzGrain", "0.85" }, { "decay", "0" }, { "reverbAmount", "0" } },
              {} },
            // Record 2 s of the phrase, overdub 2 s, then play the loop through the tail.
            { "ciclio-post", "phrase", { { "touchMode", "ciclio" }, post }, { 0.5, 2.5, 4.5 } },
            { "ciclio-pre", "phrase", { { "touchMode", "ciclio" }, pre }, { 0.5, 2.5, 4.5 } },
            // The transport plays, so the drums run with excite off too.
            { "ritmo-pre", "bursts", { { "touchMode", "ritmo" }, pre, { "rhPattern", "break" } }, {} },
            { "ritmo-post",
              "bursts",
              { { "touchMode", "ritmo" }, post, { "rhPattern", "break" }, { "decay", "0" } },
              {} },
            { "rotazione-post",
              "phrase",
              { { "touchMode", "rotazione" }, post, on, { "shRate", "1" }, { "shIntensity", "0.9" } },
              {} },
        };

        for (const auto& variant : variants)
        {
            const auto input = folder.getChildFile ("input-" + juce::String (variant.signal) + ".wav");
            const auto output = folder.getChildFile (juce::String (variant.signal) + "-" + variant.name + ".wav");

            Options job = options;
            job.mode = Options::Mode::render;
            job.input = input.getFullPathName();
            job.output = output.getFullPathName();
            job.program = "";
            job.settings = variant.settings;
            job.loopPresses = variant.loopPresses;

            JobSummary summary;
            if (auto result = runRenderJob (job, summary); result.failed())
                return result;
            announce (output);

            Variant described{ variant.name, "", variant.settings };
            auto title = describe (described);
            if (! variant.loopPresses.empty())
            {
                juce::StringArray times;
                for (const double seconds : variant.loopPresses)
                    times.add (juce::String (seconds, 1));
                title << ", loop presses at " << times.joinIntoString (", ") << " s";
            }
            if (! options.quiet)
                printLine ("rendered " + output.getFileName() + " (" + title + ") in "
                           + juce::String (summary.wallSeconds, 2) + " s");

            Audio rendered;
            if (auto result = readAudioFile (output, rendered); result.failed())
                return result;
            if (auto result = writeWithPicture (output, rendered.samples, rendered.sampleRate,
                                                output.getFileName() + ": " + variant.signal + " through " + title);
                result.failed())
                return result;
        }
        return juce::Result::ok();
    }

    // A patch saved by one render and loaded by the next: "demo.patch" holds
    // a user chord and LFO settings from program dallas with its changes.
    juce::Result renderPatchDemo (const Options& options, const juce::File& folder)
    {
        const auto input = folder.getChildFile ("input-phrase.wav");
        const auto patch = folder.getChildFile ("demo.patch");
        const std::vector<std::pair<juce::String, juce::String>> settings{
            { "chord", "user" }, { "model", "pipes" }, { "decay", "0.9" }, { "root", "-3" }
        };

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
        loading.settings = {};
        loading.patchFile = patch.getFullPathName();
        if (auto result = runRenderJob (loading, summary); result.failed())
            return result;
        announce (output);
        const juce::String title = "patch demo.patch (program dallas, chord=user, model=pipes, decay=0.9, root=-3)";
        if (! options.quiet)
            printLine ("rendered " + output.getFileName() + " (" + title + ") in "
                       + juce::String (summary.wallSeconds, 2) + " s");

        Audio rendered;
        if (auto result = readAudioFile (output, rendered); result.failed())
            return result;
        return writeWithPicture (output, rendered.samples, rendered.sampleRate,
                                 output.getFileName() + ": phrase through " + title);
    }
} // namespace

juce::Result runDemo (const Options& options)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (options.demoFolder);
    if (! folder.isDirectory())
    {
        if (folder.existsAsFile())
            return juce::Result::fail ("'" + folder.getFullPathName() + "' is a file, not a folder");
        if (auto result = folder.createDirectory(); result.failed())
            return juce::Result::fail ("cannot make the folder '" + folder.getFullPathName()
                                       + "': " + result.getErrorMessage());
    }

    struct Signal
    {
        const char* name;
        juce::AudioBuffer<float> audio;
    };
    const Signal signals[] = {
        { "bursts", makeBursts (kSignalRate, kSignalSeconds, kSeed) },
        { "phrase", makePhrase (kSignalRate, kSignalSeconds, kSeed + 1) },
    };

    const Variant variants[] = {
        { "default", "", {} },
        { "pipes", "", { { "model", "pipes" } } },
        { "bars", "", { { "model", "bars" }, { "chord", "minor 7" }, { "root", "-5" } } },
        { "dallas", "dallas", {} },
    };

    for (const auto& signal : signals)
    {
        const auto input = folder.getChildFile ("input-" + juce::String (signal.name) + ".wav");
        if (auto result = writeAudioFile (input, signal.audio, kSignalRate); result.failed())
            return result;
        announce (input);
        if (auto result = writeWithPicture (input, signal.audio, kSignalRate, input.getFileName() + ": test signal");
            result.failed())
            return result;

        for (const auto& variant : variants)
        {
            const auto output = folder.getChildFile (juce::String (signal.name) + "-" + variant.name + ".wav");

            Options job = options;
            job.mode = Options::Mode::render;
            job.input = input.getFullPathName();
            job.output = output.getFullPathName();
            job.program = variant.program;
            job.settings = variant.settings;

            JobSummary summary;
            if (auto result = runRenderJob (job, summary); result.failed())
                return result;
            announce (output);
            if (! options.quiet)
                printLine ("rendered " + output.getFileName() + " (" + describe (variant) + ") in "
                           + juce::String (summary.wallSeconds, 2) + " s");

            Audio rendered;
            if (auto result = readAudioFile (output, rendered); result.failed())
                return result;
            if (auto result =
                    writeWithPicture (output, rendered.samples, rendered.sampleRate,
                                      output.getFileName() + ": " + signal.name + " through " + describe (variant));
                result.failed())
                return result;
        }
    }

    if (auto result = renderExciteDemo (options, folder); result.failed())
        return result;
    if (auto result = renderPatchDemo (options, folder); result.failed())
        return result;
    return juce::Result::ok();
}
} // namespace vel::render
