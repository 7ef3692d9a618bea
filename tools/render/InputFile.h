// The input file, read block by block so any length renders in constant
// memory, and honest about damage: a file with no frames is refused, and one
// whose data ends before the length its header declares gives what it holds
// (never silence padded in as if it were audio) and says so.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vel::render
{
class InputFile
{
public:
    InputFile();
    ~InputFile();
    InputFile (const InputFile&) = delete;
    InputFile& operator= (const InputFile&) = delete;

    // Fails with one line: missing, a folder, unreadable, not audio, no audio.
    [[nodiscard]] juce::Result open (const juce::File& file);

    [[nodiscard]] double sampleRate() const noexcept;
    [[nodiscard]] int channels() const noexcept;
    [[nodiscard]] juce::int64 declaredFrames() const noexcept;

    // Reads up to `frames` frames of the first two channels (a mono file
    // gives its channel twice); returns how many, 0 once the audio has ended.
    [[nodiscard]] int read (float* left, float* right, int frames);

    // Once read() has returned 0: how many frames the file held, and whether
    // that was fewer than its header declares.
    [[nodiscard]] juce::int64 framesHeld() const noexcept { return delivered; }
    [[nodiscard]] bool endedShort() const noexcept;
    // "'cut.wav' holds 0.35 s of the 8.00 s its header declares ..."
    [[nodiscard]] juce::String shortfallWarning() const;

private:
    void fillBlock();

    class WatchedStream;
    juce::File source;
    std::unique_ptr<juce::AudioFormatReader> reader;
    WatchedStream* stream = nullptr; // owned by the reader
    juce::AudioBuffer<float> block;
    int blockFill = 0;
    int blockPosition = 0;
    juce::int64 nextFrame = 0; // the reader's position for the next block
    juce::int64 readLimit = 0; // frames the file holds, as far as is known
    juce::int64 delivered = 0; // frames handed out by read()
    bool exactLimit = false;   // the limit came from the file size
};

// The whole file at once, for short files such as the demo's renders.
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
};
[[nodiscard]] juce::Result readAudioFile (const juce::File& file, Audio& audio);
} // namespace vel::render
