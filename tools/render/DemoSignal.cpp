// The generator is a plain xorshift, not std::uniform_real_distribution,
// whose output differs between standard libraries; the files must not.
#include "render/DemoSignal.h"

#include <array>
#include <cmath>
#include <numbers>

namespace vel::render
{
namespace
{
    // Both signals are built by adding short events to a cleared stereo buffer: addEvent pans and
    // mixes one event from a function of its sample index, and normalise scales the finished sum
    // to a fixed peak. Every random value comes from one Noise per call, drawn in program order.
    // Adding, removing or moving a draw therefore changes all that follow it, and with them the
    // files for a given seed.
    class Noise
    {
    public:
        // Zero is replaced because shifts and xors keep a zero state at zero, and next() would
        // then return -1 for good.
        explicit Noise (std::uint32_t seed)
            : state (seed != 0 ? seed : 0x9e3779b9u)
        {
        }

        // Uniform in -1 .. 1.
        float next() noexcept
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The state runs from 1 to 2^32 - 1, so dividing by 2^31 gives just above 0 to just
            // below 2; a state of 2147483648 yields exactly 0. The cast to float can round the top
            // end up to 1.
            return (float) ((double) state / 2147483648.0 - 1.0);
        }

        // Uniform in low .. high.
        float between (float low, float high) noexcept { return low + (high - low) * (next() * 0.5f + 0.5f); }

    private:
        std::uint32_t state;
    };

    // Equal-power pan, -1 left .. +1 right.
    std::array<float, 2> panGains (float pan) noexcept
    {
        // Maps pan to 0 .. pi/2: -1 gives gains 1 and 0, the centre about 0.707 each. The squares
        // sum to 1, so loudness holds across the field.
        const float angle = (pan + 1.0f) * (float) std::numbers::pi * 0.25f;
        return { std::cos (angle), std::sin (angle) };
    }

    // Calls sampleAt once per index, in rising order from 0. The callers rely on that, as their
    // functions draw noise and carry filter state. Events may overlap, and one that passes the end
    // of the buffer is cut there. `out` needs two channels.
    void addEvent (juce::AudioBuffer<float>& out, int start, int length, float pan,
                   const std::function<float (int)>& sampleAt)
    {
        const auto gains = panGains (pan);
        for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
        {
            const float v = sampleAt (i);
            out.addSample (0, start + i, v * gains[0]);
            out.addSample (1, start + i, v * gains[1]);
        }
    }

    void normalise (juce::AudioBuffer<float>& out, float peak)
    {
        // The peak is taken over both channels and one gain applied, which keeps the panning. A
        // silent buffer is left alone, avoiding a division by zero.
        const float m = out.getMagnitude (0, out.getNumSamples());
        if (m > 0.0f)
            out.applyGain (peak / m);
    }
} // namespace

