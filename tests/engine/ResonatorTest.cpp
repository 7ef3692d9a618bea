// reso::Resonator on its own: its starting record, the vector kernels against
// a plain transcription of the modal algorithm, the partials it rings at, how
// the position weights the modes, and the pinning of partials near Nyquist.
#include "engine/resonators/Resonator.h"
#include "engine/resonators/ResonatorKernels.h"

#include "engine/dsp/Tables.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using vel::test::magnitudeAt;
using vel::test::noise;

constexpr double kRate = 48000.0;

// The strongest partial within +-halfWidth Hz of hz.
double peakNear (const std::vector<float>& x, double hz, double halfWidth)
{
    return vel::test::peakNear (x, hz, 1200.0 * std::log2 (1.0 + halfWidth / hz), kRate, 50);
}

// A resonator set up as a voice of the bank would have it.
std::unique_ptr<reso::Resonator> makeResonator (float frequency, float structure, float brightness, float damping,
                                                float position, int resolution = 24)
{
    auto r = std::make_unique<reso::Resonator>();
    r->resolution = resolution;
    r->frequency = frequency;
    r->structure = structure;
    r->brightness = brightness;
    r->damping = damping;
    r->position = position;
    r->previousPosition = position;
    return r;
}

// out - aux of one resonator over a whole signal, in blocks of 24.
std::vector<float> ring (reso::Resonator& r, const std::vector<float>& x)
{
    std::vector<float> v (x.size());
    for (size_t offset = 0; offset < x.size(); offset += 24)
    {
        const int n = (int) std::min<size_t> (24, x.size() - offset);
        float out[24]{}, aux[24]{};
        r.process (x.data() + offset, out, aux, n);
        for (int i = 0; i < n; ++i)
            v[offset + (size_t) i] = out[i] - aux[i];
    }
    return v;
}

// The partial series in closed form: stretch grows by a stiffness that
// shrinks by 2 % per mode (structures with positive stiffness).
std::vector<double> partials (double f, double stiffness, int count)
{
    std::vector<double> p;
    double stretch = 1.0, s = stiffness;
    for (int i = 0; i < count; ++i)
    {
        p.push_back ((i + 1) * f * stretch);
        stretch += s;
        s *= 0.98;
    }
    return p;
}

double stiffnessOf (float structure)
{
    return reso::interpolate (reso::kStiffness, structure * 256.0f);
}

// ---------------------------------------------------------------------------
// The modal algorithm transcribed step by step, in float (how a plain
// implementation would run) and in double (the yardstick for both).
template <typename T>
struct ReferenceResonator
{
    struct Filter
    {
        T g, r, h, state1, state2;

        T bandPass (T x)
        {
            const T hp = (x - r * state1 - g * state1 - state2) * h;
            const T bp = g * hp + state1;
            state1 = g * hp + bp;
            const T lp = g * bp + state2;
            state2 = g * bp + lp;
            return bp;
        }
    };

    T frequency, structure, brightness, position, previousPosition, damping;
    int resolution;
    Filter filters[64];

    void copyFrom (const reso::Resonator& r)
    {
        frequency = r.frequency;
        structure = r.structure;
        brightness = r.brightness;
        position = r.position;
        previousPosition = r.previousPosition;
        damping = r.damping;
        resolution = r.resolution;
        for (int i = 0; i < 64; ++i)
        {
            const auto f = r.filter (i);
            filters[i] = { f.g, f.r, f.h, f.state1, f.state2 };
        }
    }

