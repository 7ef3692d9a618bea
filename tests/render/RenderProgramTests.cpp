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
// Clicks and decaying noise bursts on both channels (the right one later),
// so the resonators have something to ring with.
juce::AudioBuffer<float> percussiveInput (double rate, int channels, double seconds)
{
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> buffer (channels, n);
    buffer.clear();
    // The fixed seed makes every call with the same arguments return the same samples, so separate
    // renders and test runs can be compared. Both channels draw from the one generator, which
    // gives them different noise.
    juce::Random random (1234);
    for (int c = 0; c < channels; ++c)
    {
        // Bursts start every 0.25 s and none starts in the last 0.1 s. For one second the left
        // channel has them at 0.05, 0.30, 0.55 and 0.80 s, the right one 0.03 s later each time.
        for (double t = 0.05 + 0.03 * c; t < seconds - 0.1; t += 0.25)
        {
            const int start = (int) std::lround (t * rate);
            buffer.setSample (c, start, 0.8f);
            const double tau = 0.02 * rate;
            // The noise decays with a time constant of 20 ms and is cut after six of them (0.12 s,
            // 5760 samples at 48 kHz), when it has fallen to about 0.0025 of its start. A late
            // burst can be longer than what is left of the buffer, so the second condition keeps
            // the writes inside it.
            for (int i = 1; i < (int) (tau * 6) && start + i < n; ++i)
                buffer.addSample (c, start + i,
                                  0.4f * (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-i / tau));
        }
    }
    return buffer;
}

// The phase is zero at sample 0 on every channel, so a test can work out the expected value at any
// later sample from the same formula instead of keeping the input.
juce::AudioBuffer<float> sineInput (double rate, int channels, double seconds, double hz, float level)
{
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> buffer (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, level * (float) std::sin (2.0 * std::numbers::pi * hz * i / rate));
    return buffer;
}

// Peak and RMS checks alone can miss a stray NaN, since comparisons with NaN are false; this looks
// at each sample and stops at the first that is NaN or infinite.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// The tail that a render without --tail is expected to have, asked from a processor with default
// settings. Reading it here keeps the expected length right when the processor's tail changes.
double processorTail()
{
    VelmoraProcessor processor;
    return processor.getTailLengthSeconds();
}

