// The string's tuning search and the loop figures it shares with setLoop, for
// the single-string path and for the strings searching side by side. Private
// to the DelayString sources.
#pragma once

#include "engine/dsp/Tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vel
{
namespace stringtuning
{
    // Cutoffs above this many semitones over the string frequency; the
    // same figure sets the loop low-pass and the phase it must make up.
    [[nodiscard]] inline float loopCutoffSemitones (float tone, float decay) noexcept
    {
        return std::min (24.0f + 48.0f * decay * decay + 24.0f * tone * tone, 84.0f);
    }

    // tan (pi fc) for 0 < fc < 0.5 as an odd polynomial, in double for the
    // tuning search.
    [[nodiscard]] inline double tanPiPrecise (double fc) noexcept
    {
        const double x2 = fc * fc;
        return fc
               * (std::numbers::pi
                  + x2 * (10.335366 + x2 * (40.820700 + x2 * (161.20531 + x2 * (86.462038 + x2 * 2799.8835)))));
    }

    // The pick-up's place along the loop for the position control, kept
    // off the loop's ends.
    [[nodiscard]] inline float pickupPosition (float position) noexcept
    {
        return 0.5f - 0.98f * std::abs (position - 0.5f);
    }

    constexpr float kOpenFrom = 0.95f; // decay from which the loop blends towards lossless and open

    // Tuning correction. The loop low-pass delays the fundamental by a part
    // of a period, so the string is tuned higher until read delay + FIR +
    // low-pass add up to exactly one period of f0. The low-pass cutoff
    // follows the string frequency, hence the fixed-point search, in double
    // because the phase term is a small difference of long periods.
    // The settings shared by every string of one tone and decay:
    struct TuningControls
    {
        bool opening;
        double openAmount;
        double cutoffRatio;
        double shift;

        TuningControls (float tone, float decay) noexcept
        {
            opening = decay >= kOpenFrom;
            openAmount = opening ? static_cast<double> ((decay - kOpenFrom) * 20.0f) : 0.0;
            const float cutoff = loopCutoffSemitones (tone, decay);
            cutoffRatio = static_cast<double> (dsplib::semitoneRatio (cutoff));
            const float shiftIndex = opening ? cutoff + (float) openAmount * (128.0f - cutoff) : cutoff;
            shift = static_cast<double> (reso::interpolate (reso::kSvfShift, shiftIndex));
        }
    };

    // One string's search, one evaluation per step, so that several strings
    // can take their steps in turn and their long chains of divisions and
    // atan2 overlap.
    struct TuningSearch
    {
        double period = 0.0, omega = 0.0, tanF0 = 0.0;
        double f = 0.0;
        double previousFc = -1.0;
        bool searching = false;

        void start (float f0) noexcept
        {
            period = 1.0 / static_cast<double> (f0);
            omega = 2.0 * std::numbers::pi * static_cast<double> (f0);
            tanF0 = std::tan (std::numbers::pi * static_cast<double> (f0));
            f = static_cast<double> (f0);
            previousFc = -1.0;
            searching = true;
        }

        void evaluate (const TuningControls& c) noexcept
        {
            double fc = std::min (c.cutoffRatio * f, 0.499);
            if (c.opening)
                fc += c.openAmount * (0.4999 - fc);
            // With the cutoff pinned at 0.499 (high or bright notes) fc comes
            // out the same as last time, and so would f: the rest of the
            // evaluations could only repeat it.
            if (fc == previousFc)
            {
                searching = false;
                return;
            }
            previousFc = fc;
            const double k = tanF0 / tanPiPrecise (fc);
            // Phase of the two coincident poles (Q 0.5) at f0 is 2 atan (k).
            const double loopDelay = period - std::atan2 (2.0 * k, 1.0 - k * k) / omega;
            if (loopDelay <= 4.0)
            {
                searching = false;
                return;
            }
            f = (1.0 - c.shift) / loopDelay;
        }
    };

    constexpr int kTuningEvaluations = 4;
} // namespace stringtuning
} // namespace vel
