// Hosts one VelmoraProcessor offline: chooses a program, sets parameters,
// runs the input through it block by block under a playing transport, and
// returns output that lines up with the input.
#pragma once

#include "render/Progress.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class VelmoraProcessor;

namespace vel::render
{
struct RenderSettings
{
    double sampleRate = 48000.0; // the processor's rate, and so the output's
    int blockSize = 512;
    double tailSeconds = 8.0;
    double bpm = 120.0;
    // Called before each block with its first sample and length (both in
    // processor samples), for requests the editor would make meanwhile.
    std::function<void (juce::int64 start, int length)> beforeBlock;
};

struct RenderReport
{
    int latencySamples = 0;
    int nonFiniteSamples = 0; // written as silence
};

// The program's index, or -1 when no program has that name (case ignored).
[[nodiscard]] int findProgram (juce::AudioProcessor& processor, const juce::String& name);

// The names of the processor's programs, quoted and comma-separated.
[[nodiscard]] juce::String programList (juce::AudioProcessor& processor);

// Renders `input` (already at settings.sampleRate; one channel is fed to both
// inputs, channels past the second are ignored) into a stereo buffer of
// input length + tail. The processor must have its program and parameters
// set; it is prepared here.
[[nodiscard]] juce::AudioBuffer<float> renderThrough (juce::AudioProcessor& processor,
                                                      const juce::AudioBuffer<float>& input,
                                                      const RenderSettings& settings, Progress& progress,
                                                      RenderReport& report);
} // namespace vel::render
