// One render from a file to a file, as the command line describes it: the
// checks, the processor set-up, the streamed render and the atomic write.
#pragma once

#include "render/Options.h"

namespace vel::render
{
struct JobSummary
{
    juce::int64 outputSamples = 0;
    double outputRate = 0.0;
    int latencySamples = 0;
    double wallSeconds = 0.0;
};

// Renders options.input to options.output with options' program, settings
// and rate. Warnings are printed as they arise; a failure is returned.
[[nodiscard]] juce::Result runRenderJob (const Options& options, JobSummary& summary);
} // namespace vel::render
