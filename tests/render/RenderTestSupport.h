// Helpers shared by the render tests: a scratch folder, audio files written
// and read with JUCE's own formats (not the tool's code), and running the
// velmora-render program.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace vel::render::testing
{
// A fresh folder under the system's temp folder, deleted with its contents;
// the name is unique across the parallel test processes.
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("velmora-render-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    [[nodiscard]] juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    [[nodiscard]] const juce::File& path() const { return folder; }

    // File names in the folder, sorted, hidden ones included.
    [[nodiscard]] juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

private:
    juce::File folder;
};

struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    bool ok = false;
};

inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr) << file.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

inline AudioFile readAudio (const juce::File& file)
{
    AudioFile result;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return result;
    result.sampleRate = reader->sampleRate;
    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    result.ok = reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return result;
}

struct RunResult
{
    int exitCode = -1;
    juce::String errors; // what the program wrote on stderr
    juce::String output; // what it wrote on stdout
};

// Runs velmora-render with the arguments, stdout and stderr captured apart
// (stderr through a file, as ChildProcess merges what it captures).
inline RunResult runRender (const juce::StringArray& arguments)
{
    // ctest runs these tests as parallel processes: every name is unique.
    const auto errorFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("velmora-render-stderr-" + juce::Uuid().toString());
    juce::StringArray command{ "/bin/sh", "-c", "err=\"$1\"; shift; exec \"$@\" 2>\"$err\"", "sh" };
    command.add (errorFile.getFullPathName());
    command.add (VELMORA_RENDER_PROGRAM);
    command.addArray (arguments);

    RunResult result;
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return result;
    result.output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (300000))
        process.kill();
    result.exitCode = (int) process.getExitCode();
    result.errors = errorFile.loadFileAsString();
    errorFile.deleteFile();
    return result;
}

// RMS over a sample range of all channels.
inline double rms (const juce::AudioBuffer<float>& buffer, int start, int end)
{
    double sum = 0.0;
    juce::int64 count = 0;
    end = std::min (end, buffer.getNumSamples());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = std::max (0, start); i < end; ++i, ++count)
            sum += (double) buffer.getSample (c, i) * (double) buffer.getSample (c, i);
    return count > 0 ? std::sqrt (sum / (double) count) : 0.0;
}
} // namespace vel::render::testing
