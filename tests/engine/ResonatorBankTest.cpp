// The six-voice bank as the render path drives it: chord pitches in the
// spectrum for every model, ring time against decay, lossless strings held in
// range, a failing voice reset alone, the pitch cap, the glide, the
// excitation low-pass and determinism.
#include "engine/resonators/ResonatorBank.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using vel::test::impulse;
using vel::test::magnitudeAt;
using vel::test::noise;
using vel::test::peakNear;

constexpr double kRate = 48000.0;
constexpr std::array<float, vel::kVoiceCount> kChord{ 48.0f, 55.0f, 60.0f, 64.0f, 67.0f, 72.0f };
const char* const kModelNames[] = { "strings", "pipes", "bars" };

double hzOf (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

double cents (double hz, double reference)
{
    return 1200.0 * std::log2 (hz / reference);
}

struct Bank
{
    std::unique_ptr<vel::ResonatorBank> bank = std::make_unique<vel::ResonatorBank>();
    std::vector<float> left, right; // the wet output of every run so far

    Bank (int model, float tone, float decay, float position, const std::array<float, vel::kVoiceCount>& notes = kChord)
    {
        bank->setControl (tone, decay, position, model);
        bank->resetVoices (model);
        for (size_t k = 0; k < notes.size(); ++k)
            bank->voices[k].note = bank->voices[k].targetNote = notes[k];
    }

    // Feeds the same signal to both channels, chunk by chunk.
    void run (const std::vector<float>& x, int chunk = vel::kChunk)
    {
        for (size_t offset = 0; offset < x.size(); offset += (size_t) chunk)
        {
            const int n = (int) std::min<size_t> ((size_t) chunk, x.size() - offset);
            std::array<float, vel::kChunk> wetL{}, wetR{};
            bank->process (x.data() + offset, x.data() + offset, wetL.data(), wetR.data(), n);
            left.insert (left.end(), wetL.begin(), wetL.begin() + n);
            right.insert (right.end(), wetR.begin(), wetR.begin() + n);
        }
    }

    void runSilence (int samples) { run (std::vector<float> ((size_t) samples, 0.0f)); }

    std::vector<float> mono (size_t from = 0) const
    {
        std::vector<float> m;
        for (size_t i = from; i < left.size(); ++i)
            m.push_back (left[i] + right[i]);
        return m;
    }
};

// Seconds from `from` until the 20 ms RMS of the mono output first falls
// 40 dB below its largest value after `from`.
double ringTime (const std::vector<float>& mono, size_t from)
{
    constexpr size_t kWindow = 960;
    std::vector<double> rms;
    for (size_t i = from; i + kWindow <= mono.size(); i += kWindow)
    {
        double sum = 0.0;
        for (size_t k = 0; k < kWindow; ++k)
            sum += (double) mono[i + k] * (double) mono[i + k];
        rms.push_back (std::sqrt (sum / kWindow));
    }
    const auto loudest = std::max_element (rms.begin(), rms.end());
    const auto quiet = std::find_if (loudest, rms.end(), [&] (double r) { return r < *loudest * 0.01; });
    if (quiet == rms.end())
        return std::numeric_limits<double>::infinity();
    return (double) (quiet - rms.begin()) * kWindow / kRate;
}

// Lets the voices' input gain rise before anything is measured.
constexpr int kSettle = 4800;

// ---------------------------------------------------------------------------
class BankModels : public ::testing::TestWithParam<int>
{
};

TEST_P (BankModels, ImpulseRingsAtTheSixChordPitches)
{
    const int model = GetParam();
    Bank b (model, 0.7f, 0.6f, 0.3f);
    b.runSilence (kSettle);
    b.run (impulse (48000));
    const auto v = b.mono (kSettle);

    for (const float note : kChord)
    {
        const double hz = hzOf (note);
        const double found = peakNear (v, hz, 40.0);
        const double off = cents (found, hz);
        EXPECT_LT (std::abs (off), 6.0) << kModelNames[model] << ": note " << note << " peaks at " << found << " Hz, "
                                        << off << " cents from " << hz << " Hz";

        // A peak, not a slope: a quarter tone either side is well below it.
        const double at = magnitudeAt (v, found);
        for (const double side : { -50.0, 50.0 })
        {
            const double there = magnitudeAt (v, hz * std::pow (2.0, side / 1200.0));
            EXPECT_GT (at, 3.0 * there) << kModelNames[model] << ": note " << note << ", " << side
                                        << " cents: " << there << " against " << at << " at the peak";
        }
    }
}

TEST_P (BankModels, RingTimeGrowsWithDecay)
{
    const int model = GetParam();
    const float decays[] = { 0.2f, 0.35f, 0.5f, 0.65f };
    std::vector<double> times;
    for (const float decay : decays)
    {
        Bank b (model, 0.7f, decay, 0.3f);
        b.runSilence (kSettle);
        b.run (noise (2400, 3u, 0.3f));
        b.runSilence (12 * 48000);
        times.push_back (ringTime (b.mono(), kSettle + 2400));
    }

    std::ostringstream report;
    for (size_t i = 0; i < times.size(); ++i)
        report << " decay " << decays[i] << ": " << times[i] << " s;";
    const std::string figures = report.str();
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GT (times[i], times[i - 1] * 1.2) << kModelNames[model] << " ring times (-40 dB):" << figures;
    EXPECT_TRUE (std::isfinite (times.back())) << kModelNames[model] << " ring times (-40 dB):" << figures;
}

TEST_P (BankModels, SameInputFromAFreshBankGivesTheSameOutput)
{
    const int model = GetParam();
    const auto x = noise (24000, 11u, 0.5f);
    Bank first (model, 0.6f, 0.7f, 0.4f);
    Bank second (model, 0.6f, 0.7f, 0.4f);
    first.run (x);
    second.run (x);
    ASSERT_EQ (first.left.size(), x.size());
    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);
    EXPECT_GT (*std::max_element (first.left.begin(), first.left.end()), 0.0f);
}

