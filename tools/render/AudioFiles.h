// Reading the input file and writing the output file. Output goes to a
// temporary file beside the target and is moved into place only when it is
// complete, so a failed render never leaves half a file or touches an old one.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vel::render
{
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
};

[[nodiscard]] juce::Result readAudioFile (const juce::File& file, Audio& audio);

// Checks, before any work is done, that `output` can be written as a render
// of `input`: a known extension, an existing folder, and not the input
// itself (canonical paths compared, so links and "./" are seen through).
[[nodiscard]] juce::Result checkOutputPath (const juce::File& input, const juce::File& output);

// 24-bit WAV or FLAC, chosen by the extension.
[[nodiscard]] juce::Result writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples,
                                           double sampleRate);

// Writes whatever `write` puts into the stream it is given to a temporary
// file beside `target`, then moves it over `target`. `write` returns false
// on failure, and then the target is left as it was.
[[nodiscard]] juce::Result writeFileAtomically (const juce::File& target,
                                                const std::function<juce::Result (juce::FileOutputStream&)>& write);
} // namespace vel::render
