// The input file as stereo frames at the render rate: read as it is, or
// converted with the resampler on the way, in both cases block by block.
#pragma once

#include "render/InputFile.h"
#include "render/OfflineHost.h"
#include "render/Resample.h"

namespace vel::render
{
class FileFrames : public FrameSource
{
public:
    explicit FileFrames (InputFile& file)
        : input (file)
    {
    }
    int read (float* left, float* right, int frames) override { return input.read (left, right, frames); }
    juce::int64 expectedFrames() const override { return input.declaredFrames(); }

private:
    InputFile& input;
};

// Ends after exactly resampledLength (frames the file held) frames.
class ResampledFrames : public FrameSource
{
public:
    ResampledFrames (InputFile& file, double toRate);
    [[nodiscard]] bool isReady() const noexcept { return resampler.isReady(); }
    [[nodiscard]] juce::String error() const { return resampler.error(); }

    int read (float* left, float* right, int frames) override;
    juce::int64 expectedFrames() const override;

private:
    InputFile& input;
    double rate;
    Resampler resampler;
    juce::AudioBuffer<float> chunk;
    bool fileEnded = false;
    juce::int64 delivered = 0;
};
} // namespace vel::render
