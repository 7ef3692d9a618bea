#include "core/PluginProcessor.h"

#include "core/Programs.h"
#include "editor/PluginEditor.h"
#include "engine/ParameterCurves.h"
#include "engine/chords/ChordModel.h"
#include "engine/dsp/VectorPaths.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace
{
namespace id = vel::params::id;

static_assert (vel::lfo::Quartet::kCount == vel::params::kLfoCount);

constexpr int kSlowChunk = 64;
constexpr int kFastChunk = 8;
// An assigned LFO at or above this rate needs 8-sample control chunks.
constexpr float kFastLfoHz = 15.0f;
// Toggling the host's bypass fades over this long, at every rate.
constexpr double kBypassFadeSeconds = 0.01;

// std::lround for the small values of parameters, without the library call:
// a float plus or minus one half is exact in double, and the cast truncates
// towards zero, so halves round away from zero as lround rounds them.
int roundedInt (float v) noexcept
{
    const double d = v;
    return static_cast<int> (d < 0.0 ? d - 0.5 : d + 0.5);
}
float unit (float v) noexcept
{
#if VEL_SSE2_PATHS
    // std::clamp's result without its branches: maxss and minss give their
    // second operand when unordered, so a NaN stays a NaN as with clamp.
    const __m128 x = _mm_max_ss (_mm_setzero_ps(), _mm_set_ss (v));
    return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (1.0f), x));
#else
    return std::clamp (v, 0.0f, 1.0f);
#endif
}

// Padded to a multiple of four floats so every channel starts aligned.
int roundUpToFour (int n) noexcept
{
    return (n + 3) & ~3;
}

// The settings snapshot in groups that are worked out together: while
// only LFOs move, a group is read again only when one of its
// parameters is assigned (or was, in the chunk before).
// A float the engine takes as it is makes a group of its own; the
// switches, which no LFO moves, are read only when everything is.
enum SnapshotGroup : unsigned
{
    chordGroup = 1u << 0,
    toneGroup = 1u << 1,
    decayGroup = 1u << 2,
    positionGroup = 1u << 3,
    inFilterGroup = 1u << 4,
    grainGroup = 1u << 5,
    loopGroup = 1u << 6,
    rhythmGroup = 1u << 7,
    shiftGroup = 1u << 8,
    reverbAmountGroup = 1u << 9,
    reverbTimeGroup = 1u << 10,
    dryWetGroup = 1u << 11,
    volumeGroup = 1u << 12,
    switchGroup = 1u << 13,
    everyGroup = (1u << 14) - 1u,
};

// The engine's settings that a chunk reading these groups may have changed.
constexpr unsigned controlChanges (unsigned groups) noexcept
{
    using E = vel::Engine;
    unsigned changed = 0;
    changed |= (groups & inFilterGroup) != 0 ? E::inFilterChanged : 0u;
    changed |= (groups & (toneGroup | decayGroup | positionGroup)) != 0 ? E::voiceControlChanged : 0u;
    changed |= (groups & reverbTimeGroup) != 0 ? E::reverbTimeChanged : 0u;
    changed |= (groups & grainGroup) != 0 ? E::grainChanged : 0u;
    changed |= (groups & shiftGroup) != 0 ? E::rotationChanged : 0u;
    changed |= (groups & loopGroup) != 0 ? E::loopChanged : 0u;
    return changed;
}
static_assert (controlChanges (everyGroup) == vel::Engine::everyControl);

constexpr int bitOf (SnapshotGroup group) noexcept
{
    return std::countr_zero (static_cast<unsigned> (group));
}

// The targets among an LFO's own controls: its bit is set while one of
// them is assigned, and the LFO reads its controls again.
constexpr unsigned lfoGroup (std::size_t lfo) noexcept
{
    return 1u << (14 + lfo);
}

