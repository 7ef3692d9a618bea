// The delay-line string: per chunk the tuning correction and the loop
// coefficients, per sample the loop itself (Hermite read, damping FIR, loop
// low-pass, write) and the output and pick-up pairs interpolated by phase.
#include "engine/resonators/DelayString.h"

#include "engine/dsp/Tables.h"
#include "engine/resonators/DelayStringLanes.h"
#include "engine/resonators/DelayStringTuning.h"

#include <algorithm>
#include <cmath>

namespace vel
{
using namespace stringtuning;

namespace
{
    [[nodiscard]] double tuneString (float f0, float tone, float decay) noexcept
    {
        const TuningControls controls (tone, decay);
        TuningSearch search;
        search.start (f0);
        for (int evaluation = 0; evaluation < kTuningEvaluations && search.searching; ++evaluation)
            search.evaluate (controls);
        return search.f;
    }
} // namespace

DelayString::DelayString()
    : ownLanes (std::make_unique<Lanes>())
{
    reset();
}

DelayString::~DelayString()
{
    // The strings this one leads get their running values back.
    release();
    if (ownLanes->held > 0)
        flushLanes (*ownLanes);
}

void DelayString::release() noexcept
{
    if (heldBy != nullptr)
        flushLanes (*heldBy);
}

void DelayString::reset() noexcept
{
    release();
    interpolatedDelay = 48000.0f / 220.0f;
    interpolatedPosition = 0.0f;
    compensation = 0.0f;
    phase = 1.0f;

    previousOutput = newestOutput = 0.0f;
    previousPickup = newestPickup = 0.0f;

    line.fill (0.0f);
    writeIndex = 0;

    firPrevious1 = firPrevious2 = 0.0f;

    runningDamping = dampingIncrement = 0.0f;
    runningBrightness = brightnessIncrement = 0.0f;

    // The engine's neutral filter record: a 0.01 cycles-per-sample
    // filter with Q 100, states cleared.
    loopFilter.g = 0.03142751f;
    loopFilter.r = 0.01f;
    loopFilter.h = 0.9986998f;
    loopFilter.reset();

    tunedF0 = -1.0f; // no f0 matches: the first chunk searches
    tunedTone = tunedDecay = 0.0f;
    tunedFrequency = 0.0;
    loopDelay = loopDamping = loopBrightness = loopCompensation = 0.0f;
    loopRatio = 1.0f;
}

void DelayString::process (float f0, float tone, float decay, float newPosition, const float* x, float* out, float* aux,
                           int n) noexcept
{
    release();
    const Plan plan = prepare (f0, tone, decay, newPosition, n);
    run (plan, x, out, aux, n);
}

void DelayString::setLoop (float f, float tone, float decay) noexcept
{
    const bool opening = decay >= kOpenFrom;
    const float openAmount = opening ? (decay - kOpenFrom) * 20.0f : 0.0f;
    const float cutoff = loopCutoffSemitones (tone, decay);

    // Loop parameters.
    const float delay = std::clamp (1.0f / f, kMinDelay, kMaxDelay);
    float ratio = f * delay;
    if (ratio >= 0.9999f)
        ratio = 1.0f;

    const float rt60 = 0.07f * 48000.0f * dsplib::semitoneRatio (decay * (2.0f - decay) * 96.0f);
    // -120 semitones of gain is -60 dB; spread over rt60 per loop pass
    // (delay / ratio samples).
    const float exponent = std::max (-120.0f * delay / ratio / rt60, -127.0f);
    float d = dsplib::semitoneRatio (exponent);
    float b = tone * tone;
    float loopCutoff = cutoff;
    // The loop filter runs at the loop's own rate, so its cutoff follows the
    // loop's fundamental in cycles per loop step, f / ratio, which is f itself
    // whenever the loop advances every sample. Set from f alone, the cutoff
    // would sink with the ratio below 23.5 Hz and add phase the tuning above
    // never accounted for.
    const float loopFrequency = ratio < 1.0f ? f / ratio : f;
    float fc = std::min (loopFrequency * dsplib::semitoneRatio (loopCutoff), 0.499f);
    if (opening)
    {
        d += openAmount * (1.0f - d);
        b += openAmount * (1.0f - b);
        fc += openAmount * (0.4999f - fc);
        loopCutoff += openAmount * (128.0f - loopCutoff);
    }
    loopFilter.setCoefficients (dsplib::tanPiPolynomial (fc), 2.0f);

    loopDelay = delay;
    loopRatio = ratio;
    loopDamping = d;
    loopBrightness = b;
    loopCompensation = 1.0f - reso::interpolate (reso::kSvfShift, loopCutoff);
}

DelayString::Plan DelayString::prepare (float f0, float tone, float decay, float newPosition, int n) noexcept
{
    // The tuning search costs a tan and four atan2, and the loop settings
    // below two divisions and three table reads; all of them depend on f0,
    // tone and decay alone, so a held note with steady controls keeps them.
    if (f0 != tunedF0 || tone != tunedTone || decay != tunedDecay)
    {
        tunedFrequency = tuneString (f0, tone, decay);
        tunedF0 = f0;
        tunedTone = tone;
        tunedDecay = decay;
        setLoop (static_cast<float> (tunedFrequency), tone, decay);
    }
    const float ratio = loopRatio;
    if (ratio == 1.0f)
        phase = 1.0f;
    const float delay = loopDelay;
    const float d = loopDamping;
    const float b = loopBrightness;
    const float pickup = pickupPosition (newPosition);
    const float compensationTarget = loopCompensation;

    // The ramps step with the loop, not with the output: below about
    // 23.5 Hz the loop advances less than once per sample. Counting the
    // advances of this chunk first (the same float steps as the loop
    // below) lets every ramp land on its target at the end of the chunk.
    int advances = n;
    if (ratio != 1.0f)
    {
        advances = 0;
        float p = phase;
        for (int i = 0; i < n; ++i)
        {
            p += ratio;
            if (p > 1.0f)
            {
                p -= 1.0f;
                ++advances;
            }
        }
    }

    float delayIncrement = 0.0f, positionIncrement = 0.0f, compensationIncrement = 0.0f;
    dampingIncrement = brightnessIncrement = 0.0f;
    if (advances > 0)
    {
        const float perAdvance = 1.0f / static_cast<float> (advances);
        delayIncrement = (delay - interpolatedDelay) * perAdvance;
        positionIncrement = (pickup - interpolatedPosition) * perAdvance;
        compensationIncrement = (compensationTarget - compensation) * perAdvance;
        dampingIncrement = (d - runningDamping) * perAdvance;
        brightnessIncrement = (b - runningBrightness) * perAdvance;
    }
    return { ratio, delayIncrement, positionIncrement, compensationIncrement };
}

void DelayString::run (const Plan& plan, const float* x, float* out, float* aux, int n) noexcept
{
    const float ratio = plan.ratio;
    const float delayIncrement = plan.delayIncrement;
    const float positionIncrement = plan.positionIncrement;
    const float compensationIncrement = plan.compensationIncrement;

    // The running state lives in locals for the chunk: out[] and aux[] could
    // alias any float member, which would force every one of them through
    // memory on every sample.
    float* const memory = line.data();
    float ph = phase;
    float loopDelayNow = interpolatedDelay;
    float pickupNow = interpolatedPosition;
    float compensationNow = compensation;
    float outputBefore = previousOutput, outputNewest = newestOutput;
    float pickupBefore = previousPickup, pickupNewest = newestPickup;
    int write = writeIndex;
    float s1 = firPrevious1, s2 = firPrevious2;
    float dampingNow = runningDamping, brightnessNow = runningBrightness;
    const float dampingStep = dampingIncrement, brightnessStep = brightnessIncrement;
    dsplib::TwoPoleFilter filter = loopFilter;

    // Below about 23.5 Hz the loop steps only when the phase passes 1, and
    // the output pairs are interpolated by the phase; otherwise it steps
    // every sample with the phase at 1, where the interpolated pair is
    // just the newest value.
    const bool subRate = ratio != 1.0f;
    for (int i = 0; i < n; ++i)
    {
        if (subRate)
        {
            ph += ratio;
            if (! (ph > 1.0f))
            {
                out[i] += outputBefore + (outputNewest - outputBefore) * ph;
                aux[i] += pickupBefore + (pickupNewest - pickupBefore) * ph;
                continue;
            }
            ph -= 1.0f;
        }

        loopDelayNow += delayIncrement;
        pickupNow += positionIncrement;
        compensationNow += compensationIncrement;

        // The FIR adds one sample of delay, so the read takes it off. The
        // read never comes closer than 2.6 samples (delay >= 4, compensation
        // >= 1 - atan (1/4) / pi, and both ramps are straight lines between
        // such values after a reset too), so truncation is the floor and
        // the oldest tap stays behind the one being written.
        const float readDelay = loopDelayNow * compensationNow - 1.0f;
        const int whole = static_cast<int> (readDelay);
        const float t = readDelay - static_cast<float> (whole);
        const int base = write + whole;
        const float xm1 = memory[(base - 1) & kDelayMask];
        const float x0 = memory[base & kDelayMask];
        const float x1 = memory[(base + 1) & kDelayMask];
        const float x2 = memory[(base + 2) & kDelayMask];
        const float c1 = (x1 - xm1) * 0.5f;
        const float v = x0 - x1;
        const float w = c1 + v;
        const float a = w + v + (x2 - x0) * 0.5f;
        const float read = ((a * t - (w + a)) * t + c1) * t + x0;

        const float s = read + x[i];
        const float y = dampingNow * ((1.0f + brightnessNow) * 0.5f * s1 + (1.0f - brightnessNow) * 0.25f * (s + s2));
        s2 = s1;
        s1 = s;
        dampingNow += dampingStep;
        brightnessNow += brightnessStep;

        const float written = filter.step (y).lp;
        memory[write] = written;
        write = (write - 1) & kDelayMask;

        outputBefore = outputNewest;
        outputNewest = written;

        // After the decrement, offset 1 holds the sample just written and
        // offset 0 the oldest one in the line; the pick-up never reads
        // closer than offset 1, so it cannot wrap onto it.
        const float pickupDelay = std::max (loopDelayNow * pickupNow, 1.0f);
        const int tap = static_cast<int> (pickupDelay);
        const float frac = pickupDelay - static_cast<float> (tap);
        const float p0 = memory[(write + tap) & kDelayMask];
        const float p1 = memory[(write + tap + 1) & kDelayMask];
        pickupBefore = pickupNewest;
        pickupNewest = p0 + (p1 - p0) * frac;

        if (subRate)
        {
            out[i] += outputBefore + (outputNewest - outputBefore) * ph;
            aux[i] += pickupBefore + (pickupNewest - pickupBefore) * ph;
        }
        else
        {
            out[i] += outputNewest;
            aux[i] += pickupNewest;
        }
    }

    phase = ph;
    interpolatedDelay = loopDelayNow;
    interpolatedPosition = pickupNow;
    compensation = compensationNow;
    previousOutput = outputBefore;
    newestOutput = outputNewest;
    previousPickup = pickupBefore;
    newestPickup = pickupNewest;
    writeIndex = write;
    firPrevious1 = s1;
    firPrevious2 = s2;
    runningDamping = dampingNow;
    runningBrightness = brightnessNow;
    loopFilter = filter;
}
} // namespace vel