    void process (const float* x, T* out, T* aux, int n)
    {
        const T qDamp = structure * (T (2) - structure) * T (0.1);
        const T b = brightness * (T (1) - T (0.2) * std::pow (T (1) - structure, T (8)));
        T qLoss = b * (T (2) - b) * T (0.85) + T (0.15);
        T q = T (500) * T (reso::interpolate (reso::kFourDecades, (float) (damping * 256)));
        T stiffness = reso::interpolate (reso::kStiffness, (float) (structure * 256));
        T harmonic = frequency, stretch = 1;
        int modes = 0;
        for (int i = 0; i < std::min (resolution, 64); ++i)
        {
            T partial = harmonic * stretch;
            if (partial < T (0.49f))
                modes = i + 1;
            else
                partial = T (0.49f);
            const T g =
                partial * (T (3.14159265f) + partial * partial * (T (10.108047f) + T (55.787388f) * partial * partial));
            const T r = T (1) / (T (1) + partial * q);
            filters[i].g = g;
            filters[i].r = r;
            filters[i].h = T (1) / (T (1) + r * g + g * g);
            stretch += stiffness;
            stiffness *= stiffness < 0 ? T (0.93f) : T (0.98f);
            qLoss += qDamp * (T (1) - qLoss);
            harmonic += frequency;
            q *= qLoss;
        }

        const T step = (position - previousPosition) / T (n);
        T p = previousPosition;
        for (int s = 0; s < n; ++s)
        {
            p += step;
            T u = p - T (0.25), sign = -16;
            if (u < 0)
            {
                u = -u;
                sign = 16;
            }
            else if (u > T (0.5))
            {
                u -= T (0.5);
                sign = 16;
            }
            const T coeff = sign * u * (T (1) - T (2) * u);
            T y1 = coeff / T (4), y0 = T (0.5);
            const T input = T (x[s]) * T (0.125);
            T even = 0, odd = 0;
            for (int i = 0; i < modes; i += 2)
            {
                T amplitude = y0 + T (0.5);
                T next = coeff * y0 - y1;
                y1 = y0;
                y0 = next;
                even += filters[i].bandPass (input) * amplitude;

                amplitude = y0 + T (0.5);
                next = coeff * y0 - y1;
                y1 = y0;
                y0 = next;
                odd += filters[i + 1].bandPass (input) * amplitude;
            }
            out[s] += even;
            aux[s] += odd;
        }
        previousPosition = position;
    }
};

// Where a band-pass with this g actually peaks: tan (pi f) = g.
double ringFrequency (double partial)
{
    const double g = partial * (3.14159265 + partial * partial * (10.108047 + 55.787388 * partial * partial));
    return std::atan (g) / std::numbers::pi;
}

TEST (ResonatorRecord, InitGivesTheStartingValuesAndNeutralFilters)
{
    reso::Resonator r;
    r.frequency = 0.2f;
    r.resolution = 3;
    r.filters.state1[5] = 1.0f;
    r.init();

    EXPECT_FLOAT_EQ (r.frequency, 220.0f / 48000.0f);
    EXPECT_FLOAT_EQ (r.structure, 0.25f);
    EXPECT_FLOAT_EQ (r.brightness, 0.5f);
    EXPECT_FLOAT_EQ (r.position, 0.999f);
    EXPECT_FLOAT_EQ (r.previousPosition, 0.0f);
    EXPECT_FLOAT_EQ (r.damping, 0.3f);
    EXPECT_EQ (r.resolution, 64);
    for (int i = 0; i < reso::Resonator::kMaxModes; ++i)
    {
        const auto f = r.filter (i);
        // The neutral band-pass itself is measured in the next test.
        EXPECT_EQ (f.g, r.filter (0).g) << "filter " << i;
        EXPECT_EQ (f.r, r.filter (0).r) << "filter " << i;
        EXPECT_EQ (f.state1, 0.0f) << "filter " << i;
        EXPECT_EQ (f.state2, 0.0f) << "filter " << i;
    }
}

TEST (ResonatorRecord, NeutralFilterIsABandPassAtOneHundredthWithQ100)
{
    // Drive the neutral record with sines at the centre and at the two
    // half-bandwidth points f (1 +- 1/(2Q)): the band-pass output peaks at
    // Q (1/r) at the centre and falls to 1/sqrt(2) of that at both edges.
    reso::Resonator r;
    const auto neutral = r.filter (0);
    auto gainAt = [&] (double f)
    {
        dsplib::TwoPoleFilter filter = neutral;
        double peak = 0.0;
        for (int i = 0; i < 200000; ++i)
        {
            const float y = filter.step ((float) std::sin (2.0 * std::numbers::pi * f * i)).bp;
            if (i > 150000)
                peak = std::max (peak, (double) std::abs (y));
        }
        return peak;
    };
    const double centre = gainAt (0.01);
    const double below = gainAt (0.01 * (1.0 - 1.0 / 200.0));
    const double above = gainAt (0.01 * (1.0 + 1.0 / 200.0));
    EXPECT_NEAR (centre, 100.0, 1.0);
    EXPECT_NEAR (below / centre, std::sqrt (0.5), 0.02);
    EXPECT_NEAR (above / centre, std::sqrt (0.5), 0.02);
}

