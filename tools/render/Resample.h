// Sample-rate conversion of the input on its way to the processor, so the
// processor runs at the output rate the user asked for. libsoxr does the
// filtering (linear phase, about 120 dB of stop-band rejection, pass band to
// 91 % of the lower Nyquist frequency); the stream is converted block by
// block, so any length converts in constant memory.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

struct soxr;

namespace vel::render
{
// Number of samples a stream of `length` samples has at the new rate.
[[nodiscard]] juce::int64 resampledLength (juce::int64 length, double fromRate, double toRate) noexcept;

class Resampler
{
public:
    // Fails (isReady() false, error() says why) only on rates libsoxr refuses.
    Resampler (double fromRate, double toRate, int channels);
    ~Resampler();
    Resampler (const Resampler&) = delete;
    Resampler& operator= (const Resampler&) = delete;

    [[nodiscard]] bool isReady() const noexcept { return converter != nullptr; }
    [[nodiscard]] juce::String error() const { return failure; }

    // Takes every input frame (one pointer per channel) and keeps what it
    // converts until pull() takes it. The output starts in line with the
    // input (libsoxr takes its filter's delay out).
    void push (const float* const* input, int frames);
    // After the last input: converts what the filter still holds.
    void finish();
    // Moves at most `capacity` converted frames out; returns how many.
    [[nodiscard]] int pull (float* const* output, int capacity) noexcept;
    [[nodiscard]] int available() const noexcept
    {
        return (int) (pending.empty() ? 0 : pending[0].size() - readPosition);
    }

private:
    void convert (const float* const* input, int frames);

    soxr* converter = nullptr;
    juce::String failure;
    int channelCount;
    std::vector<std::vector<float>> pending; // converted, not yet pulled
    size_t readPosition = 0;
    std::vector<std::vector<float>> scratch;
};

// A whole buffer at once, for callers that hold it anyway (tests, pictures).
[[nodiscard]] juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate);
} // namespace vel::render
