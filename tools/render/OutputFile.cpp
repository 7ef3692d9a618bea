// The temporary file is written through a plain file descriptor rather than
// juce::FileOutputStream so that the system's own error number reaches the
// message: "the disk is full", not a failed write.
#include "render/OutputFile.h"

#include "render/FileErrors.h"
#include "render/Interrupts.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace vel::render
{
namespace
{
    constexpr int kOutputBits = 24;
    // Bytes gathered before each write(): a few system calls per second of
    // audio, and the file still grows as the render goes.
    constexpr size_t kBufferBytes = 1 << 16;

    std::unique_ptr<juce::AudioFormat> formatForOutput (const juce::File& file)
    {
        if (file.hasFileExtension ("wav"))
            return std::make_unique<juce::WavAudioFormat>();
        if (file.hasFileExtension ("flac"))
            return std::make_unique<juce::FlacAudioFormat>();
        return nullptr;
    }

    std::filesystem::path canonicalPath (const juce::File& file)
    {
        std::error_code error;
        auto path = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
        return error ? std::filesystem::path (file.getFullPathName().toStdString()) : path;
    }
} // namespace

// A buffered, seekable output stream over a descriptor that keeps the first
// error number it meets. The writer seeks back to finish the header.
class OutputFile::DescriptorStream : public juce::OutputStream
{
public:
    explicit DescriptorStream (int descriptor)
        : fd (descriptor)
    {
        buffer.ensureSize (kBufferBytes);
    }

    ~DescriptorStream() override
    {
        (void) drain();
        if (fd >= 0)
            ::close (fd);
    }

    void flush() override { (void) drain(); }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (! drain())
            return false;
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return remember (errno);
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t bytes) override
    {
        if (error != 0)
            return false;
        if (used + bytes > kBufferBytes && ! drain())
            return false;
        if (bytes > kBufferBytes)
            return writeAll (data, bytes) && advance (bytes);
        std::memcpy (static_cast<char*> (buffer.getData()) + used, data, bytes);
        used += bytes;
        return advance (bytes);
    }

    // Writes what is buffered, syncs to disk and closes; false on any error.
    bool close()
    {
        const bool ok = drain() && (::fsync (fd) == 0 || remember (errno));
        const int closing = fd;
        fd = -1;
        if (::close (closing) != 0 && ok)
            return remember (errno);
        return ok && error == 0;
    }

    int error = 0;

private:
    bool advance (size_t bytes)
    {
        position += (juce::int64) bytes;
        return true;
    }

    bool remember (int number)
    {
        if (error == 0)
            error = number;
        return false;
    }

    bool writeAll (const void* data, size_t bytes)
    {
        auto* bytesLeft = static_cast<const char*> (data);
        while (bytes > 0)
        {
            const auto written = ::write (fd, bytesLeft, bytes);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return remember (errno);
            }
            bytesLeft += written;
            bytes -= (size_t) written;
        }
        return true;
    }

    bool drain()
    {
        if (fd < 0 || error != 0)
            return error == 0;
        const bool ok = writeAll (buffer.getData(), used);
        used = 0;
        return ok;
    }

    int fd;
    juce::MemoryBlock buffer;
    size_t used = 0;
    juce::int64 position = 0;
};