constexpr unsigned groupOf (const char* target) noexcept
{
    using namespace vel::params;
    // By name: addresses of different arrays are not comparable in every
    // constant evaluation (AddressSanitizer builds refuse it).
    const auto in = [target] (std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            if (std::string_view (id) == std::string_view (target))
                return true;
        return false;
    };
    if (in ({ id::root, id::voicing }))
        return chordGroup;
    if (in ({ id::tone }))
        return toneGroup;
    if (in ({ id::decay }))
        return decayGroup;
    if (in ({ id::position }))
        return positionGroup;
    if (in ({ id::inFilter }))
        return inFilterGroup;
    if (in ({ id::tzGrain, id::tzRate, id::tzMix }))
        return grainGroup;
    if (in ({ id::lpDirection, id::lpSpeed, id::lpLevel }))
        return loopGroup;
    if (in ({ id::rhPattern, id::rhTempo, id::rhLevel }))
        return rhythmGroup;
    if (in ({ id::shIntensity, id::shRate, id::shMix }))
        return shiftGroup;
    if (in ({ id::reverbAmount }))
        return reverbAmountGroup;
    if (in ({ id::reverbTime }))
        return reverbTimeGroup;
    if (in ({ id::dryWet }))
        return dryWetGroup;
    if (in ({ id::volume }))
        return volumeGroup;
    if (in ({ id::lfo1Morph, id::lfo1Rate, id::lfo1Depth }))
        return lfoGroup (0);
    if (in ({ id::lfo2Morph, id::lfo2Rate, id::lfo2Depth }))
        return lfoGroup (1);
    if (in ({ id::lfo3Morph, id::lfo3Rate, id::lfo3Depth }))
        return lfoGroup (2);
    if (in ({ id::lfo4Morph, id::lfo4Rate, id::lfo4Depth }))
        return lfoGroup (3);
    return 0;
}

constexpr std::array<unsigned, vel::params::kModTargetCount> kTargetGroups = []
{
    std::array<unsigned, vel::params::kModTargetCount> groups{};
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i] = groupOf (vel::params::kModTargets[i]);
    return groups;
}();

// VelmoraProcessor::fromNormalised's body, inlined where mod() reads a
// target every chunk. A template over the cache's entry type, which is the
// processor's own.
template <typename Entry>
[[gnu::always_inline]] inline float denormalise (const Entry& entry, float normalised) noexcept
{
    if (! entry.linearRange)
        return entry.parameter->convertFrom0to1 (normalised);
    // RangedAudioParameter::convertFrom0to1 step by step: the parameter's
    // clamp, the range's own, the linear map, the snap to the interval and
    // the clamp into the range.
    float p = juce::jlimit (0.0f, 1.0f, juce::jlimit (0.0f, 1.0f, normalised));
    float v = entry.rangeStart + entry.rangeSpan * p;
    if (entry.rangeInterval > 0.0f)
        v = entry.rangeStart + entry.rangeInterval * std::floor ((v - entry.rangeStart) / entry.rangeInterval + 0.5f);
    return (v <= entry.rangeStart || entry.rangeEnd <= entry.rangeStart) ? entry.rangeStart
                                                                         : (v >= entry.rangeEnd ? entry.rangeEnd : v);
}

// The index of a parameter in kAllIds, at compile time (by name, as above).
consteval std::size_t paramIndex (const char* paramId)
{
    for (std::size_t i = 0; i < vel::params::kAllIds.size(); ++i)
        if (std::string_view (vel::params::kAllIds[i]) == std::string_view (paramId))
            return i;
    throw "not a parameter ID";
}
// Each parameter's index in kModTargets (-1 when it is none), by its index
// in kAllIds, at compile time.
constexpr std::array<int, vel::params::kParameterCount> kTargetOfParameter = []
{
    std::array<int, vel::params::kParameterCount> targets{};
    for (std::size_t p = 0; p < targets.size(); ++p)
    {
        targets[p] = -1;
        for (std::size_t t = 0; t < vel::params::kModTargets.size(); ++t)
            if (std::string_view (vel::params::kAllIds[p]) == std::string_view (vel::params::kModTargets[t]))
                targets[p] = static_cast<int> (t);
    }
    return targets;
}();
} // namespace

VelmoraProcessor::VelmoraProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "state", vel::params::createLayout())
{
    buildCache();
    registerGlide();
    addListener (this);
    for (auto& slot : lfoAssign)
        slot.countStoresIn (&assignStores);

    const auto padded = vel::padChord (userNotes);
    for (size_t i = 0; i < paddedUserChord.size(); ++i)
        paddedUserChord[i].store (padded[i]);

    scanChunkInputs();
    (void) snapshotSettings();
    engine.rhythm.setPattern (engine.settings.rhPattern);
    engine.rhythm.publish (drumGrid);
    engine.connectDrumGrid (&drumQueue, &drumGrid);
    engine.currentModel = engine.settings.model;
    engine.configureModel();
    engine.updateChordTargets();
}

VelmoraProcessor::~VelmoraProcessor()
{
    removeListener (this);
}

