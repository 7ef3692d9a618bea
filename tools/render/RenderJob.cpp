// Order matters here: everything that can be refused (paths, program, values,
// an input with no audio) is checked before the long render, and the output
// streams into a temporary file that replaces the target only at the end, so
// a refused or failed job leaves the output folder as it was.
#include "render/RenderJob.h"

#include "core/PluginProcessor.h"
#include "render/Console.h"
#include "render/InputFile.h"
#include "render/OfflineHost.h"
#include "render/OutputFile.h"
#include "render/ParameterValues.h"
#include "render/PatchFiles.h"
#include "render/RenderSources.h"
#include "render/StateFiles.h"

#include <cmath>

namespace vel::render
{
namespace
{
    // Adapts an OutputFile to the FrameSink that renderThrough writes to. It only borrows the
    // file, so the OutputFile must outlive it; opening and committing stay with runRenderJob, and
    // a write error travels back unchanged through the returned Result.
    class FileSink : public FrameSink
    {
    public:
        explicit FileSink (OutputFile& file)
            : output (file)
        {
        }
        juce::Result write (const float* const* channels, int frames) override
        {
            return output.write (channels, frames);
        }

    private:
        OutputFile& output;
    };
} // namespace

// Runs the job on the calling thread and returns the first failure as a Result. The summary is
// filled in by the last lines only, so after a failure it still holds whatever the caller put
// there.
juce::Result runRenderJob (const Options& options, JobSummary& summary)
{
    // Relative paths resolve against the working directory; getChildFile returns an absolute path
    // as it stands.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inputFile = cwd.getChildFile (options.input);
    const auto outputFile = cwd.getChildFile (options.output);

    if (auto result = checkOutputPath (inputFile, outputFile); result.failed())
        return result;

    auto processor = std::make_unique<VelmoraProcessor>();

    // The order sets precedence: program, then state file, then patch file, then single settings,
    // each applied on top of what came before.
    if (options.program.isNotEmpty())
    {
        const int program = findProgram (*processor, options.program);
        if (program < 0)
            return juce::Result::fail ("unknown program '" + options.program
                                       + "' (programs: " + programList (*processor) + ")");
        processor->setCurrentProgram (program);
    }

    if (options.stateFile.isNotEmpty())
        if (auto result = loadStateFile (*processor, cwd.getChildFile (options.stateFile)); result.failed())
            return result;
    if (options.patchFile.isNotEmpty())
        if (auto result = loadPatchFile (*processor, cwd.getChildFile (options.patchFile)); result.failed())
            return result;
    // Checked now although it is written after the render, so an unusable path cannot cost the
    // user a finished render.
    const auto patchOutput = cwd.getChildFile (options.savePatchFile);
    if (options.savePatchFile.isNotEmpty())
        if (auto result = checkPatchPath (patchOutput); result.failed())
            return result;
    const auto stateOutput = cwd.getChildFile (options.saveStateFile);
    if (options.saveStateFile.isNotEmpty())
        if (auto result = checkStatePath (stateOutput); result.failed())
            return result;

    // Parse every value before setting any, so a bad one refuses the job
    // before its warnings are mixed with a half-applied state.
    std::vector<ParameterSetting> settings;
    for (const auto& [id, text] : options.settings)
    {
        ParameterSetting setting;
        if (auto result = parseSetting (processor->getParameters(), id, text, setting); result.failed())
            return result;
        settings.push_back (setting);
    }
    for (const auto& setting : settings)
    {
        if (setting.warning.isNotEmpty())
            printWarning (setting.warning);
        applySetting (setting);
    }

    InputFile input;
    if (auto result = input.open (inputFile); result.failed())
        return result;
    if (input.channels() > 2)
        printWarning ("'" + inputFile.getFileName() + "' has " + juce::String (input.channels())
                      + " channels; rendering the first two");

    RenderSettings render;
    // Without a requested rate the render runs at the input's own rate, and the resampler below is
    // then left out.
    render.sampleRate = options.rate.value_or (input.sampleRate());
    render.blockSize = options.blockSize;
    render.tail = options.tail;
    render.bpm = options.bpm;
    if (! options.loopPresses.empty())
    {
        if (std::lround (processor->getParameters().getRawParameterValue (vel::params::id::touchMode)->load()) != 1)
            printWarning ("--loop-presses only reach the looper with touchMode=ciclio");
        // Each press lands before the block holding its time, as a button
        // press reaches the audio thread between two blocks.
        std::vector<juce::int64> pressAt;
        // Seconds become sample positions at the render rate, the unit of the block starts they
        // are compared with: 1.5 s at 48000 Hz is 72000.
        for (const double seconds : options.loopPresses)
            pressAt.push_back (std::llround (seconds * render.sampleRate));
        // pressAt is captured by copy because the vector ends with this scope while the callback
        // runs later, during the render; the processor is captured by reference and outlives it.
        render.beforeBlock = [&processor = *processor, pressAt] (juce::int64 start, int length)
        {
            // The range is half open, so a press exactly on a block boundary belongs to the later
            // block alone. With blocks of 512, a press at 72000 fires before the block that starts
            // at 71680. Equal times each press once.
            for (const auto at : pressAt)
                if (at >= start && at < start + length)
                    processor.pressLoop();
        };
    }

    // Rates less than half a hertz apart count as equal: 44100.4 against 44100 reads the file
    // directly, 48000 against 44100 converts.
    const bool convert = std::abs (render.sampleRate - input.sampleRate()) >= 0.5;
    FileFrames direct (input);
    std::unique_ptr<ResampledFrames> converted;
    if (convert)
    {
        converted = std::make_unique<ResampledFrames> (input, render.sampleRate);
        // This has to be caught before rendering: a Resampler without a converter drops its input
        // silently, and ResampledFrames would then pad with zeros to the full expected length.
        if (! converted->isReady())
            return juce::Result::fail (converted->error());
    }
    // Both sources wrap the same input, so only the chosen one may be read. The cast gives the two
    // sibling classes a common type for the conditional.
    FrameSource& source = convert ? static_cast<FrameSource&> (*converted) : direct;

    OutputFile output;
    if (auto result = output.open (outputFile, render.sampleRate, 2); result.failed())
        return result;

    // The clock behind summary.wallSeconds starts here, so it covers the render, the commit and
    // the saves below but not the set-up above.
    Progress progress (! options.quiet, outputFile.getFileName());
    FileSink sink (output);
    RenderReport report;
    auto result = renderThrough (*processor, source, sink, render, progress, report);
    // Only a complete render is committed, and a failed commit is reported through the same
    // result.
    if (result.wasOk())
        result = output.commit();
    // Runs before the failure check so that the bar's line is cleared on both paths, ahead of any
    // message that follows.
    progress.finish();
    if (result.failed())
        return result;

    // Asked only now because the input is read during the render.
    if (input.endedShort())
        printWarning (input.shortfallWarning());
    if (report.nonFiniteSamples > 0)
        printWarning ("the processor produced " + juce::String (report.nonFiniteSamples)
                      + " non-finite samples; they are written as silence");
    if (report.tailLimitReached)
        printWarning ("the output still sounds after the " + juce::String (Tail::kAutoTailLimitSeconds, 0)
                      + " s limit of the automatic tail; it ends with a fade there (--tail SECONDS renders longer)");

    // After the render, so that restored drum lanes have reached the audio
    // side and are saved as they played.
    if (options.saveStateFile.isNotEmpty())
        if (auto saved = saveStateFile (*processor, stateOutput); saved.failed())
            return saved;

    if (options.savePatchFile.isNotEmpty())
        if (auto saved = savePatchFile (*processor, patchOutput); saved.failed())
            return saved;

    summary.outputSamples = report.outputFrames;
    summary.outputRate = render.sampleRate;
    summary.latencySamples = report.latencySamples;
    summary.wallSeconds = progress.elapsedSeconds();
    return juce::Result::ok();
}
} // namespace vel::render
