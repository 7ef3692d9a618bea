// The output file, written as it is rendered: samples stream into a hidden
// temporary file beside the target, which replaces the target only when the
// render is complete. A failed or interrupted render removes the temporary
// file and never touches an existing output.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vel::render
{
// Checks, before any work is done, that `output` can be written as a render
// of `input`: a known extension, an existing folder, and not the input
// itself (canonical paths compared, so links and "./" are seen through).
[[nodiscard]] juce::Result checkOutputPath (const juce::File& input, const juce::File& output);

class OutputFile
{
public:
    OutputFile();
    ~OutputFile(); // removes the temporary file unless commit() succeeded
    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    // 24-bit WAV or FLAC by the target's extension.
    [[nodiscard]] juce::Result open (const juce::File& target, double sampleRate, int channels);
    // Any other file: write its bytes into bytes().
    [[nodiscard]] juce::Result openFile (const juce::File& target);
    [[nodiscard]] juce::OutputStream& bytes() noexcept;
    [[nodiscard]] juce::Result write (const float* const* channels, int frames);
    // Finishes the file, flushes it to disk and moves it over the target.
    [[nodiscard]] juce::Result commit();

    [[nodiscard]] const juce::File& temporaryFile() const noexcept { return temporary; }

private:
    void discard();

    class DescriptorStream;
    class Borrowed;
    juce::File target;
    juce::File temporary;
    // The writer writes through a Borrowed view of the stream, so the stream
    // outlives the writer and reports the errors of its last writes.
    std::unique_ptr<DescriptorStream> stream;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// Whatever `write` puts into the stream, written the same way; `write`
// returns false on failure.
[[nodiscard]] juce::Result writeFileAtomically (const juce::File& file,
                                                const std::function<bool (juce::OutputStream&)>& write);

// A whole buffer at once (the demo's test signals).
[[nodiscard]] juce::Result writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples,
                                           double sampleRate);
} // namespace vel::render