void VelmoraProcessor::buildCache()
{
    for (const char* paramId : vel::params::kAllIds)
    {
        Cached entry;
        entry.value = parameters.getRawParameterValue (paramId);
        entry.parameter = parameters.getParameter (paramId);
        entry.modIndex = vel::params::modTargetIndex (paramId);
        jassert (entry.value != nullptr && entry.parameter != nullptr);
        // The layout's float parameters take their ranges as start, end
        // (and interval, skew) without mapping functions.
        if (dynamic_cast<juce::AudioParameterFloat*> (entry.parameter) != nullptr)
        {
            const auto& range = entry.parameter->getNormalisableRange();
            entry.linearRange = range.skew == 1.0f && ! range.symmetricSkew;
            entry.rangeStart = range.start;
            entry.rangeEnd = range.end;
            entry.rangeSpan = range.end - range.start;
            entry.rangeInterval = range.interval;
            entry.unitRange = entry.linearRange && range.start == 0.0f && range.end == 1.0f && range.interval == 0.0f;
        }
        [[maybe_unused]] const bool added = cache.insert (paramId, entry);
        jassert (added);
    }
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = cache.find (vel::params::kAllIds[i]);
}

void VelmoraProcessor::registerGlide()
{
    for (const char* paramId : vel::params::kAllIds)
    {
        const auto& entry = cached (paramId);
        const auto* parameter = entry.parameter;
        if (! parameter->isDiscrete() && ! parameter->isBoolean()
            && parameter->getNormalisableRange().interval < 0.999f)
            glide.addContinuous (entry.value);
    }

    // The switches: settings that re-route or re-initialise the engine and
    // so change only while the wet signal is faded out.
    for (const char* paramId : { id::model, id::touchMode, id::touchPlace, id::reverbPlace, id::touchOn })
        glide.addSwitch (cached (paramId).value);

    // The glide's lists are complete: each entry keeps its item, so the
    // audio thread reads smoothed values without searching for them.
    for (const char* paramId : vel::params::kAllIds)
    {
        auto& entry = *cache.find (paramId);
        entry.smoothed = glide.findContinuous (entry.value);
        if (entry.smoothed == nullptr)
            entry.smoothed = glide.findSwitch (entry.value);
        if (entry.smoothed == nullptr)
        {
            unsmoothed.push_back (entry.value);
            unsmoothedBits.push_back (std::bit_cast<std::uint32_t> (entry.value->load()));
        }
    }
}

const VelmoraProcessor::Cached& VelmoraProcessor::cached (const char* paramId) const noexcept
{
    const auto* entry = cache.find (paramId);
    jassert (entry != nullptr); // only the literals of kAllIds are keys
    return *entry;
}

//==============================================================================
float VelmoraProcessor::raw (const char* paramId) const noexcept
{
    return smoothedValue (cached (paramId));
}

[[gnu::always_inline]] inline float VelmoraProcessor::smoothedValue (const Cached& entry) const noexcept
{
    if (entry.smoothed != nullptr)
        return entry.smoothed->current;
    return entry.value->load (std::memory_order_relaxed);
}

float VelmoraProcessor::mod (const char* paramId) noexcept
{
    return modulated<false> (cached (paramId));
}

// Inline: the snapshot and the LFO update read a handful of these per chunk.
template <bool inChunk>
[[gnu::always_inline]] inline float VelmoraProcessor::modulatedAs (const Cached& entry, int modIndex) noexcept
{
    const float v = smoothedValue (entry);
    if (modIndex < 0)
        return v;

    // The round trip through the range is reused while the value holds,
    // modulated or not: the LFO moves the normalised value, not this.
    if (v != entry.lastValue)
    {
        entry.lastValue = v;
        entry.lastNormalised = entry.parameter->convertTo0to1 (v);
        entry.lastResult = denormalise (entry, entry.lastNormalised);
    }

    const auto target = (size_t) modIndex;
    const int source = inChunk ? assignSeen[target] : lfoAssign[target].load (std::memory_order_relaxed);
    if (source <= 0 || source > vel::params::kLfoCount)
    {
        modDisplay[target].store (entry.lastNormalised, std::memory_order_relaxed);
        return entry.lastResult;
    }

    const auto lfoIndex = (size_t) (source - 1);
    const float swing = inChunk ? lfoSwing[lfoIndex] : lfo.depth[lfoIndex] * lfo.output[lfoIndex] * 0.5f;
    const float normalised = unit (entry.lastNormalised + swing);
    modDisplay[target].store (normalised, std::memory_order_release);
    // The clamp above leaves 0 .. 1 (or a NaN), which a unit range maps to
    // itself but for a zero's sign: adding 0 makes -0 the +0 it gives.
    if (entry.unitRange)
        return normalised + 0.0f;
    // A held LFO value (the stepped and square shapes) gives the same result.
    if (normalised != entry.lastModulated)
    {
        entry.lastModulated = normalised;
        entry.lastModulatedResult = denormalise (entry, normalised);
    }
    return entry.lastModulatedResult;
}

