// Helpers the state, program and modulation tests share: setting parameters
// the way a host does, running audio, and saving or restoring the state
// document through the host's calls.
#pragma once

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace statetest
{
// Carries test values into a processor and reads them back through the calls a host would use.
// Parameters are reached by id through the parameter tree. State travels as a binary block, which
// save unpacks to XML and restore packs again, so a test can inspect or edit the XML in between.
// An unknown id in parameter() or a document that does not parse throws, which ends the test at
// its cause.
inline juce::RangedAudioParameter& parameter (VelmoraProcessor& p, const char* paramId)
{
    auto* found = p.getParameters().getParameter (paramId);
    if (found == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + paramId);
    return *found;
}

inline void setPlain (VelmoraProcessor& p, const char* paramId, float plain)
{
    auto& param = parameter (p, paramId);
    // The host's call takes a normalised 0 to 1 value, so the plain one is first converted with
    // the parameter's own range.
    param.setValueNotifyingHost (param.convertTo0to1 (plain));
}

inline float plainValue (VelmoraProcessor& p, const char* paramId)
{
    return p.getParameters().getRawParameterValue (paramId)->load();
}

// Silence through the processor, in 64-sample blocks at 48 kHz (prepared
// on the first call).
inline void runAudio (VelmoraProcessor& p, double seconds)
{
    constexpr int kBlock = 64;
    if (p.getBlockSize() != kBlock)
    {
        p.setRateAndBufferSizeDetails (48000.0, kBlock);
        p.prepareToPlay (48000.0, kBlock);
    }
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    // The length rounds up to whole blocks: 0.01 s is 480 samples, which takes 8 blocks or 512
    // samples.
    for (int done = 0; done < static_cast<int> (seconds * 48000.0); done += kBlock)
    {
        // processBlock writes its output into this same buffer, which would otherwise come back as
        // the next block's input.
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

inline juce::MemoryBlock saveBlob (VelmoraProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

inline std::unique_ptr<juce::XmlElement> save (VelmoraProcessor& p)
{
    const auto blob = saveBlob (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    if (xml == nullptr)
        throw std::runtime_error ("the saved state is not a binary XML block");
    return xml;
}

inline void restore (VelmoraProcessor& p, const juce::XmlElement& document)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);
    p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

inline void restoreText (VelmoraProcessor& p, const juce::String& documentText)
{
    auto xml = juce::parseXML (documentText);
    if (xml == nullptr)
        throw std::runtime_error ("test document does not parse");
    restore (p, *xml);
}

// Gives null when no child has that id; the document keeps ownership of the element returned.
inline juce::XmlElement* paramChild (juce::XmlElement& document, const char* paramId)
{
    return document.getChildByAttribute ("id", paramId);
}
} // namespace statetest
