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
    // the sound before. The patch's document gains a default for each
    // parameter it leaves out, so that every parameter moves once, straight
    // to its value: set to the default first and to the patch's value
    // after, a host that relays the changes from another thread (Ardour's
    // VST3 host) now and then kept the default.
    std::unique_ptr<juce::XmlElement> document;
    if (index >= 1)
        document = juce::parseXML (
            juce::String::fromUTF8 (shipped::factoryPatches()[static_cast<size_t> (index - 1)].document));

    for (int lfoNumber = 1; lfoNumber <= vel::params::kLfoCount; ++lfoNumber)
        clearAssignments (lfoNumber);
    ++assignRevision;

    setPresetName ("init");
    if (document == nullptr)
    {
        for (auto* parameter : AudioProcessor::getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
    else
    {
        for (const char* paramId : vel::params::kAllIds)
        {
            bool given = false;
            for (const auto* child : document->getChildWithTagNameIterator ("PARAM"))
                given = given || child->getStringAttribute ("id") == paramId;
            if (given)
                continue;
            auto* parameter = parameters.getParameter (paramId);
            auto* child = document->createNewChildElement ("PARAM");
            child->setAttribute ("id", paramId);
            child->setAttribute ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()));
        }
        applyState (*document);
        setPresetName (getProgramName (index));
    }

    updateHostDisplay();
}