template <bool inChunk>
[[gnu::always_inline]] inline float VelmoraProcessor::modulated (const Cached& entry) noexcept
{
    return modulatedAs<inChunk> (entry, entry.modIndex);
}

template <std::size_t parameter>
[[gnu::always_inline]] inline float VelmoraProcessor::modulatedParameter() noexcept
{
    return modulatedAs<true> (at (parameter), kTargetOfParameter[parameter]);
}

float VelmoraProcessor::fromNormalised (const Cached& entry, float normalised) noexcept
{
    return denormalise (entry, normalised);
}

void VelmoraProcessor::clearAssignments (int lfoNumber)
{
    for (auto& assignment : lfoAssign)
        if (assignment.load() == lfoNumber)
            assignment.store (0);
    ++assignRevision;
}

void VelmoraProcessor::toggleAssignment (int targetIndex, int lfoNumber)
{
    if (targetIndex < 0 || targetIndex >= vel::params::kModTargetCount || lfoNumber < 1
        || lfoNumber > vel::params::kLfoCount)
        return;
    auto& assignment = lfoAssign[(size_t) targetIndex];
    assignment.store (assignment.load() == lfoNumber ? 0 : lfoNumber);
    ++assignRevision;
}

[[gnu::always_inline]] inline void VelmoraProcessor::updateLfos (int numSamples) noexcept
{
    struct LfoIds
    {
        std::size_t depth, morph, rate, sync, unipolar;
    };
    static constexpr std::array<LfoIds, vel::params::kLfoCount> kIds{ {
        { paramIndex (id::lfo1Depth), paramIndex (id::lfo1Morph), paramIndex (id::lfo1Rate), paramIndex (id::lfo1Sync),
          paramIndex (id::lfo1Uni) },
        { paramIndex (id::lfo2Depth), paramIndex (id::lfo2Morph), paramIndex (id::lfo2Rate), paramIndex (id::lfo2Sync),
          paramIndex (id::lfo2Uni) },
        { paramIndex (id::lfo3Depth), paramIndex (id::lfo3Morph), paramIndex (id::lfo3Rate), paramIndex (id::lfo3Sync),
          paramIndex (id::lfo3Uni) },
        { paramIndex (id::lfo4Depth), paramIndex (id::lfo4Morph), paramIndex (id::lfo4Rate), paramIndex (id::lfo4Sync),
          paramIndex (id::lfo4Uni) },
    } };

    vel::lfo::Transport transport;
    transport.length = numSamples;
    transport.sampleRate = hostRate;
    transport.beat = engine.settings.beatPosition;
    transport.bpm = engine.settings.bpm;
    transport.playing = playing;

    // An LFO's controls are what they were in the chunk before unless a
    // value they read has moved since (the glide's step of that chunk, an
    // unsmoothed switch) or one of them is modulated, or was just before
    // (its last modulated value then still needs replacing).
    const bool held = lfoControlsRead && unsmoothedHeld && ! glide.movedInLastStep();
    const unsigned assigned = assignedGroups | assignedGroupsBefore;

    constexpr unsigned kAnyLfoGroup = lfoGroup (0) | lfoGroup (1) | lfoGroup (2) | lfoGroup (3);
    const bool controlsAsBefore = held && (assigned & kAnyLfoGroup) == 0;
    if (! controlsAsBefore)
        for (size_t l = 0; l < kIds.size(); ++l)
        {
            vel::lfo::Controls& controls = lfoControls[l];
            if (! held || (assigned & lfoGroup (l)) != 0)
            {
                controls.depth = modulated<false> (at (kIds[l].depth));
                controls.morph = modulated<false> (at (kIds[l].morph));
                controls.rate = modulated<false> (at (kIds[l].rate));
                controls.sync = smoothedValue (at (kIds[l].sync)) > 0.5f;
                controls.unipolar = smoothedValue (at (kIds[l].unipolar)) > 0.5f;
            }
        }

    // Every LFO has read the outputs of the previous chunk above (LFOs may
    // move one another, and themselves, a chunk late); only now are the
    // four replaced.
    vel::lfo::advanceAll (lfos, lfoControls.data(), controlsAsBefore, lfo.output.data(), transport);
    // In separate loops: the swing is then worked out for the four at once.
    for (size_t l = 0; l < kIds.size(); ++l)
    {
        lfo.frequency[l] = lfos.clocks[l].frequency;
        lfo.depth[l] = lfoControls[l].depth;
    }
    for (size_t l = 0; l < kIds.size(); ++l)
        lfoSwing[l] = lfo.depth[l] * lfo.output[l] * 0.5f;
    for (size_t l = 0; l < kIds.size(); ++l)
    {
        scopeOutput[l].store (lfo.output[l], std::memory_order_release);
        scopePhase[l].store (static_cast<float> (lfos.phase[l]), std::memory_order_release);
    }
    lfoControlsRead = true;
}

