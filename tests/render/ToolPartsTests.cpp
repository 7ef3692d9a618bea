// velmora-render's parts called directly: reading parameter values from
// text, the command line, the resampler's alignment, the FFT and the
// spectrogram behind the pictures.
#include "core/PluginProcessor.h"
#include "render/Fft.h"
#include "render/Options.h"
#include "render/ParameterValues.h"
#include "render/Picture.h"
#include "render/Resample.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>

namespace render = vel::render;

namespace
{
// Appends text to a test name as '_'-separated words: letters and digits
// stay, a point between digits becomes 'p', a sign before a digit becomes
// "minus" or "plus", anything else only separates words.
void appendWords (std::string& name, const char* text)
{
    // True while the previous character belongs to a word. It also guards the c[-1] below, as it
    // can't be true at the first character. Examples: "-0.25" gives "_minus0p25", "6/9" gives
    // "_6_9" and "in.wav" gives "_in_wav".
    bool inWord = false;
    for (const char* c = text; *c != '\0'; ++c)
    {
        // At the last character this reads the terminating zero, which is no digit. The cast is
        // needed because isdigit is undefined for negative char values.
        const bool digitNext = std::isdigit ((unsigned char) c[1]) != 0;
        if (std::isalnum ((unsigned char) *c))
        {
            if (! inWord)
                name += '_';
            name += *c;
            inWord = true;
        }
        else if (*c == '.' && inWord && std::isdigit ((unsigned char) c[-1]) && digitNext)
            name += 'p';
        else if ((*c == '-' || *c == '+') && ! inWord && digitNext)
        {
            // Spelling out the sign keeps names distinct: "1" and "-1" for the same parameter
            // become "_1" and "_minus1". In "--rate" no digit follows the dashes, so they just
            // separate.
            name += *c == '-' ? "_minus" : "_plus";
            inWord = true;
        }
        else
            inWord = false;
    }
}
} // namespace

//==============================================================================
struct ValueCase
{
    // Matched with case: "decay" is accepted in the table below, "Decay" is refused.
    const char* id;
    const char* text;
    std::optional<float> plain; // nullopt: refused
    // True when the text is out of range: the value is then pulled to the nearest limit and a
    // warning is expected, as with decay "1.5", which reads as 1.0.
    bool clamped = false;
};

// Read in failure messages and test listings instead of a byte dump.
static void PrintTo (const ValueCase& c, std::ostream* os)
{
    *os << c.id << "=\"" << c.text << "\"";
}

class ParameterText : public ::testing::TestWithParam<ValueCase>
{
};

// Each case builds its own processor, so a value applied by one case can't reach the next.
TEST_P (ParameterText, ReadsPlainUnitsAndAppliesThem)
{
    const auto& c = GetParam();
    VelmoraProcessor processor;
    render::ParameterSetting setting;
    const auto result = render::parseSetting (processor.getParameters(), c.id, c.text, setting);

    // Refused cases end here. Going on would dereference an empty optional, and for an unknown id
    // such as "sparkle" there is no parameter to read back.
    if (! c.plain.has_value())
    {
        EXPECT_TRUE (result.failed()) << c.id << "=" << c.text << " was read as " << setting.plainValue;
        return;
    }

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_FLOAT_EQ (setting.plainValue, *c.plain);
    // Checked both ways: a clamped value must warn, and a value in range must not, even right at
    // the limit, as with volume "-36".
    EXPECT_EQ (setting.warning.isNotEmpty(), c.clamped) << setting.warning;

    // Applied through the normalised value, it reads back in plain units (the
    // volume range is skewed, so this checks the conversion too).
    render::applySetting (setting);
    auto* parameter = processor.getParameters().getParameter (c.id);
    // The tolerance is absolute, in plain units, and leaves room for float rounding on the way to
    // the 0 to 1 value and back.
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), *c.plain, 1.0e-4f);
}

