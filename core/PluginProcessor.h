// VelmoraProcessor: the object the host talks to. It owns the parameters,
// the engine, the glide and the rate bridge, cuts each host block into
// control chunks and hands them to the 48 kHz render path.
#pragma once

#include "core/AddressTable.h"
#include "core/HostBypass.h"
#include "core/Lfo.h"
#include "core/LfoSnapshot.h"
#include "core/Params.h"
#include "engine/Engine.h"
#include "engine/rate/RateBridge.h"
#include "kit/dsp/Glide.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace vel
{
// One entry of the LFO assignment table: an atomic int whose every store
// also counts on the table's store counter, so that the audio thread finds a
// changed table with one load instead of comparing every entry each chunk.
class AssignmentSlot
{
public:
    [[nodiscard]] int load (std::memory_order order = std::memory_order_seq_cst) const noexcept
    {
        return value.load (order);
    }
    // The value first, then the count (release): a reader that sees the
    // new count (acquire) sees the new value too.
    void store (int v, std::memory_order order = std::memory_order_seq_cst) noexcept
    {
        value.store (v, order);
        if (stores != nullptr)
            stores->fetch_add (1u, std::memory_order_release);
    }
    void countStoresIn (std::atomic<unsigned>* counter) noexcept { stores = counter; }

private:
    std::atomic<int> value{ 0 };
    std::atomic<unsigned>* stores = nullptr;
};
} // namespace vel

class VelmoraProcessor : public juce::AudioProcessor, private juce::AudioProcessorListener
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
    // The host's bypass: the input delayed by the reported latency.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlockBypassed;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Applies a state document (a host's restore, a patch, a program); a
    // root other than "state" changes nothing.
    void applyState (const juce::XmlElement& document);
    // The preset and user-chord names are written by state restores, which a
    // host may make from any thread while the editor reads them; the lock
    // guards only these strings and is never taken on the audio thread.
    [[nodiscard]] juce::String getPresetName() const
    {
        const juce::ScopedLock hold (namesLock);
        return presetName;
    }
    void setPresetName (const juce::String& name)
    {
        const juce::ScopedLock hold (namesLock);
        presetName = name;
    }
    // setStateInformation's work, saying whether the block was a state
    // document that was applied (false: nothing changed).
    bool restoreState (const void* data, int sizeInBytes);

    // The user chord (core/UserChords.cpp). setUserNotes sorts, drops
    // duplicates, keeps the six lowest, stores the padded pitches and
    // selects the "user" chord when it is not selected.
    void setUserNotes (std::vector<int> notes, const juce::String& name);
    void setUserName (const juce::String& name)
    {
        const juce::ScopedLock hold (namesLock);
        userName = name;
    }
    [[nodiscard]] const std::vector<int>& getUserNotes() const noexcept { return userNotes; }
    [[nodiscard]] juce::String getUserName() const
    {
        const juce::ScopedLock hold (namesLock);
        return userName;
    }
    // <Music>/velmora/chords.xml, the user's saved chords.
    [[nodiscard]] juce::File chordFile() const;
    // The names of the saved chords in file order; empty when the file is
    // missing or not XML.
    [[nodiscard]] juce::StringArray savedChordNames() const;
    // Sets the user chord to the last saved chord of that exact name: false
    // (nothing changed) when there is none.
    bool loadSavedChord (const juce::String& name);

    //==============================================================================
    // The smoothed plain value of a parameter; pass a literal of kAllIds.
    [[nodiscard]] float raw (const char* id) const noexcept;
    // The LFO-modulated plain value (audio thread); also writes modDisplay.
    [[nodiscard]] float mod (const char* id) noexcept;

    void clearAssignments (int lfo);
    // The editor's assign click: assigns the target to the LFO, or unassigns
    // it when it already is; either way assignRevision moves on.
    void toggleAssignment (int targetIndex, int lfo);

    // Latency the processor reports at a host rate.
    [[nodiscard]] static int latencyFor (double sampleRate) noexcept;
    // Length of the next control chunks: 8 while a fast LFO is assigned, else 64.
    [[nodiscard]] int controlChunkLength() const noexcept;

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    vel::Engine& getEngine() noexcept { return engine; }
    const vel::EngineMeters& getMeters() const noexcept { return engine.meters; }
    vel::lfo::Snapshot& lfoSnapshot() noexcept { return lfo; }

    std::array<vel::AssignmentSlot, vel::params::kModTargetCount> lfoAssign{};
    std::atomic<int> assignRevision{ 0 };
    std::array<std::atomic<int>, 2> lfoPages{};
    std::array<std::atomic<float>, vel::params::kModTargetCount> modDisplay{};
    std::atomic<int> editorSize{ 784 };

    // Drum lanes from the message thread. queueDrumEdit and queueDrumGrid
    // only queue (the state reader); setDrumStep also writes the published
    // grid at once (the editor). A full queue drops the edit: false.
    bool queueDrumEdit (int lane, int step, char character) noexcept;
    void queueDrumGrid (const juce::String& grid) noexcept;
    // Queues a pattern load in line with the edits (the state reader).
    bool queueDrumPattern (int pattern) noexcept;
    bool setDrumStep (int lane, int step, char character) noexcept;
    // The 48 published step characters, lane 1 first, as the state saves them.
    [[nodiscard]] juce::String drumGridText() const;
    [[nodiscard]] char drumGridAt (int lane, int step) const noexcept;

    // The looper's button and its clear action (any thread); the audio
    // thread applies them, in order, at its next render chunk.
    void pressLoop() noexcept { engine.looper.loopPressCount.fetch_add (1, std::memory_order_acq_rel); }
    void clearLoop() noexcept { engine.looper.loopClearRequest.store (true, std::memory_order_release); }
    std::array<std::atomic<float>, 6> paddedUserChord{};
    // Each LFO's latest output and phase, for the editor's scopes.
    std::array<std::atomic<float>, vel::params::kLfoCount> scopeOutput{};
    std::array<std::atomic<float>, vel::params::kLfoCount> scopePhase{};