int VelmoraProcessor::controlChunkLength() const noexcept
{
    for (int l = 0; l < vel::params::kLfoCount; ++l)
    {
        if (lfo.frequency[(size_t) l] < kFastLfoHz)
            continue;
        for (const auto& assignment : lfoAssign)
            if (assignment.load (std::memory_order_relaxed) == l + 1)
                return kFastChunk;
    }
    return kSlowChunk;
}

bool VelmoraProcessor::queueDrumEdit (int lane, int step, char character) noexcept
{
    if (lane < 0 || lane >= vel::kDrumLanes || step < 0 || step >= vel::kDrumSteps)
        return false;
    return drumQueue.push (vel::DrumGridQueue::encode (lane, step, character));
}

bool VelmoraProcessor::queueDrumPattern (int pattern) noexcept
{
    return drumQueue.push (vel::DrumGridQueue::encodePattern (pattern));
}

void VelmoraProcessor::queueDrumGrid (const juce::String& grid) noexcept
{
    const int count = std::min (grid.length(), vel::kDrumGridSize);
    for (int i = 0; i < count; ++i)
        queueDrumEdit (i / vel::kDrumSteps, i % vel::kDrumSteps, static_cast<char> (grid[i]));
}

bool VelmoraProcessor::setDrumStep (int lane, int step, char character) noexcept
{
    if (! queueDrumEdit (lane, step, character))
        return false;
    const char stored = character == 'X' || character == 'x' ? character : '.';
    drumGrid[(size_t) (lane * vel::kDrumSteps + step)].store (stored, std::memory_order_relaxed);
    return true;
}

juce::String VelmoraProcessor::drumGridText() const
{
    std::array<char, vel::kDrumGridSize> text{};
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = drumGrid[i].load (std::memory_order_relaxed);
    return juce::String (text.data(), text.size());
}

char VelmoraProcessor::drumGridAt (int lane, int step) const noexcept
{
    return drumGrid[(size_t) (std::clamp (lane, 0, vel::kDrumLanes - 1) * vel::kDrumSteps
                              + std::clamp (step, 0, vel::kDrumSteps - 1))]
        .load (std::memory_order_relaxed);
}

int VelmoraProcessor::latencyFor (double sampleRate) noexcept
{
    return vel::RateBridge::latencyFor (sampleRate);
}

//==============================================================================
bool VelmoraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    const auto& in = layouts.getMainInputChannelSet();
    return in.isDisabled() || in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

void VelmoraProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    hostRate = sampleRate > 0.0 ? sampleRate : vel::kEngineRate;
    preparedBlockSize = std::max (1, maximumBlockSize);

    bridge.prepare (hostRate, preparedBlockSize);
    setLatencySamples (latencyFor (hostRate));
    hostBypass.prepare (latencyFor (hostRate), static_cast<int> (std::lround (hostRate * kBypassFadeSeconds)),
                        preparedBlockSize);

    scratchStride = roundUpToFour (preparedBlockSize);
    scratch.assign ((size_t) scratchStride * 4, 0.0f);

    engine.reset();
    glide.prepare (hostRate > 1.0 ? hostRate : vel::kEngineRate);
    snapshotTaken = false;
    lfoControlsRead = false;
    parametersTouched.store (true, std::memory_order_release);
}

