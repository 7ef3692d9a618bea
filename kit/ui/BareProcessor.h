// An AudioProcessor that makes no sound: something to hold parameters or a
// value tree state where the kit's controls and preset bar are shown outside
// a plug-in (the kit gallery, the kit's tests).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorla::ui
{
class BareProcessor : public juce::AudioProcessor
{
public:
    explicit BareProcessor (juce::String processorName = "bare")
        : name (std::move (processorName))
    {
    }

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::String name;
};
} // namespace vorla::ui
