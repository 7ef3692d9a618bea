// What the fuzz targets share: a private home for the run, and the state
// document a processor saves, as text to compare.
#pragma once

#include "core/PluginProcessor.h"

#include <cstdlib>
#include <string>

#include <stdlib.h>

namespace fuzzing
{
// A fresh folder under /tmp made HOME for the whole run, so the user's Music
// and settings folders are never touched; removed when the run ends.
struct PrivateHome
{
    explicit PrivateHome (const char* name)
        : folder (make (name))
    {
    }
    ~PrivateHome() { folder.deleteRecursively(); }

    juce::File folder;

private:
    static juce::File make (const char* name)
    {
        std::string pattern = std::string ("/tmp/") + name + "-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr || ::setenv ("HOME", pattern.c_str(), 1) != 0)
            std::abort();
        return juce::File (pattern);
    }
};

// The processor's saved state document as text; empty if it is not one.
inline juce::String savedDocument (VelmoraProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    return xml != nullptr ? xml->toString() : juce::String();
}
} // namespace fuzzing
