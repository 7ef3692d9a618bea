// The rate bridge measured from outside: pitch, level and delay of signals
// sent through it with an identity render routine, when it calls the render
// routine at all, and that its queues stay bounded over long runs.
#include "engine/rate/RateBridge.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> left, right;
};

struct RenderLog
{
    int calls = 0;
    int engineSamples = 0;
    int largest = 0;
};

// Sends a whole signal through a freshly prepared bridge in chunks whose
// lengths cycle through `chunks`; the render routine copies input to output.
Stereo runThrough (vel::RateBridge& bridge, const Stereo& in, const std::vector<int>& chunks, RenderLog* log = nullptr)
{
    const int total = static_cast<int> (in.left.size());
    Stereo out{ std::vector<float> (in.left.size()), std::vector<float> (in.right.size()) };
    size_t next = 0;
    for (int offset = 0; offset < total;)
    {
        const int n = std::min (chunks[next], total - offset);
        next = (next + 1) % chunks.size();
        bridge.process (in.left.data() + offset, in.right.data() + offset, out.left.data() + offset,
                        out.right.data() + offset, n,
                        [log] (const float* l, const float* r, float* ol, float* orr, int m) noexcept
                        {
                            std::copy (l, l + m, ol);
                            std::copy (r, r + m, orr);
                            if (log != nullptr)
                            {
                                ++log->calls;
                                log->engineSamples += m;
                                log->largest = std::max (log->largest, m);
                            }
                        });
        offset += n;
    }
    return out;
}

// White noise through four one-pole low-passes at 5 kHz: broadband enough
// for an unambiguous correlation peak, with nothing near either Nyquist.
std::vector<float> smoothNoise (double rate, int length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const float a = static_cast<float> (1.0 - std::exp (-2.0 * kPi * 5000.0 / rate));
    float s[4] = {};
    std::vector<float> x (static_cast<size_t> (length));
    for (auto& sample : x)
    {
        float v = uniform (generator);
        for (auto& stage : s)
            v = stage += a * (v - stage);
        sample = v;
    }
    return x;
}

// Frequency from the first and last rising zero crossings (linearly
// interpolated) of x[from ..].
double zeroCrossingFrequency (const std::vector<float>& x, int from, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = (size_t) from + 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

struct Peak
{
    int lag = 0;
    double fractional = 0.0;
    double normalised = 0.0;
};

// Lag at which out best matches in, searched over 0 .. maxLag.
Peak correlationPeak (const std::vector<float>& in, const std::vector<float>& out, int from, int maxLag)
{
    const int length = static_cast<int> (in.size()) - maxLag;
    std::vector<double> r ((size_t) maxLag + 1);
    double energyIn = 0.0;
    for (int i = from; i < length; ++i)
        energyIn += (double) in[(size_t) i] * (double) in[(size_t) i];
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int i = from; i < length; ++i)
            sum += (double) in[(size_t) i] * (double) out[(size_t) (i + lag)];
        r[(size_t) lag] = sum;
    }
    Peak p;
    p.lag = static_cast<int> (std::max_element (r.begin(), r.end()) - r.begin());
    p.fractional = p.lag;
    if (p.lag > 0 && p.lag < maxLag)
    {
        const double a = r[(size_t) p.lag - 1], b = r[(size_t) p.lag], c = r[(size_t) p.lag + 1];
        p.fractional = p.lag + 0.5 * (a - c) / (a - 2.0 * b + c);
    }
    p.normalised = r[(size_t) p.lag] / energyIn;
    return p;
}

const std::vector<int> kControlChunk{ 64 };
} // namespace

//==============================================================================
// A sine comes back at its pitch and level, and broadband noise comes back
// exactly as late as the processor tells the host.
class RateBridgeRates : public ::testing::TestWithParam<double>
{
};

