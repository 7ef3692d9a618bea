// The resampler is fed one file block at a time, only as far as the render
// needs, so what it holds stays about one block long.
#include "render/RenderSources.h"

#include <limits>

namespace vel::render
{
namespace
{
    constexpr int kChunkFrames = 4096;
} // namespace

ResampledFrames::ResampledFrames (InputFile& file, double toRate)
    : input (file)
    , rate (toRate)
    , resampler (file.sampleRate(), toRate, 2)
    , chunk (2, kChunkFrames)
{
}

juce::int64 ResampledFrames::expectedFrames() const
{
    return resampledLength (fileEnded ? input.framesHeld() : input.declaredFrames(), input.sampleRate(), rate);
}

int ResampledFrames::read (float* left, float* right, int frames)
{
    while (resampler.available() < frames && ! fileEnded)
    {
        const int got = input.read (chunk.getWritePointer (0), chunk.getWritePointer (1), kChunkFrames);
        if (got > 0)
            resampler.push (chunk.getArrayOfReadPointers(), got);
        if (got < kChunkFrames)
        {
            fileEnded = true;
            resampler.finish();
        }
    }

    // Exactly the converted length: libsoxr's flush may give a frame more
    // or less than the rounding of the rate ratio does.
    const juce::int64 limit = fileEnded ? expectedFrames() : std::numeric_limits<juce::int64>::max();
    const int wanted = (int) std::min<juce::int64> (frames, std::max<juce::int64> (0, limit - delivered));
    float* channels[2] = { left, right };
    int done = resampler.pull (channels, wanted);
    if (fileEnded && done < wanted)
    {
        std::fill (left + done, left + wanted, 0.0f);
        std::fill (right + done, right + wanted, 0.0f);
        done = wanted;
    }
    delivered += done;
    return done;
}
} // namespace vel::render
