// A minimal host for the processor in the real-time tests: sets the bus
// layout and rate the way a host does, writes parameters by plain value and
// fills blocks with seeded noise.
#pragma once

#include "core/PluginProcessor.h"

#include <memory>
#include <random>

namespace rig
{
using Set = juce::AudioChannelSet;

struct Layout
{
    Set in;
    Set out;
    const char* label;
};

inline std::unique_ptr<VelmoraProcessor> makeProcessor (const Layout& layout, double rate, int maxBlock)
{
    auto p = std::make_unique<VelmoraProcessor>();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout.in);
    buses.outputBuses.add (layout.out);
    if (! p->setBusesLayout (buses))
        return nullptr;
    p->setRateAndBufferSizeDetails (rate, maxBlock);
    p->prepareToPlay (rate, maxBlock);
    return p;
}

// Plain value in the parameter's own units (an index for a choice).
inline void setPlain (VelmoraProcessor& p, const char* id, float plain)
{
    auto* parameter = p.getParameters().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

[[nodiscard]] inline int channelsFor (const VelmoraProcessor& p)
{
    return std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
}

class Noise
{
public:
    explicit Noise (unsigned seed)
        : random (seed)
    {
    }

    // Noise on the input channels, silence on channels that are output only.
    void fill (juce::AudioBuffer<float>& buffer, int inputChannels, int numSamples)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            float* x = buffer.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                x[i] = c < inputChannels ? dist (random) : 0.0f;
        }
    }

private:
    std::minstd_rand random;
    std::uniform_real_distribution<float> dist{ -1.0f, 1.0f };
};
} // namespace rig