void VelmoraProcessor::readTransport()
{
    // Two gaps in what an LV2 host tells the plug-in through the framework's
    // LV2 wrapper. Hosts send the position only when it jumps (start, stop,
    // locate, a new tempo) and the wrapper hands it on in that block alone,
    // so a play head with no position after a rolling one means the
    // transport rolls on from where the last block left the beat. And the
    // wrapper reads the quarter-note position only from time:beat, which
    // hosts such as Ardour do not send (they send the bar and the beat in
    // the bar), so a position with no quarter notes but a time in samples
    // gives its beat from that time at the tempo.
    const bool wasPlaying = playing;
    const double carriedOn = beatPosition;
    playing = false;
    beatPosition = 0.0;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto hostBpm = position->getBpm())
                bpm = *hostBpm; // a position without a tempo keeps the last one
            playing = position->getIsPlaying();
            if (const auto quarterNotes = position->getPpqPosition())
                beatPosition = *quarterNotes;
            else if (const auto samples = position->getTimeInSamples())
                beatPosition = static_cast<double> (*samples) / hostRate * (bpm > 0.0 ? bpm : 120.0) / 60.0;
        }
        else if (wasPlaying)
        {
            beatPosition = carriedOn;
            playing = true;
        }
    }

    engine.settings.hostPlaying = playing;
    engine.settings.beatPosition = beatPosition;
    engine.settings.bpm = bpm > 0.0 ? bpm : 120.0;
}

void VelmoraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    renderBlock (buffer, false);
}

void VelmoraProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    renderBlock (buffer, true);
}

void VelmoraProcessor::renderBlock (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    readTransport();

    const int numSamples = buffer.getNumSamples();
    const int inputChannels = getTotalNumInputChannels();
    const int outputChannels = buffer.getNumChannels();
    // The bus decides, not the buffer: stereo in, mono out still hands over two channels.
    const bool monoOutput = outputChannels < 2 || getTotalNumOutputChannels() < 2;

    if (preparedBlockSize == 0 || outputChannels == 0)
    {
        buffer.clear();
        return;
    }

    // A host may hand over more than it announced; such blocks are cut into
    // prepared-size slices rather than growing buffers on the audio thread.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int count = std::min (preparedBlockSize, numSamples - start);

        float* inL = scratch.data();
        float* inR = inL + scratchStride;
        float* monoRight = inR + scratchStride;

        if (inputChannels > 0)
        {
            std::copy_n (buffer.getReadPointer (0, start), count, inL);
            std::copy_n (buffer.getReadPointer (inputChannels > 1 ? 1 : 0, start), count, inR);
        }
        else
        {
            std::fill_n (inL, count, 0.0f);
            std::fill_n (inR, count, 0.0f);
        }

        float* outL = buffer.getWritePointer (0, start);
        float* outR = monoOutput ? monoRight : buffer.getWritePointer (1, start);

        hostBypass.delay (inL, inR, count, bypassed);
        if (hostBypass.needsProcessing (bypassed))
        {
            processSlice (inL, inR, outL, outR, count);

            if (monoOutput)
                for (int i = 0; i < count; ++i)
                    outL[i] = (outL[i] + outR[i]) * 0.5f;
        }
        hostBypass.blend (outL, monoOutput ? nullptr : outR, count, bypassed);

        beatPosition += static_cast<double> (count) / hostRate * engine.settings.bpm / 60.0;
    }

    for (int channel = 2; channel < outputChannels; ++channel)
        buffer.clear (channel, 0, numSamples);
}

// The chunk's steps (scanChunkInputs, updateLfos, snapshotSettings) are
// inline into the loop: each runs once per chunk, and at 8-sample chunks
// their calls are a share of the chunk's cost.
void VelmoraProcessor::processSlice (const float* inL, const float* inR, float* outL, float* outR,
                                     int numSamples) noexcept
{
    const int chunkLength = controlChunkLength();
    // A slice of one control chunk (short host blocks) takes a copy of the
    // chunk's steps of its own: in the loop below the compiler keeps the
    // members' addresses on the stack for every later chunk, which a single
    // chunk only pays for.
    if (numSamples > 0 && numSamples <= chunkLength)
        processChunk (inL, inR, outL, outR, numSamples, beatPosition + 0.0); // as the loop's first: -0 becomes +0
    else
    {
        const double beatsPerSample = engine.settings.bpm / 60.0 / hostRate;
        for (int offset = 0; offset < numSamples; offset += chunkLength)
            processChunk (inL + offset, inR + offset, outL + offset, outR + offset,
                          std::min (chunkLength, numSamples - offset), beatPosition + offset * beatsPerSample);
    }
    // At the host's rate every chunk renders, and the last one's meters are
    // what the editor can see after the slice; the bridge's render calls
    // publish their own (a chunk there may render nothing).
    if (bridge.isUnity() && numSamples > 0)
        engine.publishVoiceMeters();
}

