// velmora-render as a process: memory that stays flat however long the
// render, interrupts that leave the folder as it was, and a full disk named
// as such.
#include "RenderTestSupport.h"

#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

using namespace vel::render::testing;

// Five minutes of tail (28.8 million frames, 115 MB as floats in memory)
// stream to the file; the process stays far below what holding them would take.
TEST (Streaming, LongTailInFlatMemory)
{
    ScratchFolder folder;
    const auto in = folder.file ("in.wav");
    const auto out = folder.file ("long.wav");
    writeAudio (in, percussiveInput (48000.0, 2, 1.0), 48000.0);

    RenderProcess process (withFiles ({ "--quiet", "--tail", "300" }, in, out));
    ASSERT_TRUE (process.started());
    const auto ending = process.finish();
    ASSERT_EQ (ending.exitCode, 0) << ending.errors;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 48000 * 301);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory says nothing about the program's own use.
    GTEST_SKIP() << "peak memory is not measured under a sanitizer";
#else
    EXPECT_LT (ending.peakMemoryKb, 64 * 1024) << "peak resident memory in KiB";
#endif
}

//==============================================================================
struct InterruptCase
{
    const char* name;
    int signalNumber;
    int exitCode;
};

static void PrintTo (const InterruptCase& c, std::ostream* os)
{
    *os << c.name;
}

class Interrupts : public ::testing::TestWithParam<InterruptCase>
{
};

// The signal arrives while the temporary file is being written: the process
// exits with 128 + the signal, the temporary file is gone and the older
// output is as it was.
TEST_P (Interrupts, LeaveTheFolderAsItWas)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto in = folder.file ("in.wav");
    const auto out = folder.file ("out.wav");
    writeAudio (in, percussiveInput (48000.0, 2, 1.0), 48000.0);
    const juce::String keep = "an older render that must survive";
    out.replaceWithText (keep);
    const auto before = folder.listing();

    RenderProcess process (withFiles ({ "--quiet", "--tail", "3600" }, in, out));
    ASSERT_TRUE (process.started());

    // Wait until the temporary file exists and has grown.
    bool writing = false;
    for (int i = 0; i < 500 && ! writing; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        for (const auto& name : folder.listing())
            if (name.endsWith (".partial") && folder.file (name).getSize() > 1000000)
                writing = true;
    }
    ASSERT_TRUE (writing) << folder.listing().joinIntoString (", ");

    process.signal (c.signalNumber);
    const auto ending = process.finish();
    EXPECT_EQ (ending.exitCode, c.exitCode) << ending.errors;
    EXPECT_TRUE (ending.errors.contains ("velmora-render: interrupted")) << ending.errors;
    EXPECT_EQ (folder.listing(), before) << folder.listing().joinIntoString (", ");
    EXPECT_EQ (out.loadFileAsString(), keep);
}

INSTANTIATE_TEST_SUITE_P (Signals, Interrupts,
                          ::testing::Values (InterruptCase{ "sigint", SIGINT, 130 },
                                             InterruptCase{ "sigterm", SIGTERM, 143 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// A real full disk: a 256 KiB tmpfs mounted in the scratch folder, which
// needs the right to mount (root in a container that allows it). Where that
// is missing the test is skipped; the message mapping is then untested here.
TEST (FullDisk, SaysTheDiskIsFullAndLeavesNothing)
{
    ScratchFolder folder;
    const auto in = folder.file ("in.wav");
    writeAudio (in, percussiveInput (48000.0, 2, 1.0), 48000.0);
    const auto small = folder.file ("small");
    ASSERT_TRUE (small.createDirectory().wasOk());
    if (::mount ("tmpfs", small.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror (errno);

    const auto run = runRender (
        { "--quiet", "--tail", "5", in.getFullPathName(), small.getChildFile ("out.wav").getFullPathName() });
    const auto left = juce::RangedDirectoryIterator (small, false, "*", juce::File::findFilesAndDirectories);
    const bool empty = left == juce::RangedDirectoryIterator();
    ::umount (small.getFullPathName().toRawUTF8());

    EXPECT_EQ (run.exitCode, 1) << run.errors;
    EXPECT_TRUE (run.errors.contains ("the disk is full")) << run.errors;
    EXPECT_TRUE (empty) << "files left on the full disk";
}
