// The same sound at every block size: one signal rendered with blocks that do
// and do not divide the processor's 64-sample control chunk, each voice's
// pitch and level measured in the output against the 512-sample render.
#include "RenderTestSupport.h"

#include "core/PluginProcessor.h"

#include <complex>
#include <numbers>

using namespace vel::render::testing;

namespace
{
constexpr double kRate = 48000.0;
// The input's bursts come after the voices' glides from their first note have
// settled (the glide's shape over a chunk follows the chunk length, as its
// filters' coefficients do) and stop before the span that is measured, where
// only the ringing voices and the reverb are left.
constexpr double kBurstsFrom = 0.5;
constexpr double kBurstsTo = 0.9;
constexpr double kFrom = 1.5;
constexpr double kTo = 5.5;

// The six voices' notes once their glides have settled, from the engine.
std::array<double, 6> voiceFrequencies (const juce::StringArray& settings)
{
    VelmoraProcessor processor;
    for (int i = 0; i + 1 < settings.size(); i += 2)
    {
        const auto id = settings[i + 1].upToFirstOccurrenceOf ("=", false, false);
        auto* parameter = processor.getParameters().getParameter (id);
        parameter->setValueNotifyingHost (
            parameter->getValueForText (settings[i + 1].fromFirstOccurrenceOf ("=", false, false)));
    }
    processor.setPlayConfigDetails (2, 2, kRate, 512);
    processor.prepareToPlay (kRate, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 200; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
    }
    std::array<double, 6> hz{};
    for (size_t v = 0; v < hz.size(); ++v)
        hz[v] = 440.0 * std::pow (2.0, ((double) processor.getMeters().voiceNote[v].get() - 69.0) / 12.0);
    return hz;
}

// Hann-windowed magnitude of both channels' sum at hz over [kFrom, kTo).
double magnitudeAt (const juce::AudioBuffer<float>& audio, double hz)
{
    const int first = (int) (kFrom * kRate), last = (int) (kTo * kRate);
    std::complex<double> sum;
    const auto step = std::polar (1.0, -2.0 * std::numbers::pi * hz / kRate);
    auto phasor = std::polar (1.0, -2.0 * std::numbers::pi * hz * first / kRate);
    for (int j = first; j < last; ++j)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (j - first) / (last - first));
        sum += w * ((double) audio.getSample (0, j) + (double) audio.getSample (1, j)) * phasor;
        phasor *= step;
    }
    return std::abs (sum);
}

struct Peak
{
    double hz;
    double db;
};

// The spectral peak near `guess` (within 2 Hz), found by golden-section
// search on the windowed magnitude.
Peak peakNear (const juce::AudioBuffer<float>& audio, double guess)
{
    double low = guess - 2.0, high = guess + 2.0;
    const double ratio = (std::sqrt (5.0) - 1.0) / 2.0;
    double a = high - ratio * (high - low), b = low + ratio * (high - low);
    double fa = magnitudeAt (audio, a), fb = magnitudeAt (audio, b);
    while (high - low > 1.0e-5)
    {
        if (fa > fb)
        {
            high = b;
            b = a;
            fb = fa;
            a = high - ratio * (high - low);
            fa = magnitudeAt (audio, a);
        }
        else
        {
            low = a;
            a = b;
            fa = fb;
            b = low + ratio * (high - low);
            fb = magnitudeAt (audio, b);
        }
    }
    const double hz = 0.5 * (low + high);
    return { hz, 20.0 * std::log10 (magnitudeAt (audio, hz)) };
}

juce::AudioBuffer<float> renderAtBlock (const juce::File& in, const ScratchFolder& folder, int block,
                                        const juce::StringArray& settings)
{
    const auto out = folder.file ("block" + juce::String (block) + ".wav");
    juce::StringArray arguments{ "--quiet", "--tail", "5", "--block", juce::String (block) };
    arguments.addArray (settings);
    const auto run = runRender (withFiles (arguments, in, out));
    EXPECT_EQ (run.exitCode, 0) << run.errors;
    return readAudio (out).samples;
}
} // namespace

struct BlockCase
{
    const char* name;
    std::vector<const char*> settings;
};

static void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlockSizes : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P (BlockSizes, EveryVoiceKeepsItsPitchAndLevel)
{
    juce::StringArray settings;
    for (const char* s : GetParam().settings)
        settings.add (s);

    ScratchFolder folder;
    const auto in = folder.file ("in.wav");
    auto input = percussiveInput (kRate, 2, 1.0);
    for (int c = 0; c < 2; ++c)
    {
        input.clear (c, 0, (int) (kBurstsFrom * kRate));
        input.clear (c, (int) (kBurstsTo * kRate), input.getNumSamples() - (int) (kBurstsTo * kRate));
    }
    writeAudio (in, input, kRate);

    const auto voices = voiceFrequencies (settings);
    const auto reference = renderAtBlock (in, folder, 512, settings);
    std::array<Peak, 6> expected{};
    for (size_t v = 0; v < voices.size(); ++v)
        expected[v] = peakNear (reference, voices[v]);

    for (const int block : { 1, 2, 7, 63, 100, 1000 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        const auto rendered = renderAtBlock (in, folder, block, settings);
        ASSERT_EQ (rendered.getNumSamples(), reference.getNumSamples());
        for (size_t v = 0; v < voices.size(); ++v)
        {
            const auto peak = peakNear (rendered, voices[v]);
            const double cents = 1200.0 * std::log2 (peak.hz / expected[v].hz);
            EXPECT_NEAR (cents, 0.0, 0.05) << "voice " << v << " at " << expected[v].hz << " Hz";
            EXPECT_NEAR (peak.db, expected[v].db, 0.1) << "voice " << v << " at " << expected[v].hz << " Hz";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Models, BlockSizes,
    ::testing::Values (BlockCase{ "stringsHigh", { "--set", "voicing=high" } },
                       BlockCase{ "pipes", { "--set", "model=pipes" } }, BlockCase{ "defaults", {} },
                       BlockCase{ "barsSpread", { "--set", "model=bars", "--set", "voicing=spread" } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
