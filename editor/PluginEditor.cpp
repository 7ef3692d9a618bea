// Construction order matters: the stacking order of the canvas is the order
// in which components are added, and later steps rely on earlier ones.
#include "editor/PluginEditor.h"

#include "editor/StatusLines.h"
#include "editor/Tooltips.h"
#include "engine/chords/ChordModel.h"
#include "kit/ui/KeepOnScreen.h"
#include "kit/ui/Riso.h"

#include <algorithm>

using namespace vel::params;
namespace kit = vorla::ui;

namespace
{
// A knob's design size.
constexpr int knobW = 44, knobH = 57;

juce::Rectangle<int> knobAt (int x, int y)
{
    return { x, y, knobW, knobH };
}

// The parameter ids of one LFO, so that the controls of a box can reach whichever LFO it shows
// through a single index.
struct LfoIds
{
    const char* shape;
    const char* rate;
    const char* sync;
    const char* depth;
    const char* uni;
};

constexpr std::array<LfoIds, 4> lfoIds{ {
    { id::lfo1Morph, id::lfo1Rate, id::lfo1Sync, id::lfo1Depth, id::lfo1Uni },
    { id::lfo2Morph, id::lfo2Rate, id::lfo2Sync, id::lfo2Depth, id::lfo2Uni },
    { id::lfo3Morph, id::lfo3Rate, id::lfo3Sync, id::lfo3Depth, id::lfo3Uni },
    { id::lfo4Morph, id::lfo4Rate, id::lfo4Sync, id::lfo4Depth, id::lfo4Uni },
} };

// The LFO a box shows on a page: index box + 2 x page.
int lfoIndexOf (int box, int page)
{
    // Box 0 holds LFOs 0 and 2, box 1 holds 1 and 3; box 1 on page 1 gives 1 + 2 = 3. The clamp
    // keeps a stray page number from indexing past the four rows.
    return box + 2 * std::clamp (page, 0, 1);
}
} // namespace

//==============================================================================
VelmoraEditor::Root::Root (kit::Theme& t)
    : theme (t)
{
}
VelmoraEditor::Root::~Root() = default;

// Draws a layer from its cached image and calls render only when the key or the size in physical
// pixels has changed. Whatever render depends on must therefore be part of the key, or the old
// picture stays on screen.
void VelmoraEditor::Root::drawLayer (juce::Graphics& g, Layer& layer, const juce::String& key,
                                     const std::function<void (juce::Graphics&)>& render) const
{
    // The scale includes the transform set in resized(), so the image matches the screen's pixels:
    // a 500-unit root at scale 2 gets a 1000-pixel image. One side is enough because the root is
    // square.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int side = juce::roundToInt ((float) getWidth() * scale);
    const auto fullKey = key + "@" + juce::String (side);
    if (layer.key != fullKey || ! layer.image.isValid())
    {
        layer.image = juce::Image (juce::Image::ARGB, std::max (side, 1), std::max (side, 1), true);
        juce::Graphics lg (layer.image);
        // With this scale render can draw in canvas units, whatever the image's real size.
        lg.addTransform (juce::AffineTransform::scale ((float) side / (float) std::max (getWidth(), 1)));
        render (lg);
        layer.key = fullKey;
    }
    // Back to device pixels, where the image is drawn without resampling.
    g.drawImageTransformed (layer.image,
                            juce::AffineTransform::scale ((float) getWidth() / (float) layer.image.getWidth()));
}

// Collects the colours and the visible panels' bounds and accents that the background is built
// from. Moving, hiding or recolouring a panel changes the text and so makes drawLayer() render
// again.
juce::String VelmoraEditor::Root::backgroundKey() const
{
    const auto& palette = theme.palette;
    juce::String key;
    key << (int) palette.paper.getARGB() << " " << (int) palette.dots.getARGB() << " " << (int) palette.teal.getARGB();
    for (const auto& accent : palette.accent)
        key << " " << (int) accent.getARGB();
    // Children that are not panels are skipped, so showing or hiding a knob does not invalidate
    // the background.
    for (auto* child : getChildren())
        if (auto* panel = dynamic_cast<kit::Panel*> (child); panel != nullptr && panel->isVisible())
            key << " " << panel->getBounds().toString() << " " << panel->accentIndex;
    return key;
}

