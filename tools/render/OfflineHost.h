// Hosts one VelmoraProcessor offline: runs the input through it block by
// block under a playing transport, hands output that lines up with the
// input to a sink as it is rendered, and decides where the tail ends.
#pragma once

#include "render/Progress.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class VelmoraProcessor;

namespace vel::render
{
// The tail after the input ends. Automatic: until the output has stayed
// below kQuietDb for kQuietSeconds, at most kAutoTailLimitSeconds. Fixed:
// exactly `seconds`. A tail that is cut while still sounding (fixed, or an
// automatic one at its limit) ends with a kFadeSeconds fade, not a click.
struct Tail
{
    static constexpr double kQuietDb = -90.0;
    static constexpr double kQuietSeconds = 0.5;
    static constexpr double kAutoTailLimitSeconds = 120.0;
    static constexpr double kFadeSeconds = 0.05;

    bool automatic = true;
    double seconds = 0.0; // the fixed length
};

struct RenderSettings
{
    double sampleRate = 48000.0; // the processor's rate, and so the output's
    int blockSize = 512;
    Tail tail;
    double bpm = 120.0;
    // Called before each block with its first sample and length (both in
    // processor samples), for requests the editor would make meanwhile.
    std::function<void (juce::int64 start, int length)> beforeBlock;
};

struct RenderReport
{
    int latencySamples = 0;
    juce::int64 inputFrames = 0;  // at the render rate
    juce::int64 outputFrames = 0; // input span plus tail
    int nonFiniteSamples = 0;     // written as silence
    bool tailLimitReached = false;
};

// Stereo frames at the render rate, in order; 0 once the input has ended.
class FrameSource
{
public:
    virtual ~FrameSource() = default;
    [[nodiscard]] virtual int read (float* left, float* right, int frames) = 0;
    // For the progress bar: the input's length as far as it is known.
    [[nodiscard]] virtual juce::int64 expectedFrames() const = 0;
};

class FrameSink
{
public:
    virtual ~FrameSink() = default;
    [[nodiscard]] virtual juce::Result write (const float* const* channels, int frames) = 0;
};

// The program's index, or -1 when no program has that name (case ignored).
[[nodiscard]] int findProgram (juce::AudioProcessor& processor, const juce::String& name);

// The names of the processor's programs, quoted and comma-separated.
[[nodiscard]] juce::String programList (juce::AudioProcessor& processor);

// Renders `input` through the processor (which must have its program and
// parameters set; it is prepared here) into `output`, two channels. The
// processor's latency is rendered as extra samples at the end and dropped
// from the start. Fails only when the sink does.
[[nodiscard]] juce::Result renderThrough (juce::AudioProcessor& processor, FrameSource& input, FrameSink& output,
                                          const RenderSettings& settings, Progress& progress, RenderReport& report);
} // namespace vel::render
