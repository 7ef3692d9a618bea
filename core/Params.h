// The fifty host parameters and the small tables that go with them. The ID
// literals of kAllIds are the keys of the processor's parameter cache, so
// every read by ID passes these very pointers.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace vel::params
{
inline constexpr int kParameterCount = 50;
inline constexpr int kModTargetCount = 34;
inline constexpr int kDivisionCount = 15;
inline constexpr int kLfoCount = 4;

// Each ID is one array with one address in the whole program: the parameter
// cache is keyed by that address.
namespace id
{
    inline constexpr char chord[] = "chord";
    inline constexpr char root[] = "root";
    inline constexpr char voicing[] = "voicing";
    inline constexpr char model[] = "model";
    inline constexpr char tone[] = "tone";
    inline constexpr char decay[] = "decay";
    inline constexpr char position[] = "position";
    inline constexpr char inFilter[] = "inFilter";
    inline constexpr char touchMode[] = "touchMode";
    inline constexpr char touchPlace[] = "touchPlace";
    inline constexpr char touchOn[] = "touchOn";
    inline constexpr char tzGrain[] = "tzGrain";
    inline constexpr char tzRate[] = "tzRate";
    inline constexpr char tzMix[] = "tzMix";
    inline constexpr char tzSync[] = "tzSync";
    inline constexpr char lpDirection[] = "lpDirection";
    inline constexpr char lpSpeed[] = "lpSpeed";
    inline constexpr char lpLevel[] = "lpLevel";
    inline constexpr char rhPattern[] = "rhPattern";
    inline constexpr char rhTempo[] = "rhTempo";
    inline constexpr char rhLevel[] = "rhLevel";
    inline constexpr char shIntensity[] = "shIntensity";
    inline constexpr char shRate[] = "shRate";
    inline constexpr char shMix[] = "shMix";
    inline constexpr char reverbPlace[] = "reverbPlace";
    inline constexpr char reverbAmount[] = "reverbAmount";
    inline constexpr char reverbTime[] = "reverbTime";
    inline constexpr char dryWet[] = "dryWet";
    inline constexpr char volume[] = "volume";
    inline constexpr char limit[] = "limit";
    inline constexpr char lfo1Morph[] = "lfo1Morph";
    inline constexpr char lfo1Rate[] = "lfo1Rate";
    inline constexpr char lfo1Sync[] = "lfo1Sync";
    inline constexpr char lfo1Depth[] = "lfo1Depth";
    inline constexpr char lfo2Morph[] = "lfo2Morph";
    inline constexpr char lfo2Rate[] = "lfo2Rate";
    inline constexpr char lfo2Sync[] = "lfo2Sync";
    inline constexpr char lfo2Depth[] = "lfo2Depth";
    inline constexpr char lfo3Morph[] = "lfo3Morph";
    inline constexpr char lfo3Rate[] = "lfo3Rate";
    inline constexpr char lfo3Sync[] = "lfo3Sync";
    inline constexpr char lfo3Depth[] = "lfo3Depth";
    inline constexpr char lfo4Morph[] = "lfo4Morph";
    inline constexpr char lfo4Rate[] = "lfo4Rate";
    inline constexpr char lfo4Sync[] = "lfo4Sync";
    inline constexpr char lfo4Depth[] = "lfo4Depth";
    inline constexpr char lfo1Uni[] = "lfo1Uni";
    inline constexpr char lfo2Uni[] = "lfo2Uni";
    inline constexpr char lfo3Uni[] = "lfo3Uni";
    inline constexpr char lfo4Uni[] = "lfo4Uni";
} // namespace id

// The fifty IDs in layout order.
inline constexpr std::array<const char*, kParameterCount> kAllIds{
    id::chord,       id::root,        id::voicing,    id::model,       id::tone,         id::decay,      id::position,
    id::inFilter,    id::touchMode,   id::touchPlace, id::touchOn,     id::tzGrain,      id::tzRate,     id::tzMix,
    id::tzSync,      id::lpDirection, id::lpSpeed,    id::lpLevel,     id::rhPattern,    id::rhTempo,    id::rhLevel,
    id::shIntensity, id::shRate,      id::shMix,      id::reverbPlace, id::reverbAmount, id::reverbTime, id::dryWet,
    id::volume,      id::limit,       id::lfo1Morph,  id::lfo1Rate,    id::lfo1Sync,     id::lfo1Depth,  id::lfo2Morph,
    id::lfo2Rate,    id::lfo2Sync,    id::lfo2Depth,  id::lfo3Morph,   id::lfo3Rate,     id::lfo3Sync,   id::lfo3Depth,
    id::lfo4Morph,   id::lfo4Rate,    id::lfo4Sync,   id::lfo4Depth,   id::lfo1Uni,      id::lfo2Uni,    id::lfo3Uni,
    id::lfo4Uni,
};

// The IDs an LFO can move; an ID's index here addresses the LFO
// assignment table and the modulated-value display.
inline constexpr std::array<const char*, kModTargetCount> kModTargets{
    id::root,      id::voicing,     id::tone,        id::decay,     id::position,     id::inFilter,   id::tzGrain,
    id::tzRate,    id::tzMix,       id::lpDirection, id::lpSpeed,   id::lpLevel,      id::rhPattern,  id::rhTempo,
    id::rhLevel,   id::shIntensity, id::shRate,      id::shMix,     id::reverbAmount, id::reverbTime, id::dryWet,
    id::volume,    id::lfo1Morph,   id::lfo1Rate,    id::lfo1Depth, id::lfo2Morph,    id::lfo2Rate,   id::lfo2Depth,
    id::lfo3Morph, id::lfo3Rate,    id::lfo3Depth,   id::lfo4Morph, id::lfo4Rate,     id::lfo4Depth,
};

extern const std::array<const char*, kDivisionCount> kDivisionNames;
extern const std::array<double, kDivisionCount> kDivisionBeats;

extern const juce::StringArray kChordNames;
extern const juce::StringArray kVoicingNames;
extern const juce::StringArray kPatternNames;

// Index of a synced rate's division: floor (rate * 15) clamped to 0 .. 14.
[[nodiscard]] int divisionIndex (float rate) noexcept;

[[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Index in kModTargets by string comparison, or -1.
[[nodiscard]] int modTargetIndex (const char* id) noexcept;

[[nodiscard]] juce::String noteName (int midiNote);
// LFO 1 .. 4 -> "1a", "2a", "1b", "2b".
[[nodiscard]] juce::String lfoPageName (int lfo);

// The value-to-text conversions the parameters show (plain values in).
namespace text
{
    [[nodiscard]] juce::String percent (float v);
    [[nodiscard]] juce::String note (int v);
    [[nodiscard]] juce::String decay (float v);
    [[nodiscard]] juce::String inputFilter (float v);
    [[nodiscard]] juce::String grain (float v);
    [[nodiscard]] juce::String grainRate (float v);
    [[nodiscard]] juce::String direction (float v);
    [[nodiscard]] juce::String speed (float v);
    [[nodiscard]] juce::String tempo (float v);
    [[nodiscard]] juce::String rotationRate (float v);
    [[nodiscard]] juce::String reverbTime (float v);
    [[nodiscard]] juce::String volume (float v);
    [[nodiscard]] juce::String shape (float v);
    [[nodiscard]] juce::String lfoRate (float v);
} // namespace text
} // namespace vel::params

namespace vel::lfo
{
inline constexpr int kShapeCount = 18;
[[nodiscard]] juce::String frameName (int shape);
} // namespace vel::lfo
