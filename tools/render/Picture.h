// Pictures of rendered audio: both channels' waveforms over a log-frequency
// spectrogram of their mix, with frequency and time axes, written as PNG.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vel::render
{
// Level of the mono mix per time column and frequency row, in dB relative
// to a full-scale sine (rows run from the top frequency down).
struct Spectrogram
{
    int columns = 0;
    int rows = 0;
    double lowHz = 30.0;
    double highHz = 20000.0;
    double binHz = 0.0;        // the FFT's resolution: a tone is placed to within half of it
    std::vector<float> levels; // column-major: levels[column * rows + row]

    [[nodiscard]] float at (int column, int row) const noexcept
    {
        return levels[(size_t) column * (size_t) rows + (size_t) row];
    }
    // Continuous row position (0 = top edge) of a frequency.
    [[nodiscard]] double rowOf (double hz) const noexcept;
    // Frequency at the centre of a row.
    [[nodiscard]] double frequencyOf (int row) const noexcept;
};

[[nodiscard]] Spectrogram computeSpectrogram (const juce::AudioBuffer<float>& audio, double sampleRate, int columns,
                                              int rows);

// `title` heads the picture (a file name and the settings, say).
[[nodiscard]] juce::Image drawPicture (const juce::AudioBuffer<float>& audio, double sampleRate,
                                       const juce::String& title);

[[nodiscard]] juce::Result writePicture (const juce::File& file, const juce::Image& image);
} // namespace vel::render
