// What re-initialises the six voices and what does not: a model switch
// through Engine::configureModel silences every ringing voice at once, while
// a new chord, root or voicing only moves the targets and the ring glides on.
#include "engine/chords/ChordModel.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kControlChunk = 64;
constexpr int kExciteSamples = 4800;  // 100 ms of noise
constexpr int kWindowSamples = 2400;  // 50 ms measured on each side of the event
constexpr int kSettleSamples = 12000; // 250 ms: eight glide time constants

struct Ringing
{
    std::unique_ptr<vel::Engine> engine = std::make_unique<vel::Engine>();
    std::vector<float> silence = std::vector<float> (kControlChunk, 0.0f);
    std::vector<float> outL = std::vector<float> (kControlChunk, 0.0f);
    std::vector<float> outR = std::vector<float> (kControlChunk, 0.0f);

    explicit Ringing (int model)
    {
        auto& s = engine->settings;
        s.chord = 4; // major
        s.root = 0;
        s.voicing = 1;
        s.model = model;
        s.decay = 0.8f;
        s.tone = 0.64f;
        s.position = 0.35f;
        s.inFilter = 0.0f;
        s.reverbAmount = 0.0f; // no reverb tail to mistake for a ring
        s.exciteOn = false;
        s.touchMode = 0;
        s.dryWet = 1.0f;
        s.volumeDb = 0.0f;
        s.limit = false;
        s.wetFadeTarget = 1.0f;
        engine->currentModel = model;
        engine->reset();
        engine->updateChordTargets();
    }

    // Runs control chunks the way the processor does; returns the output
    // energy (both channels) over the samples rendered.
    double run (int samples, const std::function<float (int)>& input)
    {
        std::vector<float> in (kControlChunk);
        double energy = 0.0;
        for (int done = 0; done < samples; done += kControlChunk)
        {
            const int n = std::min (kControlChunk, samples - done);
            for (int i = 0; i < n; ++i)
                in[(size_t) i] = input (done + i);
            engine->beginControlChunk();
            engine->updateChordTargets();
            engine->render (in.data(), in.data(), outL.data(), outR.data(), n);
            for (int i = 0; i < n; ++i)
                energy += double (outL[(size_t) i]) * double (outL[(size_t) i])
                          + double (outR[(size_t) i]) * double (outR[(size_t) i]);
        }
        return energy;
    }

    double excite()
    {
        uint32_t seed = 0x2545F491u;
        return run (kExciteSamples,
                    [&seed] (int)
                    {
                        seed = seed * 1664525u + 1013904223u;
                        return 0.2f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
                    });
    }

    double quiet (int samples)
    {
        return run (samples, [] (int) { return 0.0f; });
    }

    [[nodiscard]] std::array<float, vel::kVoiceCount> peaks() const
    {
        std::array<float, vel::kVoiceCount> p{};
        for (size_t k = 0; k < p.size(); ++k)
            p[k] = engine->bank.voices[k].peak;
        return p;
    }
};

const char* modelName (int model)
{
    return model == 0 ? "strings" : model == 1 ? "pipes" : "bars";
}

TEST (ModelReset, SwitchingTheModelStopsEveryVoice)
{
    const std::array<std::array<int, 2>, 6> switches{ { { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 2 }, { 2, 0 }, { 2, 1 } } };
    for (const auto& sw : switches)
    {
        SCOPED_TRACE (std::string (modelName (sw[0])) + " -> " + modelName (sw[1]));
        Ringing rig (sw[0]);
        rig.excite();
        const double before = rig.quiet (kWindowSamples);
        const auto peaksBefore = rig.peaks();
        ASSERT_GT (before, 1e-2) << "the voices did not ring before the switch";

        rig.engine->settings.model = sw[1];
        rig.engine->currentModel = sw[1];
        rig.engine->configureModel();
        const double after = rig.quiet (kWindowSamples);
        const auto peaksAfter = rig.peaks();

        // Not exactly zero: each voice's DC blocker keeps its state across
        // the reset, so a faint tail of the last input reaches the new
        // element (about -50 dB here). A voice left ringing is near 0 dB.
        EXPECT_LT (after, 1e-4 * before) << "energy before " << before << ", after " << after;
        for (size_t k = 0; k < peaksAfter.size(); ++k)
        {
            EXPECT_GT (peaksBefore[k], 1e-3f) << "voice " << k << " was silent before the switch";
            EXPECT_LT (peaksAfter[k], 1e-2f * peaksBefore[k])
                << "voice " << k << " peak before " << peaksBefore[k] << ", after " << peaksAfter[k];
        }
    }
}

struct ChordChange
{
    const char* name;
    int chord, root, voicing;
};

TEST (ModelReset, ChordRootAndVoicingChangesKeepTheRing)
{
    const std::array<ChordChange, 4> changes{ {
        { "chord major -> minor 7", 7, 0, 1 },
        { "root 0 -> 7", 4, 7, 1 },
        { "voicing root -> spread", 4, 0, 5 },
        { "all three at once", 10, -5, 6 },
    } };
    for (int model = 0; model < 3; ++model)
        for (const auto& change : changes)
        {
            SCOPED_TRACE (std::string (modelName (model)) + ", " + change.name);

            // The same ring left alone is the reference for the energy.
            Ringing unchanged (model);
            unchanged.excite();
            unchanged.quiet (kWindowSamples);
            const double reference = unchanged.quiet (kWindowSamples);
            ASSERT_GT (reference, 1e-2) << "the voices did not ring";

            Ringing rig (model);
            rig.excite();
            rig.quiet (kWindowSamples);
            std::array<float, vel::kVoiceCount> oldNotes{};
            for (size_t k = 0; k < oldNotes.size(); ++k)
                oldNotes[k] = rig.engine->bank.voices[k].note;

            rig.engine->settings.chord = change.chord;
            rig.engine->settings.root = change.root;
            rig.engine->settings.voicing = change.voicing;
            const auto targets =
                vel::chordTargets (change.chord, change.root, change.voicing, rig.engine->settings.userChord);

            // One control chunk later every voice has taken a small step
            // toward its new pitch (a 30 ms glide moves about 4 % in
            // 64 samples), not jumped there.
            double after = rig.quiet (kControlChunk);
            for (size_t k = 0; k < targets.size(); ++k)
            {
                const float distance = targets[k].note - oldNotes[k];
                const float moved = rig.engine->bank.voices[k].note - oldNotes[k];
                if (std::abs (distance) > 0.5f)
                {
                    EXPECT_TRUE (moved * distance > 0.0f && std::abs (moved) < 0.2f * std::abs (distance))
                        << "voice " << k << " moved " << moved << " of " << distance << " semitones in one chunk";
                }
            }
            after += rig.quiet (kWindowSamples - kControlChunk);
            const auto peaksAfter = rig.peaks();

            EXPECT_GT (after, 0.1 * reference) << "energy after the change " << after << ", unchanged " << reference;
            for (size_t k = 0; k < peaksAfter.size(); ++k)
                EXPECT_GT (peaksAfter[k], 1e-3f) << "voice " << k << " stopped ringing";

            // The pitch glides from where it was to the new target: it has
            // left the old note continuously and arrives within a cent.
            rig.quiet (kSettleSamples);
            for (size_t k = 0; k < targets.size(); ++k)
            {
                const auto& voice = rig.engine->bank.voices[k];
                EXPECT_NEAR (voice.note, targets[k].note, 0.01f) << "voice " << k << " started at " << oldNotes[k];
                EXPECT_GT (voice.peak, 1e-4f) << "voice " << k << " stopped ringing while gliding";
            }
        }
}
} // namespace
