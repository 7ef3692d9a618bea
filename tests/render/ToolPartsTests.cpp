// velmora-render's parts called directly: reading parameter values from
// text, the command line, the resampler's alignment, the FFT and the
// spectrogram behind the pictures.
#include "core/ParamTextReading.h"
#include "core/PluginProcessor.h"
#include "render/Fft.h"
#include "render/Options.h"
#include "render/ParameterValues.h"
#include "render/Picture.h"
#include "render/Resample.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <complex>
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
    bool inWord = false;
    for (const char* c = text; *c != '\0'; ++c)
    {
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
    const char* id;
    const char* text;
    std::optional<float> plain; // nullopt: refused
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

TEST_P (ParameterText, ReadsPlainUnitsAndAppliesThem)
{
    const auto& c = GetParam();
    VelmoraProcessor processor;
    render::ParameterSetting setting;
    const auto result =
        render::parseSetting (processor.getParameters(), c.id, juce::String::fromUTF8 (c.text), setting);

    if (! c.plain.has_value())
    {
        EXPECT_TRUE (result.failed()) << c.id << "=" << c.text << " was read as " << setting.plainValue;
        return;
    }

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_FLOAT_EQ (setting.plainValue, *c.plain);
    EXPECT_EQ (setting.warning.isNotEmpty(), c.clamped) << setting.warning;

    // Applied through the normalised value, it reads back in plain units (the
    // volume range is skewed, so this checks the conversion too).
    render::applySetting (setting);
    auto* parameter = processor.getParameters().getParameter (c.id);
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), *c.plain, 1.0e-4f);
}

