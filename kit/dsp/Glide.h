// Smooths continuous parameters and turns a change of a "switch" parameter
// (one that re-routes or re-initialises the engine) into fade out, silent
// hold, change, fade in, so the listener never hears the switch itself.
#pragma once

#include <atomic>
#include <vector>

namespace vorla::dsp
{
class Glide
{
public:
    struct Item
    {
        const std::atomic<float>* value = nullptr;
        float current = 0.0f;
    };

    enum class Phase
    {
        idle,
        fadingOut,
        holding,
        fadingIn
    };

    // Registration happens before audio starts (it allocates). Both lists
    // stay sorted by address so that lookups can halve them.
    void addContinuous (const std::atomic<float>* value);
    void addSwitch (const std::atomic<float>* value);

    // Any rate at or below 1 Hz counts as 48 kHz.
    void prepare (double hostRate) noexcept;

    // Once per control chunk of n host samples, before the settings snapshot.
    // valuesMayHaveMoved false (no parameter written since the last step)
    // lets a glide that has come to rest skip the step, which would change
    // nothing.
    // Inline: at rest, which is most of the time, the call is all it costs.
    void step (int n, bool valuesMayHaveMoved = true) noexcept
    {
        // At rest: the last step changed nothing, no fade is under way and
        // no target has moved since, so this step would change nothing either.
        if (! valuesMayHaveMoved && ! moved && fadePhase == Phase::idle && ! applyPending)
            return;
        stepMoving (n);
    }

    // The registered item for a parameter value, or nullptr.
    [[nodiscard]] const Item* findContinuous (const std::atomic<float>* value) const noexcept;
    [[nodiscard]] const Item* findSwitch (const std::atomic<float>* value) const noexcept;

    // The wet fade gain after the latest step: 1 when idle, 0 while holding.
    [[nodiscard]] float gain() const noexcept { return fadeGain; }
    // Whether the latest step (or a prepare since) changed any item's value.
    [[nodiscard]] bool movedInLastStep() const noexcept { return moved; }
    [[nodiscard]] Phase phase() const noexcept { return fadePhase; }
    [[nodiscard]] int holdLength() const noexcept { return holdSamples; }
    [[nodiscard]] double hostRate() const noexcept { return rate; }
    [[nodiscard]] const std::vector<Item>& continuousItems() const noexcept { return continuous; }
    [[nodiscard]] const std::vector<Item>& switchItems() const noexcept { return switches; }

private:
    void stepMoving (int n) noexcept;
    [[nodiscard]] bool smoothContinuous (int n) noexcept;
    [[nodiscard]] bool advanceSwitchFade (int n) noexcept;
    [[nodiscard]] bool anySwitchChanged() const noexcept;

    std::vector<Item> continuous;
    std::vector<Item> switches;
    double rate = 48000.0;
    // The one-pole factor for chunks of factorLength samples at factorRate.
    int factorLength = -1;
    double factorRate = 0.0;
    float factor = 0.0f;
    Phase fadePhase = Phase::idle;
    float fadeGain = 1.0f;
    bool applyPending = false;
    int holdSamples = 96;
    int holdCounter = 0;
    bool moved = true;
};
} // namespace vorla::dsp
