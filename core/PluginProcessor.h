// VelmoraProcessor: the object the host talks to. It owns the parameters,
// the engine, the glide and the rate bridge, cuts each host block into
// control chunks and hands them to the 48 kHz render path.
#pragma once

#include "core/LfoSnapshot.h"
#include "core/Params.h"
#include "engine/Engine.h"
#include "engine/rate/RateBridge.h"
#include "kit/dsp/Glide.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

class VelmoraProcessor : public juce::AudioProcessor
{
public:
    VelmoraProcessor();
    ~VelmoraProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "velmora"; }
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // The smoothed plain value of a parameter; pass a literal of kAllIds.
    [[nodiscard]] float raw (const char* id) const noexcept;
    // The LFO-modulated plain value (audio thread); also writes modDisplay.
    [[nodiscard]] float mod (const char* id) noexcept;

    void clearAssignments (int lfo);

    // Latency the processor reports at a host rate.
    [[nodiscard]] static int latencyFor (double sampleRate) noexcept;
    // Length of the next control chunks: 8 while a fast LFO is assigned, else 64.
    [[nodiscard]] int controlChunkLength() const noexcept;

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    vel::Engine& getEngine() noexcept { return engine; }
    const vel::EngineMeters& getMeters() const noexcept { return engine.meters; }
    vel::lfo::Snapshot& lfoSnapshot() noexcept { return lfo; }

    std::array<std::atomic<int>, vel::params::kModTargetCount> lfoAssign{};
    std::atomic<int> assignRevision{ 0 };
    std::array<std::atomic<int>, 2> lfoPages{};
    std::array<std::atomic<float>, vel::params::kModTargetCount> modDisplay{};
    std::atomic<int> editorSize{ 784 };
    std::array<std::atomic<float>, 6> paddedUserChord{};

private:
    struct Cached
    {
        std::atomic<float>* value = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        int modIndex = -1;
        // The last unmodulated round trip through the range, which mod()
        // reuses while the value has not moved and no LFO is assigned.
        mutable float lastValue = std::numeric_limits<float>::quiet_NaN();
        mutable float lastNormalised = 0.0f;
        mutable float lastResult = 0.0f;
    };

    void buildCache();
    void registerGlide();
    void readTransport();
    void snapshotSettings() noexcept;
    void processSlice (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    [[nodiscard]] bool snapshotInputsUnchanged() noexcept;

    [[nodiscard]] const Cached& cached (const char* id) const noexcept;
    [[nodiscard]] float smoothedValue (const Cached& entry) const noexcept;

    juce::AudioProcessorValueTreeState parameters;
    std::unordered_map<const char*, Cached> cache;
    // The parameters the glide does not smooth, with their values at the
    // latest settings snapshot, which is skipped while nothing it reads has
    // moved and no LFO is assigned.
    std::vector<std::pair<const std::atomic<float>*, float>> unsmoothed;
    bool snapshotTaken = false;
    bool snapshotModulated = false;

    vel::Engine engine;
    vorla::dsp::Glide glide;
    vel::RateBridge bridge;
    vel::lfo::Snapshot lfo;

    double hostRate = 48000.0;
    int preparedBlockSize = 0;
    std::vector<float> scratch; // four channels: input left, input right, mono-output right, spare
    int scratchStride = 0;

    double bpm = 120.0;
    double beatPosition = 0.0;
    bool playing = false;

    std::vector<int> userNotes{ 0, 4, 7 };
    juce::String userName;
    juce::String presetName{ "init" };
    int currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraProcessor)
};
