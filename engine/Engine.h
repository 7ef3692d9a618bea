// vel::Engine: everything that runs per sample at 48 kHz. The processor fills
// `settings` once per control chunk, calls beginControlChunk, and hands the
// chunk to render (directly or through the rate bridge).
#pragma once

#include "engine/EngineMeters.h"
#include "engine/EngineRate.h"
#include "engine/EngineSettings.h"
#include "engine/drums/DrumVoices.h"
#include "engine/excite/Looper.h"
#include "engine/excite/Shifter.h"
#include "engine/excite/Terrazzo.h"
#include "engine/input/InputFilter.h"
#include "engine/output/OutputStage.h"
#include "engine/resonators/ResonatorBank.h"
#include "engine/reverb/Reverb.h"
#include "engine/rhythm/Rhythm.h"

#include <cstring>

namespace vel
{
class Engine
{
public:
    Engine();

    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    // Before audio starts (the processor's prepare): clears the reverb
    // memory, the input filter and output stage states, and re-initialises
    // the voices. Every buffer is already sized at construction.
    void reset() noexcept;

    // Which settings the processor may have written since the chunk
    // before, as ControlChange bits; the stages are handed only those (each
    // stage's setter changes nothing when called again with what it has).
    enum ControlChange : unsigned
    {
        inFilterChanged = 1u << 0,
        voiceControlChanged = 1u << 1, // tone, decay, position or the model
        reverbTimeChanged = 1u << 2,
        grainChanged = 1u << 3,
        rotationChanged = 1u << 4,
        loopChanged = 1u << 5,
        everyControl = (1u << 6) - 1u,
    };

    // Per control chunk, after `settings` is written: derives the
    // per-chunk coefficients (input filter, excitation filter, reverb).
    // Inline, as updateChordTargets: the processor calls both every chunk.
    void beginControlChunk (unsigned changed = everyControl) noexcept;

    // n engine samples, in render chunks of at most kChunk; n = 0 returns at once.
    void render (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    // render without publishing the voice meters, for a caller that renders
    // several calls in a row and publishes once, after the last of them.
    void renderUnpublished (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    // The voices' peaks and notes and the excite state, as the latest
    // render left them (render publishes them itself).
    void publishVoiceMeters() noexcept;

    // Re-initialises all six voices for currentModel.
    void configureModel() noexcept;

    // Turns chord, root, voicing and the user chord into the six voices'
    // target pitches and pans; while they hold, the targets are kept.
    void updateChordTargets() noexcept;

    // The processor's drum-grid edit queue (drained at every render chunk)
    // and its published grid (rewritten every 64th render chunk).
    void connectDrumGrid (DrumGridQueue* queue, PublishedDrumGrid* grid) noexcept;

    // The excite effect on one render chunk, in place: 0 bacterio,
    // 1 ciclio, 2 ritmo, 3 rotazione. Bacterio and rotazione act only
    // while excite is on; the looper and the drums always run. Inline: the
    // render chunk calls it twice, mostly to find nothing to do.
    void runTouch (float* L, float* R, size_t n) noexcept;

    EngineSettings settings;
    EngineMeters meters;
    int currentModel = 0;

    ResonatorBank bank;
    InputFilter inputFilter;
    reso::Reverb reverb;
    OutputStage output;
    Rhythm rhythm;
    Terrazzo terrazzo;
    Shifter shifter;
    Looper looper;
    DrumKit drums;

private:
    void renderChunk (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    // Per render chunk: the slow meters, every 64th. The editor draws them
    // at 30 frames a second; every 64th render chunk (32 ms) is enough.
    void publishMeters() noexcept
    {
        if (renderChunkCounter % 64 == 0)
            publishSlowMeters();
        ++renderChunkCounter;
    }
    void publishSlowMeters() noexcept;

    DrumGridQueue* drumQueue = nullptr;
    PublishedDrumGrid* drumGrid = nullptr;
    // The host's beat position at the current render chunk: taken from the
    // snapshot per control chunk, advanced per render chunk.
    double hostBeat = 0.0;
    // Render chunks so far; the slow meters are published every 64th.
    unsigned renderChunkCounter = 0;
    // The chord settings the voices' targets were last made from: while an
    // LFO runs they are re-read every control chunk, mostly unchanged.
    struct ChordKey
    {
        int chord = -1, root = 0, voicing = 0;
        decltype (EngineSettings::userChord) userChord{};
        bool operator== (const ChordKey&) const = default;
    };
    ChordKey targetsMadeFor;
    // updateChordTargets' work for settings that differ from targetsMadeFor.
    void retarget (const ChordKey& key) noexcept;
};

inline void Engine::beginControlChunk (unsigned changed) noexcept
{
    hostBeat = settings.beatPosition;
    // The input filter finishes a change of type on a later chunk's call
    // when its fade ends there, so while one is under way it is called
    // every chunk.
    if ((changed & inFilterChanged) != 0 || inputFilter.isChangingType())
        inputFilter.setAmount (settings.inFilter);
    if ((changed & voiceControlChanged) != 0)
        bank.setControl (settings.tone, settings.decay, settings.position, currentModel);
    if ((changed & reverbTimeChanged) != 0)
        reverb.setTime (settings.reverbTime);
    if ((changed & grainChanged) != 0)
        terrazzo.setSettings (settings.grainPlucky, settings.grainSeconds, settings.grainHz, settings.exciteMix);
    if ((changed & rotationChanged) != 0)
        shifter.setSettings (settings.rotationIntensity, settings.rotationHz, settings.rotationMix);
    if ((changed & loopChanged) != 0)
        looper.setSettings (settings.loopDirection < 0.0f ? -1 : 1, settings.loopSpeed, settings.loopLevel);
}

inline void Engine::updateChordTargets() noexcept
{
    // Field by field, without building the key first: while an LFO runs
    // this is asked every chunk and the answer is mostly "the same".
    // Equal bits are equal notes: three compares of words where six of
    // floats would take three instructions each.
    const auto& made = targetsMadeFor;
    if (settings.chord == made.chord && settings.root == made.root && settings.voicing == made.voicing
        && (std::memcmp (settings.userChord.data(), made.userChord.data(), sizeof (made.userChord)) == 0
            || settings.userChord == made.userChord))
        return;
    retarget ({ settings.chord, settings.root, settings.voicing, settings.userChord });
}

inline void Engine::runTouch (float* L, float* R, size_t n) noexcept
{
    switch (settings.touchMode)
    {
        case 0:
            if (settings.exciteOn && n > 0)
                terrazzo.process (L, R, n);
            break;
        case 1:
            looper.process (L, R, n);
            break;
        case 2:
        {
            // With the transport running the drums play even with excite off.
            const auto hit = rhythm.step (settings.exciteOn || settings.hostPlaying, static_cast<int> (n));
            drums.trigger (hit.hits, hit.velocity);
            drums.process (L, R, n, settings.drumLevel);
            break;
        }
        case 3:
            if (settings.exciteOn && n > 0)
                shifter.process (L, R, n);
            break;
        default:
            break;
    }
}
} // namespace vel