// Values as the parameters' texts show them, typed back: with and without the
// unit, in any case; words of the texts; clamping; and what is refused.
INSTANTIATE_TEST_SUITE_P (
    Values, ParameterText,
    ::testing::Values (
        ValueCase{ "tone", "64", 0.64f }, ValueCase{ "tone", "64%", 0.64f }, ValueCase{ "tone", " 64 % ", 0.64f },
        ValueCase{ "tone", "150", 1.0f, true }, ValueCase{ "decay", "90", 0.9f }, ValueCase{ "decay", "off", 0.0f },
        ValueCase{ "decay", "OFF", 0.0f }, ValueCase{ "decay", "inf", 1.0f },
        ValueCase{ "decay", "\xe2\x88\x9e", 1.0f }, ValueCase{ "reverbTime", "inf", 1.0f },
        ValueCase{ "volume", "-6", -6.0f }, ValueCase{ "volume", "-6dB", -6.0f }, ValueCase{ "volume", "-6 DB", -6.0f },
        ValueCase{ "volume", "-12.0 db", -12.0f }, ValueCase{ "volume", "+3.5", 3.5f },
        ValueCase{ "volume", "+3.5 drive", 3.5f }, ValueCase{ "volume", "12", 6.0f, true },
        ValueCase{ "volume", "-80 db", -36.0f, true }, ValueCase{ "tzRate", "2.8hz", 0.4979181f },
        ValueCase{ "tzRate", "32 Hz", 1.0f }, ValueCase{ "tzRate", "0.25", 0.0f },
        ValueCase{ "tzRate", "100 hz", 1.0f, true }, ValueCase{ "inFilter", "off", 0.0f },
        ValueCase{ "inFilter", "hp 2.0 khz", 1.0f }, ValueCase{ "inFilter", "HP 200 Hz", 0.5f },
        ValueCase{ "inFilter", "lp 400 hz", -1.0f }, ValueCase{ "inFilter", "lp 100 hz", -1.0f, true },
        ValueCase{ "tzGrain", "smooth 0.10 s", 0.5f }, ValueCase{ "tzGrain", "plucky 3.0 s", 0.0f },
        ValueCase{ "tzGrain", "smooth 3000 ms", 1.0f }, ValueCase{ "lpDirection", "rev", 0.0f },
        ValueCase{ "lpSpeed", "2.00x", 1.0f }, ValueCase{ "lpSpeed", "1", 0.5f }, ValueCase{ "rhTempo", "host", 0.0f },
        ValueCase{ "rhTempo", "220 bpm", 1.0f }, ValueCase{ "rhTempo", "30 bpm", 0.01f, true },
        ValueCase{ "shRate", "still", 0.5f }, ValueCase{ "shRate", "up 3.0 hz", 1.0f },
        ValueCase{ "shRate", "down 3 hz", 0.0f }, ValueCase{ "shRate", "-3", 0.0f },
        ValueCase{ "lfo1Morph", "noise", 1.0f }, ValueCase{ "lfo1Morph", "Sine", 0.0f },
        ValueCase{ "lfo2Rate", "200 hz", 1.0f }, ValueCase{ "lfo2Rate", "0.02", 0.0f },
        ValueCase{ "lfo1Depth", "-100", -1.0f }, ValueCase{ "lfo1Depth", "-200", -1.0f, true },
        ValueCase{ "model", "pipes", 1.0f }, ValueCase{ "model", "BARS", 2.0f }, ValueCase{ "model", "1", 1.0f },
        ValueCase{ "model", "9", 2.0f, true }, ValueCase{ "model", "-1", 0.0f, true },
        ValueCase{ "chord", "minor 9", 10.0f }, ValueCase{ "chord", "6/9", 11.0f },
        ValueCase{ "voicing", "1st inv", 2.0f }, ValueCase{ "rhPattern", "boom bap", 3.0f },
        ValueCase{ "root", "-5", -5.0f }, ValueCase{ "root", "C3", -12.0f }, ValueCase{ "root", "g4", 7.0f },
        ValueCase{ "root", "C#4", 1.0f }, ValueCase{ "root", "C9", 12.0f, true },
        ValueCase{ "root", "40", 12.0f, true }, ValueCase{ "limit", "off", 0.0f }, ValueCase{ "limit", "TRUE", 1.0f },
        ValueCase{ "touchOn", "1", 1.0f }, ValueCase{ "touchOn", "on", 1.0f },
        ValueCase{ "decay", "abc", std::nullopt }, ValueCase{ "decay", "long", std::nullopt },
        ValueCase{ "tone", "64x", std::nullopt }, ValueCase{ "decay", "nan", std::nullopt },
        ValueCase{ "decay", "", std::nullopt }, ValueCase{ "volume", "-6 hz", std::nullopt },
        ValueCase{ "tzRate", "fast", std::nullopt }, ValueCase{ "tzGrain", "0.2", std::nullopt },
        ValueCase{ "inFilter", "500", std::nullopt }, ValueCase{ "lfo1Morph", "wobble", std::nullopt },
        ValueCase{ "model", "flute", std::nullopt }, ValueCase{ "model", "1.5", std::nullopt },
        ValueCase{ "root", "1.5", std::nullopt }, ValueCase{ "root", "H2", std::nullopt },
        ValueCase{ "limit", "maybe", std::nullopt }, ValueCase{ "limit", "2", std::nullopt },
        ValueCase{ "Decay", "0.5", std::nullopt }, ValueCase{ "sparkle", "1", std::nullopt }),
    [] (const ::testing::TestParamInfo<ValueCase>& testInfo)
    {
        std::string name = testInfo.param.id;
        appendWords (name, *testInfo.param.text == '\0' ? "empty" : testInfo.param.text);
        return name + "_" + std::to_string (testInfo.index);
    });

// What a host shows can be typed back: for every parameter with a text
// reader, the text of a value, read through the parameter as a host reads a
// typed value, gives back that text, or at the few values where the text
// changes form ("lp 1000 hz" is 1.0 khz once read) a text that reads as the
// same value. Either way the value read lies within the text's resolution
// (coarsest: the shape names, 1/17 of the range apart, and grain rates
// under 1 hz, shown to 0.1 hz); "fwd" and "rev" name halves of the range.
TEST (ParameterText, EveryShownTextReadsBack)
{
    VelmoraProcessor processor;
    int changedForm = 0;
    for (auto* parameter : processor.getParameters().processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        if (! vel::params::hasValueTextReader (id.toRawUTF8()))
            continue;
        for (int step = 0; step <= 200; ++step)
        {
            const float normalised = (float) step / 200.0f;
            const auto shown = ranged->getText (normalised, 64);
            const float read = ranged->getValueForText (shown);
            const auto typedBack = ranged->getText (read, 64);
            if (id != "lpDirection")
            {
                EXPECT_NEAR (read, normalised, 0.04f) << id << " '" << shown << "'";
            }
            if (typedBack != shown)
            {
                ++changedForm;
                EXPECT_FLOAT_EQ (ranged->getValueForText (typedBack), read)
                    << id << ": '" << shown << "' reads back as '" << typedBack << "'";
            }
        }
    }
    EXPECT_LT (changedForm, 40) << "texts that changed form when typed back";
}

