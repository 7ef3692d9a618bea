// What the processor hands the engine once per control chunk: a snapshot of
// the parameters (smoothed, modulated, converted to engine units) plus the
// host transport. The render path reads nothing else from outside.
#pragma once

#include <array>

namespace vel
{
struct EngineSettings
{
    // Voices and chord.
    int chord = 9;
    int root = 0;
    int voicing = 1;
    int model = 0;
    std::array<float, 6> userChord{ 0.0f, 4.0f, 7.0f, 12.0f, 16.0f, 19.0f };
    float tone = 0.64f;
    float decay = 0.8f;
    float position = 0.35f;
    float inFilter = 0.0f;

    // Excite section.
    int touchMode = 0;
    bool exciteAfter = false;
    bool exciteOn = false;
    float tzGrain = 0.62f;
    float tzRate = 0.5f;
    float tzMix = 0.7f;
    double grainBeats = 0.0; // 0 = free running
    float grainSeconds = 0.0f;
    bool grainPlucky = false;
    float grainHz = 0.0f;
    float exciteMix = 0.7f;
    float lpDirection = 0.75f;
    float lpSpeed = 0.5f;
    float lpLevel = 0.8f;
    float loopDirection = 1.0f;
    float loopSpeed = 1.0f;
    float loopLevel = 0.8f;
    int rhPattern = 0;
    float rhTempo = 0.0f;
    float rhLevel = 0.6f;
    float drumLevel = 0.6f;
    bool drumsFollowHost = true;
    float shIntensity = 0.55f;
    float shRate = 0.62f;
    float shMix = 1.0f;
    float rotationIntensity = 0.0f;
    float rotationHz = 0.0f;
    float rotationMix = 1.0f;

    // Reverb and output.
    bool reverbAfter = true;
    float reverbAmount = 0.3f;
    float reverbTime = 0.55f;
    float dryWet = 1.0f;
    float volumeDb = 0.0f;
    bool limit = true;

    // The switch-glide gain after this control chunk: the wet fade target.
    float wetFadeTarget = 1.0f;

    // Host transport.
    bool hostPlaying = false;
    double beatPosition = 0.0;
    double bpm = 120.0;
};
} // namespace vel