void VelmoraEditor::Root::paint (juce::Graphics& g)
{
    drawLayer (g, background, backgroundKey(),
               [this] (juce::Graphics& lg)
               {
                   const auto& palette = theme.palette;
                   lg.fillAll (palette.paper);
                   kit::riso::fillDots (lg, getLocalBounds().toFloat(), palette.dots);
                   kit::paintPanelShadows (lg, *this, *this);
               });
}

void VelmoraEditor::Root::paintOverChildren (juce::Graphics& g)
{
    // The grain goes over the children, so it also covers the controls. Only the light or dark
    // mode enters its key; palette edits leave the cached tile layer in use.
    drawLayer (g, grain, theme.palette.light ? "light" : "dark",
               [this] (juce::Graphics& lg)
               {
                   lg.setFillType (juce::FillType (kit::riso::grainTile (theme.palette.light),
                                                   juce::AffineTransform::scale (0.5f)));
                   lg.fillRect (getLocalBounds());
               });
}

//==============================================================================
template <typename T, typename... Args>
T& VelmoraEditor::add (const juce::String& componentId, juce::Rectangle<int> bounds, Args&&... args)
{
    // The component lives on the heap and owned keeps it, so the returned reference stays valid
    // while the vector grows. The root holds only a plain pointer to it.
    auto component = std::make_unique<T> (std::forward<Args> (args)...);
    T& ref = *component;
    ref.setComponentID (componentId);
    ref.setBounds (bounds);
    // Panels and controls redraw only when they ask to (their own repaint);
    // a repaint of the canvas around them draws their cached image.
    ref.setBufferedToImage (true);
    // New children go on top of earlier ones, which makes the order of the add() calls the
    // stacking order.
    root.addAndMakeVisible (ref);
    owned.push_back (std::move (component));
    return ref;
}