[[gnu::always_inline]] inline void VelmoraProcessor::processChunk (const float* inL, const float* inR, float* outL,
                                                                   float* outR, int n, double beat) noexcept
{
    engine.settings.beatPosition = beat;

    scanChunkInputs();
    updateLfos (n);

    glide.step (n, valuesTouched);
    const unsigned read = snapshotSettings();

    unsigned changed = controlChanges (read);
    if (engine.settings.model != engine.currentModel)
    {
        engine.currentModel = engine.settings.model;
        engine.configureModel();
        changed |= vel::Engine::voiceControlChanged;
    }
    engine.updateChordTargets();
    engine.rhythm.setPattern (engine.settings.rhPattern);
    engine.beginControlChunk (changed);

    if (bridge.isUnity())
        engine.renderUnpublished (inL, inR, outL, outR, n);
    else
        // The bridge keeps its output within the output stage's bound.
        bridge.process (inL, inR, outL, outR, n,
                        [this] (const float* l, const float* r, float* ol, float* orr, int m) noexcept
                        { engine.render (l, r, ol, orr, m); });
}

[[gnu::always_inline]] inline void VelmoraProcessor::scanChunkInputs() noexcept
{
    // Only the audio thread clears the mark, so a mark seen is still there
    // for the exchange; one not yet seen is seen at the next chunk.
    valuesTouched = parametersTouched.load (std::memory_order_acquire)
                    && parametersTouched.exchange (false, std::memory_order_acq_rel);

    // Bit for bit: equal bits give equal results, and one pass without a
    // branch per value is cheaper than comparing floats.
    std::uint32_t differs = 0;
    for (size_t i = 0; valuesTouched && i < unsmoothed.size(); ++i)
    {
        const auto now = std::bit_cast<std::uint32_t> (unsmoothed[i]->load (std::memory_order_relaxed));
        differs |= now ^ unsmoothedBits[i];
        unsmoothedBits[i] = now;
    }

    // The table mostly holds: it is read again only after a store into it.
    const unsigned stores = assignStores.load (std::memory_order_acquire);
    if (stores != assignStoresSeen)
    {
        assignStoresSeen = stores;
        assignedGroupsSeen = 0;
        for (size_t i = 0; i < lfoAssign.size(); ++i)
        {
            assignSeen[i] = lfoAssign[i].load (std::memory_order_relaxed);
            // 1 .. 4 is an LFO; 0, and anything out of range, none.
            if (static_cast<unsigned> (assignSeen[i]) - 1u < static_cast<unsigned> (vel::params::kLfoCount))
                assignedGroupsSeen |= kTargetGroups[i];
        }
    }
    const unsigned groups = assignedGroupsSeen;

    unsmoothedHeld = differs == 0;
    assignedGroupsBefore = assignedGroups;
    assignedGroups = groups;
}

[[gnu::always_inline]] inline unsigned VelmoraProcessor::snapshotGroupsToRead() noexcept
{
    // Modulation moves with the LFOs: a group is read while any of its
    // targets is assigned and once more after the last assignment goes.
    const bool unchanged = snapshotTaken && unsmoothedHeld && ! glide.movedInLastStep();
    snapshotTaken = true;
    return unchanged ? (assignedGroups | assignedGroupsBefore) & everyGroup : everyGroup;
}

