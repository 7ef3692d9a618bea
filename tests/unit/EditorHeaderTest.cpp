// The editor's header: title, preset bar, signature, update link and palette
// editor in their places and stacking order; the title switching light and
// dark through the family settings file; the signature swapping the palette
// editor for the chord keyboard; the update link kept offline and shared.
#include "EditorRig.h"
#include "PatchTestSupport.h"

#include "kit/ui/FamilySettings.h"

namespace
{
using namespace editortest;
using vorla::ui::FamilySettings;

// The family settings file the editor's theme reads below the test's home.
juce::File familyFile()
{
    return FamilySettings::defaultLocation();
}

TEST (EditorHeader, PlacesAndConfiguresItsComponents)
{
    patchtest::TempHome home;
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& canvas = editor.canvas();

    struct Case
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
        const char* title;   // accessible title, nullptr: not checked
        const char* tooltip; // nullptr: not checked
    };
    const Case cases[]{
        { &editor.titleView(), { 12, 10, 300, 24 }, "velmora, switch light or dark", "click to switch light and dark" },
        { &editor.presets(), { 348, 15, 200, 16 }, nullptr, nullptr },
        { &editor.signatureView(),
          { 440, 535, 100, 16 },
          "vorla.music, open the palette",
          "click to edit the colours" },
        { &editor.paletteEditor(), { 12, 42, 536, 185 }, nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.component->getComponentID());
        EXPECT_EQ (c.component->getBounds(), c.bounds);
        if (c.title != nullptr)
        {
            EXPECT_EQ (c.component->getTitle(), c.title);
            EXPECT_EQ (c.component->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
        }
        if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (c.component); c.tooltip != nullptr)
        {
            ASSERT_NE (tip, nullptr);
            EXPECT_EQ (tip->getTooltip(), c.tooltip);
        }
    }
    EXPECT_EQ (editor.titleView().getText(), "velmora");

    // The reset button is shown, laid out inside the bar, with its own tip.
    auto& reset = editor.presets().getResetButton();
    EXPECT_TRUE (reset.isVisible());
    EXPECT_FALSE (reset.getBounds().isEmpty());
    EXPECT_TRUE (editor.presets().getLocalBounds().contains (reset.getBounds()));
    EXPECT_EQ (reset.getTooltip(), "every setting back to its default");

    // Title and preset bar are the first children; signature, update link and
    // palette editor follow the chord keyboard, the palette editor over it.
    EXPECT_EQ (canvas.getIndexOfChildComponent (&editor.titleView()), 0);
    EXPECT_EQ (canvas.getIndexOfChildComponent (&editor.presets()), 1);
    const int keyboard = canvas.getIndexOfChildComponent (&editor.keyboard());
    int i = 1;
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{ &editor.signatureView(), &editor.update(), &editor.paletteEditor() })
        EXPECT_EQ (canvas.getIndexOfChildComponent (c), keyboard + i++) << c->getComponentID();
    EXPECT_TRUE (editor.signatureView().isVisible());
    EXPECT_FALSE (editor.paletteEditor().isVisible());
    EXPECT_FALSE (editor.keyboard().isVisible());
}