private:
    // Every change of a parameter's value ends here, after the value tree
    // state has stored the new value (the parameter's own listeners, the
    // state's among them, are called before the processor's): it marks the
    // values as touched, and while they are not, the chunk's checks of the
    // parameter values (unsmoothed and glided) are skipped.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        parametersTouched.store (true, std::memory_order_release);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    std::atomic<bool> parametersTouched{ true };

    struct Cached
    {
        std::atomic<float>* value = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        int modIndex = -1;
        // The glide's item for the value (continuous or switch), or nullptr
        // when the glide does not smooth it; found once after registration.
        const vorla::dsp::Glide::Item* smoothed = nullptr;
        // The last round trip of the value through the range, which mod()
        // reuses while the value has not moved.
        mutable float lastValue = std::numeric_limits<float>::quiet_NaN();
        mutable float lastNormalised = 0.0f;
        mutable float lastResult = 0.0f;
        // The last modulated normalised value and its plain value.
        mutable float lastModulated = std::numeric_limits<float>::quiet_NaN();
        mutable float lastModulatedResult = 0.0f;
        // A float parameter with a plain linear range (no skew, no mapping
        // functions) is denormalised inline, with the range's own steps.
        bool linearRange = false;
        // A linear range of 0 .. 1 with no steps: denormalising changes
        // nothing but the sign of a zero.
        bool unitRange = false;
        float rangeStart = 0.0f, rangeSpan = 1.0f, rangeEnd = 1.0f, rangeInterval = 0.0f;
    };

    void buildCache();
    void registerGlide();
    void readTransport();
    // Per control chunk, before anything reads a parameter: which
    // parameters read as they stand have moved and which targets are
    // assigned, for the LFO update and the snapshot to skip what holds.
    void scanChunkInputs() noexcept;
    void updateLfos (int numSamples) noexcept;
    // Returns the groups (SnapshotGroup bits) it read, which may have changed.
    unsigned snapshotSettings() noexcept;
    void processSlice (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;
    // One control chunk of a slice, starting at the host beat given.
    void processChunk (const float* inL, const float* inR, float* outL, float* outR, int n, double beat) noexcept;
    // processBlock and processBlockBypassed: the slices, and the bypass delay and fade around them.
    void renderBlock (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    // The snapshot's groups that need reading this chunk (SnapshotGroup bits).
    [[nodiscard]] unsigned snapshotGroupsToRead() noexcept;

    [[nodiscard]] const Cached& cached (const char* id) const noexcept;
    [[nodiscard]] float smoothedValue (const Cached& entry) const noexcept;
    // mod() on a cache entry. In a chunk (inChunk) the assignment is the
    // one this chunk's scan read and the LFO's swing is the one worked out
    // with the LFOs' latest outputs: the same values, found without
    // reading the table or multiplying again.
    template <bool inChunk = true>
    [[nodiscard]] float modulated (const Cached& entry) noexcept;
    // modulated with the entry's target index given: a constant where the
    // parameter is (the snapshot's reads).
    template <bool inChunk>
    [[nodiscard]] float modulatedAs (const Cached& entry, int modIndex) noexcept;
    // The snapshot's read of the parameter at this index in kAllIds.
    template <std::size_t parameter>
    [[nodiscard]] float modulatedParameter() noexcept;

public:
    // The parameter's convertFrom0to1, inline for a linear range; public
    // so that a test can hold it against the parameter's own.
    [[nodiscard]] float denormalised (const char* id, float normalised) const noexcept
    {
        return fromNormalised (cached (id), normalised);
    }

private:
    [[nodiscard]] static float fromNormalised (const Cached& entry, float normalised) noexcept;
    // The entry of the parameter at index in kAllIds, found once at construction.
    [[nodiscard]] const Cached& at (std::size_t index) const noexcept { return *entries[index]; }

    juce::AudioProcessorValueTreeState parameters;
    // Fifty entries in 128 slots: probes stay short.
    vel::AddressTable<Cached, 128> cache;
    // The cache's entries in kAllIds order: the audio thread's reads by a
    // constant index skip the hash.
    std::array<Cached*, vel::params::kParameterCount> entries{};
    // The parameters the glide does not smooth, with the bits of their
    // values at the latest chunk's start: the snapshot is skipped while
    // nothing it reads has moved and no LFO is assigned.
    std::vector<const std::atomic<float>*> unsmoothed;
    std::vector<std::uint32_t> unsmoothedBits;
    bool snapshotTaken = false;
    // From scanChunkInputs: whether the unsmoothed values held since the
    // chunk before, and the groups (SnapshotGroup bits) of the targets
    // assigned now and in the chunk before.
    bool valuesTouched = true; // parametersTouched, as this chunk found it
    bool unsmoothedHeld = false;
    // Stores into lfoAssign so far (every slot counts here), and the count
    // at which the table was last read.
    std::atomic<unsigned> assignStores{ 0 };
    unsigned assignStoresSeen = 0;
    // The assignment table as last read, and its groups.
    std::array<int, vel::params::kModTargetCount> assignSeen{};
    unsigned assignedGroupsSeen = 0;
    unsigned assignedGroups = 0;
    unsigned assignedGroupsBefore = 0;
    // What each LFO read from its parameters in the latest chunk, reused
    // while none of them can have moved.
    std::array<vel::lfo::Controls, vel::params::kLfoCount> lfoControls{};
    bool lfoControlsRead = false;

    vel::Engine engine;
    vorla::dsp::Glide glide;
    vel::RateBridge bridge;
    vel::HostBypass hostBypass;
    vel::lfo::Snapshot lfo;
    // Per LFO, depth * output * 0.5 from the snapshot above: how far it
    // moves a normalised target.
    std::array<float, vel::params::kLfoCount> lfoSwing{};
    vel::lfo::Quartet lfos;
    vel::DrumGridQueue drumQueue;
    vel::PublishedDrumGrid drumGrid{};

    double hostRate = 48000.0;
    int preparedBlockSize = 0;
    std::vector<float> scratch; // four channels: input left, input right, mono-output right, spare
    int scratchStride = 0;

    double bpm = 120.0;
    double beatPosition = 0.0;
    bool playing = false;

    std::vector<int> userNotes{ 0, 4, 7 };
    juce::CriticalSection namesLock;
    juce::String userName;
    juce::String presetName{ "init" };
    int currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraProcessor)
};
