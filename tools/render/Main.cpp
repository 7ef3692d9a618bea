// velmora-render: renders audio files through the Velmora processor offline,
// or makes the demo (test signals, renders and their pictures).
#include "core/PluginProcessor.h"
#include "render/Console.h"
#include "render/Demo.h"
#include "render/Interrupts.h"
#include "render/OfflineHost.h"
#include "render/Options.h"
#include "render/ParameterValues.h"
#include "render/RenderJob.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>

namespace
{
// Builds a throwaway processor only to ask it for its programs and parameters, so main must have
// set up JUCE's runtime before calling this.
void printHelp()
{
    // The lists come from the processor itself, so they cannot drift.
    VelmoraProcessor processor;
    juce::String text;
    text << vel::render::usageText() << "\n\nprograms: " << vel::render::programList (processor)
         << "\n\nparameters (id, range or options, default):\n"
         << vel::render::describeParameters (processor.getParameters());
    std::fputs (text.toRawUTF8(), stdout);
}
} // namespace

// Parses first, then takes exactly one of three paths: help, demo or a single render. Any failed
// Result is printed and ends the program with status 1.
int main (int argc, char** argv)
{
    // Parameter trees and images want JUCE's message manager; no display is needed.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // Installed before any work starts, because until then SIGINT and SIGTERM take their default
    // action and nothing is cleaned up.
    vel::render::installInterruptHandlers();

    juce::StringArray arguments;
    // Starts at 1 because argv[0] is the program itself. The bytes are read as UTF-8 so file names
    // outside ASCII survive.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    vel::render::Options options;
    if (auto result = vel::render::parseOptions (arguments, options); result.failed())
    {
        vel::render::printError (result.getErrorMessage());
        return 1;
    }

    // parseOptions returns as soon as it meets the help option, so input and output may be unset
    // here.
    if (options.mode == vel::render::Options::Mode::help)
    {
        printHelp();
        return 0;
    }

    if (options.mode == vel::render::Options::Mode::demo)
    {
        if (auto result = vel::render::runDemo (options); result.failed())
        {
            vel::render::printError (result.getErrorMessage());
            return 1;
        }
        return 0;
    }

    vel::render::JobSummary summary;
    if (auto result = vel::render::runRenderJob (options, summary); result.failed())
    {
        vel::render::printError (result.getErrorMessage());
        return 1;
    }

    // The duration is frames divided by rate: 96000 samples at 48000 Hz print as 2.00 s. Errors
    // above are printed even with --quiet.
    if (! options.quiet)
        vel::render::printLine ("wrote " + options.output + ": " + juce::String (summary.outputSamples) + " samples ("
                                + juce::String ((double) summary.outputSamples / summary.outputRate, 2) + " s) at "
                                + juce::String ((int) std::lround (summary.outputRate)) + " Hz, 2 channels, latency "
                                + juce::String (summary.latencySamples) + " samples removed, in "
                                + juce::String (summary.wallSeconds, 2) + " s");
    return 0;
}