TEST_P (BankModels, NotesAboveTheTopAreCappedAt045)
{
    // 0.45 cycles per sample is 21.6 kHz, a little below note 136.5: notes
    // 137 and 140 both play at the cap, note 120 (0.17) does not.
    const int model = GetParam();
    auto play = [model] (float note)
    {
        std::array<float, vel::kVoiceCount> notes;
        notes.fill (note);
        Bank b (model, 0.8f, 0.5f, 0.4f, notes);
        b.run (noise (4800, 21u, 0.5f));
        return b.left;
    };
    const auto capped = play (137.0f);
    const auto higher = play (140.0f);
    const auto below = play (120.0f);
    EXPECT_GT (*std::max_element (capped.begin(), capped.end()), 0.0f) << kModelNames[model];
    EXPECT_EQ (capped, higher) << kModelNames[model];
    EXPECT_NE (capped, below) << kModelNames[model];
}

INSTANTIATE_TEST_SUITE_P (Models, BankModels, ::testing::Values (0, 1, 2),
                          [] (const auto& test) { return std::string (kModelNames[test.param]); });

// ---------------------------------------------------------------------------
TEST (BankStrings, LosslessAtFullDecaySustainsWithinTheSaturationBound)
{
    // At decay 1 the loop has no loss, so two seconds of noise keep adding
    // energy; the saturation must hold the output within its bound: the soft
    // clip y (27 + y^2) / (27 + 9 y^2) reaches 1 only at y = 3, and the
    // envelope keeps y near 0.8 / 1.4 once the level is above 1.
    Bank b (0, 0.7f, 1.0f, 0.3f);
    b.run (noise (2 * 48000, 5u, 0.5f));
    const size_t stopped = b.left.size();
    b.runSilence (6 * 48000);

    float largest = 0.0f;
    for (size_t i = 0; i < b.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (b.left[i]) && std::isfinite (b.right[i])) << "sample " << i;
        largest = std::max ({ largest, std::abs (b.left[i]), std::abs (b.right[i]) });
    }
    EXPECT_LT (largest, 1.0f);

    auto rms = [&] (size_t from, size_t count)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + count; ++i)
            sum += (double) b.left[i] * (double) b.left[i] + (double) b.right[i] * (double) b.right[i];
        return std::sqrt (sum / (double) count);
    };
    const double early = rms (stopped, 48000);
    const double late = rms (b.left.size() - 48000, 48000);
    EXPECT_GT (late, 0.5 * early) << "after the input stopped: " << early << " RMS, five seconds later " << late;
    EXPECT_GT (early, 0.05);
    for (size_t k = 0; k < vel::kVoiceCount; ++k)
        EXPECT_GT (b.bank->voices[k].peak, 0.0f) << "voice " << k;
}

// ---------------------------------------------------------------------------
class BankModalFailure : public ::testing::TestWithParam<int>
{
};