// Puts the two positional arguments last, input before output. The list is taken by value, so the
// caller's own list stays as it was.
juce::StringArray withFiles (juce::StringArray arguments, const juce::File& in, const juce::File& out)
{
    arguments.add (in.getFullPathName());
    arguments.add (out.getFullPathName());
    return arguments;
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
    // With 0 no --rate is passed, and the output is expected at the input's rate.
    double rateOption; // 0: none given
    int block;
    // Zero is a real request for no tail, so only a negative value can mean that --tail is left
    // out and the processor's own tail applies.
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

// Renders one second of bursts and checks the file against a length worked out here from the rates
// and the tail. The block size differs from case to case but has no part in that length: an odd
// one such as 333 must not round the output up to whole blocks.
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
    const double tail = c.tailOption >= 0.0 ? c.tailOption : processorTail();
    // The input's length converted to the output rate. In the case to44k, 48000 samples become
    // 44100, and a tail of 1.5 s adds 66150, so 110250 are expected. The two parts are rounded
    // separately, and the comparison below allows no sample more or less.
    const auto inputSpan = std::llround ((double) input.getNumSamples() * outputRate / c.inputRate);
    const auto expectedLength = inputSpan + std::llround (tail * outputRate);

    const auto rendered = readAudio (out);
    ASSERT_TRUE (rendered.ok) << out.getFullPathName();
    EXPECT_EQ (rendered.sampleRate, outputRate);
    // Two channels are expected even from the mono inputs.
    EXPECT_EQ (rendered.samples.getNumChannels(), 2);
    EXPECT_EQ (rendered.samples.getNumSamples(), expectedLength)
        << "input " << input.getNumSamples() << " samples, tail " << tail << " s";
    EXPECT_TRUE (allFinite (rendered.samples));

    // Measured over the input's span only, so that a long, quiet tail cannot pull the level of a
    // good render below the limit.
    const double level = rms (rendered.samples, 0, (int) inputSpan);
    EXPECT_GT (level, 1.0e-3) << "output RMS over the input's span";

    // Only the two files: no temporary left behind.
    EXPECT_EQ (folder.listing().size(), 2) << folder.listing().joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (
    Renders, OutputShape,
    ::testing::Values (ShapeCase{ "wav48k", 48000.0, 2, "in.wav", "out.wav", 0.0, 512, -1.0 },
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

// Renders a sine with no wet signal and compares it with the same sine computed here, shifted by a
// few samples either way. The best match must be at no shift at all, and it must be close.
TEST_P (Alignment, DryOutputLinesUpWithInput)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto in = folder.file ("sine.wav");
    const auto out = folder.file ("dry.wav");
    const double hz = 440.0;
    writeAudio (in, sineInput (c.inputRate, 2, 1.0, hz, 0.5f), c.inputRate);

    // A tail of 0 makes the output as long as the input, one second, so the measured span up to
    // 0.9 s lies well inside it.
    juce::StringArray arguments{ "--quiet", "--set", "dryWet=0", "--tail", "0" };
    if (c.rateOption > 0.0)
        arguments.addArray ({ "--rate", juce::String (c.rateOption) });
    const auto run = runRender (withFiles (arguments, in, out));
    ASSERT_EQ (run.exitCode, 0) << run.errors;

    const auto rendered = readAudio (out);
    ASSERT_TRUE (rendered.ok);
    // The ideal sine is computed at the rate of the file that was written. In the resampled cases
    // this differs from the input's rate, and a time in seconds, not a sample index, is what both
    // share.
    const double rate = rendered.sampleRate;

    // Skip the first 0.3 s, where the mix glides from wet to dry.
    const int from = (int) (0.3 * rate);
    const int to = (int) (0.9 * rate);
    // Energy of the difference from the ideal sine, in dB relative to the sine itself. A positive
    // lag stands for an output that comes late by that many samples. Level errors count as well: a
    // gain that is 1 % off leaves about -40 dB even when the timing is perfect.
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
    // The search starts from lag 0 and moves only to a strictly better one, so a tie keeps 0. A
    // silent output scores 0 dB at every lag and would pass this part; the limit on atZero is what
    // catches it.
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
    // Options added to the common ones for each of the two renders; an empty list renders with the
    // defaults.
    std::vector<const char*> first;
    std::vector<const char*> second;
    enum
    {
        identical,
        different,
        gain
    } expect;
    // Only read when expect is gain: the level of the second render relative to the first, so a
    // negative value means that the second is quieter.
    double gainDb = 0.0;
};

static void PrintTo (const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsReachProcessor : public ::testing::TestWithParam<SettingsCase>
{
};

// Renders one input twice with different options and judges the pair by the energy of their
// difference, or by the ratio of their levels for a gain.
TEST_P (SettingsReachProcessor, ComparedRenders)
{
    const auto& c = GetParam();
    ScratchFolder folder;
    const auto in = folder.file ("in.wav");
    writeAudio (in, percussiveInput (48000.0, 2, 1.0), 48000.0);

    // Both renders share the input and the tail, so only the extra options can make them differ.
    // The exit code is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value; a file that could not be read stops the test after both calls.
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
    // The loop below uses one index for both buffers, so unequal lengths have to end the test
    // here.
    ASSERT_EQ (a.samples.getNumSamples(), b.samples.getNumSamples());

    double difference = 0.0, reference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.samples.getNumSamples(); ++i)
        {
            const double d = (double) a.samples.getSample (ch, i) - (double) b.samples.getSample (ch, i);
            difference += d * d;
            reference += (double) a.samples.getSample (ch, i) * (double) a.samples.getSample (ch, i);
        }
    // The tiny constants keep the division and the logarithm defined when a sum is zero, which is
    // the expected result for identical renders. They are far too small to change the figure for
    // audible signals.
    const double relativeDb = 10.0 * std::log10 ((difference + 1e-30) / (reference + 1e-30));

    switch (c.expect)
    {
        case SettingsCase::identical:
            // No tolerance: two spellings of one value must lead to the same samples, not merely
            // to similar ones.
            EXPECT_EQ (difference, 0.0) << "difference " << relativeDb << " dB relative to the first render";
            break;
        case SettingsCase::different:
            // The limit of -40 dB means that the difference must have more than 1 % of the first
            // render's amplitude, so a rounding-sized change does not count as a setting that took
            // effect.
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

// The identical cases pair a readable value with its plain number, such as pipes with index 1. In
// setAfterProgram the program is the same on both sides, so the renders differ only if --set is
// applied on top of the program's own model.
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
                      { "--set", "dryWet=0", "--set", "volume=-12" },
                      SettingsCase::gain,
                      -12.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// A refused job exits non-zero with one "velmora-render: " line, writes no
// output and leaves an existing output (or the input) byte for byte as it was.
struct RefusalCase
{
    const char* name;
    // Builds the arguments from the scratch folder's good input and output.
    std::function<juce::StringArray (const juce::File& in, const juce::File& out)> arguments;
    // Text that must appear somewhere in the message. It names the cause, so a job that is refused
    // for another reason fails the test.
    const char* messagePart;
};

static void PrintTo (const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refusals : public ::testing::TestWithParam<RefusalCase>
{
};

// Runs each job twice, without and with an older output in place, and compares the folder's names
// and the contents of the input and output before and after.
TEST_P (Refusals, NonZeroExitAndFilesUntouched)
{
    const auto& c = GetParam();

    for (const bool outputExists : { false, true })
    {
        SCOPED_TRACE (outputExists ? "output file exists" : "no output file");
        ScratchFolder folder;
        const auto in = folder.file ("in.wav");
        const auto out = folder.file ("out.wav");
        writeAudio (in, percussiveInput (48000.0, 2, 0.5), 48000.0);
        // Input for the case inputNotAudio: the extension is right but the content is plain text.
        // It is made for every case, so the folder starts out the same.
        folder.file ("notes.wav").replaceWithText ("this is not audio\n");
        const juce::String keep = "an older render that must survive";
        if (outputExists)
            out.replaceWithText (keep);

        const auto arguments = c.arguments (in, out); // may make files (a link) first
        juce::MemoryBlock inputBytes;
        in.loadFileAsData (inputBytes);
        // Listed after the arguments are built, so that a link made by the case counts as already
        // there. Taken earlier, the list would differ from the later one although the program
        // wrote nothing.
        const auto before = folder.listing();

        const auto run = runRender (arguments);

        EXPECT_NE (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.startsWith ("velmora-render: ")) << run.errors;
        EXPECT_TRUE (run.errors.contains (c.messagePart)) << "message: " << run.errors;
        // Equal listings rule out temporary files as well as outputs under names other than
        // out.wav, such as the out.mp3 of the case outputExtension.
        EXPECT_EQ (folder.listing(), before) << folder.listing().joinIntoString (", ");
        if (outputExists)
            EXPECT_EQ (out.loadFileAsString(), keep);
        else
            EXPECT_FALSE (out.exists());

        juce::MemoryBlock inputAfter;
        in.loadFileAsData (inputAfter);
        EXPECT_TRUE (inputAfter == inputBytes) << "the input changed";
    }
}

namespace
{
// Lets a case name its files first and its options last, while the command line gets the options
// first. There is no --quiet here, so the message is checked as a user would see it by default.
juce::StringArray files (const juce::File& in, const juce::File& out, juce::StringArray extra = {})
{
    return withFiles (extra, in, out);
}
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Errors, Refusals,
    ::testing::Values (
        RefusalCase{ "missingInput", [] (auto& in, auto& out) { return files (in.getSiblingFile ("gone.wav"), out); },
                     "no such file" },
        RefusalCase{ "inputNotAudio", [] (auto& in, auto& out) { return files (in.getSiblingFile ("notes.wav"), out); },
                     "is not a WAV" },
        RefusalCase{ "inputIsFolder", [] (auto& in, auto& out) { return files (in.getParentDirectory(), out); },
                     "folder" },
        RefusalCase{ "unknownParameter",
                     [] (auto& in, auto& out) {
                         return files (in, out, { "--set", "sparkle=1" });
                     },
                     "unknown parameter id 'sparkle'" },
        RefusalCase{ "unknownProgram",
                     [] (auto& in, auto& out) {
                         return files (in, out, { "--program", "berlin" });
                     },
                     "unknown program 'berlin'" },
        RefusalCase{ "unparsableNumber",
                     [] (auto& in, auto& out) {
                         return files (in, out, { "--set", "decay=long" });
                     },
                     "cannot read decay=long" },
        RefusalCase{ "numberWithUnits",
                     [] (auto& in, auto& out) {
                         // A number followed by a unit is refused as a whole; reading only the
                         // leading -6 would hide a mistyped value.
                         return files (in, out, { "--set", "volume=-6dB" });
                     },
                     "cannot read volume=-6dB" },
        RefusalCase{ "unknownChoice",
                     [] (auto& in, auto& out) {
                         return files (in, out, { "--set", "model=flute" });
                     },
                     "cannot read model=flute" },
        RefusalCase{ "fractionalChoice",
                     [] (auto& in, auto& out) {
                         // An index between two choices has no nearest meaning and is refused,
                         // whereas a whole index beyond the last one is clamped with a warning, as
                         // ClampedValuesWarnAndStillRender shows.
                         return files (in, out, { "--set", "model=1.5" });
                     },
                     "cannot read model=1.5" },
        RefusalCase{ "unparsableBool",
                     [] (auto& in, auto& out) {
                         return files (in, out, { "--set", "limit=maybe" });
                     },
                     "cannot read limit=maybe" },
        RefusalCase{ "badValueAfterGoodOnes",
                     [] (auto& in, auto& out) {
                         // The bad value comes last, after settings that were already read, and
                         // must still stop the job. As tone is given twice, the message has to
                         // quote the value that failed, not just the parameter.
                         return files (in, out, { "--set", "decay=2", "--set", "tone=0.5", "--set", "tone=x" });
                     },
                     "cannot read tone=x" },
        RefusalCase{ "outputIsInput", [] (auto& in, auto&) { return files (in, in); }, "is the input" },
        RefusalCase{ "outputIsInputByAnotherPath",
                     [] (auto& in, auto&)
                     {
                         // Leaves the folder and enters it again: for a folder /tmp/s this gives
                         // /tmp/s/./../s/in.wav. It is the same file as the input, but comparing
                         // the two texts would not show that.
                         const auto other = in.getParentDirectory().getFullPathName() + "/./../"
                                            + in.getParentDirectory().getFileName() + "/in.wav";
                         // Passed on as text and not through files(), which takes juce::File, so
                         // that the detour in the path is still there when the program reads it.
                         return juce::StringArray{ "--quiet", in.getFullPathName(), other };
                     },
                     "is the input" },
        RefusalCase{ "outputIsLinkToInput",
                     [] (auto& in, auto&)
                     {
                         const auto link = in.getSiblingFile ("link.wav");
                         // Makes link.wav point to the input. The names differ and only following
                         // the link shows that both are one file; writing to it could destroy the
                         // input, whose bytes the test compares afterwards.
                         in.createSymbolicLink (link, true);
                         return files (in, link);
                     },
                     "is the input" },
        RefusalCase{ "outputFolderMissing",
                     [] (auto& in, auto&) { return files (in, in.getSiblingFile ("nowhere").getChildFile ("o.wav")); },
                     "does not exist" },
        RefusalCase{ "outputExtension", [] (auto& in, auto&) { return files (in, in.getSiblingFile ("out.mp3")); },
                     "must end in .wav or .flac" },
        RefusalCase{ "unknownOption", [] (auto& in, auto& out) { return files (in, out, { "--loud" }); },
                     "unknown option --loud" },
        RefusalCase{ "badRate",
                     [] (auto& in, auto& out) {
                         return files (in, out, { "--rate", "fast" });
                     },
                     "--rate needs" },
        RefusalCase{ "badBlock",
                     [] (auto& in, auto& out) {
                         // Zero is just outside the range: blocks of a single sample are rendered
                         // in the block size tests.
                         return files (in, out, { "--block", "0" });
                     },
                     "--block needs" },
        RefusalCase{ "negativeTail",
                     [] (auto& in, auto& out) {
                         // The value starts with a dash, yet it must be taken as the tail's value
                         // and refused for being negative, not reported as an unknown option.
                         return files (in, out, { "--tail", "-1" });
                     },
                     "--tail needs" },
        RefusalCase{ "oneFileOnly", [] (auto& in, auto&) { return juce::StringArray{ in.getFullPathName() }; },
                     "expected INPUT and OUTPUT" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
TEST (RenderMessages, ClampedValuesWarnAndStillRender)
{
    ScratchFolder folder;
    const auto in = folder.file ("in.wav");
    const auto out = folder.file ("out.wav");
    writeAudio (in, percussiveInput (48000.0, 2, 0.5), 48000.0);

    // One value above its range, one choice index beyond the last (2) and one value below its
    // range. Each is replaced by the nearest limit and the render goes on.
    const auto run = runRender ({ "--quiet", "--tail", "0.5", "--set", "decay=1.5", "--set", "model=7", "--set",
                                  "volume=-80", in.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (out.existsAsFile());

    // Trimming removes the final line break, which could otherwise count as a line of its own.
    const auto lines = juce::StringArray::fromLines (run.errors.trim());
    // Exactly one line for each clamped value: --quiet keeps the closing line away but must not
    // silence warnings.
    EXPECT_EQ (lines.size(), 3) << run.errors;
    for (const char* part : { "decay=1.5 is outside 0 .. 1; using 1", "model=7 is outside 0 .. 2; using 2",
                              "volume=-80 is outside -36 .. 6; using -36" })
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
    // A progress bar redraws its line with carriage returns, so a single one would show that it
    // was drawn into the file.
    EXPECT_FALSE (talkative.errors.containsChar ('\r'));
}

TEST (RenderMessages, HelpListsProgramsAndEveryParameter)
{
    // Help is an answer and not a message, so it is expected on standard output with exit code 0.
    const auto run = runRender ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.startsWith ("usage: velmora-render")) << run.output.substring (0, 200);

    // The expected names come from the processor and its list of ids, so a program or parameter
    // added there without a help entry fails this test.
    VelmoraProcessor processor;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        EXPECT_TRUE (run.output.contains ("\"" + processor.getProgramName (i) + "\"")) << processor.getProgramName (i);
    // The line break and indent before the id and the space after it make it match as a whole
    // entry. An id that is only mentioned in a description, or is the start of a longer one, does
    // not count.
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

    // The demo prints the path of each file it wrote, one per line, even with --quiet. The test
    // goes by this list instead of searching the folder.
    const auto written = juce::StringArray::fromLines (run.output.trim());
    int inputs = 0, renders = 0;
    for (const auto& path : written)
    {
        const juce::File file (path);
        EXPECT_TRUE (file.existsAsFile()) << path;
        // Pictures are in the list too; for them only existence is checked here, and their content
        // is looked at together with the audio file they belong to.
        if (! file.hasFileExtension ("wav"))
            continue;

        // Whatever audio is not named as an input counts as a render of one.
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
    // At least two renders for each input, so two inputs need four.
    EXPECT_GE (renders, 2 * inputs);

    // The signals come from a fixed seed: a second run writes the same inputs.
    const auto again = folder.file ("again");
    ASSERT_EQ (runRender ({ "--quiet", "--demo", again.getFullPathName() }).exitCode, 0);
    for (const auto& name : { "input-bursts.wav", "input-phrase.wav" })
    {
        juce::MemoryBlock first, second;
        demo.getChildFile (name).loadFileAsData (first);
        again.getChildFile (name).loadFileAsData (second);
        // The size check matters because two files that failed to load would both leave empty
        // blocks, which compare as equal.
        EXPECT_TRUE (first.getSize() > 0 && first == second) << name;
    }
}
