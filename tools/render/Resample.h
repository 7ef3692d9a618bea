// Sample-rate conversion of a whole input file before it is rendered, so the
// processor runs at the output rate the user asked for.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vel::render
{
// Number of samples a file of `length` samples has at the new rate.
[[nodiscard]] int resampledLength (int length, double fromRate, double toRate) noexcept;

// Lagrange (4-point) interpolation, aligned so that output sample j sits at
// input time j * fromRate / toRate. No anti-aliasing filter: going down in
// rate, content above the new Nyquist frequency folds back.
[[nodiscard]] juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate);
} // namespace vel::render