TEST_P (BankModalFailure, NonFiniteVoiceResetsAloneWhileTheOthersRingOn)
{
    // Two banks ring the same way from states set directly, with no input at
    // all. In one, voice 2's state turns NaN; in the other, voice 2 is
    // re-initialised by hand. The first must reset voice 2 and add nothing of
    // it, so both then play exactly the same: the five other voices.
    const int model = GetParam();
    Bank failing (model, 0.6f, 0.7f, 0.4f);
    Bank reference (model, 0.6f, 0.7f, 0.4f);
    for (auto* b : { &failing, &reference })
        for (auto& voice : b->bank->voices)
            voice.resonator.filters.state1[0] = 0.2f;
    failing.runSilence (2400);
    reference.runSilence (2400);
    ASSERT_EQ (failing.left, reference.left);

    failing.bank->voices[2].resonator.filters.state1[0] = std::numeric_limits<float>::quiet_NaN();
    reference.bank->voices[2].resonator.init();
    reference.bank->voices[2].resonator.resolution = 24;

    failing.runSilence (vel::kChunk);
    const auto& reset = failing.bank->voices[2];
    EXPECT_EQ (reset.peak, 0.0f);
    EXPECT_EQ (reset.resonator.resolution, 24);
    EXPECT_FLOAT_EQ (reset.resonator.frequency, 220.0f / 48000.0f);
    EXPECT_EQ (reset.resonator.filter (0).state1, 0.0f);

    failing.runSilence (24000 - vel::kChunk);
    reference.runSilence (24000);
    EXPECT_EQ (failing.left, reference.left);
    EXPECT_EQ (failing.right, reference.right);

    for (size_t k = 0; k < vel::kVoiceCount; ++k)
    {
        if (k == 2)
            EXPECT_EQ (failing.bank->voices[k].peak, 0.0f);
        else
            EXPECT_GT (failing.bank->voices[k].peak, 1e-3f) << "voice " << k;
    }
}

TEST_P (BankModalFailure, OneNonFiniteInputSampleDoesNotSilenceTheBankForGood)
{
    const int model = GetParam();
    Bank b (model, 0.6f, 0.6f, 0.4f);
    b.runSilence (kSettle);
    auto x = impulse (2400);
    x[0] = std::numeric_limits<float>::quiet_NaN();
    b.run (x);
    const size_t later = b.left.size();
    b.run (impulse (24000));

    for (const float v : b.left)
        ASSERT_TRUE (std::isfinite (v));
    float ringing = 0.0f;
    for (size_t i = later; i < b.left.size(); ++i)
        ringing = std::max (ringing, std::abs (b.left[i]));
    EXPECT_GT (ringing, 1e-3f) << "an impulse after the bad sample still rings";
}

INSTANTIATE_TEST_SUITE_P (Models, BankModalFailure, ::testing::Values (1, 2),
                          [] (const auto& test) { return std::string (kModelNames[test.param]); });

// ---------------------------------------------------------------------------
TEST (BankGlide, NotesGlideOncePerChunkWithA30msTimeConstant)
{
    // After 30 ms the remaining distance is close to 1/e, whatever the
    // chunk size (the glide is applied once per chunk).
    for (const int chunk : { 24, 8, 1 })
    {
        Bank b (1, 0.6f, 0.6f, 0.4f);
        for (auto& voice : b.bank->voices)
            voice.targetNote = voice.note + 12.0f;
        b.run (std::vector<float> (1440, 0.0f), chunk);

        for (size_t k = 0; k < vel::kVoiceCount; ++k)
        {
            const auto& voice = b.bank->voices[k];
            const double remaining = (double) (voice.targetNote - voice.note) / 12.0;
            EXPECT_NEAR (remaining, std::exp (-1.0), 0.01) << "chunk " << chunk << ", voice " << k;
        }
    }
}

TEST (BankGlide, ModelSwitchKeepsNotesAndInputGainButClearsMeters)
{
    Bank b (2, 0.6f, 0.6f, 0.4f);
    for (auto& voice : b.bank->voices)
        voice.targetNote = 40.0f;
    b.run (noise (2400, 9u, 0.3f));

    std::array<float, vel::kVoiceCount> notes, gains;
    for (size_t k = 0; k < vel::kVoiceCount; ++k)
    {
        notes[k] = b.bank->voices[k].note;
        gains[k] = b.bank->voices[k].inputGain;
        ASSERT_GT (b.bank->voices[k].peak, 0.0f);
    }
    b.bank->resetVoices (0);
    for (size_t k = 0; k < vel::kVoiceCount; ++k)
    {
        EXPECT_EQ (b.bank->voices[k].note, notes[k]);
        EXPECT_EQ (b.bank->voices[k].inputGain, gains[k]);
        EXPECT_EQ (b.bank->voices[k].peak, 0.0f);
    }
}

