// The input is resampled in one pass per channel with JUCE's Lagrange
// interpolator, which runs getBaseLatency() (2) input samples behind.
#include "render/Resample.h"

#include <cmath>

namespace vel::render
{
int resampledLength (int length, double fromRate, double toRate) noexcept
{
    return (int) std::llround ((double) length * toRate / fromRate);
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate)
{
    const int inLength = input.getNumSamples();
    const int outLength = resampledLength (inLength, fromRate, toRate);
    const double ratio = fromRate / toRate; // input samples per output sample
    const int lead = (int) juce::LagrangeInterpolator::getBaseLatency();

    juce::AudioBuffer<float> output (input.getNumChannels(), outLength);
    output.clear();

    // The interpolator reads at most ratio * outLength input samples plus its
    // lead; the padding past the end reads as silence.
    const int padded = lead + (int) std::ceil (ratio * (double) outLength) + 8;
    std::vector<float> source ((size_t) std::max (padded, inLength + lead), 0.0f);
    std::vector<float> scratch ((size_t) lead);

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
    {
        std::fill (source.begin(), source.end(), 0.0f);
        std::copy_n (input.getReadPointer (channel), inLength, source.begin());

        juce::LagrangeInterpolator interpolator;
        // Feeding the first `lead` samples at unit speed fills the history, so
        // that from then on output j lands on input time j * ratio exactly.
        const int used = interpolator.process (1.0, source.data(), scratch.data(), lead);
        if (outLength > 0)
            interpolator.process (ratio, source.data() + used, output.getWritePointer (channel), outLength);
    }
    return output;
}
} // namespace vel::render