TEST (ParameterText, RefusalShowsAnAcceptedExample)
{
    VelmoraProcessor processor;
    for (const char* id : { "tzGrain", "inFilter", "tone", "root" })
    {
        render::ParameterSetting setting;
        const auto result = render::parseSetting (processor.getParameters(), id, "wobbly", setting);
        ASSERT_TRUE (result.failed()) << id;
        const auto example = vel::params::valueTextExamples (id);
        EXPECT_TRUE (result.getErrorMessage().contains (example)) << result.getErrorMessage();

        // The first example given is itself accepted.
        const auto first =
            example.upToFirstOccurrenceOf (",", false, false).upToFirstOccurrenceOf (" or ", false, false);
        EXPECT_TRUE (render::parseSetting (processor.getParameters(), id, first, setting).wasOk())
            << id << "=" << first;
    }
}

//==============================================================================
struct CommandCase
{
    std::vector<const char*> arguments;
    bool accepted;
};

static void PrintTo (const CommandCase& c, std::ostream* os)
{
    for (const char* argument : c.arguments)
        *os << argument << ' ';
    *os << (c.accepted ? "(accepted)" : "(refused)");
}

class CommandLine : public ::testing::TestWithParam<CommandCase>
{
};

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

INSTANTIATE_TEST_SUITE_P (
    Arguments, CommandLine,
    ::testing::Values (CommandCase{ { "in.wav", "out.wav" }, true },
                       CommandCase{ { "--rate=44100", "--block", "64", "in.wav", "out.flac" }, true },
                       CommandCase{ { "--set", "chord=minor 9", "--set=decay=0.5", "in.wav", "out.wav" }, true },
                       CommandCase{ { "--demo", "folder" }, true }, CommandCase{ { "--help" }, true },
                       CommandCase{ { "--tail", "auto", "in.wav", "out.wav" }, true },
                       CommandCase{ { "--tail=AUTO", "in.wav", "out.wav" }, true },
                       CommandCase{ { "--tail", "3600", "in.wav", "out.wav" }, true },
                       CommandCase{ { "--tail", "soon", "in.wav", "out.wav" }, false },
                       CommandCase{ { "--tail", "3601", "in.wav", "out.wav" }, false },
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
        std::string name = testInfo.param.accepted ? "accepts" : "refuses";
        for (const char* argument : testInfo.param.arguments)
            appendWords (name, argument);
        return name;
    });

TEST (CommandLine, KeepsSettingsInOrderAndReadsNumbers)
{
    render::Options options;
    ASSERT_TRUE (render::parseOptions ({ "--program", "dallas", "--set", "decay=0.2", "--set", "decay = 0.3", "--rate",
                                         "44100", "--tail=2.5", "--bpm", "90", "--quiet", "a.wav", "b.wav" },
                                       options)
                     .wasOk());
    EXPECT_EQ (options.program, "dallas");
    ASSERT_EQ (options.settings.size(), 2u);
    EXPECT_EQ (options.settings[1].first, "decay");
    EXPECT_EQ (options.settings[1].second, "0.3");
    EXPECT_EQ (options.rate.value_or (0.0), 44100.0);
    EXPECT_FALSE (options.tail.automatic);
    EXPECT_EQ (options.tail.seconds, 2.5);
    EXPECT_EQ (options.bpm, 90.0);
    EXPECT_TRUE (options.quiet);
    EXPECT_EQ (options.input, "a.wav");

    render::Options defaults;
    ASSERT_TRUE (render::parseOptions ({ "a.wav", "b.wav" }, defaults).wasOk());
    EXPECT_TRUE (defaults.tail.automatic);
    EXPECT_EQ (options.output, "b.wav");
}

//==============================================================================
struct RateCase
{
    double from;
    double to;
    double hz;
};

static void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << c.from << " -> " << c.to << " Hz with a tone at " << c.hz << " Hz";
}