// ---------------------------------------------------------------------------
TEST (BankVoices, EachVoiceRampsItsOwnInput)
{
    // Voices normally share one input ramp; a voice whose gain has not risen
    // yet must still get its own, quieter input while the others are
    // untouched. The meters show each voice's output before it is summed.
    for (const int model : { 0, 1, 2 })
    {
        Bank even (model, 0.7f, 0.6f, 0.4f);
        Bank late (model, 0.7f, 0.6f, 0.4f);
        for (auto* b : { &even, &late })
            for (auto& voice : b->bank->voices)
                voice.inputGain = 1.0f;
        late.bank->voices[3].inputGain = 0.0f;

        const auto x = noise (96, 13u, 0.5f);
        even.run (x);
        late.run (x);
        for (size_t k = 0; k < vel::kVoiceCount; ++k)
        {
            if (k == 3)
                EXPECT_LT (late.bank->voices[k].peak, 0.5f * even.bank->voices[k].peak)
                    << kModelNames[model] << ": " << late.bank->voices[k].peak << " against "
                    << even.bank->voices[k].peak;
            else
                EXPECT_EQ (late.bank->voices[k].peak, even.bank->voices[k].peak)
                    << kModelNames[model] << ", voice " << k;
        }
        EXPECT_GT (even.bank->voices[3].peak, 0.0f);
    }
}

// ---------------------------------------------------------------------------
TEST (BankExcitation, LowPassCutoffFollowsTone)
{
    // Cutoff 0.4 * 2^((tone (2 - tone) - 1) * 9) cycles per sample; with
    // r = 1.25 the low-pass gain at its cutoff is 1/r = 0.8.
    for (const float tone : { 0.0f, 0.25f, 0.5f })
    {
        vel::ResonatorBank bank;
        bank.setControl (tone, 0.5f, 0.5f, 1);
        const double t = tone;
        const double cutoff = 0.4 * std::pow (2.0, (t * (2.0 - t) - 1.0) * 9.0);

        auto gainAt = [&] (double f)
        {
            dsplib::TwoPoleFilter filter = bank.excitationFilter();
            const int settle = (int) (8.0 / f);
            double peak = 0.0;
            for (int i = 0; i < settle + (int) (2.0 / f); ++i)
            {
                const float y = filter.step ((float) std::sin (2.0 * std::numbers::pi * f * i)).lp;
                if (i > settle)
                    peak = std::max (peak, (double) std::abs (y));
            }
            return peak;
        };
        EXPECT_NEAR (gainAt (cutoff), 0.8, 0.01) << "tone " << tone << ", cutoff " << cutoff * kRate << " Hz";
        EXPECT_NEAR (gainAt (cutoff / 20.0), 1.0, 0.01) << "tone " << tone;
        EXPECT_LT (gainAt (std::min (cutoff * 4.0, 0.45)), 0.1) << "tone " << tone;
    }
}
} // namespace

// ---------------------------------------------------------------------------
namespace
{
class BankVectorPaths : public ::testing::TestWithParam<int>
{
protected:
    void TearDown() override { vel::ResonatorBank::useWideVectors (true); }
};

TEST_P (BankVectorPaths, WideAndNarrowChunksGiveTheSameOutputBitForBit)
{
    // Chunk lengths 1 .. 24 in turn reach every partial last vector; loud
    // noise keeps the saturation envelope rising and falling; one NaN input
    // sample sends every voice through the reset path.
    if (! vel::ResonatorBank::useWideVectors (true))
        GTEST_SKIP() << "no AVX on this processor";
    const int model = GetParam();
    auto x = noise (9000, 29u, 3.0f);
    x[5000] = std::numeric_limits<float>::quiet_NaN();

    const auto render = [&] (bool wide)
    {
        vel::ResonatorBank::useWideVectors (wide);
        Bank b (model, 0.8f, 0.9f, 0.3f);
        std::vector<float> trace;
        int chunk = 1;
        for (size_t offset = 0; offset < x.size(); offset += (size_t) chunk, chunk = chunk % vel::kChunk + 1)
        {
            const int n = (int) std::min<size_t> ((size_t) chunk, x.size() - offset);
            // The bank adds to what the buffers hold, and past n it must
            // leave them alone.
            std::array<float, vel::kChunk> wetL, wetR;
            wetL.fill (0.25f);
            wetR.fill (-0.125f);
            b.bank->process (x.data() + offset, x.data() + offset, wetL.data(), wetR.data(), n);
            trace.insert (trace.end(), wetL.begin(), wetL.end());
            trace.insert (trace.end(), wetR.begin(), wetR.end());
            trace.push_back (b.bank->saturationEnvelope());
            for (const auto& voice : b.bank->voices)
                trace.push_back (voice.peak);
        }
        return trace;
    };

    const auto wide = render (true);
    const auto narrow = render (false);
    ASSERT_EQ (wide.size(), narrow.size());
    for (size_t i = 0; i < wide.size(); ++i)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (wide[i]), std::bit_cast<std::uint32_t> (narrow[i])) << "value " << i;
}

INSTANTIATE_TEST_SUITE_P (Models, BankVectorPaths, ::testing::Values (0, 1, 2),
                          [] (const auto& test) { return std::string (kModelNames[test.param]); });
} // namespace