VelmoraEditor::VelmoraEditor (VelmoraProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , link (p)
    , lookAndFeel (theme)
    , patches (p)
    , presetBar (theme, patches)
    , tooltips (this, 2000)
    , updateLink (theme)
    , root (theme)
    , title (theme, "velmora")
    , signature (theme)
    , palette (theme)
{
    // The theme has loaded the embedded typefaces (held for the editor's
    // lifetime), read "light" from the maker's shared settings and resolved
    // that mode's palette.
    light = theme.light;
    lookAndFeel.refresh();
    setLookAndFeel (&lookAndFeel);
    // Set by hand here, and taken off again in the destructor, since a look-and-feel must not be
    // destroyed while a component still refers to it.
    tooltips.setLookAndFeel (&lookAndFeel);

    root.setComponentID ("root");
    addAndMakeVisible (root);

    title.setComponentID ("title");
    title.setBounds (12, 10, 300, 24);
    title.setTitle (title.getText() + ", switch light or dark");
    title.setTooltip ("click to switch light and dark");
    title.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The title doubles as the light switch; the click handler writes the choice to the shared
    // settings.
    title.onClick = [this] { toggleLight(); };
    root.addAndMakeVisible (title);

    presetBar.setComponentID ("presetBar");
    presetBar.setShowReset (true);
    presetBar.setBounds (348, 15, 200, 16);
    root.addAndMakeVisible (presetBar);

    // The visualizer has to exist before any knob can be hovered, because the knobs' hover
    // callbacks dereference it.
    visualizer = std::make_unique<vel::ui::Visualizer> (theme, link);
    visualizer->setComponentID ("visualizer");
    visualizer->setBounds (12, 42, 536, 185);
    root.addAndMakeVisible (*visualizer);

    // The keyboard, the palette editor and the visualizer share the same bounds. The first two
    // start hidden and are laid over the visualizer on demand, never both at once through their
    // buttons.
    chordKeyboard = std::make_unique<vel::ui::ChordKeyboard> (theme, processor);
    chordKeyboard->setComponentID ("chordKeyboard");
    chordKeyboard->setBounds (12, 42, 536, 185);
    // Hiding is enough: the next timer tick sees the keyboard gone and turns its button off.
    chordKeyboard->onClose = [this] { chordKeyboard->setVisible (false); };
    root.addChildComponent (*chordKeyboard);

    signature.setComponentID ("signature");
    signature.setBounds (440, 535, 100, 16);
    signature.setTitle ("vorla.music, open the palette");
    signature.setTooltip ("click to edit the colours");
    signature.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    signature.onClick = [this] { togglePalette(); };
    root.addAndMakeVisible (signature);

    // Shows itself while the shared checker knows of a newer version.
    updateLink.setComponentID ("updateLink");
    updateLink.placeBeside (kDesignSize, 535, 16);
    root.addChildComponent (updateLink);

    palette.setComponentID ("palette");
    palette.setBounds (12, 42, 536, 185);
    palette.fill();
    palette.onChange = [this] { recolour(); };
    palette.onClose = [this] { palette.setVisible (false); };
    root.addChildComponent (palette);

    // The panels come first so that they lie beneath the controls added afterwards. showPages()
    // has to be last, as it dereferences the knobs, scopes and page switches that buildLfoBoxes()
    // fills in.
    buildSections();
    buildSectionControls();
    buildLfoBoxes();
    showPages();

    setResizable (true, true);
    setResizeLimits (kMinSize, kMinSize, kMaxSize, kMaxSize);
    if (auto* sizes = getConstrainer())
        sizes->setFixedAspectRatio (1.0);

    // The stored size is read before layoutReady is set, so resizes during construction cannot
    // overwrite it. The clamp brings a stored value outside the limits back into range.
    const int side = std::clamp (processor.editorSize.load(), kMinSize, kMaxSize);
    setSize (side, side);
    kit::keepOnScreen (*this);
    // From here on resized() records the width. The store that follows saves the size the window
    // really ended up with, after the limits and keepOnScreen() have had their say.
    layoutReady = true;
    processor.editorSize.store (getWidth());

    // Applied once by hand so that the right excite controls show before the first tick; until
    // then the knobs of all four modes are visible on top of each other.
    updateLayout();
    // About 30 ticks a second. The editor polls the processor rather than listening to it, so host
    // automation shows up on the next tick.
    startTimer (33);
}

// The timer stops first because its callback uses plain pointers into owned. The components are
// then destroyed last to first while the theme, link and processor references they hold are still
// valid.
VelmoraEditor::~VelmoraEditor()
{
    stopTimer();
    tooltips.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    while (! owned.empty())
        owned.pop_back();
}

void VelmoraEditor::toggleLight()
{
    // The file is reloaded before the change so that settings written elsewhere in the meantime
    // are not overwritten. A missing key counts as light, so the first toggle then goes to dark.
    auto& settings = theme.settings.file;
    (void) settings.reload();
    settings.setValue (kit::FamilySettings::lightKey, ! settings.getBoolValue (kit::FamilySettings::lightKey, true));
    (void) settings.save();
    (void) settings.reload();
    // The mode is read back after the save instead of being assumed, so the editor follows what
    // the settings now hold.
    light = settings.getBoolValue (kit::FamilySettings::lightKey, true);
    theme.light = light;
    // The palette has to be replaced before recolour(), which refreshes the look-and-feel and
    // redraws with the theme's current colours.
    theme.palette = theme.paletteFor (light);
    recolour();
    palette.fill();
}

void VelmoraEditor::togglePalette()
{
    // Opening hides the chord keyboard, which occupies the same place, and reloads the shared
    // settings before filling the fields. Closing skips all that and just hides the editor.
    if (! palette.isVisible())
    {
        chordKeyboard->setVisible (false);
        (void) theme.settings.file.reload();
        palette.fill();
        // The false keeps the palette from grabbing the keyboard focus.
        palette.toFront (false);
    }
    palette.setVisible (! palette.isVisible());
}

void VelmoraEditor::recolour()
{
    lookAndFeel.refresh();
    // Every component, the buffered ones included, draws afresh.
    sendLookAndFeelChange();
}

//==============================================================================
void VelmoraEditor::buildSections()
{
    // One row per panel, all 93 units high. An accent of 0 or 1 gives an LFO box its colour; -1
    // marks the others.
    struct Section
    {
        const char* title;
        int x, y, w;
        int accent;
    };
    static constexpr Section sections[]{
        { "notes", 12, 235, 184, -1 },  { "resonator", 204, 235, 276, -1 }, { "input", 488, 235, 60, -1 },
        { "excite", 12, 336, 260, -1 }, { "reverb", 280, 336, 130, -1 },    { "output", 418, 336, 130, -1 },
        { "lfo 1", 12, 437, 264, 0 },   { "lfo 2", 284, 437, 264, 1 },
    };
    for (const auto& s : sections)
    {
        auto& panel = add<kit::Panel> (juce::String ("panel.") + s.title, { s.x, s.y, s.w, 93 }, theme, s.title);
        panel.accentIndex = s.accent;
        // The panel ignores clicks on itself but would still pass them to children of its own.
        panel.setInterceptsMouseClicks (false, true);
        panels.push_back (&panel);
    }
}

void VelmoraEditor::buildSectionControls()
{
    // Returns the control it was given, so a tooltip can be attached in the same expression that
    // creates it.
    const auto withTip = [](auto& control, const char* key) -> auto&
    {
        control.setTooltip (tip (key));
        return control;
    };

    // notes
    withTip (add<kit::DropView> (id::chord, { 20, 263, 64, 40 }, theme, parameter (id::chord), "chord"), id::chord);
    knob (id::root, "root").setBounds (knobAt (92, 263));
    knob (id::voicing, "voicing").setBounds (knobAt (144, 263));
    // The pointer is kept because timerCallback() lights the button from the keyboard's
    // visibility, which also changes when the keyboard closes itself.
    keyboardButton = &add<kit::SmallButton> ("keyboard", { 142, 243, 46, 14 }, theme, "keyboard");
    keyboardButton->setTooltip ("pick and save your own chord");
    keyboardButton->onClick = [this]
    {
        palette.setVisible (false); // the palette editor shares the keyboard's place
        chordKeyboard->setVisible (! chordKeyboard->isVisible());
    };

    // resonator
    withTip (add<kit::SegView> (id::model, { 212, 263, 100, 44 }, theme, parameter (id::model), "model",
                                juce::StringArray{ "strings", "pipes", "bars" }),
             id::model);
    knob (id::tone, "tone").setBounds (knobAt (320, 263));
    knob (id::decay, "decay").setBounds (knobAt (372, 263));
    knob (id::position, "position").setBounds (knobAt (424, 263));

    // input
    knob (id::inFilter, "filter").setBounds (knobAt (496, 263));

    // excite
    withTip (add<kit::DropView> (id::touchMode, { 20, 364, 72, 40 }, theme, parameter (id::touchMode), "mode"),
             id::touchMode);
    // The x position is only a starting value: updateLayout() moves this switch with the excite
    // mode.
    touchPlace = &withTip (add<kit::SegView> (id::touchPlace, { 138, 344, 52, 14 }, theme, parameter (id::touchPlace),
                                              "", juce::StringArray{ "pre", "post" }),
                           id::touchPlace);

    // Uses press and release instead of a click, since the length of the press decides between
    // latching and momentary. The label is provisional and is set on each tick.
    exciteButton = &add<kit::SmallButton> ("excite", { 228, 344, 36, 14 }, theme, "on");
    exciteButton->setTooltip ("click to latch the excite effect, hold for momentary");
    exciteButton->onPress = [this] { excitePressed(); };
    exciteButton->onRelease = [this] { exciteReleased(); };

    // Takes the same spot as the grain sync button below. They belong to different modes, so
    // updateLayout() never shows both.
    loopClearButton = &add<kit::SmallButton> ("loopClear", { 194, 344, 30, 14 }, theme, "clear");
    loopClearButton->setTooltip ("erase the loop");
    loopClearButton->onClick = [this] { link.requestLoopClear(); };

    grainSyncButton = &add<kit::SmallButton> ("grainSync", { 194, 344, 30, 14 }, theme, "sync");
    grainSyncButton->setTooltip ("lock the grain rate to the host tempo");
    grainSyncButton->onClick = [this] { toggle (id::tzSync); };

    // The rows are in the order of the touch mode's values, as updateLayout() compares the row
    // number with that parameter. Reordering them would show the wrong knobs for a mode.
    struct ModeKnobs
    {
        const char* ids[3];
        const char* labels[3];
    };
    static constexpr ModeKnobs modeKnobs[]{
        { { id::tzGrain, id::tzRate, id::tzMix }, { "grain", "rate", "excite mix" } },
        { { id::lpDirection, id::lpSpeed, id::lpLevel }, { "direction", "speed", "loop level" } },
        { { id::rhPattern, id::rhTempo, id::rhLevel }, { "pattern", "tempo", "drums" } },
        { { id::shIntensity, id::shRate, id::shMix }, { "intensity", "rate", "excite mix" } },
    };
    static constexpr int modeKnobX[]{ 100, 152, 204 };
    for (size_t m = 0; m < 4; ++m)
        for (size_t k = 0; k < 3; ++k)
        {
            // All four sets sit on the same three positions; only the active mode's set stays
            // visible.
            auto& made = knob (modeKnobs[m].ids[k], modeKnobs[m].labels[k]);
            made.setBounds (knobAt (modeKnobX[k], 364));
            modeControls[m].push_back (&made);
        }
    // The buttons are appended after the knobs, which keeps the rate knob at position 1, where the
    // lookup below expects it.
    modeControls[0].push_back (grainSyncButton);
    modeControls[1].push_back (loopClearButton);

    // The list holds plain components, so the cast recovers the knob type needed to replace its
    // value text.
    if (auto* rate = modeControls[0][1]; auto* rateKnob = dynamic_cast<kit::KnobView*> (rate))
        rateKnob->valueText = [this]
        {
            // The text is worked out each time it is requested, so it switches between a note
            // division and the normal rate as sync changes. The division is looked up from the
            // normalised value.
            return value (id::tzSync) > 0.5f ? vel::ui::syncedDivisionName (parameter (id::tzRate).getValue())
                                             : parameter (id::tzRate).getCurrentValueAsText();
        };

    // reverb
    withTip (add<kit::SegView> (id::reverbPlace, { 350, 344, 52, 14 }, theme, parameter (id::reverbPlace), "",
                                juce::StringArray{ "pre", "post" }),
             id::reverbPlace);
    knob (id::reverbAmount, "amount").setBounds (knobAt (288, 364));
    knob (id::reverbTime, "time").setBounds (knobAt (340, 364));

    // output
    limitButton = &add<kit::SmallButton> ("limit", { 514, 344, 26, 14 }, theme, "limit");
    limitButton->setTooltip ("output limiter");
    limitButton->onClick = [this] { toggle (id::limit); };
    knob (id::dryWet, "dry/wet").setBounds (knobAt (426, 364));
    knob (id::volume, "volume").setBounds (knobAt (478, 364));
}

void VelmoraEditor::buildLfoBoxes()
{
    for (int i = 0; i < 4; ++i)
    {
        // Even LFOs go to the left box and odd ones to the right: i = 2 gives x0 = 0, exactly over
        // LFO 0. showPages() decides which of the two is seen.
        const int x0 = (i % 2) * 272;
        const auto name = lfoPageName (i + 1);
        const auto& ids = lfoIds[(size_t) i];

        auto& shape = knob (ids.shape, "shape");
        shape.setBounds (knobAt (x0 + 20, 465));
        shape.setTooltip ("lfo " + name + " wave shape");
        auto& rate = knob (ids.rate, "rate");
        rate.setBounds (knobAt (x0 + 72, 465));
        rate.setTooltip ("lfo " + name + " rate, or a note division when synced");
        // The row of ids is copied into the callback, so it does not depend on the loop's
        // reference.
        rate.valueText = [this, ids]
        {
            auto& r = parameter (ids.rate);
            return value (ids.sync) > 0.5f ? vel::ui::syncedDivisionName (r.getValue()) : r.getCurrentValueAsText();
        };
        auto& depth = knob (ids.depth, "depth");
        depth.setBounds (knobAt (x0 + 124, 465));
        depth.setTooltip ("how far lfo " + name + " moves its knobs");
        lfoKnobs[(size_t) i] = { &shape, &rate, &depth };

        scopes[(size_t) i] =
            &add<vel::ui::LfoScope> ("lfo" + name + ".scope", { x0 + 176, 465, 92, 44 }, theme, link, i);
        scopes[(size_t) i]->setBufferedToImage (false); // repainted on every tick anyway
    }

    for (int b = 0; b < 2; ++b)
    {
        const int x0 = b * 272;
        const juce::String box = "box" + juce::String (b) + ".";
        // Zero-based index of the LFO this box shows at the moment of the call. The callbacks
        // below use it, so the shared buttons act on the current page and need no rewiring when it
        // changes.
        const auto shown = [this, b] { return lfoIndexOf (b, processor.lfoPages[(size_t) b].load()); };

        auto& page = add<kit::PageSwitch> (box + "page", { x0 + 50, 445, 32, 14 }, theme);
        page.setTooltip ("this box holds two lfos. pick which one it shows");
        // The two pages use the accents of the LFOs they hold, following the same box + 2 x page
        // rule as lfoIndexOf().
        page.accentA = b;
        page.accentB = b + 2;
        page.currentPage = [this, b] { return std::clamp (processor.lfoPages[(size_t) b].load(), 0, 1); };
        // A page counts as active while at least one target is assigned to its LFO. Assignments
        // are stored from 1, hence the + 1: page 1 of box 1 looks for the number 4.
        page.isActive = [this, b] (int q)
        {
            const int n = lfoIndexOf (b, q) + 1;
            return std::any_of (processor.lfoAssign.begin(), processor.lfoAssign.end(),
                                [n] (const auto& a) { return a.load() == n; });
        };
        page.onSelect = [this, b, shown] (int q)
        {
            // Leaving an LFO ends assigning to it, so knob clicks cannot go to an LFO that is out
            // of sight. This has to come before the store, as shown() reads the page that is being
            // replaced.
            if (assigningLfo == shown() + 1)
                assigningLfo = 0;
            processor.lfoPages[(size_t) b].store (std::clamp (q, 0, 1));
            showPages();
        };
        pageSwitches[(size_t) b] = &page;

        auto& sync = add<kit::SmallButton> (box + "sync", { x0 + 166, 445, 30, 14 }, theme, "sync");
        sync.setTooltip ("lock this lfo to the host tempo");
        sync.onClick = [this, shown] { toggle (lfoIds[(size_t) shown()].sync); };
        syncButtons[(size_t) b] = &sync;

        auto& assign = add<kit::SmallButton> (box + "assign", { x0 + 200, 445, 34, 14 }, theme, "assign");
        assign.setTooltip ("click, then click knobs to assign them to this lfo");
        assign.onClick = [this, shown]
        {
            // One number serves both boxes: 0 means nobody is assigning, and 1 .. 4 name the LFO.
            // Pressing assign in one box therefore ends it in the other, and a second press turns
            // it off.
            const int n = shown() + 1;
            assigningLfo = assigningLfo == n ? 0 : n;
        };
        assignButtons[(size_t) b] = &assign;

        auto& clear = add<kit::SmallButton> (box + "clear", { x0 + 238, 445, 30, 14 }, theme, "clear");
        clear.setTooltip ("remove every knob from this lfo");
        clear.onClick = [this, shown] { processor.clearAssignments (shown() + 1); };
        clearButtons[(size_t) b] = &clear;

        auto& polarity = add<kit::PolaritySwitch> (box + "polarity", { x0 + 126, 445, 36, 14 }, theme);
        polarity.setTooltip ("uni: the lfo pushes one way from where the knob sits (depth left of 0 pushes down). bi: "
                             "it swings both ways around the knob");
        polarity.onChange = [this, shown] (bool uni)
        {
            // The switch is the one control that changes its parameter without a gesture.
            parameter (lfoIds[(size_t) shown()].uni).setValueNotifyingHost (uni ? 1.0f : 0.0f);
        };
        polaritySwitches[(size_t) b] = &polarity;
    }
}

//==============================================================================
kit::KnobView& VelmoraEditor::knob (const char* paramId, const juce::String& label)
{
    auto component = std::make_unique<kit::KnobView> (theme, parameter (paramId), label);
    auto& made = *component;
    made.setComponentID (paramId);
    made.setTooltip (tip (paramId));

    // A negative index means the parameter cannot be modulated. Such a knob gets no LFO callbacks,
    // which is why timerCallback() tests lfoIndex before calling it.
    if (const int k = modTargetIndex (paramId); k >= 0)
    {
        const auto target = (size_t) k;
        made.lfoIndex = [this, target] { return processor.lfoAssign[target].load(); };
        made.modulatedValue = [this, target] { return processor.modDisplay[target].load(); };
        // While an LFO is being assigned, a click toggles this knob's assignment and is reported
        // as used. Otherwise false hands the click back to the knob.
        made.claimClick = [this, k]
        {
            if (assigningLfo == 0)
                return false;
            processor.toggleAssignment (k, assigningLfo);
            return true;
        };
    }

    const juce::String hoverId (paramId);
    made.onHover = [this, hoverId] (bool hovered)
    {
        // When the pointer moves straight to another knob, the new one may report before the old
        // one leaves. Comparing the ids keeps that late exit from clearing the newer hover.
        if (hovered)
        {
            visualizer->hoveredId = hoverId;
            visualizer->hoverActive = true;
        }
        else if (visualizer->hoveredId == hoverId)
            visualizer->hoverActive = false;
    };

    made.setBufferedToImage (true);
    root.addAndMakeVisible (made);
    knobs.push_back (&made);
    owned.push_back (std::move (component));
    return made;
}

juce::String VelmoraEditor::tip (const juce::String& key)
{
    return vel::ui::tooltipFor (key);
}

// The id must name an existing parameter: the assertion only reports an unknown one in debug
// builds, and the pointer is dereferenced either way.
juce::RangedAudioParameter& VelmoraEditor::parameter (const char* paramId) const
{
    auto* p = processor.getParameters().getParameter (paramId);
    jassert (p != nullptr);
    return *p;
}

// The value in the parameter's own units, unlike getValue(), which is normalised to 0 .. 1.
float VelmoraEditor::value (const char* paramId) const
{
    auto& p = parameter (paramId);
    return p.convertFrom0to1 (p.getValue());
}

void VelmoraEditor::setParameter (const char* paramId, float normalised)
{
    // The gesture calls bracket the change so that the host can treat it as one complete user
    // edit, for example when recording automation.
    auto& p = parameter (paramId);
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}

void VelmoraEditor::toggle (const char* paramId)
{
    setParameter (paramId, value (paramId) > 0.5f ? 0.0f : 1.0f);
}

//==============================================================================
void VelmoraEditor::excitePressed()
{
    // In mode 1 the button drives the looper, and the press alone counts. The early return leaves
    // excitePress untouched.
    if (vel::ui::roundedIndex (value (id::touchMode), 0, 3) == 1)
    {
        link.pressLoop();
        return;
    }
    // From off the effect starts at the press, without waiting to learn whether it is a hold.
    // Released after 100 ms it stays on; released after 400 ms, past the 350 ms limit, it goes off
    // again.
    if (excitePress.press (value (id::touchOn) > 0.5f, juce::Time::getMillisecondCounterHiRes()))
        setParameter (id::touchOn, 1.0f);
}

void VelmoraEditor::exciteReleased()
{
    // Matches the test at the press: the looper has nothing to do on release, and excitePress
    // would be judging an older press.
    if (vel::ui::roundedIndex (value (id::touchMode), 0, 3) == 1)
        return;
    if (excitePress.release (juce::Time::getMillisecondCounterHiRes()))
        setParameter (id::touchOn, 0.0f);
}

//==============================================================================
void VelmoraEditor::paint (juce::Graphics&) {}

void VelmoraEditor::resized()
{
    // The root keeps its design size and only its transform changes, so all the bounds in the
    // build methods hold at any window size.
    root.setBounds (0, 0, kDesignSize, kDesignSize);
    root.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) kDesignSize));
    // Ignores the resizes that happen during construction, before the saved size has been applied.
    if (layoutReady)
        processor.editorSize.store (getWidth());
}