TEST (EditorHeader, TitleClicksSwitchLightAndDarkAndSaveEachChoice)
{
    struct Case
    {
        const char* name;
        std::optional<bool> stored; // "light" in the file before the editor opens; none: no file
    };
    for (const auto& c : { Case{ "no file", std::nullopt }, Case{ "dark", false }, Case{ "light", true } })
    {
        SCOPED_TRACE (c.name);
        patchtest::TempHome home;
        if (c.stored)
        {
            FamilySettings settings (familyFile());
            settings.file.setValue (FamilySettings::lightKey, *c.stored);
            ASSERT_TRUE (settings.file.save());
        }
        const bool first = c.stored.value_or (true);
        EditorRig rig;
        ASSERT_EQ (rig.editor->isLight(), first);

        const auto paperAt = [&rig]
        {
            // Inside the notes panel, between its title and its controls:
            // a buffered panel, so this shows whether it was drawn afresh.
            const auto snapshot = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, 1.0f);
            return snapshot.getPixelAt (juce::roundToInt (rig.at (100, 320).x), juce::roundToInt (rig.at (100, 320).y));
        };
        const auto firstInk = paperAt();

        for (const bool expected : { ! first, first })
        {
            Mouse mouse (*rig.editor);
            ASSERT_EQ (mouse.click (rig.centreOf ("title")), &rig.editor->titleView());
            // Saved at once: another instance reading the file sees it.
            FamilySettings reader (familyFile());
            EXPECT_TRUE (familyFile().existsAsFile());
            EXPECT_EQ (reader.file.getBoolValue (FamilySettings::lightKey, ! expected), expected);
            EXPECT_EQ (rig.editor->isLight(), expected);

            // The open editor is drawn as one opened now in that mode.
            const auto ink = paperAt();
            rig.make();
            EXPECT_EQ (rig.editor->isLight(), expected);
            EXPECT_EQ (paperAt().toString(), ink.toString());
            EXPECT_EQ (ink == firstInk, expected == first) << ink.toString() << " " << firstInk.toString();
        }
    }
}

TEST (EditorHeader, SignatureSwapsThePaletteEditorForTheKeyboard)
{
    patchtest::TempHome home;
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& palette = editor.paletteEditor();
    auto& keyboard = editor.keyboard();
    Mouse mouse (editor);

    mouse.click (rig.centreOf ("keyboard"));
    ASSERT_TRUE (keyboard.isVisible());

    // A colour saved meanwhile by another plug-in shows when the editor opens.
    {
        FamilySettings other (familyFile());
        other.file.setValue (FamilySettings::colourKey (true, 0), "a1b2c3");
        ASSERT_TRUE (other.file.save());
    }
    ASSERT_EQ (mouse.click (rig.centreOf ("signature")), &editor.signatureView());
    EXPECT_FALSE (keyboard.isVisible());
    EXPECT_TRUE (palette.isVisible());
    EXPECT_EQ (palette.field (true, 0).getText(), "a1b2c3");
    // It is hit over the visualizer, where it lies.
    EXPECT_TRUE (palette.isParentOf (editor.getComponentAt (rig.at (300, 200).roundToInt()))
                 || editor.getComponentAt (rig.at (300, 200).roundToInt()) == &palette);

    mouse.click (rig.centreOf ("signature"));
    EXPECT_FALSE (palette.isVisible());
    EXPECT_FALSE (keyboard.isVisible());

    // The keyboard button closes it again, and "close" closes it too.
    mouse.click (rig.centreOf ("signature"));
    ASSERT_TRUE (palette.isVisible());
    mouse.click (rig.centreOf ("keyboard"));
    EXPECT_FALSE (palette.isVisible());
    EXPECT_TRUE (keyboard.isVisible());
    mouse.click (rig.centreOf ("signature"));
    ASSERT_TRUE (palette.isVisible());
    palette.closeButton().onClick();
    EXPECT_FALSE (palette.isVisible());
}

TEST (EditorHeader, UpdateLinkStaysOfflineIsSharedAndShowsAnAnnouncedVersion)
{
    patchtest::TempHome home;
    EditorRig a, b;
    auto& link = a.editor->update();
    EXPECT_FALSE (link.isVisible());
    EXPECT_FALSE (link.checker().isEnabled());
    EXPECT_FALSE (link.checker().isThreadRunning());
    EXPECT_EQ (&link.checker(), &b.editor->update().checker());
    EXPECT_FALSE (familyFile().getSiblingFile ("updates.json").exists());

    // Beside the signature, ending 90 units left of the canvas's edge.
    a.updates.announce ("99.0");
    b.editor.reset();
    a.make(); // the last editor closed: the next one makes a new checker
    auto& shown = a.editor->update();
    EXPECT_TRUE (shown.isVisible());
    EXPECT_FALSE (shown.checker().isThreadRunning());
    EXPECT_EQ (shown.getRight(), VelmoraEditor::kDesignSize - 90 + 8);
    EXPECT_EQ (shown.getY(), 535);
    EXPECT_EQ (shown.getHeight(), 16);
    EXPECT_LT (shown.getRight(), a.editor->signatureView().getRight());
}
} // namespace
