#include "engine/Engine.h"

#include "engine/ParameterCurves.h"
#include "engine/chords/ChordModel.h"
#include "engine/dsp/VectorPaths.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vel
{
static_assert (kDrumGridCharacters == kDrumGridSize);
static_assert (kLoopOverviewSections == kLoopOverviewLength);
static_assert (kGrainSlots == kGrainSlotCount);

namespace
{
    // Behind the resonators the reverb never takes the whole signal.
    constexpr float kReverbAfterScale = 0.85f;

    // Copies the render input into the working buffers and returns its
    // peak, max over (|L| + |R|) * 0.5. The maximum of a set is the same
    // taken in any order, and both forms skip a NaN (std::max (peak, NaN)
    // keeps peak; maxps (v, peak) is v > peak ? v : peak), so four lanes
    // of running maxima give exactly the sample-by-sample value.
    [[gnu::always_inline]] inline float copyInput (const float* inL, const float* inR, float* left, float* right,
                                                   int n) noexcept
    {
        float peak = 0.0f;
        int i = 0;
#if VEL_SSE2_PATHS
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 half = _mm_set1_ps (0.5f);
        __m128 peaks = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4)
        {
            const __m128 l = _mm_loadu_ps (inL + i), r = _mm_loadu_ps (inR + i);
            // Stored as integer vectors: as float stores of the loaded
            // values the compiler split the copy out into two calls of
            // memcpy, which cost more than these stores at chunk lengths.
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (left + i), _mm_castps_si128 (l));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (right + i), _mm_castps_si128 (r));
            const __m128 level = _mm_mul_ps (_mm_add_ps (_mm_and_ps (l, magnitude), _mm_and_ps (r, magnitude)), half);
            peaks = _mm_max_ps (level, peaks);
        }
        // The lanes hold no NaN (maxps kept the running value against one)
        // and no -0 (a sum of magnitudes is +0 at least), so their maximum
        // is the same taken in any order: two shuffles take it.
        peaks = _mm_max_ps (peaks, _mm_movehl_ps (peaks, peaks));
        peaks = _mm_max_ss (peaks, _mm_shuffle_ps (peaks, peaks, _MM_SHUFFLE (1, 1, 1, 1)));
        peak = _mm_cvtss_f32 (peaks);
#endif
        for (; i < n; ++i)
        {
            left[i] = inL[i];
            right[i] = inR[i];
            peak = std::max (peak, (std::abs (inL[i]) + std::abs (inR[i])) * 0.5f);
        }
        return peak;
    }

    // Clears both wet buffers (16-byte aligned, of kChunk samples) with
    // six vector stores each. Written as a loop or a fill, the clearing
    // became string stores or calls of memset, which cost more at these
    // lengths than the stores themselves.
    static_assert (kChunk == 24);
    void clearWet (float* wetL, float* wetR) noexcept
    {
#if VEL_SSE2_PATHS
        const __m128 zero = _mm_setzero_ps();
        for (float* wet : { wetL, wetR })
        {
            _mm_store_ps (wet, zero);
            _mm_store_ps (wet + 4, zero);
            _mm_store_ps (wet + 8, zero);
            _mm_store_ps (wet + 12, zero);
            _mm_store_ps (wet + 16, zero);
            _mm_store_ps (wet + 20, zero);
        }
#else
        std::fill (wetL, wetL + kChunk, 0.0f);
        std::fill (wetR, wetR + kChunk, 0.0f);
#endif
    }
} // namespace

Engine::Engine()
{
    configureModel();
    updateChordTargets();
    // An editor opened before the first block shows where the voices are.
    for (int k = 0; k < kVoiceCount; ++k)
        meters.voiceNote[(size_t) k].set (bank.voices[(size_t) k].note);
}

void Engine::reset() noexcept
{
    reverb.reset();
    inputFilter.reset();
    output.reset();
    configureModel();
}

void Engine::connectDrumGrid (DrumGridQueue* queue, PublishedDrumGrid* grid) noexcept
{
    drumQueue = queue;
    drumGrid = grid;
}

void Engine::configureModel() noexcept
{
    bank.resetVoices (currentModel);
}

void Engine::retarget (const ChordKey& key) noexcept
{
    targetsMadeFor = key;
    const ChordTargets targets = chordTargets (settings.chord, settings.root, settings.voicing, settings.userChord);
    for (std::size_t k = 0; k < targets.size(); ++k)
    {
        Voice& voice = bank.voices[k];
        voice.targetNote = targets[k].note;
        voice.leftGain = targets[k].leftGain;
        voice.rightGain = targets[k].rightGain;
    }
}

void Engine::render (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    renderUnpublished (inL, inR, outL, outR, n);
    // What the last render chunk left is what the editor can see: the
    // earlier chunks' values would be overwritten before any reader looks.
    if (n > 0)
        publishVoiceMeters();
}

