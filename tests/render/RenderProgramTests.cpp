// velmora-render run as a program: output length, rate and channels, latency
// compensation, settings reaching the processor, refused jobs leaving files
// alone, and the demo.
#include "RenderTestSupport.h"

#include "core/PluginProcessor.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <numbers>
#include <ostream>

using namespace vel::render::testing;

namespace
{
juce::AudioBuffer<float> sineInput (double rate, int channels, double seconds, double hz, float level)
{
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> buffer (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, level * (float) std::sin (2.0 * std::numbers::pi * hz * i / rate));
    return buffer;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

} // namespace

//==============================================================================
struct ShapeCase
{
    const char* name;
    double inputRate;
    int inputChannels;
    const char* inputName;
    const char* outputName;
    double rateOption; // 0: none given
    int block;
    double tailOption; // negative: none given
};

// Each case prints as its name, in failure messages and test listings.
static void PrintTo (const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P (OutputShape, LengthRateChannelsAndSignal)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto in = folder.file (c.inputName);
    const auto out = folder.file (c.outputName);
    const double inputSeconds = 1.0;
    const auto input = percussiveInput (c.inputRate, c.inputChannels, inputSeconds);
    writeAudio (in, input, c.inputRate);

    juce::StringArray arguments{ "--quiet", "--block", juce::String (c.block) };
    if (c.rateOption > 0.0)
        arguments.addArray ({ "--rate", juce::String (c.rateOption) });
    if (c.tailOption >= 0.0)
        arguments.addArray ({ "--tail", juce::String (c.tailOption) });

    const auto run = runRender (withFiles (arguments, in, out));
    ASSERT_EQ (run.exitCode, 0) << run.errors;

    const double outputRate = c.rateOption > 0.0 ? c.rateOption : c.inputRate;
    const auto inputSpan = std::llround ((double) input.getNumSamples() * outputRate / c.inputRate);

    const auto rendered = readAudio (out);
    ASSERT_TRUE (rendered.ok) << out.getFullPathName();
    EXPECT_EQ (rendered.sampleRate, outputRate);
    EXPECT_EQ (rendered.samples.getNumChannels(), 2);
    EXPECT_TRUE (allFinite (rendered.samples));
    const int length = rendered.samples.getNumSamples();

    if (c.tailOption >= 0.0)
    {
        // A fixed tail: exactly that long, faded to silence at the end
        // instead of cut while the resonators still ring.
        EXPECT_EQ (length, inputSpan + std::llround (c.tailOption * outputRate))
            << "input " << input.getNumSamples() << " samples, tail " << c.tailOption << " s";
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (std::abs (rendered.samples.getSample (ch, length - 1)), 1.0e-4f)
                << "last sample, channel " << ch;
    }
    else
    {
        // The automatic tail: at least half a second, and it ends once the
        // last half second has stayed below -90 dBFS.
        const auto quiet = std::llround (0.5 * outputRate);
        EXPECT_GE (length, inputSpan + quiet);
        EXPECT_LE (length, inputSpan + std::llround (120.0 * outputRate));
        float lastHalfSecond = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            lastHalfSecond =
                std::max (lastHalfSecond, rendered.samples.getMagnitude (ch, length - (int) quiet, (int) quiet));
        EXPECT_LT (juce::Decibels::gainToDecibels (lastHalfSecond), -90.0f) << "peak of the last half second";
    }

    const double level = rms (rendered.samples, 0, (int) inputSpan);
    EXPECT_GT (level, 1.0e-3) << "output RMS over the input's span";

    // Only the two files: no temporary left behind.
    EXPECT_EQ (folder.listing().size(), 2) << folder.listing().joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (
    Renders, OutputShape,
    ::testing::Values (ShapeCase{ "wav48kAutoTail", 48000.0, 2, "in.wav", "out.wav", 0.0, 512, -1.0 },
                       ShapeCase{ "to44kAutoTailFlac", 48000.0, 2, "in.wav", "out.flac", 44100.0, 100, -1.0 },
                       ShapeCase{ "to44k", 48000.0, 2, "in.wav", "out.wav", 44100.0, 256, 1.5 },
                       ShapeCase{ "mono44kToFlac", 44100.0, 1, "in.wav", "out.flac", 0.0, 333, 0.5 },
                       ShapeCase{ "flacTo48k", 44100.0, 1, "in.flac", "out.wav", 48000.0, 64, 0.0 },
                       ShapeCase{ "from96k", 96000.0, 2, "in.wav", "out.flac", 44100.0, 1024, 0.25 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// With dryWet 0 the output is the input itself, so any error in removing the
// latency (or in the resampler's alignment) shows as a shifted sine.
struct AlignmentCase
{
    const char* name;
    double inputRate;
    double rateOption; // 0: none given
};

static void PrintTo (const AlignmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class Alignment : public ::testing::TestWithParam<AlignmentCase>
{
};

TEST_P (Alignment, DryOutputLinesUpWithInput)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto in = folder.file ("sine.wav");
    const auto out = folder.file ("dry.wav");
    const double hz = 440.0;
    writeAudio (in, sineInput (c.inputRate, 2, 1.0, hz, 0.5f), c.inputRate);

    juce::StringArray arguments{ "--quiet", "--set", "dryWet=0", "--tail", "0" };
    if (c.rateOption > 0.0)
        arguments.addArray ({ "--rate", juce::String (c.rateOption) });
    const auto run = runRender (withFiles (arguments, in, out));
    ASSERT_EQ (run.exitCode, 0) << run.errors;

    const auto rendered = readAudio (out);
    ASSERT_TRUE (rendered.ok);
    const double rate = rendered.sampleRate;

    // Skip the first 0.3 s, where the mix glides from wet to dry.
    const int from = (int) (0.3 * rate);
    const int to = (int) (0.9 * rate);
    const auto residualDb = [&] (int lag)
    {
        double error = 0.0, signal = 0.0;
        for (int i = from; i < to; ++i)
        {
            const double ideal = 0.5 * std::sin (2.0 * std::numbers::pi * hz * (i - lag) / rate);
            const double e = (double) rendered.samples.getSample (0, i) - ideal;
            error += e * e;
            signal += ideal * ideal;
        }
        return 10.0 * std::log10 (error / signal);
    };

    const double atZero = residualDb (0);
    juce::String report;
    int best = 0;
    for (int lag = -3; lag <= 3; ++lag)
    {
        report << "lag " << lag << ": " << juce::String (residualDb (lag), 1) << " dB  ";
        if (residualDb (lag) < residualDb (best))
            best = lag;
    }
    EXPECT_EQ (best, 0) << report;
    // One sample of misalignment at 440 Hz leaves about -24 dB; a good match
    // is limited by the DC blocker and the interpolators.
    EXPECT_LT (atZero, -35.0) << report;
}

INSTANTIATE_TEST_SUITE_P (Rates, Alignment,
                          ::testing::Values (AlignmentCase{ "unity48k", 48000.0, 0.0 },
                                             AlignmentCase{ "host44k", 44100.0, 0.0 },
                                             AlignmentCase{ "host96k", 96000.0, 0.0 },
                                             AlignmentCase{ "resampledTo48k", 44100.0, 48000.0 },
                                             AlignmentCase{ "resampledTo44k", 48000.0, 44100.0 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// Two renders of the same input, compared: equal spellings of one value must
// give identical files, different values different ones, a gain its decibels.
struct SettingsCase
{
    const char* name;
    std::vector<const char*> first;
    std::vector<const char*> second;
    enum
    {
        identical,
        different,
        gain
    } expect;
    double gainDb = 0.0;
};

static void PrintTo (const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsReachProcessor : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P (SettingsReachProcessor, ComparedRenders)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto in = folder.file ("in.wav");
    writeAudio (in, percussiveInput (48000.0, 2, 1.0), 48000.0);

    const auto render = [&] (const std::vector<const char*>& extra, const char* name)
    {
        juce::StringArray arguments{ "--quiet", "--tail", "1" };
        for (const char* e : extra)
            arguments.add (e);
        const auto run = runRender (withFiles (arguments, in, folder.file (name)));
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        return readAudio (folder.file (name));
    };

    const auto a = render (c.first, "a.wav");
    const auto b = render (c.second, "b.wav");
    ASSERT_TRUE (a.ok && b.ok);
    ASSERT_EQ (a.samples.getNumSamples(), b.samples.getNumSamples());

    double difference = 0.0, reference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.samples.getNumSamples(); ++i)
        {
            const double d = (double) a.samples.getSample (ch, i) - (double) b.samples.getSample (ch, i);
            difference += d * d;
            reference += (double) a.samples.getSample (ch, i) * (double) a.samples.getSample (ch, i);
        }
    const double relativeDb = 10.0 * std::log10 ((difference + 1e-30) / (reference + 1e-30));

    switch (c.expect)
    {
        case SettingsCase::identical:
            EXPECT_EQ (difference, 0.0) << "difference " << relativeDb << " dB relative to the first render";
            break;
        case SettingsCase::different:
            EXPECT_GT (relativeDb, -40.0) << "the renders differ by only " << relativeDb << " dB";
            break;
        case SettingsCase::gain:
        {
            // After the output stage's 20 ms gain glide has settled.
            const double measured = 20.0 * std::log10 (rms (b.samples, 14400, 48000) / rms (a.samples, 14400, 48000));
            EXPECT_NEAR (measured, c.gainDb, 0.2);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Values, SettingsReachProcessor,
    ::testing::Values (
        SettingsCase{ "choiceByNameOrIndex",
                      { "--set", "model=pipes" },
                      { "--set", "model=1" },
                      SettingsCase::identical },
        SettingsCase{ "choiceWithSpaces",
                      { "--set", "chord=minor 9" },
                      { "--set", "chord=10" },
                      SettingsCase::identical },
        SettingsCase{ "intByNoteName", { "--set", "root=C3" }, { "--set", "root=-12" }, SettingsCase::identical },
        SettingsCase{ "boolSpellings", { "--set", "limit=off" }, { "--set", "limit=0" }, SettingsCase::identical },
        SettingsCase{ "defaultTextsTypedBack",
                      {},
                      { "--set", "tone=64", "--set", "decay=80", "--set", "lpSpeed=1.00x", "--set", "volume=0.0 db",
                        "--set", "reverbTime=55%", "--set", "root=C4" },
                      SettingsCase::identical },
        SettingsCase{ "unitsAndCase", { "--set", "volume=-6" }, { "--set", "volume=-6DB" }, SettingsCase::identical },
        SettingsCase{ "decayOffIsZero", { "--set", "decay=off" }, { "--set", "decay=0" }, SettingsCase::identical },
        SettingsCase{ "initProgramIsDefault", {}, { "--program", "init" }, SettingsCase::identical },
        SettingsCase{ "modelChangesSound",
                      { "--set", "model=strings" },
                      { "--set", "model=pipes" },
                      SettingsCase::different },
        SettingsCase{ "setAfterProgram",
                      { "--program", "antwerp" },
                      { "--program", "antwerp", "--set", "model=bars" },
                      SettingsCase::different },
        SettingsCase{ "volumeInDecibels",
                      { "--set", "dryWet=0" },
                      { "--set", "dryWet=0", "--set", "volume=-12 db" },
                      SettingsCase::gain,
                      -12.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// The renderer run on good and damaged input and on settings it must read or
// refuse. Every case is run with and without an older output in place: a
// refused job exits 1 with one "velmora-render: " line naming the cause,
// leaves the folder as it was and the older output byte for byte; a job that
// renders exits 0, says what it must (or nothing, under --quiet) and leaves
// exactly the output beside the input, never a temporary file.
struct RendererCase
{
    const char* name;
    // Builds the arguments from the scratch folder's good input (1 s, 48 kHz,
    // 24-bit stereo) and output; may make files (damaged copies, a link).
    std::function<juce::StringArray (const juce::File& in, const juce::File& out)> arguments;
    int exitCode;
    const char* messagePart; // "" with exit 0: stderr stays empty
};

static void PrintTo (const RendererCase& c, std::ostream* os)
{
    *os << c.name;
}

class RendererCases : public ::testing::TestWithParam<RendererCase>
{
};

TEST_P (RendererCases, ExitMessageAndFiles)
{
    const auto& c = GetParam();

    for (const bool outputExists : { false, true })
    {
        SCOPED_TRACE (outputExists ? "output file exists" : "no output file");
        ScratchFolder folder;
        const auto in = folder.file ("in.wav");
        const auto out = folder.file ("out.wav");
        writeAudio (in, percussiveInput (48000.0, 2, 1.0), 48000.0);
        folder.file ("notes.wav").replaceWithText ("this is not audio\n");
        const juce::String keep = "an older render that must survive";
        if (outputExists)
            out.replaceWithText (keep);

        const auto arguments = c.arguments (in, out); // may make files first
        juce::MemoryBlock inputBytes;
        in.loadFileAsData (inputBytes);
        const auto before = folder.listing();

        const auto run = runRender (arguments);

        EXPECT_EQ (run.exitCode, c.exitCode) << run.errors;
        if (c.exitCode == 0 && *c.messagePart == '\0')
            EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        else
        {
            EXPECT_TRUE (run.errors.startsWith ("velmora-render: ")) << run.errors;
            EXPECT_TRUE (run.errors.contains (c.messagePart)) << "message: " << run.errors;
        }

        auto expected = before;
        if (c.exitCode == 0)
        {
            expected.addIfNotAlreadyThere ("out.wav");
            expected.sort (false);
            EXPECT_TRUE (readAudio (out).ok) << "the output is a readable audio file";
        }
        else if (outputExists)
            EXPECT_EQ (out.loadFileAsString(), keep);
        else
            EXPECT_FALSE (out.exists());
        EXPECT_EQ (folder.listing(), expected) << folder.listing().joinIntoString (", ");

        juce::MemoryBlock inputAfter;
        in.loadFileAsData (inputAfter);
        EXPECT_TRUE (inputAfter == inputBytes) << "the input changed";
    }
}

namespace
{
juce::StringArray files (const juce::File& in, const juce::File& out, juce::StringArray extra = {})
{
    extra.insert (0, "--quiet");
    return withFiles (extra, in, out);
}

// The first `bytes` bytes of `source`, as a sibling file named `name`.
juce::File truncatedCopy (const juce::File& source, const char* name, size_t bytes)
{
    juce::MemoryBlock data;
    source.loadFileAsData (data);
    const auto copy = source.getSiblingFile (name);
    copy.replaceWithData (data.getData(), std::min (bytes, data.getSize()));
    return copy;
}

// A valid header that declares no frames.
juce::File emptyAudio (const juce::File& source)
{
    const auto empty = source.getSiblingFile ("empty.wav");
    writeAudio (empty, juce::AudioBuffer<float> (2, 0), 48000.0);
    return empty;
}

// A whole FLAC file whose second half is digital silence: nothing is
// missing, so nothing may be reported (the reader's padding is found only
// where the decoder runs out of file).
juce::File flacEndingInSilence (const juce::File& source)
{
    const auto flac = source.getSiblingFile ("silent-end.flac");
    auto samples = readAudio (source).samples;
    for (int c = 0; c < samples.getNumChannels(); ++c)
        samples.clear (c, samples.getNumSamples() / 2, samples.getNumSamples() - samples.getNumSamples() / 2);
    writeAudio (flac, samples, 48000.0);
    return flac;
}

// The good input re-encoded as FLAC, then cut to 40 % of its bytes.
juce::File truncatedFlac (const juce::File& source)
{
    const auto flac = source.getSiblingFile ("whole.flac");
    writeAudio (flac, readAudio (source).samples, 48000.0);
    const auto cut = truncatedCopy (flac, "cut.flac", (size_t) flac.getSize() * 2 / 5);
    flac.deleteFile();
    return cut;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Cases, RendererCases,
    ::testing::Values (
        RendererCase{ "goodInput",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--tail", "0.5" });
                      },
                      0, "" },
        // 100000 bytes hold (100000 - header) / 6 frames, 0.35 s.
        RendererCase{ "wavCutShort",
                      [] (auto& in, auto& out) {
                          return files (truncatedCopy (in, "cut.wav", 100000), out, { "--tail", "0.5" });
                      },
                      0, "warning: 'cut.wav' holds 0.35 s of the 1.00 s its header declares" },
        RendererCase{ "flacCutShort",
                      [] (auto& in, auto& out) {
                          return files (truncatedFlac (in), out, { "--tail", "0.5" });
                      },
                      0, "s of the 1.00 s its header declares" },
        RendererCase{ "flacEndingInSilence",
                      [] (auto& in, auto& out) {
                          return files (flacEndingInSilence (in), out, { "--tail", "0.5" });
                      },
                      0, "" },
        RendererCase{ "wavCutInHeader",
                      [] (auto& in, auto& out) { return files (truncatedCopy (in, "cut.wav", 100), out); }, 1,
                      "has no audio" },
        RendererCase{ "noFrames", [] (auto& in, auto& out) { return files (emptyAudio (in), out); }, 1,
                      "empty.wav' has no audio" },
        RendererCase{ "missingInput", [] (auto& in, auto& out) { return files (in.getSiblingFile ("gone.wav"), out); },
                      1, "no such file" },
        RendererCase{ "inputNotAudio",
                      [] (auto& in, auto& out) { return files (in.getSiblingFile ("notes.wav"), out); }, 1,
                      "is not a WAV" },
        RendererCase{ "inputIsFolder", [] (auto& in, auto& out) { return files (in.getParentDirectory(), out); }, 1,
                      "folder" },
        RendererCase{ "valuesAsTheyAreShown",
                      [] (auto& in, auto& out)
                      {
                          return files (in, out,
                                        { "--tail", "0.5", "--set", "tone=64", "--set", "volume=-6dB", "--set",
                                          "tzRate=2.8hz", "--set", "decay=off", "--set", "inFilter=HP 1.3 kHz" });
                      },
                      0, "" },
        RendererCase{ "endlessRingStopsAtTheTailLimit",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--set", "decay=inf" });
                      },
                      0, "warning: the output still sounds after the 120 s limit of the automatic tail" },
        RendererCase{ "noteAboveRangeClamped",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--tail", "0.5", "--set", "root=C9" });
                      },
                      0, "warning: root=C9 is outside C3 .. C5; using C5" },
        RendererCase{ "unknownParameter",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--set", "sparkle=1" });
                      },
                      1, "unknown parameter id 'sparkle'" },
        RendererCase{ "unknownProgram",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--program", "berlin" });
                      },
                      1, "unknown program 'berlin'" },
        RendererCase{ "unreadableNumber",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--set", "decay=long" });
                      },
                      1, "cannot read decay=long: expected a value such as 80, off or inf" },
        RendererCase{ "unreadableShowsExample",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--set", "tzGrain=0.2" });
                      },
                      1, "cannot read tzGrain=0.2: expected a value such as smooth 0.23 s or plucky 0.50 s" },
        RendererCase{ "unitOfAnotherParameter",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--set", "volume=-6hz" });
                      },
                      1, "cannot read volume=-6hz" },
        RendererCase{ "unknownChoice",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--set", "model=flute" });
                      },
                      1, "cannot read model=flute" },
        RendererCase{ "fractionalChoice",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--set", "model=1.5" });
                      },
                      1, "cannot read model=1.5" },
        RendererCase{ "unreadableBool",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--set", "limit=maybe" });
                      },
                      1, "cannot read limit=maybe" },
        RendererCase{ "badValueAfterGoodOnes",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--set", "decay=200", "--set", "tone=50", "--set", "tone=x" });
                      },
                      1, "cannot read tone=x" },
        RendererCase{ "outputIsInput", [] (auto& in, auto&) { return files (in, in); }, 1, "is the input" },
        RendererCase{ "outputIsInputByAnotherPath",
                      [] (auto& in, auto&)
                      {
                          const auto other = in.getParentDirectory().getFullPathName() + "/./../"
                                             + in.getParentDirectory().getFileName() + "/in.wav";
                          return juce::StringArray{ "--quiet", in.getFullPathName(), other };
                      },
                      1, "is the input" },
        RendererCase{ "outputIsLinkToInput",
                      [] (auto& in, auto&)
                      {
                          const auto link = in.getSiblingFile ("link.wav");
                          in.createSymbolicLink (link, true);
                          return files (in, link);
                      },
                      1, "is the input" },
        RendererCase{ "outputFolderMissing",
                      [] (auto& in, auto&) { return files (in, in.getSiblingFile ("nowhere").getChildFile ("o.wav")); },
                      1, "does not exist" },
        RendererCase{ "outputInKernelFolder",
                      [] (auto& in, auto&) { return files (in, juce::File ("/proc/velmora-render-test.wav")); }, 1,
                      "the folder '/proc' cannot be written" },
        RendererCase{ "outputExtension", [] (auto& in, auto&) { return files (in, in.getSiblingFile ("out.mp3")); }, 1,
                      "must end in .wav or .flac" },
        RendererCase{ "unknownOption", [] (auto& in, auto& out) { return files (in, out, { "--loud" }); }, 1,
                      "unknown option --loud" },
        RendererCase{ "badRate",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--rate", "fast" });
                      },
                      1, "--rate needs" },
        RendererCase{ "badBlock",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--block", "0" });
                      },
                      1, "--block needs" },
        RendererCase{ "negativeTail",
                      [] (auto& in, auto& out) {
                          return files (in, out, { "--tail", "-1" });
                      },
                      1, "--tail needs" },
        RendererCase{ "oneFileOnly", [] (auto& in, auto&) { return juce::StringArray{ in.getFullPathName() }; }, 1,
                      "expected INPUT and OUTPUT" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
TEST (RenderMessages, ClampedValuesWarnAndStillRender)
{
    ScratchFolder folder;
    const auto in = folder.file ("in.wav");
    const auto out = folder.file ("out.wav");
    writeAudio (in, percussiveInput (48000.0, 2, 0.5), 48000.0);

    const auto run = runRender ({ "--quiet", "--tail", "0.5", "--set", "decay=150", "--set", "model=7", "--set",
                                  "volume=-80", in.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (out.existsAsFile());

    // The range and the value used are given as the parameter shows them.
    const auto lines = juce::StringArray::fromLines (run.errors.trim());
    EXPECT_EQ (lines.size(), 3) << run.errors;
    for (const auto& part : { juce::String::fromUTF8 ("decay=150 is outside off .. \xe2\x88\x9e; using \xe2\x88\x9e"),
                              juce::String ("model=7 is outside 0 .. 2; using 2"),
                              juce::String ("volume=-80 is outside -36.0 db .. +6.0 drive; using -36.0 db") })
        EXPECT_TRUE (run.errors.contains (part)) << "missing '" << part << "' in: " << run.errors;
    for (const auto& line : lines)
        EXPECT_TRUE (line.startsWith ("velmora-render: warning: ")) << line;
}

TEST (RenderMessages, QuietSaysNothingAndOtherwiseOneClosingLine)
{
    ScratchFolder folder;
    const auto in = folder.file ("in.wav");
    writeAudio (in, percussiveInput (48000.0, 2, 0.5), 48000.0);

    const auto quiet =
        runRender ({ "--quiet", "--tail", "0.2", in.getFullPathName(), folder.file ("q.wav").getFullPathName() });
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_TRUE (quiet.errors.isEmpty()) << quiet.errors;
    EXPECT_TRUE (quiet.output.isEmpty()) << quiet.output;

    // stderr is a file here, not a terminal: no progress bar, just the last line.
    const auto talkative =
        runRender ({ "--tail", "0.2", in.getFullPathName(), folder.file ("t.wav").getFullPathName() });
    EXPECT_EQ (talkative.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (talkative.errors.trim());
    ASSERT_EQ (lines.size(), 1) << talkative.errors;
    EXPECT_TRUE (lines[0].startsWith ("velmora-render: wrote ")) << lines[0];
    EXPECT_FALSE (talkative.errors.containsChar ('\r'));
}

TEST (RenderMessages, HelpListsProgramsAndEveryParameter)
{
    const auto run = runRender ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.startsWith ("usage: velmora-render")) << run.output.substring (0, 200);

    VelmoraProcessor processor;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        EXPECT_TRUE (run.output.contains ("\"" + processor.getProgramName (i) + "\"")) << processor.getProgramName (i);
    for (const char* id : vel::params::kAllIds)
        EXPECT_TRUE (run.output.contains ("\n  " + juce::String (id) + " ")) << id;
}

//==============================================================================
TEST (Demo, WritesSignalsRendersAndPictures)
{
    ScratchFolder folder;
    const auto demo = folder.file ("demo");
    const auto run = runRender ({ "--quiet", "--demo", demo.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.errors;

    const auto written = juce::StringArray::fromLines (run.output.trim());
    int inputs = 0, renders = 0;
    for (const auto& path : written)
    {
        const juce::File file (path);
        EXPECT_TRUE (file.existsAsFile()) << path;
        if (! file.hasFileExtension ("wav"))
            continue;

        file.getFileName().startsWith ("input-") ? ++inputs : ++renders;
        const auto audio = readAudio (file);
        EXPECT_TRUE (audio.ok) << path;
        EXPECT_EQ (audio.sampleRate, 48000.0) << path;
        EXPECT_EQ (audio.samples.getNumChannels(), 2) << path;
        EXPECT_TRUE (allFinite (audio.samples)) << path;
        EXPECT_GT (rms (audio.samples, 0, audio.samples.getNumSamples()), 1.0e-3) << path;

        // Every audio file has its picture, announced after it.
        const auto png = file.withFileExtension ("png");
        EXPECT_TRUE (written.contains (png.getFullPathName())) << png.getFullPathName();
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid()) << png.getFullPathName();
        EXPECT_GE (image.getWidth(), 800);
        EXPECT_GE (image.getHeight(), 500);
    }
    EXPECT_GE (inputs, 2);
    EXPECT_GE (renders, 2 * inputs);

    // The signals come from a fixed seed: a second run writes the same inputs.
    const auto again = folder.file ("again");
    ASSERT_EQ (runRender ({ "--quiet", "--demo", again.getFullPathName() }).exitCode, 0);
    for (const auto& name : { "input-bursts.wav", "input-phrase.wav" })
    {
        juce::MemoryBlock first, second;
        demo.getChildFile (name).loadFileAsData (first);
        again.getChildFile (name).loadFileAsData (second);
        EXPECT_TRUE (first.getSize() > 0 && first == second) << name;
    }
}
