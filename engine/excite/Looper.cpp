// The looper's request handling, recording, overdubbing and playback.
#include "engine/excite/Looper.h"

#include <algorithm>
#include <cmath>

namespace vel
{
namespace
{
    // Upper limit, in samples, of the fade at each end of a take: about 5.3 ms at 48 kHz.
    constexpr unsigned kEndFade = 256;
    // Overview sections fall slowly while overdubbing, so the picture follows
    // the decaying layers.
    constexpr float kOverviewFall = 0.9995f;
} // namespace

Looper::Looper()
    : bufferL (kLoopBufferLength, 0.0f)
    , bufferR (kLoopBufferLength, 0.0f)
{
}

// Any non-negative direction, 0 included, becomes +1. Speed is stored unchecked and must not be 0,
// because loopSeconds divides by it.
void Looper::setSettings (int newDirection, float newSpeed, float newLevel) noexcept
{
    direction = newDirection < 0 ? -1 : 1;
    speed = newSpeed;
    level = newLevel;
}

float Looper::progress() const noexcept
{
    if (state == recording)
        return 1.0f;
    return loopLength == 0 ? 0.0f : static_cast<float> (playPosition / loopLength);
}

float Looper::loopSeconds() const noexcept
{
    const double samples = state == recording ? playPosition : static_cast<double> (loopLength);
    // The play head covers speed samples per output sample, so 48000 loop samples at speed 0.5
    // last 2 s.
    return static_cast<float> (samples / (static_cast<double> (speed) * 48000.0));
}

void Looper::applyRequests() noexcept
{
    // The clear goes first, so a press pending in the same chunk starts a new take from idle.
    if (loopClearRequest.exchange (false, std::memory_order_acq_rel))
        clear();
    // The exchange takes the count and zeroes it in one step, so a press arriving meanwhile waits
    // for the next chunk.
    for (int presses = loopPressCount.exchange (0, std::memory_order_acq_rel); presses > 0; --presses)
        press();
}

void Looper::clear() noexcept
{
    state = idle;
    playPosition = 0.0;
    loopLength = 0;
    // A take closed before kShortestLoop is padded with what lies past the head; these zeros make
    // that padding silence.
    std::fill (bufferL.begin(), bufferL.end(), 0.0f);
    std::fill (bufferR.begin(), bufferR.end(), 0.0f);
    sections.fill (0.0f);
}

// Recording leads to overdubbing, which then alternates with playing while the head keeps its
// place; only clear returns to idle.
void Looper::press() noexcept
{
    switch (state)
    {
        case idle:
            state = recording;
            playPosition = 0.0;
            loopLength = 0;
            sections.fill (0.0f);
            break;
        case recording:
            loopLength = std::max (static_cast<unsigned> (playPosition), kShortestLoop);
            finishRecording();
            break;
        case overdubbing:
            state = playing;
            break;
        default:
            state = overdubbing;
            break;
    }
}

void Looper::finishRecording() noexcept
{
    const unsigned n = loopLength;
    if (n > 3)
    {
        // With k at most a quarter of the take, the two fades never overlap: 480 samples give k =
        // 120. Both end samples become 0, so the loop's seam joins at silence.
        const unsigned k = std::min (n / 4, kEndFade);
        for (unsigned i = 0; i < k; ++i)
        {
            const float gain = static_cast<float> (i) / static_cast<float> (k);
            for (auto* buffer : { &bufferL, &bufferR })
            {
                (*buffer)[i] *= gain;
                (*buffer)[n - 1 - i] *= gain;
            }
        }
    }

    sections.fill (0.0f);
    for (unsigned s = 0; s < n; ++s)
    {
        auto& section = sections[(std::size_t) s * kLoopOverviewLength / n];
        section = std::max (section, std::abs (bufferL[s]) + std::abs (bufferR[s]));
    }

    state = overdubbing;
    // Reverse playback starts on the last sample.
    playPosition = direction < 1 ? static_cast<double> (n) - 1.0 : 0.0;
}

void Looper::process (float* left, float* right, std::size_t n) noexcept
{
    applyRequests();

    for (std::size_t i = 0; i < n; ++i)
    {
        if (state == recording)
        {
            // Direction does not apply while recording; the input passes.
            const auto at = static_cast<std::size_t> (playPosition);
            bufferL[at] = left[i];
            bufferR[at] = right[i];
            playPosition += static_cast<double> (speed);
            if (playPosition >= static_cast<double> (kLoopBufferLength))
            {
                // A full buffer closes the take here, before the next write could land past its
                // end.
                loopLength = static_cast<unsigned> (kLoopBufferLength);
                finishRecording();
            }
            continue;
        }
        if (state == idle || loopLength == 0)
            continue;

        const std::size_t length = loopLength;
        const double whole = std::floor (playPosition);
        const std::size_t j = static_cast<std::size_t> (whole) % length;
        // The neighbour of the last sample is the first, so interpolation runs across the seam.
        const std::size_t next = j + 1 == length ? 0 : j + 1;
        const auto t = static_cast<float> (playPosition - whole);
        const float a = bufferL[j], aNext = bufferL[next];
        const float b = bufferR[j], bNext = bufferR[next];

        if (state == overdubbing)
        {
            // At speed 1 a layer falls to about half after 46 passes, since 0.985^46 is about
            // 0.499.
            const float newL = a * kOverdubDecay + left[i];
            const float newR = b * kOverdubDecay + right[i];
            bufferL[j] = newL;
            bufferR[j] = newR;
            auto& section = sections[j * kLoopOverviewLength / length];
            section = std::max (section * kOverviewFall, std::abs (newL) + std::abs (newR));
        }

        // What plays is the loop before this sample's overdub.
        left[i] += (a + (aNext - a) * t) * level;
        right[i] += (b + (bNext - b) * t) * level;

        // With 480 samples at speed 2, 479 moves on to 481 and wraps to 1; in reverse, 0 becomes
        // -2 and wraps to 478.
        playPosition += static_cast<double> (speed) * direction;
        const auto loop = static_cast<double> (length);
        while (playPosition >= loop)
            playPosition -= loop;
        while (playPosition < 0.0)
            playPosition += loop;
    }
}
} // namespace vel