void Engine::renderUnpublished (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // One render chunk (8-sample control chunks, short host blocks) takes a
    // copy of the chunk's steps of its own: in the loop below the compiler
    // keeps the stages' addresses on the stack for every later chunk, which
    // a single chunk only pays for.
    if (n > 0 && n <= kChunk)
    {
        renderChunk (inL, inR, outL, outR, n);
        return;
    }
    for (int offset = 0; offset < n; offset += kChunk)
    {
        const int count = std::min (kChunk, n - offset);
        renderChunk (inL + offset, inR + offset, outL + offset, outR + offset, count);
    }
}

// Inline into renderUnpublished, its one caller: at 8-sample chunks the
// call and its set-up are a share of the chunk's cost.
[[gnu::always_inline]] inline void Engine::renderChunk (const float* inL, const float* inR, float* outL, float* outR,
                                                        int n) noexcept
{
    if (drumQueue != nullptr)
        rhythm.drain (*drumQueue);
    rhythm.updateClock ({ settings.rhTempo, settings.bpm, settings.hostPlaying, hostBeat, settings.exciteOn });
    hostBeat += static_cast<double> (n) / kEngineRate * settings.bpm / 60.0;

    float left[kChunk], right[kChunk];
    alignas (16) float wetL[kChunk];
    alignas (16) float wetR[kChunk];
    meters.inputPeak.set (std::max (copyInput (inL, inR, left, right, n), meters.inputPeak.get() * 0.97f));

    inputFilter.process (left, right, n);

    // Without a grain period in beats there is nothing to align (the
    // call would return at once).
    if (! (settings.grainBeats <= 0.0))
        terrazzo.sync (settings.grainBeats, settings.bpm, settings.hostPlaying, hostBeat);

    if (! settings.exciteAfter)
        runTouch (left, right, static_cast<size_t> (n));

    if (! settings.reverbAfter && ! curves::reverbOff (settings.reverbAmount))
    {
        reverb.setAmount (settings.reverbAmount);
        reverb.process (left, right, static_cast<size_t> (n));
    }

    if (! curves::decayOff (settings.decay))
    {
        clearWet (wetL, wetR);
        bank.process (left, right, wetL, wetR, n);
    }
    else
    {
        std::copy (left, left + n, wetL);
        std::copy (right, right + n, wetR);
        bank.decayMeters (0.9f);
    }

    if (settings.reverbAfter && ! curves::reverbOff (settings.reverbAmount))
    {
        reverb.setAmount (kReverbAfterScale * settings.reverbAmount);
        reverb.process (wetL, wetR, static_cast<size_t> (n));
    }

    if (settings.exciteAfter)
        runTouch (wetL, wetR, static_cast<size_t> (n));

    // The dry signal is the render input itself, before the input filter.
    output.process (inL, inR, wetL, wetR, outL, outR, n, settings);

    publishMeters();
}

void Engine::publishVoiceMeters() noexcept
{
    // Unrolled: as a loop over the six voices its counting cost as much as
    // the copies.
    [this]<std::size_t... k> (std::index_sequence<k...>)
    {
        ((meters.voicePeak[k].set (bank.voices[k].peak), meters.voiceNote[k].set (bank.voices[k].note)), ...);
    }
    (std::make_index_sequence<static_cast<std::size_t> (kVoiceCount)>());

    meters.touchModeShown.set (settings.touchMode);
    meters.exciteAfter.set (settings.exciteAfter);
    switch (settings.touchMode)
    {
        case 2:
            meters.exciteActive.set (settings.exciteOn || settings.hostPlaying);
            break;
        case 1:
            meters.exciteActive.set (looper.looperState() != 0);
            break;
        default:
            meters.exciteActive.set (settings.exciteOn);
            break;
    }
}

void Engine::publishSlowMeters() noexcept
{
    meters.drumStep.set (rhythm.currentStep());
    meters.drumHits.set (rhythm.hits());
    for (int l = 0; l < kDrumLanes; ++l)
        for (int s = 0; s < kDrumSteps; ++s)
            meters.drumGrid[(size_t) (l * kDrumSteps + s)].set (rhythm.at (l, s));
    if (drumGrid != nullptr)
        rhythm.publish (*drumGrid);

    meters.looperState.set (looper.looperState());
    meters.loopProgress.set (looper.progress());
    meters.loopSeconds.set (looper.loopSeconds());
    const auto& overview = looper.overview();
    for (size_t k = 0; k < overview.size(); ++k)
        meters.loopOverview[k].set (overview[k]);

    for (int k = 0; k < kGrainSlots; ++k)
    {
        const auto& grain = terrazzo.slot (k);
        meters.grainEnvelope[(size_t) k].set (grain.active ? grain.envelope : 0.0f);
        meters.grainProgress[(size_t) k].set (
            grain.active ? static_cast<float> (grain.age) / static_cast<float> (grain.length) : 0.0f);
    }
    meters.rotationPhase.set (static_cast<float> (shifter.phase()));
    meters.rotationHz.set (shifter.rate());
}
} // namespace vel