// Choices are read by name in either case or by index, so "pipes" and "1" both give model 1, while
// "1.5" is refused because an index is whole. Root takes semitones or note names counted from C4:
// "C3" is -12 and "g4" is 7. Numbers past a limit clamp, but "nan", "inf" and trailing letters are
// refused, and a switch refuses "2" rather than clamping it.
INSTANTIATE_TEST_SUITE_P (
    Values, ParameterText,
    ::testing::Values (ValueCase{ "decay", "0.9", 0.9f }, ValueCase{ "volume", "-6", -6.0f },
                       ValueCase{ "volume", "+3.5", 3.5f }, ValueCase{ "volume", "-36", -36.0f },
                       ValueCase{ "inFilter", "-0.25", -0.25f }, ValueCase{ "decay", "1.5", 1.0f, true },
                       ValueCase{ "volume", "12", 6.0f, true }, ValueCase{ "lfo1Depth", "-2", -1.0f, true },
                       ValueCase{ "model", "pipes", 1.0f }, ValueCase{ "model", "BARS", 2.0f },
                       ValueCase{ "model", "1", 1.0f }, ValueCase{ "model", "9", 2.0f, true },
                       ValueCase{ "model", "-1", 0.0f, true }, ValueCase{ "chord", "minor 9", 10.0f },
                       ValueCase{ "chord", "6/9", 11.0f }, ValueCase{ "voicing", "1st inv", 2.0f },
                       ValueCase{ "rhPattern", "boom bap", 3.0f }, ValueCase{ "root", "-5", -5.0f },
                       ValueCase{ "root", "C3", -12.0f }, ValueCase{ "root", "g4", 7.0f },
                       ValueCase{ "root", "40", 12.0f, true }, ValueCase{ "limit", "off", 0.0f },
                       ValueCase{ "limit", "TRUE", 1.0f }, ValueCase{ "touchOn", "1", 1.0f },
                       ValueCase{ "touchOn", "on", 1.0f }, ValueCase{ "decay", "abc", std::nullopt },
                       ValueCase{ "decay", "0.5x", std::nullopt }, ValueCase{ "decay", "nan", std::nullopt },
                       ValueCase{ "decay", "inf", std::nullopt }, ValueCase{ "decay", "", std::nullopt },
                       ValueCase{ "model", "flute", std::nullopt }, ValueCase{ "model", "1.5", std::nullopt },
                       ValueCase{ "root", "1.5", std::nullopt }, ValueCase{ "root", "H2", std::nullopt },
                       ValueCase{ "limit", "maybe", std::nullopt }, ValueCase{ "limit", "2", std::nullopt },
                       ValueCase{ "Decay", "0.5", std::nullopt }, ValueCase{ "sparkle", "1", std::nullopt }),
    [] (const ::testing::TestParamInfo<ValueCase>& testInfo)
    {
        // Test names must be unique and hold just letters, digits and underscores, so the raw text
        // can't be used: volume "-6" becomes "volume_minus6". Empty text adds no words of its own,
        // so it is named "empty".
        std::string name = testInfo.param.id;
        appendWords (name, *testInfo.param.text == '\0' ? "empty" : testInfo.param.text);
        return name;
    });

