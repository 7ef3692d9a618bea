// The bar redraws at most ten times a second with a carriage return, so it
// costs nothing next to the render itself.
#include "render/Progress.h"

#include <cstdio>

#if JUCE_WINDOWS
    #include <io.h>
#else
    #include <unistd.h>
#endif

namespace vel::render
{
namespace
{
    constexpr double kShowAfterMs = 1000.0;
    constexpr double kRedrawMs = 100.0;
    constexpr int kBarWidth = 30;
} // namespace

Progress::Progress (bool shouldDraw, juce::String name)
    : enabled (shouldDraw && stderrIsTerminal())
    , label (std::move (name))
    , startMs (juce::Time::getMillisecondCounterHiRes())
{
}

bool Progress::stderrIsTerminal()
{
#if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
#else
    return isatty (fileno (stderr)) != 0;
#endif
}

double Progress::elapsedSeconds() const
{
    return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
}

void Progress::update (juce::int64 done, juce::int64 total, double sampleRate)
{
    if (! enabled || total == 0)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (now - startMs < kShowAfterMs || (drawn && now - lastDrawMs < kRedrawMs && (total < 0 || done < total)))
        return;
    lastDrawMs = now;
    drawn = true;

    juce::String bar;
    bar << "\rvelmora-render: " << label << " [";
    if (total < 0)
    {
        // An automatic tail: its end is known only once it has fallen silent.
        bar << juce::String::repeatedString ("#", kBarWidth)
            << "] input done, rendering the tail: " << juce::String ((double) done / sampleRate, 1) << " s so far";
    }
    else
    {
        const double fraction = juce::jlimit (0.0, 1.0, (double) done / (double) total);
        const int filled = (int) std::lround (fraction * kBarWidth);
        bar << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", kBarWidth - filled)
            << "] " << juce::String ((int) std::lround (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
            << juce::String ((double) done / sampleRate, 1) << " of " << juce::String ((double) total / sampleRate, 1)
            << " s";
    }
    // Erase what a longer line before left behind.
    bar << "\033[K";
    std::fputs (bar.toRawUTF8(), stderr);
    std::fflush (stderr);
}

void Progress::finish()
{
    if (! drawn)
        return;
    // \r then erase to the end of the line.
    std::fputs ("\r\033[K", stderr);
    std::fflush (stderr);
    drawn = false;
}
} // namespace vel::render