void VelmoraEditor::updateLayout()
{
    // Runs on every tick, so a mode changed by the host or a preset also swaps the controls.
    const int m = vel::ui::roundedIndex (value (id::touchMode), 0, 3);
    for (size_t mode = 0; mode < modeControls.size(); ++mode)
        for (auto* c : modeControls[mode])
            c->setVisible ((int) mode == m);
    // Modes 0 and 1 have an extra button at x = 194, so the switch ends at 138 + 52 = 190. The
    // other modes leave that spot free, and it moves right to end at 224, just before the excite
    // button at 228.
    touchPlace->setBounds (m < 2 ? 138 : 172, 344, 52, 14);
}

void VelmoraEditor::showPages()
{
    const int pa = processor.lfoPages[0].load(), pb = processor.lfoPages[1].load();
    // Listed in LFO order, so the boxes alternate: entries 0 and 2 follow the left box's page, 1
    // and 3 the right one's.
    const bool visible[4]{ pa == 0, pb == 0, pa == 1, pb == 1 };
    for (size_t i = 0; i < 4; ++i)
    {
        for (auto* k : lfoKnobs[i])
            k->setVisible (visible[i]);
        scopes[i]->setVisible (visible[i]);
    }
    // The switches are buffered to images, so a new page does not show until they are told to
    // repaint.
    for (auto* s : pageSwitches)
        s->repaint();
}