//==============================================================================
struct CommandCase
{
    std::vector<const char*> arguments;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase.
static void PrintTo (const CommandCase& c, std::ostream* os)
{
    for (const char* argument : c.arguments)
        *os << argument << ' ';
    *os << (c.accepted ? "(accepted)" : "(refused)");
}

class CommandLine : public ::testing::TestWithParam<CommandCase>
{
};

// Checks acceptance alone; the values that were read are checked in
// KeepsSettingsInOrderAndReadsNumbers. The parser's message is printed on a mismatch to show which
// argument it objected to.
TEST_P (CommandLine, AcceptsOrRefuses)
{
    juce::StringArray arguments;
    for (const char* a : GetParam().arguments)
        arguments.add (a);
    render::Options options;
    const auto result = render::parseOptions (arguments, options);
    EXPECT_EQ (result.wasOk(), GetParam().accepted)
        << arguments.joinIntoString (" ") << " -> " << result.getErrorMessage();
}

// Options take their value after '=' or as the next argument. In "--set=decay=0.5" the first '='
// ends the option name and the second splits the setting. Among the refusals, "--tail" is followed
// by a file name instead of a number, "--quiet" is a switch and takes no value, and "--demo" can't
// be combined with "--program", though both are valid apart.
INSTANTIATE_TEST_SUITE_P (
    Arguments, CommandLine,
    ::testing::Values (CommandCase{ { "in.wav", "out.wav" }, true },
                       CommandCase{ { "--rate=44100", "--block", "64", "in.wav", "out.flac" }, true },
                       CommandCase{ { "--set", "chord=minor 9", "--set=decay=0.5", "in.wav", "out.wav" }, true },
                       CommandCase{ { "--demo", "folder" }, true }, CommandCase{ { "--help" }, true },
                       CommandCase{ { "in.wav" }, false }, CommandCase{ { "a.wav", "b.wav", "c.wav" }, false },
                       CommandCase{ { "--set", "decay", "in.wav", "out.wav" }, false },
                       CommandCase{ { "--set", "=1", "in.wav", "out.wav" }, false },
                       CommandCase{ { "--rate", "100", "in.wav", "out.wav" }, false },
                       CommandCase{ { "--block", "1.5", "in.wav", "out.wav" }, false },
                       CommandCase{ { "--tail", "in.wav", "out.wav" }, false },
                       CommandCase{ { "--quiet=yes", "in.wav", "out.wav" }, false },
                       CommandCase{ { "--demo", "folder", "--program", "dallas" }, false },
                       CommandCase{ { "in.wav", "out.wav", "--program" }, false }),
    [] (const ::testing::TestParamInfo<CommandCase>& testInfo)
    {
        // The expected outcome leads the name, followed by the words of all arguments: "in.wav"
        // and "out.wav" give "accepts_in_wav_out_wav".
        std::string name = testInfo.param.accepted ? "accepts" : "refuses";
        for (const char* argument : testInfo.param.arguments)
            appendWords (name, argument);
        return name;
    });

// The instantiated cases run as "Arguments/CommandLine", so this plain test can use the same suite
// name without a clash.
TEST (CommandLine, KeepsSettingsInOrderAndReadsNumbers)
{
    render::Options options;
    ASSERT_TRUE (render::parseOptions ({ "--program", "dallas", "--set", "decay=0.2", "--set", "decay = 0.3", "--rate",
                                         "44100", "--tail=2.5", "--bpm", "90", "--quiet", "a.wav", "b.wav" },
                                       options)
                     .wasOk());
    EXPECT_EQ (options.program, "dallas");
    // Asserted rather than expected, since the next lines index the second entry. Two settings for
    // the same id must both be kept, not merged, so that order can decide between them.
    ASSERT_EQ (options.settings.size(), 2u);
    // This setting was written "decay = 0.3": the spaces around '=' must be gone from both the id
    // and the value.
    EXPECT_EQ (options.settings[1].first, "decay");
    EXPECT_EQ (options.settings[1].second, "0.3");
    // A missing value becomes 0 and fails the comparison, instead of an empty optional being
    // dereferenced.
    EXPECT_EQ (options.rate.value_or (0.0), 44100.0);
    EXPECT_EQ (options.tailSeconds.value_or (0.0), 2.5);
    EXPECT_EQ (options.bpm, 90.0);
    EXPECT_TRUE (options.quiet);
    EXPECT_EQ (options.input, "a.wav");
    EXPECT_EQ (options.output, "b.wav");
}

//==============================================================================
struct RateCase
{
    double from;
    double to;
    double hz;
    double maxErrorDb; // residual against the ideal sine at the new rate
};

static void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << c.from << " -> " << c.to << " Hz at " << c.hz << " Hz, below " << c.maxErrorDb << " dB";
}

class Resampling : public ::testing::TestWithParam<RateCase>
{
};

// Compares the output with a sine computed directly at the new rate, so a delay, a pitch error and
// a level error all end up in the same residual.
TEST_P (Resampling, SineStaysInPlaceAndInTune)
{
    const auto& c = GetParam();
    const int n = (int) c.from; // one second
    juce::AudioBuffer<float> input (1, n);
    for (int i = 0; i < n; ++i)
        input.setSample (0, i, (float) std::sin (2.0 * std::numbers::pi * c.hz * i / c.from));

    const auto output = render::resample (input, c.from, c.to);
    // The duration must be kept: 44100 samples at 44.1 kHz become 48000 at 48 kHz. Rounding
    // matters because a quotient just below a whole number would otherwise lose a sample in the
    // cast.
    EXPECT_EQ (output.getNumSamples(), (int) std::llround (n * c.to / c.from));

    // Away from the ends, sample j must sit at input time j / to.
    const int first = (int) (0.1 * c.to), last = (int) (0.9 * c.to);
    // Sums of squares over the middle 80 %, samples 4800 to 43199 at 48 kHz. Dividing one by the
    // other takes the sine's own level out of the result.
    double error = 0.0, signal = 0.0;
    for (int j = first; j < last; ++j)
    {
        const double ideal = std::sin (2.0 * std::numbers::pi * c.hz * j / c.to);
        error += std::pow ((double) output.getSample (0, j) - ideal, 2.0);
        signal += ideal * ideal;
    }
    // These are energies, hence the factor 10. A limit of -60 dB means a residual one thousandth
    // of the sine's amplitude. A perfect match gives minus infinity, which passes.
    const double db = 10.0 * std::log10 (error / signal);
    EXPECT_LT (db, c.maxErrorDb) << c.from << " -> " << c.to << " Hz at " << c.hz << " Hz";
}

