// The demo's test signals, made from a fixed seed so every run writes the
// same files: percussive bursts and clicks, and a short phrase of plucked
// notes that gives tuned resonators something to ring with.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace vel::render
{
// Noise bursts, clicks and knocks with exponential decays, panned about.
[[nodiscard]] juce::AudioBuffer<float> makeBursts (double sampleRate, double seconds, std::uint32_t seed);

// A phrase of plucked notes (decaying harmonics over a short noise attack).
[[nodiscard]] juce::AudioBuffer<float> makePhrase (double sampleRate, double seconds, std::uint32_t seed);
} // namespace vel::render