juce::AudioBuffer<float> makeBursts (double sampleRate, double seconds, std::uint32_t seed)
{
    const int length = (int) std::lround (sampleRate * seconds);
    juce::AudioBuffer<float> out (2, length);
    out.clear();
    Noise noise (seed);

    // Events stop a second before the end, so the last one has decayed.
    double t = 0.25;
    // With 1.25 s or less no event fits and the result is silence.
    for (int kind = 0; t < seconds - 1.0; kind = (kind + 1) % 3)
    {
        const int start = (int) std::lround (t * sampleRate);
        const float pan = noise.between (-0.6f, 0.6f);

        if (kind == 0) // white noise burst
        {
            // tau is in samples, 960 to 2880 at 48 kHz. Stopping after 7 tau leaves e^-7, about
            // 0.001 of the level, too little to click.
            const float tau = noise.between (0.02f, 0.06f) * (float) sampleRate;
            const float level = noise.between (0.4f, 0.7f);
            addEvent (out, start, (int) (tau * 7.0f), pan,
                      [&] (int i) { return level * noise.next() * std::exp (-(float) i / tau); });
        }
        else if (kind == 1) // click: one sample and a 1 ms tail
        {
            const float tau = 0.001f * (float) sampleRate;
            const float level = noise.between (0.6f, 0.9f);
            addEvent (out, start, (int) (tau * 8.0f), pan,
                      [&] (int i) { return i == 0 ? level : -0.3f * level * std::exp (-(float) i / tau); });
        }
        else // knock: low-passed noise, short
        {
            const float tau = noise.between (0.008f, 0.02f) * (float) sampleRate;
            // Above 1 because the low-pass below cuts the noise to about a fifth of its RMS;
            // normalise sets the final peak.
            const float level = noise.between (1.5f, 2.5f);
            float state = 0.0f;
            addEvent (out, start, (int) (tau * 7.0f), pan,
                      [&] (int i)
                      {
                          // One-pole low-pass: each step moves 8% of the way to a new noise value.
                          state += 0.08f * (noise.next() - state);
                          return level * state * std::exp (-(float) i / tau);
                      });
        }

        // Counted from start to start, so a burst of up to 0.42 s can run into the next event.
        t += (double) noise.between (0.35f, 0.8f);
    }

    normalise (out, 0.7f);
    return out;
}

juce::AudioBuffer<float> makePhrase (double sampleRate, double seconds, std::uint32_t seed)
{
    const int length = (int) std::lround (sampleRate * seconds);
    juce::AudioBuffer<float> out (2, length);
    out.clear();
    Noise noise (seed);

    struct Note
    {
        double time;
        int midi;
    };
    // A rising and falling line in C, then a held pair.
    static const Note notes[] = { { 0.20, 60 }, { 0.70, 64 }, { 1.20, 67 }, { 1.70, 71 }, { 2.20, 69 }, { 2.70, 65 },
                                  { 3.20, 62 }, { 3.70, 67 }, { 4.45, 72 }, { 5.20, 55 }, { 5.20, 64 } };

    for (const auto& note : notes)
    {
        // Skips notes that a shorter signal has no room for, which also keeps noteLength from
        // going negative.
        if (note.time >= seconds)
            continue;
        // MIDI note 69 is 440 Hz and 12 steps double it, so 60 gives about 261.6 Hz.
        const double hz = 440.0 * std::pow (2.0, (note.midi - 69) / 12.0);
        const int start = (int) std::lround (note.time * sampleRate);
        const int noteLength = (int) std::lround (std::min (2.5, seconds - note.time) * sampleRate);
        const float pan = noise.between (-0.5f, 0.5f);
        const float attack = 0.004f * (float) sampleRate;

        addEvent (out, start, noteLength, pan,
                  [&] (int i)
                  {
                      const double s = (double) i / sampleRate;
                      double v = 0.0;
                      // Higher harmonics fade sooner, as on a plucked string.
                      for (int h = 1; h <= 8; ++h)
                      {
                          const double f = hz * h;
                          // Stays below half the sample rate so that no harmonic aliases. At 48
                          // kHz the limit is 21600 Hz and all eight pass; at 8 kHz it is 3600 Hz
                          // and note 72 keeps six.
                          if (f >= sampleRate * 0.45)
                              break;
                          // Decay time in seconds: 0.7 for the fundamental, about 0.13 for the
                          // eighth harmonic.
                          const double tau = 0.7 / std::pow ((double) h, 0.8);
                          v += std::sin (2.0 * std::numbers::pi * f * s) * std::exp (-s / tau) / h;
                      }
                      const float pluck = 0.3f * noise.next() * std::exp (-(float) i / attack);
                      // A 2 ms fade at the end keeps a cut-off note from clicking.
                      const float end = std::min (1.0f, (float) (noteLength - i) / (0.002f * (float) sampleRate));
                      return ((float) v * 0.3f + pluck) * end;
                  });
    }

    // Overlapping notes add up, so the level is set once on the whole sum.
    normalise (out, 0.5f);
    return out;
}
} // namespace vel::render
