// libsoxr in its streaming form with one buffer per channel (SOXR_FLOAT32_S),
// so JUCE's channel pointers go in and out without interleaving.
#include "render/Resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vel::render
{
namespace
{
    // Output frames taken from libsoxr per call.
    constexpr int kScratchFrames = 4096;
} // namespace

juce::int64 resampledLength (juce::int64 length, double fromRate, double toRate) noexcept
{
    return std::llround ((double) length * toRate / fromRate);
}

Resampler::Resampler (double fromRate, double toRate, int channels)
    : channelCount (channels)
{
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    pending.resize ((size_t) channels);
    scratch.assign ((size_t) channels, std::vector<float> ((size_t) kScratchFrames));
    converter = soxr_create (fromRate, toRate, (unsigned) channels, &error, &io, &quality, nullptr);
    if (error != nullptr)
    {
        failure = juce::String ("cannot convert from ") + juce::String (fromRate) + " Hz to " + juce::String (toRate)
                  + " Hz: " + error;
        soxr_delete (converter);
        converter = nullptr;
    }
}

Resampler::~Resampler()
{
    soxr_delete (converter);
}

void Resampler::convert (const float* const* input, int frames)
{
    if (converter == nullptr)
        return;

    std::vector<const void*> in ((size_t) channelCount);
    std::vector<void*> out ((size_t) channelCount);
    for (int c = 0; c < channelCount; ++c)
        out[(size_t) c] = scratch[(size_t) c].data();

    // A null input tells libsoxr the stream has ended; it then flushes what
    // its filter holds. Either way, call until it has taken all the input
    // and has nothing more to give.
    int taken = 0;
    for (;;)
    {
        for (int c = 0; c < channelCount; ++c)
            in[(size_t) c] = input != nullptr ? input[c] + taken : nullptr;
        size_t used = 0, written = 0;
        soxr_process (converter, input != nullptr ? in.data() : nullptr, (size_t) (frames - taken), &used, out.data(),
                      (size_t) kScratchFrames, &written);
        taken += (int) used;
        for (int c = 0; c < channelCount; ++c)
            pending[(size_t) c].insert (pending[(size_t) c].end(), scratch[(size_t) c].begin(),
                                        scratch[(size_t) c].begin() + (std::ptrdiff_t) written);
        if (taken >= frames && written < (size_t) kScratchFrames)
            break;
    }
}

void Resampler::push (const float* const* input, int frames)
{
    if (frames > 0)
        convert (input, frames);
}

void Resampler::finish()
{
    convert (nullptr, 0);
}

int Resampler::pull (float* const* output, int capacity) noexcept
{
    const int count = std::min (capacity, available());
    for (int c = 0; c < channelCount; ++c)
    {
        auto& queue = pending[(size_t) c];
        std::copy_n (queue.begin() + (std::ptrdiff_t) readPosition, count, output[c]);
    }
    readPosition += (size_t) count;
    // Drop what has been taken once it outweighs what is left, so the queue
    // stays about one block long.
    if (readPosition > 0 && readPosition * 2 >= pending[0].size())
    {
        for (auto& queue : pending)
            queue.erase (queue.begin(), queue.begin() + (std::ptrdiff_t) readPosition);
        readPosition = 0;
    }
    return count;
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate)
{
    const int channels = input.getNumChannels();
    const auto length = (int) resampledLength (input.getNumSamples(), fromRate, toRate);
    juce::AudioBuffer<float> output (channels, length);
    output.clear();

    Resampler resampler (fromRate, toRate, channels);
    resampler.push (input.getArrayOfReadPointers(), input.getNumSamples());
    resampler.finish();
    (void) resampler.pull (output.getArrayOfWritePointers(), length);
    return output;
}
} // namespace vel::render
