// Audio file I/O through JUCE's formats (Debian's JUCE links the system FLAC
// and Vorbis, which velmora_shared already carries).
#include "render/AudioFiles.h"

#include <filesystem>
#include <limits>

namespace vel::render
{
namespace
{
    // Bits per sample for both output formats, whatever depth the input had.
    constexpr int kOutputBits = 24;

    // Chooses by extension, ignoring case, so "MIX.WAV" counts as WAV. Null means the name is not
    // accepted. The path check and the writer both ask here, so they agree on which names are
    // valid.
    std::unique_ptr<juce::AudioFormat> formatForOutput (const juce::File& file)
    {
        if (file.hasFileExtension ("wav"))
            return std::make_unique<juce::WavAudioFormat>();
        if (file.hasFileExtension ("flac"))
            return std::make_unique<juce::FlacAudioFormat>();
        return nullptr;
    }

    // Resolves links and ".." so that two spellings of one file compare equal. The weak form also
    // accepts a path whose last part does not exist yet, as is usual for an output. If resolving
    // fails, the plain full path is used and nothing is thrown.
    std::filesystem::path canonicalPath (const juce::File& file)
    {
        std::error_code error;
        auto path = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
        return error ? std::filesystem::path (file.getFullPathName().toStdString()) : path;
    }
} // namespace

// Fills the caller's audio with the whole file. Failures up to the length check leave it
// untouched; if reading the samples fails, its rate and size have already changed, so the caller
// must not use it then.
juce::Result readAudioFile (const juce::File& file, Audio& audio)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read '" + file.getFullPathName()
                                   + "': " + (file.isDirectory() ? "it is a folder" : "no such file"));

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return juce::Result::fail ("cannot read '" + file.getFullPathName() + "': permission denied");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The stream overload tries every format, so a WAV named .flac still reads.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return juce::Result::fail ("'" + file.getFullPathName() + "' is not a WAV, FLAC, AIFF or Ogg file");

    if (reader->numChannels < 1 || reader->sampleRate <= 0.0)
        return juce::Result::fail ("'" + file.getFullPathName() + "' holds no audio channels");
    // The limit is 1073741823 samples, about 6.2 hours at 48000 Hz. Below it the cast to int loses
    // nothing, and even twice the length still fits an int.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        return juce::Result::fail ("'" + file.getFullPathName() + "' is too long to render in one go");

    const int length = (int) reader->lengthInSamples;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, length);
    if (! reader->read (&audio.samples, 0, length, 0, true, true))
        return juce::Result::fail ("cannot read the samples of '" + file.getFullPathName() + "'");
    return juce::Result::ok();
}

// Creates and changes nothing, so it can run before any rendering. An existing file is accepted as
// output unless it is the input.
juce::Result checkOutputPath (const juce::File& input, const juce::File& output)
{
    if (formatForOutput (output) == nullptr)
        return juce::Result::fail ("the output '" + output.getFullPathName() + "' must end in .wav or .flac");
    if (! output.getParentDirectory().isDirectory())
        return juce::Result::fail ("the output folder '" + output.getParentDirectory().getFullPathName()
                                   + "' does not exist");
    // Still needed after the extension test, since a folder can be called "mix.wav".
    if (output.isDirectory())
        return juce::Result::fail ("the output '" + output.getFullPathName() + "' is a folder");
    if (canonicalPath (input) == canonicalPath (output))
        return juce::Result::fail ("the output '" + output.getFullPathName() + "' is the input file");
    return juce::Result::ok();
}

// The target keeps its old content until the new file is complete. Each early return leaves the
// move undone, and the temporary file is then deleted. The callback writes to the stream but must
// leave it open, because it is flushed and checked here.
juce::Result writeFileAtomically (const juce::File& target,
                                  const std::function<juce::Result (juce::FileOutputStream&)>& write)
{
    // A hidden sibling: same folder, so the final move is a rename on one
    // file system. Its destructor deletes it if it is still there.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The block closes the stream before the move, so the file is complete and no longer open
        // when it is renamed.
        juce::FileOutputStream stream (temporary.getFile());
        if (stream.failedToOpen())
            return juce::Result::fail ("cannot write in '" + target.getParentDirectory().getFullPathName()
                                       + "': " + stream.getStatus().getErrorMessage());
        if (auto result = write (stream); result.failed())
            return result;
        // The stream buffers its data, so an error such as a full disk may not show until this
        // flush. The status is therefore read after it.
        stream.flush();
        if (stream.getStatus().failed())
            return juce::Result::fail ("cannot write '" + target.getFullPathName()
                                       + "': " + stream.getStatus().getErrorMessage());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the finished file to '" + target.getFullPathName() + "'");
    return juce::Result::ok();
}

// The extension is checked before a temporary file is made. The lambda may capture by reference
// because it runs before this function returns.
juce::Result writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    auto format = formatForOutput (file);
    if (format == nullptr)
        return juce::Result::fail ("the output '" + file.getFullPathName() + "' must end in .wav or .flac");

    return writeFileAtomically (
        file,
        [&] (juce::FileOutputStream& stream)
        {
            // The writer must not own the stream (the caller closes it), so it
            // writes through a non-owning wrapper that JUCE may delete.
            struct Borrowed : juce::OutputStream
            {
                explicit Borrowed (juce::OutputStream& s)
                    : target (s)
                {
                }
                void flush() override { target.flush(); }
                // Has to reach the real stream: a WAV writer goes back to the start to put the
                // final length in the header.
                bool setPosition (juce::int64 p) override { return target.setPosition (p); }
                juce::int64 getPosition() override { return target.getPosition(); }
                bool write (const void* data, size_t n) override { return target.write (data, n); }
                juce::OutputStream& target;
            };

            // Creating a writer hands over the wrapper only on success. On null the unique_ptr
            // still owns it and deletes it; on success it has to let go, or the wrapper would be
            // deleted twice.
            auto borrowed = std::make_unique<Borrowed> (stream);
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
                borrowed.get(), sampleRate, (unsigned int) samples.getNumChannels(), kOutputBits, {}, 0));
            if (writer == nullptr)
                return juce::Result::fail ("cannot write " + format->getFormatName() + " at "
                                           + juce::String (sampleRate) + " Hz with "
                                           + juce::String (samples.getNumChannels()) + " channels");
            borrowed.release(); // the writer owns the wrapper now

            if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
                return juce::Result::fail ("cannot write the samples of '" + file.getFullPathName() + "'");
            writer.reset(); // finishes the header before the stream is checked
            return juce::Result::ok();
        });
}
} // namespace vel::render
