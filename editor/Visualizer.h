// vel::ui::Visualizer: the large display at the top of the editor. Status
// lines, the input level band, the six voices as vibrating lanes and a strip
// for the running excite effect (grain specks, loop overview, the editable
// drum grid, rotation stripes), animated at 30 frames per second from the
// engine meters.
#pragma once

#include "editor/ProcessorLink.h"
#include "kit/ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace vel::ui
{
class Visualizer : public juce::Component, public juce::Timer
{
public:
    struct Speck
    {
        float x = 0.0f, y = 0.0f, width = 0.0f, life = 0.0f;
        bool outlined = false;
    };

    static constexpr int kHistory = 120;
    static constexpr int kInputHistory = 46;
    static constexpr size_t kMaxSpecks = 141;

    Visualizer (vorla::ui::Theme&, ProcessorLink&);
    ~Visualizer() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Which part of the display a parameter affects: 1 input, 2 voices,
    // 3 voice tails, 4 excite strip, 0 none.
    [[nodiscard]] int partOf (const juce::String& id) const;

    // One animation step of dt seconds (the timer passes the time since
    // the previous tick, capped at 0.1 s).
    void advance (float dt);

    // The loop overview's band for 128 section peaks, scaled to the
    // loudest (at least 0.02) and centred on y 168.
    [[nodiscard]] static juce::Path loopBand (const std::array<float, 128>& overview);

    // Status lines and hover link, written by the editor.
    juce::String headline, detail;
    juce::String hoveredId;
    bool hoverActive = false;

    // Read by tests and the benchmark.
    [[nodiscard]] const std::vector<Speck>& currentSpecks() const noexcept { return specks; }
    [[nodiscard]] float hoverAmount() const noexcept { return hoverFade; }
    [[nodiscard]] const juce::Image& grainMask (int frame) const noexcept { return grain[(size_t) frame]; }

private:
    [[nodiscard]] juce::Colour modelColour() const;
    void fillThroughGrain (juce::Graphics&, const juce::Path&, const juce::FillType&) const;
    void paintInputBand (juce::Graphics&, int part, float dim) const;
    void paintVoices (juce::Graphics&, int part, float dim) const;
    void paintExciteStrip (juce::Graphics&, int part, float dim) const;
    [[nodiscard]] bool inDrumGrid (juce::Point<float>) const;

    vorla::ui::Theme& theme;
    ProcessorLink& link;

    float hoverFade = 0.0f;
    std::array<std::array<float, kHistory>, 6> levelHistory{};
    int writeIndex = 0;
    std::array<float, 6> level{};
    std::array<float, 6> flash{};
    std::array<float, 6> phase{};
    std::array<float, kInputHistory> inputHistory{};
    std::vector<Speck> specks;
    float scroll = 0.0f;
    std::array<juce::Image, 4> grain;
    int grainFrame = 0;
    int ticks = 0;
    double lastTickMs = 0.0;
};
} // namespace vel::ui
