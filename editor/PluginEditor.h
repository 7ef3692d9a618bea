// VelmoraEditor: the plug-in's window. A 560 x 560 design canvas scaled as a
// whole to the window, the eight section panels with their controls bound to
// the parameters, the LFO boxes, the visualizer, and a 33 ms timer that polls
// what the processor publishes and composes the status lines.
#pragma once

#include "core/PluginProcessor.h"
#include "editor/ChordKeyboard.h"
#include "editor/ExcitePress.h"
#include "editor/LfoScope.h"
#include "editor/ProcessorLink.h"
#include "editor/Visualizer.h"
#include "kit/Updates.h"
#include "kit/ui/DropView.h"
#include "kit/ui/KnobView.h"
#include "kit/ui/PageSwitch.h"
#include "kit/ui/PalettePanel.h"
#include "kit/ui/Panel.h"
#include "kit/ui/PolaritySwitch.h"
#include "kit/ui/PresetBar.h"
#include "kit/ui/SegView.h"
#include "kit/ui/SignatureView.h"
#include "kit/ui/SmallButton.h"
#include "kit/ui/Theme.h"
#include "kit/ui/TitleView.h"
#include "kit/ui/UpdateLink.h"
#include "kit/ui/VelmoraLookAndFeel.h"
#include "presets/VelmoraPatches.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class VelmoraEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    // The design canvas: every control is laid out here once, in design
    // units; the editor only rescales it.
    class Root : public juce::Component
    {
    public:
        explicit Root (vorla::ui::Theme&);
        ~Root() override;
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;

    private:
        // The paper with its dots and the panel shadows, and the grain laid
        // over everything, rendered once at the device resolution and then
        // only drawn: both change only with the scale, the palette or the
        // panels, and filling the tiles afresh would cost most of a frame.
        struct Layer
        {
            juce::Image image;
            juce::String key;
        };
        void drawLayer (juce::Graphics&, Layer&, const juce::String& key,
                        const std::function<void (juce::Graphics&)>& render) const;
        [[nodiscard]] juce::String backgroundKey() const;

        vorla::ui::Theme& theme;
        Layer background, grain;
    };

    static constexpr int kDesignSize = 560;
    static constexpr int kMinSize = 420;
    static constexpr int kMaxSize = 1400;

    explicit VelmoraEditor (VelmoraProcessor&);
    ~VelmoraEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Shows the controls of the current excite effect.
    void updateLayout();
    // Shows the knobs and scope of the page chosen in each LFO box.
    void showPages();

    // Creates, wires, adds and registers one knob.
    vorla::ui::KnobView& knob (const char* id, const juce::String& label);
    // Tooltip text for a key; empty when the key has none.
    [[nodiscard]] static juce::String tip (const juce::String& key);

    // For the tests and the benchmark: the canvas, the visualizer and the
    // processor link. Controls carry their parameter ID (or "excite",
    // "loopClear", "grainSync", "limit", "lfoN.page" ...) as component ID.
    [[nodiscard]] Root& canvas() noexcept { return root; }
    [[nodiscard]] vel::ui::Visualizer& display() noexcept { return *visualizer; }
    [[nodiscard]] vel::ui::ProcessorLink& processorLink() noexcept { return link; }
    [[nodiscard]] int assigning() const noexcept { return assigningLfo; }
    [[nodiscard]] vel::ui::ChordKeyboard& keyboard() noexcept { return *chordKeyboard; }
    [[nodiscard]] vorla::ui::TitleView& titleView() noexcept { return title; }
    [[nodiscard]] vorla::ui::PresetBar& presets() noexcept { return presetBar; }
    [[nodiscard]] vorla::ui::SignatureView& signatureView() noexcept { return signature; }
    [[nodiscard]] vorla::ui::UpdateLink& update() noexcept { return updateLink; }
    [[nodiscard]] vorla::ui::PalettePanel& paletteEditor() noexcept { return palette; }
    [[nodiscard]] bool isLight() const noexcept { return light; }

    // The title's click: flips light and dark in the family settings file
    // and recolours the whole window from it.
    void toggleLight();
    // The signature's click: opens the palette editor (closing the chord
    // keyboard) or closes it.
    void togglePalette();

private:
    void buildSections();
    void buildSectionControls();
    void buildLfoBoxes();
    void toggle (const char* id);
    void setParameter (const char* id, float normalised);
    [[nodiscard]] float value (const char* id) const; // plain value
    [[nodiscard]] juce::RangedAudioParameter& parameter (const char* id) const;
    void excitePressed();
    void exciteReleased();
    void updateLfoBoxes();
    void updateStatusLines();
    void setButton (vorla::ui::SmallButton&, bool lit, const juce::String& label = {});
    // After the palette changed: the look-and-feel's colours and every
    // component's cached image.
    void recolour();

    template <typename T, typename... Args>
    T& add (const juce::String& componentId, juce::Rectangle<int> bounds, Args&&... args);

    VelmoraProcessor& processor;
    vel::ui::ProcessorLink link;
    vorla::ui::Theme theme;
    bool light = true;
    VelmoraLookAndFeel lookAndFeel;
    VelmoraPatches patches;
    vorla::ui::PresetBar presetBar;
    juce::TooltipWindow tooltips;
    juce::SharedResourcePointer<vorla::Updates> updates; // one checker per process, shared by every editor
    vorla::ui::UpdateLink updateLink;
    Root root;

    vorla::ui::TitleView title;
    vorla::ui::SignatureView signature;
    vorla::ui::PalettePanel palette; // over the visualizer, hidden until asked for
    std::unique_ptr<vel::ui::Visualizer> visualizer;
    std::unique_ptr<vel::ui::ChordKeyboard> chordKeyboard; // over the visualizer, hidden until asked for
    vorla::ui::SmallButton* keyboardButton = nullptr;

    std::vector<std::unique_ptr<juce::Component>> owned; // panels and controls, in creation order
    std::vector<vorla::ui::Panel*> panels;
    std::vector<vorla::ui::KnobView*> knobs;
    std::array<std::array<vorla::ui::KnobView*, 3>, 4> lfoKnobs{};
    std::array<vel::ui::LfoScope*, 4> scopes{};
    std::array<vorla::ui::PageSwitch*, 2> pageSwitches{};
    std::array<vorla::ui::SmallButton*, 2> syncButtons{}, assignButtons{}, clearButtons{};
    std::array<vorla::ui::PolaritySwitch*, 2> polaritySwitches{};

    vorla::ui::SegView* touchPlace = nullptr;
    vorla::ui::SmallButton* exciteButton = nullptr;
    vorla::ui::SmallButton* loopClearButton = nullptr;
    vorla::ui::SmallButton* grainSyncButton = nullptr;
    vorla::ui::SmallButton* limitButton = nullptr;
    std::array<std::vector<juce::Component*>, 4> modeControls; // per excite mode

    int assigningLfo = 0;
    int lastAssignRevision = -1;
    vel::ui::ExcitePress excitePress;
    bool layoutReady = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraEditor)
};