[[gnu::always_inline]] inline unsigned VelmoraProcessor::snapshotSettings() noexcept
{
    auto& s = engine.settings;
    s.wetFadeTarget = glide.gain();
    // Unrolled: as a loop the six loads cost more than twice as much.
    [&]<std::size_t... i> (std::index_sequence<i...>)
    {
        ((s.userChord[i] = paddedUserChord[i].load (std::memory_order_relaxed)), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype (s.userChord)>>());

    // Everything below is a function of the parameters alone. The groups
    // are taken one set bit at a time: while LFOs move only a few of them
    // are read, and testing every group's bit in turn cost more.
    const unsigned read = snapshotGroupsToRead();
    for (unsigned groups = read; groups != 0; groups &= groups - 1u)
    {
        // On the bit's index: a jump table, where the groups' values took a
        // search through compares.
        switch (std::countr_zero (groups))
        {
            case bitOf (chordGroup):
                s.chord = roundedInt (modulatedParameter<paramIndex (id::chord)>());
                s.root = roundedInt (modulatedParameter<paramIndex (id::root)>());
                s.voicing = roundedInt (modulatedParameter<paramIndex (id::voicing)>());
                break;
            case bitOf (toneGroup):
                s.tone = modulatedParameter<paramIndex (id::tone)>();
                break;
            case bitOf (decayGroup):
                s.decay = modulatedParameter<paramIndex (id::decay)>();
                break;
            case bitOf (positionGroup):
                s.position = modulatedParameter<paramIndex (id::position)>();
                break;
            case bitOf (inFilterGroup):
                s.inFilter = modulatedParameter<paramIndex (id::inFilter)>();
                break;
            case bitOf (switchGroup):
                s.model = roundedInt (modulatedParameter<paramIndex (id::model)>());
                s.touchMode = roundedInt (modulatedParameter<paramIndex (id::touchMode)>());
                s.exciteAfter = roundedInt (modulatedParameter<paramIndex (id::touchPlace)>()) == 1;
                s.exciteOn = smoothedValue (at (paramIndex (id::touchOn))) > 0.5f;
                s.reverbAfter = roundedInt (modulatedParameter<paramIndex (id::reverbPlace)>()) == 1;
                s.limit = smoothedValue (at (paramIndex (id::limit))) > 0.5f;
                break;
            case bitOf (grainGroup):
            {
                s.tzGrain = modulatedParameter<paramIndex (id::tzGrain)>();
                s.tzRate = modulatedParameter<paramIndex (id::tzRate)>();
                s.tzMix = modulatedParameter<paramIndex (id::tzMix)>();
                s.grainBeats = smoothedValue (at (paramIndex (id::tzSync))) > 0.5f
                                   ? vel::params::kDivisionBeats[(size_t) vel::params::divisionIndex (s.tzRate)]
                                   : 0.0;
                const float grain = unit (s.tzGrain);
                s.grainSeconds = vel::curves::grainSeconds (grain);
                s.grainPlucky = vel::curves::grainPlucky (grain);
                s.grainHz = vel::curves::grainRateHz (unit (s.tzRate));
                s.exciteMix = unit (s.tzMix);
                break;
            }
            case bitOf (loopGroup):
                s.lpDirection = modulatedParameter<paramIndex (id::lpDirection)>();
                s.lpSpeed = modulatedParameter<paramIndex (id::lpSpeed)>();
                s.lpLevel = modulatedParameter<paramIndex (id::lpLevel)>();
                s.loopDirection = vel::curves::loopReverse (s.lpDirection) ? -1.0f : 1.0f;
                s.loopSpeed = vel::curves::loopSpeed (unit (s.lpSpeed));
                s.loopLevel = unit (s.lpLevel);
                break;
            case bitOf (rhythmGroup):
                s.rhPattern = roundedInt (modulatedParameter<paramIndex (id::rhPattern)>());
                s.rhTempo = modulatedParameter<paramIndex (id::rhTempo)>();
                s.rhLevel = modulatedParameter<paramIndex (id::rhLevel)>();
                s.drumLevel = unit (s.rhLevel);
                s.drumsFollowHost = vel::curves::tempoFollowsHost (s.rhTempo);
                break;
            case bitOf (shiftGroup):
                s.shIntensity = modulatedParameter<paramIndex (id::shIntensity)>();
                s.shRate = modulatedParameter<paramIndex (id::shRate)>();
                s.shMix = modulatedParameter<paramIndex (id::shMix)>();
                s.rotationIntensity = 0.88f * unit (s.shIntensity);
                s.rotationHz = vel::curves::rotationHz (unit (s.shRate));
                s.rotationMix = unit (s.shMix);
                break;
            case bitOf (reverbAmountGroup):
                s.reverbAmount = modulatedParameter<paramIndex (id::reverbAmount)>();
                break;
            case bitOf (reverbTimeGroup):
                s.reverbTime = modulatedParameter<paramIndex (id::reverbTime)>();
                break;
            case bitOf (dryWetGroup):
                s.dryWet = modulatedParameter<paramIndex (id::dryWet)>();
                break;
            case bitOf (volumeGroup):
                s.volumeDb = modulatedParameter<paramIndex (id::volume)>();
                break;
            default:
                break;
        }
    }
    return read;
}

//==============================================================================
juce::AudioProcessorEditor* VelmoraProcessor::createEditor()
{
    return new VelmoraEditor (*this);
}

// Programs: core/Programs.cpp. State: core/StateDocument.cpp.

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoraProcessor();
}