// JUCE's writers delete the stream they are given; this one is theirs to
// delete and leaves the real stream alone.
class OutputFile::Borrowed : public juce::OutputStream
{
public:
    explicit Borrowed (juce::OutputStream& s)
        : inner (s)
    {
    }
    void flush() override { inner.flush(); }
    bool setPosition (juce::int64 p) override { return inner.setPosition (p); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool write (const void* data, size_t n) override { return inner.write (data, n); }

private:
    juce::OutputStream& inner;
};

juce::Result checkOutputPath (const juce::File& input, const juce::File& output)
{
    if (formatForOutput (output) == nullptr)
        return juce::Result::fail ("the output '" + output.getFullPathName() + "' must end in .wav or .flac");
    if (! output.getParentDirectory().isDirectory())
        return juce::Result::fail ("the output folder '" + output.getParentDirectory().getFullPathName()
                                   + "' does not exist");
    if (output.isDirectory())
        return juce::Result::fail ("the output '" + output.getFullPathName() + "' is a folder");
    if (canonicalPath (input) == canonicalPath (output))
        return juce::Result::fail ("the output '" + output.getFullPathName() + "' is the input file");
    return juce::Result::ok();
}

OutputFile::OutputFile() = default;

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard()
{
    writer.reset();
    stream.reset(); // closes the descriptor
    if (temporary != juce::File())
    {
        (void) ::unlink (temporary.getFullPathName().toRawUTF8());
        setFileToRemoveOnInterrupt (nullptr);
        temporary = juce::File();
    }
}

juce::Result OutputFile::openFile (const juce::File& file)
{
    discard();
    target = file;

    // A hidden sibling in the same folder, so the final move is a rename on
    // one file system. O_EXCL: never reuse a name someone else holds.
    const auto folder = file.getParentDirectory();
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary =
            folder.getChildFile ("." + file.getFileName() + "."
                                 + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".partial");
        // Registered first, so an interrupt just after the file appears
        // still removes it.
        setFileToRemoveOnInterrupt (temporary.getFullPathName().toRawUTF8());
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
        {
            const int error = errno;
            setFileToRemoveOnInterrupt (nullptr);
            temporary = juce::File();
            return juce::Result::fail (describeCreateError (folder, error));
        }
    }
    if (fd < 0)
    {
        setFileToRemoveOnInterrupt (nullptr);
        temporary = juce::File();
        return juce::Result::fail ("cannot find a free temporary name in '" + folder.getFullPathName() + "'");
    }
    stream = std::make_unique<DescriptorStream> (fd);
    return juce::Result::ok();
}

juce::Result OutputFile::open (const juce::File& file, double sampleRate, int channels)
{
    auto format = formatForOutput (file);
    if (format == nullptr)
        return juce::Result::fail ("the output '" + file.getFullPathName() + "' must end in .wav or .flac");
    if (auto result = openFile (file); result.failed())
        return result;

    auto view = std::make_unique<Borrowed> (*stream);
    writer.reset (format->createWriterFor (view.get(), sampleRate, (unsigned int) channels, kOutputBits, {}, 0));
    if (writer == nullptr)
    {
        discard();
        return juce::Result::fail ("cannot write " + format->getFormatName() + " at " + juce::String (sampleRate)
                                   + " Hz with " + juce::String (channels) + " channels");
    }
    view.release(); // the writer owns the view now
    return juce::Result::ok();
}

juce::OutputStream& OutputFile::bytes() noexcept
{
    jassert (stream != nullptr && writer == nullptr);
    return *stream;
}

juce::Result OutputFile::write (const float* const* channels, int frames)
{
    jassert (writer != nullptr);
    if (! writer->writeFromFloatArrays (channels, writer->getNumChannels(), frames) || stream->error != 0)
        return juce::Result::fail (describeWriteError (target, stream->error != 0 ? stream->error : EIO));
    return juce::Result::ok();
}

juce::Result writeFileAtomically (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    OutputFile output;
    if (auto result = output.openFile (file); result.failed())
        return result;
    if (! write (output.bytes()))
        return juce::Result::fail ("cannot write '" + file.getFullPathName() + "'");
    return output.commit();
}

juce::Result OutputFile::commit()
{
    jassert (stream != nullptr);
    // Deleting the writer finishes the file (the WAV header's lengths, the
    // FLAC encoder's last frames and stream info); closing the stream then
    // writes, syncs and shows every error before the move.
    writer.reset();
    if (! stream->close())
        return juce::Result::fail (describeWriteError (target, stream->error != 0 ? stream->error : EIO));
    stream.reset();

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail ("cannot move the finished file to '" + target.getFullPathName()
                                   + "': " + juce::String (std::strerror (errno)));
    setFileToRemoveOnInterrupt (nullptr);
    temporary = juce::File();
    return juce::Result::ok();
}

juce::Result writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    OutputFile output;
    if (auto result = output.open (file, sampleRate, samples.getNumChannels()); result.failed())
        return result;
    if (auto result = output.write (samples.getArrayOfReadPointers(), samples.getNumSamples()); result.failed())
        return result;
    return output.commit();
}
} // namespace vel::render
