// JUCE's readers fill whatever lies past the end of the data with zeros and
// report success, so the shortfall is found from the stream underneath:
// - uncompressed WAV and AIFF: the frames that fit between the first sample
//   and the end of the file (the reader's first read shows where the samples
//   start);
// - FLAC: the decoder finding the end of the file (it asks whether the
//   stream is exhausted, or reads nothing) while the declared length is not
//   reached; the zeros the reader then pads with are cut off.
#include "render/InputFile.h"

#include <algorithm>

namespace vel::render
{
namespace
{
    constexpr int kBlockFrames = 8192;
} // namespace

// Forwards to the file and remembers where the reader's first sample read
// began and whether any read found the end of the file.
class InputFile::WatchedStream : public juce::InputStream
{
public:
    explicit WatchedStream (std::unique_ptr<juce::FileInputStream> file)
        : inner (std::move (file))
    {
    }

    juce::int64 getTotalLength() override { return inner->getTotalLength(); }
    bool isExhausted() override
    {
        // libFLAC asks this before it reads, and stops at a true answer.
        const bool exhausted = inner->isExhausted();
        hitEnd = hitEnd || exhausted;
        return exhausted;
    }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool setPosition (juce::int64 position) override { return inner->setPosition (position); }

    int read (void* destination, int bytes) override
    {
        if (watchingFirstRead)
        {
            firstReadPosition = inner->getPosition();
            watchingFirstRead = false;
        }
        const int got = inner->read (destination, bytes);
        if (bytes > 0 && got <= 0)
            hitEnd = true;
        return got;
    }

    void watchFirstRead() noexcept
    {
        watchingFirstRead = true;
        firstReadPosition = -1;
    }

    juce::int64 firstReadPosition = -1;
    bool hitEnd = false;

private:
    std::unique_ptr<juce::FileInputStream> inner;
    bool watchingFirstRead = false;
};

InputFile::InputFile() = default;
InputFile::~InputFile() = default;

double InputFile::sampleRate() const noexcept
{
    return reader != nullptr ? reader->sampleRate : 0.0;
}

int InputFile::channels() const noexcept
{
    return reader != nullptr ? (int) reader->numChannels : 0;
}

juce::int64 InputFile::declaredFrames() const noexcept
{
    return reader != nullptr ? reader->lengthInSamples : 0;
}

bool InputFile::endedShort() const noexcept
{
    return reader != nullptr && delivered < reader->lengthInSamples;
}

juce::String InputFile::shortfallWarning() const
{
    return "'" + source.getFileName() + "' holds " + juce::String ((double) delivered / sampleRate(), 2) + " s of the "
           + juce::String ((double) declaredFrames() / sampleRate(), 2)
           + " s its header declares (the file is cut short); rendering what it holds";
}

juce::Result InputFile::open (const juce::File& file)
{
    source = file;
    const auto path = "'" + file.getFullPathName() + "'";
    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read " + path + ": "
                                   + (file.isDirectory() ? "it is a folder" : "no such file"));

    auto fileStream = std::make_unique<juce::FileInputStream> (file);
    if (fileStream->failedToOpen())
        return juce::Result::fail ("cannot read " + path + ": " + fileStream->getStatus().getErrorMessage());
    const juce::int64 fileSize = fileStream->getTotalLength();

    auto watched = std::make_unique<WatchedStream> (std::move (fileStream));
    stream = watched.get();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The stream overload tries every format, so a WAV named .flac still reads.
    reader.reset (formats.createReaderFor (std::move (watched)));
    if (reader == nullptr)
    {
        stream = nullptr;
        return juce::Result::fail (path + " is not a WAV, FLAC, AIFF or Ogg file");
    }
    if (reader->numChannels < 1 || reader->sampleRate <= 0.0)
        return juce::Result::fail (path + " holds no audio channels");

    readLimit = std::max<juce::int64> (0, reader->lengthInSamples);
    block.setSize (2, kBlockFrames);

    const auto format = reader->getFormatName();
    const bool uncompressed = format.startsWith ("WAV") || format.startsWith ("AIFF");
    const int bytesPerFrame = (int) reader->numChannels * (int) reader->bitsPerSample / 8;
    if (uncompressed && bytesPerFrame > 0 && readLimit > 0)
    {
        stream->watchFirstRead();
        (void) reader->read (&block, 0, 1, 0, true, true);
        if (stream->firstReadPosition >= 0)
        {
            const auto fits = std::max<juce::int64> (0, fileSize - stream->firstReadPosition) / bytesPerFrame;
            readLimit = std::min (readLimit, fits);
            exactLimit = true;
        }
    }

    // The first block is read now, so a file whose data is all missing is
    // refused before any work is done.
    fillBlock();
    if (blockFill == 0)
        return juce::Result::fail (path + " has no audio"
                                   + (declaredFrames() > 0
                                          ? juce::String (" (its header declares ")
                                                + juce::String ((double) declaredFrames() / reader->sampleRate, 2)
                                                + " s, but the file ends before the first sample)"
                                          : juce::String()));
    return juce::Result::ok();
}

void InputFile::fillBlock()
{
    blockFill = 0;
    blockPosition = 0;
    if (reader == nullptr || nextFrame >= readLimit)
        return;

    int count = (int) std::min<juce::int64> (kBlockFrames, readLimit - nextFrame);
    stream->hitEnd = false;
    (void) reader->read (&block, 0, count, nextFrame, true, true);

    if (! exactLimit && stream->hitEnd)
    {
        // The decoder ran out of file inside this block: what follows its
        // last decoded frame is the reader's zero padding.
        while (count > 0 && block.getSample (0, count - 1) == 0.0f && block.getSample (1, count - 1) == 0.0f)
            --count;
        readLimit = nextFrame + count;
    }
    nextFrame += count;
    blockFill = count;
}

int InputFile::read (float* left, float* right, int frames)
{
    int done = 0;
    while (done < frames)
    {
        if (blockPosition >= blockFill)
        {
            fillBlock();
            if (blockFill == 0)
                break;
        }
        const int count = std::min (frames - done, blockFill - blockPosition);
        std::copy_n (block.getReadPointer (0, blockPosition), count, left + done);
        std::copy_n (block.getReadPointer (1, blockPosition), count, right + done);
        blockPosition += count;
        done += count;
    }
    delivered += done;
    return done;
}

juce::Result readAudioFile (const juce::File& file, Audio& audio)
{
    InputFile input;
    if (auto result = input.open (file); result.failed())
        return result;
    audio.sampleRate = input.sampleRate();
    audio.samples.setSize (2, (int) std::min<juce::int64> (input.declaredFrames(), 1 << 28));
    int done = 0;
    while (done < audio.samples.getNumSamples())
    {
        const int got = input.read (audio.samples.getWritePointer (0, done), audio.samples.getWritePointer (1, done),
                                    audio.samples.getNumSamples() - done);
        if (got == 0)
            break;
        done += got;
    }
    audio.samples.setSize (2, done, true);
    return juce::Result::ok();
}
} // namespace vel::render