TEST_P (RateBridgeRates, SineKeepsPitchAndLevel)
{
    const double rate = GetParam();
    constexpr double hz = 997.0;
    const int length = static_cast<int> (rate * 2.0);
    const int settled = length / 4;

    vel::RateBridge bridge;
    bridge.prepare (rate, 512);
    ASSERT_FALSE (bridge.isUnity());

    const Stereo in{ vel::test::sine ((size_t) length, hz, rate),
                     vel::test::sine ((size_t) length, hz, rate, 1.0, 1.0) };
    const Stereo out = runThrough (bridge, in, kControlChunk);

    for (const auto* channel : { &out.left, &out.right })
    {
        const double measured = zeroCrossingFrequency (*channel, settled, rate);
        EXPECT_NEAR (measured / hz, 1.0, 0.001) << "rate " << rate << ": came back at " << measured << " Hz";

        // Two passes of five-point interpolation lose about 1e-6 at 1 kHz.
        const double amplitude = vel::test::fitSine (*channel, (size_t) settled, channel->size(), hz, rate).amplitude;
        EXPECT_NEAR (amplitude, 1.0, 1.0e-4) << "rate " << rate << ": amplitude " << amplitude;
    }
}

TEST_P (RateBridgeRates, DelayIsTheReportedLatency)
{
    const double rate = GetParam();
    const int length = static_cast<int> (rate);
    const int latency = vel::RateBridge::latencyFor (rate);

    // Control chunks as the processor cuts them, and one sample at a time.
    for (const auto& chunks : { kControlChunk, std::vector<int>{ 8 }, std::vector<int>{ 1 } })
    {
        vel::RateBridge bridge;
        bridge.prepare (rate, 512);
        const Stereo in{ smoothNoise (rate, length, 1), smoothNoise (rate, length, 2) };
        const Stereo out = runThrough (bridge, in, chunks);

        for (const auto& [x, y] : { std::pair{ &in.left, &out.left }, std::pair{ &in.right, &out.right } })
        {
            const Peak peak = correlationPeak (*x, *y, 1000, latency + 100);
            EXPECT_NEAR (peak.lag, latency, 1) << "rate " << rate << ", chunk " << chunks[0] << ": peak at "
                                               << peak.fractional << ", reported " << latency;
            // A faithful copy, not just a best among poor matches.
            EXPECT_GT (peak.normalised, 0.99) << "rate " << rate << ": correlation " << peak.normalised;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, RateBridgeRates,
                          ::testing::Values (22050.0, 32000.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0),
                          [] (const ::testing::TestParamInfo<double>& p)
                          { return std::to_string (static_cast<int> (p.param)); });

//==============================================================================
// Chunks too short to make an engine sample: the render routine is skipped
// and the host still gets every sample it asked for.
TEST (RateBridgeShortChunks, NoEngineSampleMeansNoRenderButFullOutput)
{
    struct Case
    {
        double rate;
        int chunk;
    };
    // Each first chunk leaves the queue at or below the 4-sample look-ahead,
    // or (at 96 kHz) short of one whole engine step past it.
    for (const Case c : { Case{ 44100.0, 1 }, Case{ 44100.0, 4 }, Case{ 22050.0, 3 }, Case{ 96000.0, 5 } })
    {
        vel::RateBridge bridge;
        bridge.prepare (c.rate, 512);
        ASSERT_LE (std::floor ((c.chunk - 4) / bridge.upRatio()), 0.0) << "case does not starve the input side";

        const std::vector<float> in ((size_t) c.chunk, 0.5f);
        std::vector<float> outL ((size_t) c.chunk, std::nanf ("")), outR = outL;
        int calls = 0;
        bridge.process (in.data(), in.data(), outL.data(), outR.data(), c.chunk,
                        [&calls] (const float*, const float*, float*, float*, int) noexcept { ++calls; });

        EXPECT_EQ (calls, 0) << "rate " << c.rate << ", chunk " << c.chunk;
        EXPECT_EQ (bridge.inputQueueLength(), c.chunk) << "the input must wait in the queue";
        for (int i = 0; i < c.chunk; ++i)
        {
            // Nothing has come through yet: the pre-filled silence comes out.
            EXPECT_EQ (outL[(size_t) i], 0.0f) << "rate " << c.rate << " sample " << i;
            EXPECT_EQ (outR[(size_t) i], 0.0f) << "rate " << c.rate << " sample " << i;
        }
    }
}

TEST (RateBridgeShortChunks, RenderWaitsUntilTheQueuePassesTheLookAhead)
{
    for (const double rate : { 22050.0, 44100.0, 96000.0 })
    {
        vel::RateBridge bridge;
        bridge.prepare (rate, 512);

        // One host sample per call: nothing may reach the engine while the
        // queue holds 4 or fewer, and the first call after that gets
        // floor((length - 4) / up) samples.
        const float one = 1.0f;
        float outL = 0.0f, outR = 0.0f;
        int firstCall = -1, firstSize = 0;
        for (int call = 1; call <= 16 && firstCall < 0; ++call)
        {
            bridge.process (&one, &one, &outL, &outR, 1,
                            [&] (const float*, const float*, float*, float*, int m) noexcept
                            {
                                firstCall = call;
                                firstSize = m;
                            });
        }
        const int expectedCall = 4 + static_cast<int> (std::ceil (bridge.upRatio()));
        EXPECT_EQ (firstCall, expectedCall) << "rate " << rate;
        EXPECT_EQ (firstSize, static_cast<int> (std::floor ((expectedCall - 4) / bridge.upRatio()))) << "rate " << rate;
    }
}

//==============================================================================
// At 48 kHz, or within half a hertz of it, the host buffers go straight to the
// render routine.
TEST (RateBridgeUnity, HostBuffersGoStraightToRender)
{
    struct Case
    {
        double rate;
        bool unity;
    };
    for (const Case c : { Case{ 48000.0, true }, Case{ 48000.3, true }, Case{ 47999.6, true }, Case{ 48000.6, false },
                          Case{ 47999.4, false } })
    {
        vel::RateBridge bridge;
        bridge.prepare (c.rate, 512);
        EXPECT_EQ (bridge.isUnity(), c.unity) << "rate " << c.rate;
        EXPECT_EQ (vel::RateBridge::latencyFor (c.rate) == 0, c.unity) << "rate " << c.rate;
        if (! c.unity)
            continue;

        std::vector<float> inL (64), inR (64), outL (64), outR (64);
        const float* seen[2] = {};
        float* written[2] = {};
        int count = -1, calls = 0;
        bridge.process (inL.data(), inR.data(), outL.data(), outR.data(), 64,
                        [&] (const float* l, const float* r, float* ol, float* orr, int m) noexcept
                        {
                            seen[0] = l;
                            seen[1] = r;
                            written[0] = ol;
                            written[1] = orr;
                            count = m;
                            ++calls;
                        });
        EXPECT_EQ (calls, 1);
        EXPECT_EQ (count, 64);
        EXPECT_EQ (seen[0], inL.data());
        EXPECT_EQ (seen[1], inR.data());
        EXPECT_EQ (written[0], outL.data());
        EXPECT_EQ (written[1], outR.data());
    }
}

//==============================================================================
// Seconds of each long run: 20, or VELMORA_LONG_RUN_SECONDS (the sanitizer
// configuration, where every sample costs many times more, runs shorter).
namespace
{
double longRunSeconds()
{
    if (const char* text = std::getenv ("VELMORA_LONG_RUN_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 20.0;
}
} // namespace

// Long runs with awkward chunk lengths: the queues neither grow nor run dry,
// the render routine never gets more than its work buffers hold, and the
// delay at the end is still the reported one (a starved output queue would
// have been padded with zeros and made it longer).
TEST (RateBridgeLongRun, QueuesStayBoundedAndDelayHolds)
{
    const std::vector<std::vector<int>> patterns{ { 1 }, { 7 }, { 64 }, { 512 }, { 1, 7, 64, 512, 3, 200 } };
    for (const double rate : { 22050.0, 44100.0, 96000.0, 176400.0, 192000.0 })
    {
        for (const auto& chunks : patterns)
        {
            vel::RateBridge bridge;
            bridge.prepare (rate, 512);
            const int length = static_cast<int> (rate * longRunSeconds());
            const Stereo in{ smoothNoise (rate, length, 3), smoothNoise (rate, length, 4) };
            Stereo out{ std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };

            // Queue ranges per quarter of the run; a drift would widen the later ones.
            constexpr int kQuarters = 4;
            int inMax[kQuarters] = {}, outMin[kQuarters], outMax[kQuarters] = {};
            std::fill (std::begin (outMin), std::end (outMin), 1 << 30);
            int largest = 0;
            size_t next = 0;
            for (int offset = 0; offset < length;)
            {
                const int n = std::min (chunks[next], length - offset);
                next = (next + 1) % chunks.size();
                bridge.process (in.left.data() + offset, in.right.data() + offset, out.left.data() + offset,
                                out.right.data() + offset, n,
                                [&largest] (const float* l, const float* r, float* ol, float* orr, int m) noexcept
                                {
                                    std::copy (l, l + m, ol);
                                    std::copy (r, r + m, orr);
                                    largest = std::max (largest, m);
                                });
                offset += n;
                const int q = std::min (kQuarters - 1, (int) ((long long) offset * kQuarters / length));
                inMax[q] = std::max (inMax[q], bridge.inputQueueLength());
                outMin[q] = std::min (outMin[q], bridge.outputQueueLength());
                outMax[q] = std::max (outMax[q], bridge.outputQueueLength());
            }

            const auto label = [&]
            { return "rate " + std::to_string (rate) + ", first chunk " + std::to_string (chunks[0]); };
            EXPECT_LE (largest, bridge.engineBlockSize()) << label();
            for (int q = 0; q < kQuarters; ++q)
            {
                // Between calls the input side keeps less than its look-ahead
                // plus one step (m outputs take at least floor(m * up)
                // samples), plus, for steps of two samples or more, the whole
                // samples the last step has yet to take.
                const double steps = bridge.upRatio();
                EXPECT_LT (inMax[q], 5.0 + steps + std::max (0.0, std::floor (steps) - 1.0))
                    << label() << ", quarter " << q;
                EXPECT_GE (outMin[q], outMin[0] - 1) << label() << ", quarter " << q;
                EXPECT_LE (outMax[q], outMax[0] + 1) << label() << ", quarter " << q;
                EXPECT_GT (outMin[q], 0) << label() << ", quarter " << q;
            }

            const int latency = vel::RateBridge::latencyFor (rate);
            const int tail = static_cast<int> (rate * 2.0);
            const std::vector<float> inTail (in.left.end() - tail, in.left.end());
            const std::vector<float> outTail (out.left.end() - tail, out.left.end());
            const Peak peak = correlationPeak (inTail, outTail, 0, latency + 100);
            EXPECT_NEAR (peak.lag, latency, 1) << label() << ": delay after the run " << peak.fractional;
        }
    }
}

//==============================================================================
// Preparing again starts over: whatever ran before, the same input gives the
// same output, sample for sample.
TEST (RateBridgeReset, PrepareForgetsEverything)
{
    constexpr double rate = 44100.0;
    const int length = 20000;
    const Stereo in{ smoothNoise (rate, length, 5), smoothNoise (rate, length, 6) };

    vel::RateBridge fresh;
    fresh.prepare (rate, 256);
    const Stereo expected = runThrough (fresh, in, kControlChunk);

    vel::RateBridge reused;
    reused.prepare (96000.0, 1024);
    runThrough (reused, Stereo{ smoothNoise (96000.0, 5000, 7), smoothNoise (96000.0, 5000, 8) }, { 37 });
    reused.prepare (rate, 256);
    const Stereo again = runThrough (reused, in, kControlChunk);

    int differing = 0, first = -1;
    for (int i = 0; i < length; ++i)
        if (again.left[(size_t) i] != expected.left[(size_t) i]
            || again.right[(size_t) i] != expected.right[(size_t) i])
        {
            ++differing;
            if (first < 0)
                first = i;
        }
    EXPECT_EQ (differing, 0) << "first difference at sample " << first;
}

// A host block longer than the one announced is served in pieces, each
// within the prepared buffers, and still comes out at the reported delay.
TEST (RateBridgeOversizedBlock, LongerThanPreparedStillConverts)
{
    constexpr double rate = 44100.0;
    const int length = 30000;
    vel::RateBridge bridge;
    bridge.prepare (rate, 64);
    const Stereo in{ smoothNoise (rate, length, 9), smoothNoise (rate, length, 10) };
    RenderLog log;
    const Stereo out = runThrough (bridge, in, { 1000 }, &log);

    EXPECT_LE (log.largest, bridge.engineBlockSize());
    const int latency = vel::RateBridge::latencyFor (rate);
    const Peak peak = correlationPeak (in.left, out.left, 1000, latency + 100);
    EXPECT_NEAR (peak.lag, latency, 1) << "peak at " << peak.fractional;
    EXPECT_GT (peak.normalised, 0.99);
}

//==============================================================================
// Alias and droop across the band: a tone at the host rate goes through the
// bridge with an identity render routine; whatever comes back in the audible
// band (20 Hz .. 20 kHz) other than the tone itself is alias or image.
namespace
{
struct BandFigures
{
    double toneDb = 0.0;  // level of the tone itself, when it lies in the band
    double aliasDb = 0.0; // strongest component in the band away from the tone
    double aliasHz = 0.0;
};

BandFigures measureTone (double rate, double hz)
{
    const std::size_t n = rate > 100000.0 ? 131072 : 65536;
    const auto settle = static_cast<std::size_t> (rate * 0.05);
    const std::size_t length = settle + n;
    vel::RateBridge bridge;
    bridge.prepare (rate, 512);
    const Stereo in{ vel::test::sine (length, hz, rate, 0.5), vel::test::sine (length, hz, rate, 0.5, 1.0) };
    const Stereo out = runThrough (bridge, in, kControlChunk);

    BandFigures figures;
    figures.toneDb = vel::test::toDb (vel::test::fitSine (out.left, settle, length, hz, rate).amplitude / 0.5);
    const auto levels = vel::test::spectrumDb (out.left, settle, n);
    const double binHz = rate / static_cast<double> (n);
    figures.aliasDb = -300.0;
    for (std::size_t k = 1; k < levels.size(); ++k)
    {
        const double f = static_cast<double> (k) * binHz;
        if (f < 20.0 || f > 20000.0 || std::abs (f - hz) < 12.0 * binHz)
            continue;
        const double db = levels[k] - vel::test::toDb (0.5);
        if (db > figures.aliasDb)
        {
            figures.aliasDb = db;
            figures.aliasHz = f;
        }
    }
    return figures;
}
} // namespace

// Rows: host rate, tone, the tone's level range (droop, or rejection when
// the tone lies above 28 kHz) and the ceiling for anything else in the band.
// Above 28 kHz the guard filters keep every alias below -80 dB. Tones inside
// the band pass with the five-point interpolators' droop (twice, in and out;
// the dry path takes the same), and where the host rate is not a whole
// multiple of 48 kHz (44.1, 88.2, 176.4) the interpolators' own images of
// them fold back into the band at the levels the rows allow.
struct BandCase
{
    double rate, hz;
    double toneMinDb, toneMaxDb;
    double aliasMaxDb;
};

void PrintTo (const BandCase& c, std::ostream* os)
{
    *os << c.rate << " Hz host, " << c.hz << " Hz tone";
}

class RateBridgeBand : public ::testing::TestWithParam<BandCase>
{
};

TEST_P (RateBridgeBand, AliasAndDroopStayWithinTheirLimits)
{
    const auto c = GetParam();
    const auto f = measureTone (c.rate, c.hz);
    EXPECT_GE (f.toneDb, c.toneMinDb) << "tone level";
    EXPECT_LE (f.toneDb, c.toneMaxDb) << "tone level";
    EXPECT_LE (f.aliasDb, c.aliasMaxDb) << "strongest other component at " << f.aliasHz << " Hz";
}

constexpr double kPassed = 0.01; // the most a tone may gain
constexpr double kRejected = -80.0;

INSTANTIATE_TEST_SUITE_P (
    HostRatesAndTones, RateBridgeBand,
    ::testing::Values (
        // 44.1 kHz: no guard filters (nothing above 22.05 kHz reaches the
        // bridge); the droop at 20 kHz is the interpolators'.
        BandCase{ 44100, 1000, -0.01, kPassed, -110 }, BandCase{ 44100, 10000, -0.3, kPassed, -32 },
        BandCase{ 44100, 20000, -6.7, kPassed, -13 },
        // 88.2 kHz.
        BandCase{ 88200, 1000, -0.01, kPassed, -110 }, BandCase{ 88200, 10000, -0.15, kPassed, -51 },
        BandCase{ 88200, 20000, -3.3, kPassed, -28 }, BandCase{ 88200, 30000, -300, kRejected, kRejected },
        BandCase{ 88200, 40000, -300, kRejected, kRejected },
        // 96 kHz: the interpolators' images land on the guard filters' stop band.
        BandCase{ 96000, 1000, -0.01, kPassed, -100 }, BandCase{ 96000, 10000, -0.1, kPassed, -100 },
        BandCase{ 96000, 20000, -2.6, kPassed, -100 }, BandCase{ 96000, 30000, -300, kRejected, kRejected },
        BandCase{ 96000, 40000, -300, kRejected, kRejected },
        // 176.4 kHz.
        BandCase{ 176400, 1000, -0.01, kPassed, -110 }, BandCase{ 176400, 10000, -0.15, kPassed, -65 },
        BandCase{ 176400, 20000, -3.2, kPassed, -43 }, BandCase{ 176400, 30000, -300, kRejected, kRejected },
        BandCase{ 176400, 60000, -300, kRejected, kRejected }, BandCase{ 176400, 85000, -300, kRejected, kRejected },
        // 192 kHz.
        BandCase{ 192000, 1000, -0.01, kPassed, -100 }, BandCase{ 192000, 10000, -0.15, kPassed, -100 },
        BandCase{ 192000, 20000, -3.0, kPassed, -100 }, BandCase{ 192000, 30000, -300, kRejected, kRejected },
        BandCase{ 192000, 40000, -300, kRejected, kRejected }, BandCase{ 192000, 85000, -300, kRejected, kRejected }),
    [] (const ::testing::TestParamInfo<BandCase>& p)
    { return vel::test::caseName (p.param.rate) + "Hz_" + vel::test::caseName (p.param.hz) + "Hz"; });

// ---------------------------------------------------------------------------
// The stereo resampler steps both channels at once (in vector pieces for the
// usual steps); each channel must come out exactly as the one-channel
// interpolator makes it, through piece and chunk boundaries and when the
// source runs dry and silence is read instead.
TEST (LagrangePair, BothChannelsAtOnceMatchEachAloneBitForBit)
{
    const auto left = vel::test::noise (3000, 5u, 0.8f);
    const auto right = vel::test::noise (3000, 9u, 0.8f);
    // Host/engine ratios of 22.05, 44.1, 96 and 192 kHz each way, the limit of
    // the vector pieces and one step beyond it.
    for (const double step : { 0.459375, 2.1768707, 0.91875, 1.0884354, 2.0, 0.5, 4.0, 0.25, 4.5 })
        for (const int chunk : { 1, 7, 33, 100 })
        {
            vel::LagrangeInterpolator pairLeft, pairRight, aloneLeft, aloneRight;
            for (auto* interpolator : { &pairLeft, &pairRight, &aloneLeft, &aloneRight })
                interpolator->reset (0.37);
            std::vector<float> outPairLeft ((size_t) chunk), outPairRight ((size_t) chunk);
            std::vector<float> outAloneLeft ((size_t) chunk), outAloneRight ((size_t) chunk);
            size_t at = 0;
            for (int call = 0; call < 20000 / chunk && at <= left.size(); ++call)
            {
                const int available = static_cast<int> (left.size() - at);
                const int taken = vel::LagrangeInterpolator::processPair (
                    pairLeft, pairRight, left.data() + at, right.data() + at, available, outPairLeft.data(),
                    outPairRight.data(), chunk, step);
                const int takenLeft = aloneLeft.process (left.data() + at, available, outAloneLeft.data(), chunk, step);
                const int takenRight =
                    aloneRight.process (right.data() + at, available, outAloneRight.data(), chunk, step);
                ASSERT_EQ (taken, takenLeft) << "step " << step << ", chunk " << chunk << ", call " << call;
                ASSERT_EQ (taken, takenRight);
                ASSERT_EQ (outPairLeft, outAloneLeft) << "step " << step << ", chunk " << chunk << ", call " << call;
                ASSERT_EQ (outPairRight, outAloneRight) << "step " << step << ", chunk " << chunk << ", call " << call;
                at += static_cast<size_t> (taken);
            }
            EXPECT_EQ (pairLeft.readPhase(), aloneLeft.readPhase());
        }
}