class Resampling : public ::testing::TestWithParam<RateCase>
{
};

// Hann-windowed projection of samples [first, last) onto frequency hz.
static double powerAt (const juce::AudioBuffer<float>& audio, double rate, double hz, int first, int last)
{
    std::complex<double> sum;
    for (int j = first; j < last; ++j)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (j - first) / (last - first));
        sum += w * (double) audio.getSample (0, j) * std::polar (1.0, -2.0 * std::numbers::pi * hz * j / rate);
    }
    return std::norm (sum);
}

// A tone in the pass band comes out in place (a one-sample shift would leave
// about -20 dB), at its level, with its image (from - hz, going up) below
// -90 dB; a tone above the lower Nyquist frequency does not come out at all
// (the old interpolator folded 15 kHz at 22.05 kHz down to 7050 Hz at almost
// full level).
TEST_P (Resampling, PassBandKeptAndAliasesRemoved)
{
    const auto& c = GetParam();
    const int n = (int) c.from; // one second
    const double amplitude = 0.25;
    juce::AudioBuffer<float> input (1, n);
    for (int i = 0; i < n; ++i)
        input.setSample (0, i, (float) (amplitude * std::sin (2.0 * std::numbers::pi * c.hz * i / c.from)));

    const auto output = render::resample (input, c.from, c.to);
    ASSERT_EQ (output.getNumSamples(), (int) std::llround (n * c.to / c.from));

    const bool passes = c.hz < 0.5 * std::min (c.from, c.to);
    const int first = (int) (0.1 * c.to), last = (int) (0.9 * c.to);
    double error = 0.0, ideal = 0.0, power = 0.0;
    for (int j = first; j < last; ++j)
    {
        const double sine = amplitude * std::sin (2.0 * std::numbers::pi * c.hz * j / c.to);
        const double sample = output.getSample (0, j);
        error += (sample - sine) * (sample - sine);
        ideal += sine * sine;
        power += sample * sample;
    }

    if (! passes)
    {
        EXPECT_LT (10.0 * std::log10 (power / ideal), -90.0) << "what is left of the tone, in dB";
        return;
    }
    EXPECT_NEAR (10.0 * std::log10 (power / ideal), 0.0, 0.1) << "level change in dB";
    // The filter's pass-band ripple (well under 0.01 dB) is all that is left.
    EXPECT_LT (10.0 * std::log10 (error / ideal), -60.0) << "residual against the ideal sine, in dB";
    if (c.to > c.from)
    {
        const double image = powerAt (output, c.to, c.from - c.hz, first, last);
        const double tone = powerAt (output, c.to, c.hz, first, last);
        EXPECT_LT (10.0 * std::log10 (image / tone), -90.0) << "image at " << c.from - c.hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, Resampling,
                          ::testing::Values (RateCase{ 44100.0, 48000.0, 1000.0 }, RateCase{ 48000.0, 44100.0, 1000.0 },
                                             RateCase{ 48000.0, 44100.0, 18000.0 },
                                             RateCase{ 96000.0, 48000.0, 2000.0 }, RateCase{ 22050.0, 48000.0, 440.0 },
                                             RateCase{ 22050.0, 48000.0, 9000.0 }, RateCase{ 48000.0, 22050.0, 100.0 },
                                             RateCase{ 48000.0, 22050.0, 9000.0 },
                                             RateCase{ 48000.0, 22050.0, 15000.0 },
                                             RateCase{ 48000.0, 22050.0, 11500.0 },
                                             RateCase{ 96000.0, 44100.0, 30000.0 }),
                          [] (const ::testing::TestParamInfo<RateCase>& testInfo)
                          {
                              return "from" + std::to_string ((int) testInfo.param.from) + "_to"
                                     + std::to_string ((int) testInfo.param.to) + "_"
                                     + std::to_string ((int) testInfo.param.hz) + "Hz";
                          });

// Fed in pieces of any size, the stream converts to the same samples as in
// one go, so a render's block size cannot change its input.
TEST (Resampling, PiecesGiveTheSameStream)
{
    const double from = 44100.0, to = 48000.0;
    juce::AudioBuffer<float> input (2, 30000);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, random.nextFloat() - 0.5f);
    const auto whole = render::resample (input, from, to);

    render::Resampler resampler (from, to, 2);
    ASSERT_TRUE (resampler.isReady()) << resampler.error();
    juce::AudioBuffer<float> pieces (2, whole.getNumSamples() + 64);
    int fed = 0, done = 0;
    while (fed < input.getNumSamples())
    {
        const int size = std::min (1 + random.nextInt (3000), input.getNumSamples() - fed);
        const float* in[2] = { input.getReadPointer (0, fed), input.getReadPointer (1, fed) };
        resampler.push (in, size);
        fed += size;
        float* out[2] = { pieces.getWritePointer (0, done), pieces.getWritePointer (1, done) };
        done += resampler.pull (out, std::min (1 + random.nextInt (3000), pieces.getNumSamples() - done));
    }
    resampler.finish();
    float* out[2] = { pieces.getWritePointer (0, done), pieces.getWritePointer (1, done) };
    done += resampler.pull (out, pieces.getNumSamples() - done);

    ASSERT_GE (done, whole.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_EQ (pieces.getSample (c, i), whole.getSample (c, i)) << "channel " << c << " sample " << i;
}

//==============================================================================
class FftAgainstDft : public ::testing::TestWithParam<int>
{
};

TEST_P (FftAgainstDft, MatchesTheDefinition)
{
    const int order = GetParam();
    const render::Fft fft (order);
    const int n = fft.size();
    ASSERT_EQ (n, 1 << order);

    juce::Random random (order);
    std::vector<std::complex<float>> data ((size_t) n);
    for (auto& x : data)
        x = { random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f };
    const auto input = data;
    fft.forward (data.data());

    double worst = 0.0;
    for (int k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (int j = 0; j < n; ++j)
            sum += std::complex<double> (input[(size_t) j])
                   * std::polar (1.0, -2.0 * std::numbers::pi * (double) j * k / n);
        worst = std::max (worst, std::abs (sum - std::complex<double> (data[(size_t) k])));
    }
    // Float rounding grows with log2(n) passes over values of size ~sqrt(n).
    EXPECT_LT (worst, 1.0e-5 * std::sqrt ((double) n) * order) << "size " << n;
}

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

    const auto s = render::computeSpectrogram (audio, c.rate, 40, 400);
    const int column = 20;
    int peakRow = 0;
    for (int r = 0; r < s.rows; ++r)
        if (s.at (column, r) > s.at (column, peakRow))
            peakRow = r;

    // The tone shows where the axis puts its frequency, to within the FFT's
    // resolution (half a bin, or a row where rows are wider than bins)...
    const double rowHz = s.frequencyOf (std::max (0, peakRow - 1)) - s.frequencyOf (peakRow);
    EXPECT_NEAR (s.frequencyOf (peakRow), c.hz, std::max (s.binHz * 0.5, rowHz) + 0.1)
        << "peak row " << peakRow << ", bins of " << s.binHz << " Hz";
    // ...at the tone's level: 0.5 of full scale is -6 dB, less at most the
    // Hann window's 1.42 dB between bins.
    EXPECT_NEAR (s.at (column, peakRow), -6.02 - 0.71, 0.75);
    // And a decade away it is far below.
    const int farRow = (int) s.rowOf (c.hz > 1000.0 ? c.hz / 10.0 : c.hz * 10.0);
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
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    juce::AudioBuffer<float> tone (2, 48000);
    for (int i = 0; i < 48000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, 0.5f * (float) std::sin (2.0 * std::numbers::pi * 1000.0 * i / 48000.0));

    const auto quiet = render::drawPicture (silence, 48000.0, "silence");
    const auto loud = render::drawPicture (tone, 48000.0, "tone");
    ASSERT_TRUE (quiet.isValid() && loud.isValid());
    EXPECT_EQ (quiet.getBounds(), loud.getBounds());

    // The tone changes the picture in the waveform lanes and in the spectrogram.
    int changedTop = 0, changedBottom = 0;
    for (int y = 0; y < loud.getHeight(); ++y)
        for (int x = 0; x < loud.getWidth(); x += 3)
            if (loud.getPixelAt (x, y) != quiet.getPixelAt (x, y))
                (y < loud.getHeight() / 3 ? changedTop : changedBottom)++;
    EXPECT_GT (changedTop, 1000);
    EXPECT_GT (changedBottom, 1000);
}
