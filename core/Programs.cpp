// The host's program interface: three programs, each a deterministic reset
// to the defaults followed, for the factory patches, by their document.
#include "core/Programs.h"

#include "core/PluginProcessor.h"

namespace vel::programs
{
juce::StringArray factoryNames()
{
    juce::StringArray names{ "init" };
    for (const auto& patch : shipped::factoryPatches())
        names.add (patch.name);
    return names;
}
} // namespace vel::programs

int VelmoraProcessor::getNumPrograms()
{
    return vel::programs::factoryNames().size();
}

const juce::String VelmoraProcessor::getProgramName (int index)
{
    return vel::programs::factoryNames()[index]; // empty outside the list
}

void VelmoraProcessor::setCurrentProgram (int index)
{
    if (static_cast<unsigned> (index) >= static_cast<unsigned> (getNumPrograms()))
        return;

    currentProgram = index;

    // Everything a patch does not set comes from the defaults, never from
    // the sound before.
    for (auto* parameter : AudioProcessor::getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    for (int lfoNumber = 1; lfoNumber <= vel::params::kLfoCount; ++lfoNumber)
        clearAssignments (lfoNumber);
    ++assignRevision;

    setPresetName ("init");
    if (index >= 1)
    {
        const auto& patch = shipped::factoryPatches()[static_cast<size_t> (index - 1)];
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (patch.document)))
            applyState (*xml);
        setPresetName (patch.name);
    }

    updateHostDisplay();
}
