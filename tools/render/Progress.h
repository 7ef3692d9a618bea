// A progress bar on stderr for renders that take more than a second of wall
// time. It draws only on a terminal and never when the user asked for quiet.
#pragma once

#include <juce_core/juce_core.h>

namespace vel::render
{
class Progress
{
public:
    // `label` names what is being rendered (a file name).
    Progress (bool enabled, juce::String label);

    // done and total in samples of output; a negative total means the end
    // is not known yet (an automatic tail after the input has ended).
    void update (juce::int64 done, juce::int64 total, double sampleRate);

    // Clears the bar's line if one was drawn.
    void finish();

    [[nodiscard]] double elapsedSeconds() const;

    // True when stderr is a terminal.
    [[nodiscard]] static bool stderrIsTerminal();

private:
    bool enabled;
    juce::String label;
    double startMs;
    double lastDrawMs = 0.0;
    bool drawn = false;
};
} // namespace vel::render