// A one-sample shift would leave about -20 dB at these frequencies; cubic
// Lagrange reaches far below that for content well under Nyquist.
INSTANTIATE_TEST_SUITE_P (Rates, Resampling,
                          ::testing::Values (RateCase{ 44100.0, 48000.0, 1000.0, -60.0 },
                                             RateCase{ 48000.0, 44100.0, 1000.0, -60.0 },
                                             RateCase{ 96000.0, 48000.0, 2000.0, -60.0 },
                                             RateCase{ 22050.0, 48000.0, 440.0, -60.0 },
                                             RateCase{ 48000.0, 44100.0, 5000.0, -30.0 }),
                          [] (const ::testing::TestParamInfo<RateCase>& testInfo)
                          {
                              // The error limit isn't part of the name, so two cases that differ
                              // in it alone would clash.
                              return "from" + std::to_string ((int) testInfo.param.from) + "_to"
                                     + std::to_string ((int) testInfo.param.to) + "_"
                                     + std::to_string ((int) testInfo.param.hz) + "Hz";
                          });

//==============================================================================
class FftAgainstDft : public ::testing::TestWithParam<int>
{
};

// Checks the fast transform against the plain O(n²) sum, which also fixes its conventions: a
// negative exponent, no scaling by n, and bins in natural order.
TEST_P (FftAgainstDft, MatchesTheDefinition)
{
    const int order = GetParam();
    const render::Fft fft (order);
    const int n = fft.size();
    ASSERT_EQ (n, 1 << order);

    // Seeded with the order, so a failing size gets the same data on the next run.
    juce::Random random (order);
    std::vector<std::complex<float>> data ((size_t) n);
    for (auto& x : data)
        x = { random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f };
    // The transform overwrites its data, so the reference sum needs this copy of the input.
    const auto input = data;
    fft.forward (data.data());

    double worst = 0.0;
    for (int k = 0; k < n; ++k)
    {
        // Summed in double so that the reference's own rounding stays far below the float error
        // being measured. In the angle, j becomes double before it is multiplied, so j * k isn't
        // computed as an int.
        std::complex<double> sum;
        for (int j = 0; j < n; ++j)
            sum += std::complex<double> (input[(size_t) j])
                   * std::polar (1.0, -2.0 * std::numbers::pi * (double) j * k / n);
        // The largest error over all bins is kept, so a single wrong bin can't be averaged away.
        // For order 10 the limit below comes to 1e-5 * 32 * 10, about 0.0032.
        worst = std::max (worst, std::abs (sum - std::complex<double> (data[(size_t) k])));
    }
    // Float rounding grows with log2(n) passes over values of size ~sqrt(n).
    EXPECT_LT (worst, 1.0e-5 * std::sqrt ((double) n) * order) << "size " << n;
}

// Sizes 2, 4, 8, 64 and 1024: the smallest ones, where few passes run, up to one where rounding
// has built up.
INSTANTIATE_TEST_SUITE_P (Sizes, FftAgainstDft, ::testing::Values (1, 2, 3, 6, 10),
                          [] (const ::testing::TestParamInfo<int>& testInfo)
                          { return "order" + std::to_string (testInfo.param); });

//==============================================================================
struct ToneCase
{
    double rate;
    double hz;
};

static void PrintTo (const ToneCase& c, std::ostream* os)
{
    *os << c.hz << " Hz at " << c.rate << " Hz";
}

class SpectrogramTone : public ::testing::TestWithParam<ToneCase>
{
};