// Turns a case's description into a test name: letters and digits stay, a
// decimal point between digits becomes 'p', any other run becomes one '_'.
std::string testName (const char* description)
{
    std::string name;
    for (const char* c = description; *c != '\0'; ++c)
    {
        const auto ch = (unsigned char) *c;
        if (std::isalnum (ch))
            name += *c;
        else if (*c == '.' && c != description && std::isdigit ((unsigned char) c[-1])
                 && std::isdigit ((unsigned char) c[1]))
            name += 'p';
        else if (! name.empty() && name.back() != '_')
            name += '_';
    }
    while (! name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// ---------------------------------------------------------------------------
struct KernelCase
{
    const char* name;
    float structure, brightness, damping;
    float startFrequency, endFrequency; // glides between them over the run
    float startPosition, endPosition;
    int resolution;
};

// Read in failure messages and test listings instead of a byte dump.
void PrintTo (const KernelCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResonatorKernel : public ::testing::TestWithParam<std::tuple<KernelCase, bool>>
{
protected:
    void TearDown() override { reso::Resonator::useWideVectors (true); }
};

TEST_P (ResonatorKernel, StaysAsCloseToTheAlgorithmAsPlainFloatDoes)
{
    // Both the resonator and a literal float transcription are measured
    // against the same algorithm in double. The vector kernels rearrange the
    // filter step and the sums, so they may differ from the float
    // transcription, but they must not stray further from the exact result
    // than it does. A kernel that steps the wrong modes, loses a state or
    // misweights a lane misses by orders of magnitude.
    const auto& [c, wide] = GetParam();
    if (wide && ! reso::Resonator::useWideVectors (true))
        GTEST_SKIP() << "no AVX on this processor";
    reso::Resonator::useWideVectors (wide);

    auto r = makeResonator (c.startFrequency, c.structure, c.brightness, c.damping, c.startPosition, c.resolution);
    auto plain = std::make_unique<ReferenceResonator<float>>();
    auto exact = std::make_unique<ReferenceResonator<double>>();
    plain->copyFrom (*r);
    exact->copyFrom (*r);

    // Blocks of varying length, noise for the first half then silence, with
    // frequency and position moving block by block.
    const auto x = noise (24000, 7u);
    const int blocks = 1200;
    double worst = 0.0, worstPlain = 0.0, peak = 0.0;
    int worstSample = -1;
    size_t offset = 0;
    for (int b = 0; b < blocks && offset < x.size(); ++b)
    {
        const int n = std::min<int> (1 + (b * 7) % 24, (int) (x.size() - offset));
        const float t = (float) b / (float) blocks;
        const float frequency = c.startFrequency + (c.endFrequency - c.startFrequency) * t;
        const float position = c.startPosition + (c.endPosition - c.startPosition) * t;
        r->frequency = plain->frequency = frequency;
        r->position = plain->position = position;
        exact->frequency = frequency;
        exact->position = position;

        std::vector<float> in (x.begin() + (long) offset, x.begin() + (long) offset + n);
        if (offset > x.size() / 2)
            std::fill (in.begin(), in.end(), 0.0f);
        float out[24]{}, aux[24]{}, plainOut[24]{}, plainAux[24]{};
        double exactOut[24]{}, exactAux[24]{};
        r->process (in.data(), out, aux, n);
        plain->process (in.data(), plainOut, plainAux, n);
        exact->process (in.data(), exactOut, exactAux, n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE (std::isfinite (out[i]) && std::isfinite (aux[i]));
            peak = std::max ({ peak, std::abs (exactOut[i]), std::abs (exactAux[i]) });
            const double error =
                std::max (std::abs ((double) out[i] - exactOut[i]), std::abs ((double) aux[i] - exactAux[i]));
            worstPlain = std::max ({ worstPlain, std::abs ((double) plainOut[i] - exactOut[i]),
                                     std::abs ((double) plainAux[i] - exactAux[i]) });
            if (error > worst)
            {
                worst = error;
                worstSample = (int) offset + i;
            }
        }
        offset += (size_t) n;
    }

    ASSERT_GT (peak, 0.0);
    EXPECT_LE (worst, 3.0 * worstPlain + 1e-6 * peak)
        << c.name << (wide ? " (8 lanes)" : " (4 lanes)") << ": worst error " << worst << " at sample " << worstSample
        << ", plain float " << worstPlain << ", peak " << peak;
}

const KernelCase kKernelCases[] = {
    { "pipes, low, still", 0.58f, 0.4f, 0.6f, 0.004f, 0.004f, 0.35f, 0.35f, 24 },
    { "bars, gliding, moving", 0.82f, 0.8f, 0.5f, 0.003f, 0.012f, 0.1f, 0.9f, 24 },
    // High and gliding down: the mode count changes, odd counts run the
    // next filter, and modes that did not run must resume where they were.
    { "pipes, high glide down", 0.58f, 0.3f, 0.7f, 0.2f, 0.02f, 0.7f, 0.2f, 24 },
    { "bars, near Nyquist", 0.82f, 0.6f, 0.4f, 0.45f, 0.3f, 0.999f, 0.5f, 24 },
    // Negative stiffness compresses the series; all 64 modes; an odd resolution.
    { "soft structure, 64 modes", 0.1f, 0.5f, 0.3f, 0.002f, 0.006f, 0.25f, 0.75f, 64 },
    { "stiff structure, 7 modes", 0.97f, 1.0f, 0.8f, 0.001f, 0.003f, 0.6f, 0.6f, 7 },
    { "long damping", 0.58f, 0.9f, 0.95f, 0.005f, 0.005f, 0.5f, 0.45f, 24 },
};

INSTANTIATE_TEST_SUITE_P (Cases, ResonatorKernel,
                          ::testing::Combine (::testing::ValuesIn (kKernelCases), ::testing::Bool()),
                          [] (const ::testing::TestParamInfo<std::tuple<KernelCase, bool>>& testInfo) {
                              return testName (std::get<0> (testInfo.param).name)
                                     + (std::get<1> (testInfo.param) ? "_8lanes" : "_4lanes");
                          });

// ---------------------------------------------------------------------------
class ResonatorTogether : public ::testing::TestWithParam<bool>
{
protected:
    void TearDown() override { reso::Resonator::useWideVectors (true); }
};

TEST_P (ResonatorTogether, SeveralAtOnceSoundExactlyAsEachAlone)
{
    // Mixed sizes (from one mode to 64), shared and separate position ramps,
    // an odd count: whichever way the kernels group them, every resonator
    // must come out exactly as when it runs on its own.
    const bool wide = GetParam();
    if (wide && ! reso::Resonator::useWideVectors (true))
        GTEST_SKIP() << "no AVX on this processor";
    reso::Resonator::useWideVectors (wide);

    struct Setup
    {
        float frequency, structure;
        int resolution;
        float fromPosition;
    };
    const Setup setups[] = {
        { 0.004f, 0.58f, 24, 0.9f },  { 0.006f, 0.58f, 24, 0.6f }, { 0.3f, 0.58f, 24, 0.2f },
        { 0.002f, 0.1f, 64, 0.2f },   { 0.009f, 0.82f, 24, 0.2f }, { 0.05f, 0.82f, 7, 0.2f },
        { 0.0045f, 0.58f, 24, 0.2f },
    };
    constexpr int kCount = (int) std::size (setups);

    std::vector<std::unique_ptr<reso::Resonator>> together, alone;
    for (const auto& s : setups)
        for (auto* list : { &together, &alone })
        {
            list->push_back (makeResonator (s.frequency, s.structure, 0.6f, 0.6f, s.fromPosition, s.resolution));
            list->back()->previousPosition = s.fromPosition;
        }

    const auto x = noise (4800, 17u);
    std::vector<std::vector<float>> outTogether (kCount), outAlone (kCount);
    for (size_t offset = 0; offset < x.size(); offset += 24)
    {
        const float position = 0.2f + 0.6f * (float) offset / (float) x.size();
        std::vector<reso::Resonator::Job> jobs;
        float out[kCount][24]{}, aux[kCount][24]{};
        float outA[kCount][24]{}, auxA[kCount][24]{};
        for (int k = 0; k < kCount; ++k)
        {
            together[(size_t) k]->position = alone[(size_t) k]->position = position;
            jobs.push_back ({ together[(size_t) k].get(), x.data() + offset, out[k], aux[k] });
            alone[(size_t) k]->process (x.data() + offset, outA[k], auxA[k], 24);
        }
        reso::Resonator::processTogether (jobs.data(), kCount, 24);
        for (int k = 0; k < kCount; ++k)
            for (int i = 0; i < 24; ++i)
            {
                outTogether[(size_t) k].push_back (out[k][i] - aux[k][i]);
                outAlone[(size_t) k].push_back (outA[k][i] - auxA[k][i]);
            }
    }
    for (int k = 0; k < kCount; ++k)
    {
        EXPECT_EQ (outTogether[(size_t) k], outAlone[(size_t) k]) << "resonator " << k;
        EXPECT_GT (*std::max_element (outAlone[(size_t) k].begin(), outAlone[(size_t) k].end()), 0.0f);
    }
}

TEST_P (ResonatorTogether, AGroupSharingEveryControlSoundsAsOneThatDoesNot)
{
    // Members with one input and the same controls but the frequency (the
    // bank's voices) take a shortcut that works the shared parts out once;
    // each one must come out exactly as when it runs beside a decoy of
    // another structure, which keeps its group off the shortcut. Tone,
    // decay and position move between blocks or hold, as LFOs and knobs
    // make them; one voice is high enough to pin partials (fewer modes),
    // and one is reset along the way.
    const bool wide = GetParam();
    if (wide && ! reso::Resonator::useWideVectors (true))
        GTEST_SKIP() << "no AVX on this processor";
    reso::Resonator::useWideVectors (wide);

    // The high voice either steps fewer vectors than the others (nine
    // modes) or as many with some of its lanes unused (twenty modes), which
    // take different kernels.
    for (const float high : { 0.05f, 0.0106f })
    {
        const float frequencies[] = { 0.004f, 0.006f, high, 0.0045f, 0.009f, 0.0052f };
        constexpr int kCount = (int) std::size (frequencies);
        std::vector<std::unique_ptr<reso::Resonator>> group, reference;
        for (const float f : frequencies)
            for (auto* list : { &group, &reference })
                list->push_back (makeResonator (f, 0.58f, 0.6f, 0.6f, 0.3f));
        auto decoy = makeResonator (0.007f, 0.82f, 0.6f, 0.6f, 0.3f);

        const auto x = noise (9600, 23u);
        std::vector<std::vector<float>> outGroup (kCount), outReference (kCount);
        for (size_t offset = 0, block = 0; offset < x.size(); offset += 8, ++block)
        {
            // Every control moves in the first half; then tone and decay hold
            // while the position moves, then all of them hold.
            const bool moving = block < 600;
            const float t = moving ? (float) block / 1200.0f : 0.5f;
            const float brightness = 0.3f + 0.5f * t;
            const float damping = 0.5f + 0.3f * t;
            const float position = block < 900 ? 0.2f + 0.6f * (float) offset / (float) x.size() : 0.65f;
            if (block == 300)
                for (auto* list : { &group, &reference })
                {
                    (*list)[1]->init();
                    (*list)[1]->resolution = 24;
                    (*list)[1]->frequency = frequencies[1];
                }

            std::vector<reso::Resonator::Job> jobs;
            float out[kCount][8]{}, aux[kCount][8]{};
            float outR[kCount][8]{}, auxR[kCount][8]{}, spare[2][8]{};
            for (int k = 0; k < kCount; ++k)
            {
                for (auto* r : { group[(size_t) k].get(), reference[(size_t) k].get(), decoy.get() })
                {
                    r->brightness = brightness;
                    r->damping = damping;
                    r->position = position;
                }
                jobs.push_back ({ group[(size_t) k].get(), x.data() + offset, out[k], aux[k] });
                const reso::Resonator::Job pair[] = { { reference[(size_t) k].get(), x.data() + offset, outR[k],
                                                        auxR[k] },
                                                      { decoy.get(), x.data() + offset, spare[0], spare[1] } };
                reso::Resonator::processTogether (pair, 2, 8);
                decoy->previousPosition = 0.3f; // the decoy's ramp is its own
            }
            reso::Resonator::processTogether (jobs.data(), kCount, 8);
            for (int k = 0; k < kCount; ++k)
                for (int i = 0; i < 8; ++i)
                {
                    outGroup[(size_t) k].push_back (out[k][i] - aux[k][i]);
                    outReference[(size_t) k].push_back (outR[k][i] - auxR[k][i]);
                }
        }
        EXPECT_LT (group[2]->modeCount(), 24);
        for (int k = 0; k < kCount; ++k)
        {
            EXPECT_EQ (outGroup[(size_t) k], outReference[(size_t) k]) << "resonator " << k << ", high voice " << high;
            EXPECT_GT (*std::max_element (outReference[(size_t) k].begin(), outReference[(size_t) k].end()), 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Widths, ResonatorTogether, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& testInfo)
                          { return std::string (testInfo.param ? "8lanes" : "4lanes"); });

// ---------------------------------------------------------------------------
struct PartialCase
{
    const char* name;
    float structure;
    double f0Hz;
};

void PrintTo (const PartialCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResonatorPartials : public ::testing::TestWithParam<PartialCase>
{
};

TEST_P (ResonatorPartials, ImpulseRingsAtTheStretchedSeries)
{
    const auto& c = GetParam();
    auto r = makeResonator ((float) (c.f0Hz / kRate), c.structure, 0.8f, 0.6f, 0.999f);
    std::vector<float> x (48000, 0.0f);
    x[0] = 1.0f;
    const auto v = ring (*r, x);

    const auto expected = partials (c.f0Hz, stiffnessOf (c.structure), 4);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const double found = peakNear (v, expected[i], expected[i] * 0.03);
        EXPECT_NEAR (found, expected[i], expected[i] * 0.002)
            << c.name << ": partial " << i << " expected at " << expected[i] << " Hz, peak at " << found << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Models, ResonatorPartials,
    ::testing::Values (PartialCase{ "pipes 220 Hz", 0.58f, 220.0 }, PartialCase{ "pipes 98 Hz", 0.58f, 98.0 },
                       PartialCase{ "bars 220 Hz", 0.82f, 220.0 }, PartialCase{ "bars 130.8 Hz", 0.82f, 130.8 }),
    [] (const ::testing::TestParamInfo<PartialCase>& testInfo) { return testName (testInfo.param.name); });

// ---------------------------------------------------------------------------
TEST (ResonatorPosition, WeightsFollowARaisedCosineOfTheModeNumber)
{
    // coeff = 2 cos(theta) with theta set by the position: 0.5 gives theta =
    // pi (every odd mode silent), 0.25 gives pi/2 (modes 2, 6, ... silent),
    // 0.999 gives theta near 0 (all modes at full weight).
    struct Case
    {
        float position;
        double theta;
    };
    const double f0 = 220.0;
    const auto expected = partials (f0, stiffnessOf (0.58f), 4);

    std::vector<float> x (48000, 0.0f);
    x[0] = 1.0f;
    auto reference = makeResonator ((float) (f0 / kRate), 0.58f, 0.8f, 0.6f, 0.999f);
    const auto full = ring (*reference, x);

    for (const Case c : { Case{ 0.5f, std::numbers::pi }, Case{ 0.25f, std::numbers::pi / 2.0 } })
    {
        auto r = makeResonator ((float) (f0 / kRate), 0.58f, 0.8f, 0.6f, c.position);
        const auto v = ring (*r, x);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const double weight = 0.5 + 0.5 * std::cos ((double) i * c.theta);
            const double ratio = magnitudeAt (v, expected[i]) / magnitudeAt (full, expected[i]);
            EXPECT_NEAR (ratio, weight, 0.02) << "position " << c.position << ", mode " << i;
        }
    }
}

// ---------------------------------------------------------------------------
TEST (ResonatorPinning, PartialsAtTheTopArePinnedAndNotCounted)
{
    // Frequencies chosen so that no partial lies within 2 % of 0.49.
    for (const double f : { 0.003, 0.03, 0.08, 0.12, 0.15, 0.2, 0.3, 0.45 })
    {
        auto r = makeResonator ((float) f, 0.58f, 0.5f, 0.5f, 0.7f);
        std::vector<float> x (24, 0.0f);
        ring (*r, x);

        const auto series = partials (f, stiffnessOf (0.58f), 24);
        const int counted = (int) std::count_if (series.begin(), series.end(), [] (double p) { return p < 0.49; });
        EXPECT_EQ (r->modeCount(), counted) << "f0 " << f;

        // Pinned filters share one design, above every counted one; where
        // that design rings is listened for in the next test.
        if (counted == 24)
            continue;
        const float pinnedG = r->filter (23).g;
        for (int i = counted; i < 24; ++i)
            EXPECT_EQ (r->filter (i).g, pinnedG) << "f0 " << f << ", mode " << i;
        for (int i = 0; i < counted; ++i)
            EXPECT_LT (r->filter (i).g, pinnedG) << "f0 " << f << ", mode " << i;
    }
}

TEST (ResonatorPinning, AnOddModeCountAlsoRingsThePinnedFilter)
{
    // f0 0.3: one counted mode, so its pair partner (pinned at 0.49) rings
    // too. f0 0.2: two counted modes, and no pinned filter runs. The tan
    // polynomial falls short near the top, so a filter designed for 0.49
    // actually rings near 0.43; that is where to listen.
    struct Case
    {
        double f0;
        bool ringsAtTop;
    };
    const double top = ringFrequency (0.49) * kRate;
    for (const Case c : { Case{ 0.3, true }, Case{ 0.2, false } })
    {
        auto r = makeResonator ((float) c.f0, 0.58f, 0.5f, 0.5f, 0.999f);
        std::vector<float> x (24000, 0.0f);
        x[0] = 1.0f;
        const auto v = ring (*r, x);
        const double fundamentalHz = ringFrequency (c.f0) * kRate;
        const double fundamental = magnitudeAt (v, peakNear (v, fundamentalHz, 20.0));
        const double pinned = magnitudeAt (v, peakNear (v, top, 20.0));
        if (c.ringsAtTop)
            EXPECT_GT (pinned, 0.1 * fundamental)
                << "f0 " << c.f0 << ": at " << top << " Hz " << pinned << ", fundamental " << fundamental;
        else
            EXPECT_LT (pinned, 0.01 * fundamental)
                << "f0 " << c.f0 << ": at " << top << " Hz " << pinned << ", fundamental " << fundamental;
    }
}

// ---------------------------------------------------------------------------
TEST (ResonatorReset, InitForgetsEverythingThatCameBefore)
{
    const auto x = noise (4800, 99u);
    auto fresh = makeResonator (0.005f, 0.82f, 0.7f, 0.7f, 0.3f);
    const auto expected = ring (*fresh, x);

    auto used = makeResonator (0.02f, 0.58f, 0.2f, 0.9f, 0.8f);
    ring (*used, noise (9600, 5u));
    used->init();
    used->resolution = 24;
    used->frequency = 0.005f;
    used->structure = 0.82f;
    used->brightness = 0.7f;
    used->damping = 0.7f;
    used->position = used->previousPosition = 0.3f;
    EXPECT_EQ (ring (*used, x), expected);
}
} // namespace

// ---------------------------------------------------------------------------
// The modes' quality follows damping (the bank's `decay`): the fundamental's
// band-pass has Q = 1 + f q with q = 500 * 10^(4 d), and a band-pass of that
// Q rings for ln (1000) Q / (pi f) samples, so the ring time grows tenfold
// per quarter of the knob. Measured on the fundamental's spectral level in
// two windows of the impulse response.
TEST (ResonatorDecay, RingTimeGrowsTenfoldPerQuarterOfDamping)
{
    constexpr double f0 = 220.0;
    const auto expectedT60 = [] (float damping)
    {
        const double f = f0 / kRate;
        const double quality = 1.0 + f * 500.0 * std::pow (10.0, 4.0 * (double) damping);
        return std::log (1000.0) * quality / (std::numbers::pi * f) / kRate;
    };
    const auto t60Seconds = [&expectedT60] (float damping)
    {
        auto r = makeResonator ((float) (f0 / kRate), 0.58f, 0.5f, damping, 0.999f);
        const double expected = expectedT60 (damping);
        const std::size_t gap = (std::size_t) (0.25 * expected * kRate); // 15 dB of fall
        const std::size_t window = 4096, start = 4800;
        std::vector<float> x (start + gap + window, 0.0f);
        x[0] = 1.0f;
        const auto v = ring (*r, x);
        const double first = vel::test::magnitudeAt (vel::test::hannWindowed (v, start, window), f0);
        const double second = vel::test::magnitudeAt (vel::test::hannWindowed (v, start + gap, window), f0);
        const double dbPerSecond = 20.0 * std::log10 (first / second) / ((double) gap / kRate);
        return 60.0 / dbPerSecond;
    };
    for (const float damping : { 0.1f, 0.3f, 0.5f })
        EXPECT_NEAR (t60Seconds (damping) / expectedT60 (damping), 1.0, 0.05) << "damping " << damping;
    EXPECT_NEAR (t60Seconds (0.45f) / t60Seconds (0.2f), 10.0, 1.0);
}

// The eight-lane weight rows (eight samples side by side, transposed in
// registers) against the recurrence written out row by row: the same
// operations, so the same floats, for every block length and lane count.
TEST (ResonatorWeightRows, WideRowsEqualTheRecurrenceBitForBit)
{
    // Ramps across the whole range of positions, through the three pieces of
    // the weight curve's rate (below 0.25, up to 0.75, above), against a
    // plain transcription of the ramp, the rate and the recurrence.
    if (! reso::Resonator::useWideVectors (true))
        GTEST_SKIP() << "no AVX on this processor";
    constexpr int kBlock = reso::Resonator::kMaxBlock;
    const auto rate = [] (float p)
    {
        float u = p - 0.25f, sign = -16.0f;
        if (u < 0.0f)
        {
            u = -u;
            sign = 16.0f;
        }
        else if (u > 0.5f)
        {
            u -= 0.5f;
            sign = 16.0f;
        }
        return sign * u * (1.0f - 2.0f * u);
    };
    struct Ramp
    {
        float from, to;
    };
    for (const Ramp ramp : { Ramp{ 0.0f, 1.0f }, Ramp{ 0.9f, 0.1f }, Ramp{ 0.26f, 0.24f }, Ramp{ 0.75f, 0.76f } })
        for (const int lanes : { 8, 24, 64 })
            for (const int n : { 1, 5, 8, 13, 24 })
            {
                const float step = (ramp.to - ramp.from) / (float) n;
                alignas (16) float rows[kBlock][reso::Resonator::kMaxModes]{};
                ASSERT_TRUE (reso::kernels::weightRowsWide (ramp.from, step, n, rows, lanes));
                float p = ramp.from;
                for (int s = 0; s < n; ++s)
                {
                    p += step;
                    const float c = rate (p);
                    float y0 = 0.5f, y1 = c * 0.25f;
                    for (int m = 0; m < lanes; ++m)
                    {
                        ASSERT_EQ (rows[s][m], y0 + 0.5f)
                            << "lanes " << lanes << ", n " << n << ", row " << s << ", mode " << m;
                        const float next = c * y0 - y1;
                        y1 = y0;
                        y0 = next;
                    }
                }
            }
}
