// The command line of velmora-render: what the user asked for, parsed into
// plain fields, and the usage text. Nothing here touches files or audio.
#pragma once

#include "render/OfflineHost.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace vel::render
{
struct Options
{
    enum class Mode
    {
        render,
        demo,
        help
    };

    Mode mode = Mode::render;
    juce::String input;
    juce::String output;
    juce::String demoFolder;
    juce::String program;                                        // empty: the processor's initial state
    std::vector<std::pair<juce::String, juce::String>> settings; // id, value text, in command-line order
    std::optional<double> rate;                                  // unset: the input's own rate
    int blockSize = 512;
    Tail tail; // automatic unless --tail gives seconds
    double bpm = 120.0;
    std::vector<double> loopPresses; // seconds of input time, ascending: presses of the looper's button
    bool quiet = false;

    // --state: a saved state blob, restored after the program.
    juce::String stateFile;
    // --save-state: where to write the processor's state after the render.
    juce::String saveStateFile;
    // --patch / --save-patch: a patch file loaded after the state, and
    // where to save one after the render (render/PatchFiles.h).
    juce::String patchFile;
    juce::String savePatchFile;
};

// Fills options from the arguments after the program name; a failed result
// carries a one-line message.
[[nodiscard]] juce::Result parseOptions (const juce::StringArray& arguments, Options& options);

[[nodiscard]] juce::String usageText();
} // namespace vel::render