void VelmoraEditor::setButton (kit::SmallButton& button, bool lit, const juce::String& label)
{
    // Both repaint the button, so only a change is passed on.
    button.setOn (lit);
    // An empty label means "keep the present one", which lets most callers update only the lit
    // state.
    if (label.isNotEmpty() && button.getLabel() != label)
        button.setLabel (label);
}

void VelmoraEditor::updateLfoBoxes()
{
    for (size_t b = 0; b < 2; ++b)
    {
        const int i = lfoIndexOf ((int) b, processor.lfoPages[b].load());
        // A hidden scope for the current page means the page changed without going through the
        // switch's onSelect, so visibility is brought up to date here.
        if (! scopes[(size_t) i]->isVisible())
            showPages();
        const auto& ids = lfoIds[(size_t) i];
        setButton (*syncButtons[b], value (ids.sync) > 0.5f);
        setButton (*assignButtons[b], assigningLfo == i + 1);
        polaritySwitches[b]->setUnipolar (value (ids.uni) > 0.5f); // repaints only on a change
    }
}

// Gathers plain parameter values and looper state and turns them into the visualizer's two lines
// of text. Running it on each tick keeps them current without any listeners.
void VelmoraEditor::updateStatusLines()
{
    vel::ui::StatusInputs in;
    in.root = value (id::root);
    in.chord = value (id::chord);
    in.voicing = value (id::voicing);
    in.model = value (id::model);
    in.touchMode = value (id::touchMode);
    in.touchPlace = value (id::touchPlace);
    in.reverbAmount = value (id::reverbAmount);
    in.reverbPlace = value (id::reverbPlace);
    in.looperState = link.looperState();
    in.loopSeconds = link.loopSeconds();
    in.userName = link.userName();
    in.assigningLfo = assigningLfo;
    visualizer->headline = vel::ui::headlineText (in);
    visualizer->detail = vel::ui::detailText (in);
}