// Finds the loudest row in one column and checks its frequency and level. The level check accepts
// -7.48 to -5.98 dB: it is centred halfway through the window's possible 1.42 dB loss, with a
// little slack at both ends.
TEST_P (SpectrogramTone, PeakRowAndLevel)
{
    const auto& c = GetParam();
    const int n = (int) c.rate;
    juce::AudioBuffer<float> audio (2, n);
    for (int i = 0; i < n; ++i)
    {
        const float v = 0.5f * (float) std::sin (2.0 * std::numbers::pi * c.hz * i / c.rate);
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }

    // Asks for 40 columns of 400 rows over one second. Column 20 lies in the middle, well away
    // from where the tone starts and stops.
    const auto s = render::computeSpectrogram (audio, c.rate, 40, 400);
    const int column = 20;
    int peakRow = 0;
    for (int r = 0; r < s.rows; ++r)
        if (s.at (column, r) > s.at (column, peakRow))
            peakRow = r;

    // The tone shows where the axis puts its frequency, to within the FFT's
    // resolution (half a bin, or a row where rows are wider than bins)...
    const double rowHz = s.frequencyOf (std::max (0, peakRow - 1)) - s.frequencyOf (peakRow);
    // Row numbers rise as frequency falls, so rowHz is the positive step to the row above. With
    // the peak in row 0 it becomes 0 and half a bin decides. The extra 0.1 Hz allows for rounding
    // at the edge.
    EXPECT_NEAR (s.frequencyOf (peakRow), c.hz, std::max (s.binHz * 0.5, rowHz) + 0.1)
        << "peak row " << peakRow << ", bins of " << s.binHz << " Hz";
    // ...at the tone's level: 0.5 of full scale is -6 dB, less at most the
    // Hann window's 1.42 dB between bins.
    EXPECT_NEAR (s.at (column, peakRow), -6.02 - 0.71, 0.75);
    // And a decade away it is far below.
    const int farRow = (int) s.rowOf (c.hz > 1000.0 ? c.hz / 10.0 : c.hz * 10.0);
    // Going down from tones above 1000 Hz and up from the others keeps the far frequency between
    // 300 and 10000 Hz for the tones below, inside the spectrum at all three rates: 3000 becomes
    // 300 and 440 becomes 4400.
    EXPECT_LT (s.at (column, farRow), -60.0) << "at " << s.frequencyOf (farRow) << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Tones, SpectrogramTone,
                          ::testing::Values (ToneCase{ 48000.0, 100.0 }, ToneCase{ 48000.0, 1000.0 },
                                             ToneCase{ 48000.0, 10000.0 }, ToneCase{ 44100.0, 440.0 },
                                             ToneCase{ 96000.0, 3000.0 }),
                          [] (const ::testing::TestParamInfo<ToneCase>& testInfo)
                          {
                              return "rate" + std::to_string ((int) testInfo.param.rate) + "_"
                                     + std::to_string ((int) testInfo.param.hz) + "Hz";
                          });

TEST (Picture, DrawsWaveAndSpectrogram)
{
    // Both buffers have the same length and rate, so the two pictures can be compared pixel by
    // pixel.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    juce::AudioBuffer<float> tone (2, 48000);
    for (int i = 0; i < 48000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, 0.5f * (float) std::sin (2.0 * std::numbers::pi * 1000.0 * i / 48000.0));

    const auto quiet = render::drawPicture (silence, 48000.0, "silence");
    const auto loud = render::drawPicture (tone, 48000.0, "tone");
    ASSERT_TRUE (quiet.isValid() && loud.isValid());
    // The loop below reads both images at the same coordinates, so a difference in size would
    // count as changed pixels.
    EXPECT_EQ (quiet.getBounds(), loud.getBounds());

    // The tone changes the picture in the waveform lanes and in the spectrogram.
    int changedTop = 0, changedBottom = 0;
    // The top third of the height counts as waveform and the rest as spectrogram. Looking at one
    // pixel in three across saves time, so a count of 1000 stands for roughly 3000 changed pixels.
    for (int y = 0; y < loud.getHeight(); ++y)
        for (int x = 0; x < loud.getWidth(); x += 3)
            if (loud.getPixelAt (x, y) != quiet.getPixelAt (x, y))
                (y < loud.getHeight() / 3 ? changedTop : changedBottom)++;
    // The regions are checked apart, so a change in one can't hide a blank other.
    EXPECT_GT (changedTop, 1000);
    EXPECT_GT (changedBottom, 1000);
}
