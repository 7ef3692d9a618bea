// Order matters here: everything that can be refused (paths, program, values)
// is checked before the long render, and the output is written last, so a
// refused or failed job leaves the output folder as it was.
#include "render/RenderJob.h"

#include "core/PluginProcessor.h"
#include "render/AudioFiles.h"
#include "render/Console.h"
#include "render/OfflineHost.h"
#include "render/ParameterValues.h"
#include "render/PatchFiles.h"
#include "render/Resample.h"
#include "render/StateFiles.h"

#include <cmath>

namespace vel::render
{
juce::Result runRenderJob (const Options& options, JobSummary& summary)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inputFile = cwd.getChildFile (options.input);
    const auto outputFile = cwd.getChildFile (options.output);

    if (auto result = checkOutputPath (inputFile, outputFile); result.failed())
        return result;

    auto processor = std::make_unique<VelmoraProcessor>();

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

    Audio input;
    if (auto result = readAudioFile (inputFile, input); result.failed())
        return result;

    if (input.samples.getNumChannels() > 2)
        printWarning ("'" + inputFile.getFileName() + "' has " + juce::String (input.samples.getNumChannels())
                      + " channels; rendering the first two");

    RenderSettings render;
    render.sampleRate = options.rate.value_or (input.sampleRate);
    render.blockSize = options.blockSize;
    render.tailSeconds = options.tailSeconds.value_or (processor->getTailLengthSeconds());
    render.bpm = options.bpm;
    if (! options.loopPresses.empty())
    {
        if (std::lround (processor->getParameters().getRawParameterValue (vel::params::id::touchMode)->load()) != 1)
            printWarning ("--loop-presses only reach the looper with touchMode=ciclio");
        // Each press lands before the block holding its time, as a button
        // press reaches the audio thread between two blocks.
        std::vector<juce::int64> pressAt;
        for (const double seconds : options.loopPresses)
            pressAt.push_back (std::llround (seconds * render.sampleRate));
        render.beforeBlock = [&processor = *processor, pressAt] (juce::int64 start, int length)
        {
            for (const auto at : pressAt)
                if (at >= start && at < start + length)
                    processor.pressLoop();
        };
    }

    const bool convert = std::abs (render.sampleRate - input.sampleRate) >= 0.5;
    const auto source = convert ? resample (input.samples, input.sampleRate, render.sampleRate)
                                : juce::AudioBuffer<float> (input.samples);

    Progress progress (! options.quiet, outputFile.getFileName());
    RenderReport report;
    const auto output = renderThrough (*processor, source, render, progress, report);
    progress.finish();

    if (report.nonFiniteSamples > 0)
        printWarning ("the processor produced " + juce::String (report.nonFiniteSamples)
                      + " non-finite samples; they are written as silence");

    if (auto result = writeAudioFile (outputFile, output, render.sampleRate); result.failed())
        return result;

    // After the render, so that restored drum lanes have reached the audio
    // side and are saved as they played.
    if (options.saveStateFile.isNotEmpty())
        if (auto result = saveStateFile (*processor, stateOutput); result.failed())
            return result;

    if (options.savePatchFile.isNotEmpty())
        if (auto result = savePatchFile (*processor, patchOutput); result.failed())
            return result;

    summary.outputSamples = output.getNumSamples();
    summary.outputRate = render.sampleRate;
    summary.latencySamples = report.latencySamples;
    summary.wallSeconds = progress.elapsedSeconds();
    return juce::Result::ok();
}
} // namespace vel::render