// Brings the controls in line with the processor. The layout goes first, so the visibility tests
// further down see the current excite mode.
void VelmoraEditor::timerCallback()
{
    updateLayout();

    if (vel::ui::roundedIndex (value (id::touchMode), 0, 3) == 1)
    {
        // The label follows the looper's state, and states 1 and 2 light the button: state 0 is an
        // unlit "rec", 1 a lit "rec", 2 a lit "dub" and 3 an unlit "play".
        static const char* const labels[]{ "rec", "rec", "dub", "play" };
        const int state = std::clamp (link.looperState(), 0, 3);
        setButton (*exciteButton, state == 1 || state == 2, labels[state]);
    }
    else
    {
        const bool on = value (id::touchOn) > 0.5f;
        setButton (*exciteButton, on, on ? "on" : "off");
    }

    setButton (*limitButton, value (id::limit) > 0.5f);
    setButton (*keyboardButton, chordKeyboard->isVisible());
    if (chordKeyboard->isVisible())
    {
        // Adding and clearing apply to the user chord alone, so their buttons disappear with a
        // fixed chord. The full flag is dropped as well, or an old refusal would still be set on
        // returning to the user chord.
        const bool user = vel::ui::roundedIndex (value (id::chord), 0, 12) == vel::kUserChordIndex;
        chordKeyboard->getAddButton().setVisible (user);
        chordKeyboard->getClearButton().setVisible (user);
        if (! user)
            chordKeyboard->setFull (false);
        // The keyboard is repainted on each tick while open, so its keys follow root and chord
        // changes made elsewhere.
        chordKeyboard->repaint();
    }
    updateLfoBoxes();
    setButton (*grainSyncButton, value (id::tzSync) > 0.5f);

    const int revision = processor.assignRevision.load();
    // With unchanged assignments, only visible knobs that have an LFO can be moving, so the rest
    // keep their cached image.
    if (revision == lastAssignRevision)
    {
        for (auto* k : knobs)
            if (k->isVisible() && k->lfoIndex && k->lfoIndex() >= 1)
                k->repaint();
    }
    else
    {
        // After a change every knob is repainted, including those that have just lost their LFO,
        // which the test above would skip. The page switches follow because their active marks
        // depend on the assignments.
        for (auto* k : knobs)
            k->repaint();
        for (auto* s : pageSwitches)
            s->repaint();
    }
    lastAssignRevision = revision;
    // This is what animates the scopes: they have no timer of their own, and the hidden page's
    // scopes are left out.
    for (auto* s : scopes)
        if (s->isVisible())
            s->repaint();

    updateStatusLines();
}
