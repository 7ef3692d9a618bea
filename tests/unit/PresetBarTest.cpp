// The preset bar and save window driven by mouse and keyboard events: the
// patch menu's sections, folders, depth limit and ticks, its answers, and
// the save dialog's texts, replace prompt, cleaning and painting.
#include "ControlTestSupport.h"
#include "PatchTestSupport.h"

#include "kit/ui/PresetBar.h"
#include "presets/VelmoraPatches.h"

namespace
{
using vorla::ui::PresetBar;

// Keeps the menu a click opened instead of showing it.
struct CapturingBar : PresetBar
{
    using PresetBar::PresetBar;
    // Stores the menu and its answer callback, so a test can read the entries and then play the
    // user's choice by calling done with an item ID. No window opens and nothing runs later on its
    // own.
    void showMenu (juce::PopupMenu m, const juce::PopupMenu::Options&, std::function<void (int)> d) override
    {
        menu = std::move (m);
        done = std::move (d);
        ++shown;
    }
    juce::PopupMenu menu;
    std::function<void (int)> done;
    int shown = 0;
};

// One line per menu entry: "[name]" headers, "-" separators, "id text"
// items with "*" when ticked, sub-menus as "name>" followed by their
// entries indented.
void describe (const juce::PopupMenu& menu, juce::StringArray& lines, const juce::String& indent = {})
{
    // A folder is written as its name and then handled by the same function with two more spaces
    // of indent, so nesting can be read from the text. Headers and separators are sorted out
    // first, as they have no ID worth printing.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            lines.add (indent + "[" + item.text + "]");
        else if (item.isSeparator)
            lines.add (indent + "-");
        else if (item.subMenu != nullptr)
        {
            lines.add (indent + item.text + ">");
            describe (*item.subMenu, lines, indent + "  ");
        }
        else
            lines.add (indent + juce::String (item.itemID) + " " + item.text + (item.isTicked ? " *" : ""));
    }
}

// Sends one key press per character, with the character as text and 0 as key code, so the editor
// handles it as typing: it replaces the selection and runs the same reactions as a real keystroke.
void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    for (auto c : text)
        editor.keyPressed (juce::KeyPress (0, {}, c));
}

void press (juce::TextEditor& editor, const juce::KeyPress& key)
{
    editor.keyPressed (key);
}

// The pixel of an area that differs most from a background colour.
juce::Colour inkOver (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Starting from the background means that an area with nothing drawn in it returns the
    // background itself, which then fails a comparison with the ink colour. In smoothed text the
    // edge pixels are blends, so the one furthest from the background is the closest to the true
    // ink.
    juce::Colour best = background;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y);
                kittest::rgbDistance (c, background) > kittest::rgbDistance (best, background))
                best = c;
    return best;
}

// The order of the members matters. The home folder comes first, so its environment variables are
// in place before the settings, the processor and the store are built, and it is removed last. The
// bar comes after its parent component and the store it refers to, so it is destroyed before them.
struct Bar : ::testing::Test
{
    patchtest::TempHome home;
    kittest::TempSettingsFolder settings;
    vorla::ui::Theme theme{ settings.settings() };
    VelmoraProcessor processor;
    VelmoraPatches store{ processor };
    juce::Component editor;
    CapturingBar bar{ theme, store };

    void SetUp() override
    {
        editor.setBounds (0, 0, 560, 560);
        editor.addAndMakeVisible (bar);
        bar.setBounds (10, 10, 200, 16);
    }

    // Saves through the store, which also makes the new patch the current one; tests that need
    // another starting point choose it afterwards. The name may contain folders, as in "live/set
    // 1". The ASSERT leaves just this helper, not the calling test.
    void makePatch (const juce::String& name)
    {
        const auto file = home.patches().getChildFile (name + ".patch");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (store.save (name));
    }

    // The click builds the menu anew, and showMenu has stored it by the time click returns, so the
    // lines reflect the files on disk at that moment.
    juce::StringArray openMenu()
    {
        controltest::Pointer (bar.getNameButton()).click ({ 5, 5 });
        juce::StringArray lines;
        describe (bar.menu, lines);
        return lines;
    }

    // The bar reuses one window, so a reference taken at the first opening still refers to it
    // after later ones.
    vorla::ui::SaveWindow& openSave()
    {
        controltest::Pointer (bar.getSaveButton()).click ({ 5, 5 });
        return *bar.getSaveWindow();
    }
};

// The widths add up to the bar's 200 pixels with gaps of 6: 160 + 6 + 34 without the reset button
// and 120 + 6 + 34 + 6 + 34 with it. The name button gives up the space.
TEST_F (Bar, Layout)
{
    EXPECT_EQ (bar.getNameButton().getBounds(), juce::Rectangle<int> (0, 0, 160, 16));
    EXPECT_EQ (bar.getSaveButton().getBounds(), juce::Rectangle<int> (166, 0, 34, 16));
    EXPECT_FALSE (bar.getResetButton().isVisible());
    bar.setShowReset (true);
    EXPECT_EQ (bar.getNameButton().getBounds(), juce::Rectangle<int> (0, 0, 120, 16));
    EXPECT_EQ (bar.getSaveButton().getBounds(), juce::Rectangle<int> (126, 0, 34, 16));
    EXPECT_EQ (bar.getResetButton().getBounds(), juce::Rectangle<int> (166, 0, 34, 16));
    EXPECT_EQ (bar.getResetButton().getTooltip(), "every setting back to its default");
    EXPECT_EQ (bar.getNameButton().getTooltip(), "choose a patch");
}

TEST_F (Bar, MenuWithoutUserPatches)
{
    // Folders that hold no patch at any depth must leave no trace, not even the "[yours]" header.
    home.patches().getChildFile ("empty/deeper").createDirectory();
    EXPECT_EQ (openMenu(), juce::StringArray (
                               { "[factory]", "1 init *", "2 antwerp", "3 dallas", "-", "9999 show patches folder" }));
    EXPECT_EQ (bar.shown, 1);
}

TEST_F (Bar, MenuListsFoldersFirstToTheDepthLimitWithTicks)
{
    makePatch ("b");
    makePatch ("a");
    makePatch ("live/set 1");
    makePatch (".hidden/x");
    home.patches().getChildFile ("live/only empty/inside").createDirectory();
    home.patches().getChildFile ("note.txt").replaceWithText ("not a patch");
    juce::String path;
    // Builds eight nested folders with a patch in each. The menu stops at the sixth, so p7 and p8
    // must be missing from the expected lines.
    for (int level = 1; level <= 8; ++level)
    {
        path += "d" + juce::String (level) + "/";
        makePatch (path + "p" + juce::String (level));
    }
    // Saving made the deepest patch current, and that one is not listed. Loading another gives the
    // menu something to tick inside a folder.
    store.load ("live/set 1");

    const auto lines = openMenu();
    // IDs count up from 1000 in the order the patches are listed, with a folder's sub-folders
    // before its own patches. That is why p6, the deepest one shown, gets 1000 and p1 gets 1005.
    const juce::StringArray expected{ "[factory]",
                                      "1 init",
                                      "2 antwerp",
                                      "3 dallas",
                                      "[yours]",
                                      "d1>",
                                      "  d2>",
                                      "    d3>",
                                      "      d4>",
                                      "        d5>",
                                      "          d6>",
                                      "            1000 p6",
                                      "          1001 p5",
                                      "        1002 p4",
                                      "      1003 p3",
                                      "    1004 p2",
                                      "  1005 p1",
                                      "live>",
                                      "  1006 set 1 *",
                                      "1007 a",
                                      "1008 b",
                                      "-",
                                      "9999 show patches folder" };
    EXPECT_EQ (lines, expected) << lines.joinIntoString ("\n");
    // The ID minus 1000 is the index into the user names: "set 1" has ID 1006 and so sits at 6,
    // stored with its folder.
    EXPECT_EQ (bar.getUserNames()[6], "live/set 1");
    EXPECT_EQ (bar.getUserNames()[0], "d1/d2/d3/d4/d5/d6/p6");
}

TEST_F (Bar, MenuAnswers)
{
    makePatch ("live/set 1");
    processor.setCurrentProgram (0);
    ASSERT_TRUE (home.setReducedMotion (true)); // loads land at once
    openMenu();

    bar.done (2);
    EXPECT_EQ (store.current(), "antwerp");
    bar.done (1000);
    EXPECT_EQ (store.current(), "live/set 1");
    bar.done (1001); // beyond the list: the empty name fails to load
    // JUCE reports 0 when a menu is dismissed without a choice, so the current patch must stay.
    bar.done (0);
    EXPECT_EQ (store.current(), "live/set 1");

    juce::File revealed;
    // Takes the place of the real reveal action, so the test can see which folder was asked for.
    bar.onReveal = [&] (const juce::File& f) { revealed = f; };
    // With the folder gone, the reveal answer has to create it again before it hands it on.
    home.patches().deleteRecursively();
    bar.done (PresetBar::revealId);
    EXPECT_EQ (revealed, home.patches());
    EXPECT_TRUE (home.patches().isDirectory());

    // The bar shows the part after the last slash within one refresh.
    bar.timerCallback();
    EXPECT_EQ (bar.getNameButton().getLabel(), "set 1");

    // Reset: every setting back to its default, through the morph.
    statetest::setPlain (processor, vel::params::id::decay, 0.05f);
    // The reset button starts hidden and without a place in the layout, so it has to be shown
    // before it can be clicked.
    bar.setShowReset (true);
    controltest::Pointer (bar.getResetButton()).click ({ 3, 3 });
    EXPECT_EQ (store.current(), "init");
    auto& decay = statetest::parameter (processor, vel::params::id::decay);
    EXPECT_FLOAT_EQ (decay.getValue(), decay.getDefaultValue());

    // The kit keeps its answer about reduced motion beyond this fixture, so it is set back here;
    // otherwise a later test in the same process could start with motion off.
    ASSERT_TRUE (home.setReducedMotion (false));
}

TEST (BarLifetime, AnswerAfterTheBarIsGoneDoesNothing)
{
    patchtest::TempHome home;
    kittest::TempSettingsFolder settings;
    vorla::ui::Theme theme{ settings.settings() };
    VelmoraProcessor processor;
    VelmoraPatches store{ processor };
    auto bar = std::make_unique<CapturingBar> (theme, store);
    bar->setBounds (0, 0, 200, 16);
    controltest::Pointer (bar->getNameButton()).click ({ 5, 5 });
    // The callback is copied out because the bar's own copy goes away with the bar. Answer 2 would
    // load antwerp, so finding init still current shows that the late answer was dropped.
    auto done = bar->done;
    bar.reset();
    done (2);
    EXPECT_EQ (store.current(), "init");
}

TEST_F (Bar, SaveDialogInitialText)
{
    makePatch ("live/set 1");
    processor.setCurrentProgram (1);
    auto& window = openSave();
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (window.getEditor().getText(), "") << "after a factory patch";
    EXPECT_EQ (window.getFocusRequests(), 1);
    window.cancel();

    ASSERT_TRUE (store.load ("live/set 1"));
    openSave();
    EXPECT_EQ (window.getEditor().getText(), "live/set 1");
    // The range covers the ten characters of "live/set 1", so the first key typed replaces the
    // suggested name.
    EXPECT_EQ (window.getEditor().getHighlightedRegion(), juce::Range<int> (0, 10));
    EXPECT_EQ (window.getEditor().getTextToShowWhenEmpty(), "patch name");
}

TEST_F (Bar, ReplacePromptAndOwnName)
{
    makePatch ("other");
    makePatch ("mine");
    auto& window = openSave();
    auto& field = window.getEditor();
    // Kept by value before any question is asked, to compare with the taller panel later: 88
    // pixels grow to 106 to make room for the prompt.
    const auto smallPanel = window.panelBounds();

    // Over its own file: no question.
    press (field, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (window.isVisible());

    openSave();
    field.selectAll();
    typeInto (field, "other");
    press (field, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isConfirming());
    EXPECT_EQ (window.getSaveButton().getLabel(), "replace");
    EXPECT_EQ (window.panelBounds().getHeight(), 106);
    EXPECT_EQ (smallPanel.getHeight(), 88);
    EXPECT_EQ (store.current(), "mine") << "nothing saved yet";

    // Typing while asked takes the question back.
    typeInto (field, "s");
    EXPECT_FALSE (window.isConfirming());
    EXPECT_EQ (window.getSaveButton().getLabel(), "save");
    // The extra "s" had turned the name into "others". Removing it brings back the taken name, so
    // the next Return has to ask again.
    press (field, juce::KeyPress (juce::KeyPress::backspaceKey));

    // Asked once, the second confirm (the button now) saves.
    press (field, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (window.isConfirming());
    controltest::Pointer (window.getSaveButton()).click ({ 3, 3 });
    EXPECT_FALSE (window.isVisible());
    EXPECT_FALSE (window.isConfirming());
    EXPECT_EQ (store.current(), "other");
}

TEST_F (Bar, NamesThatCleanToNothingKeepTheDialogOpen)
{
    auto& window = openSave();
    typeInto (window.getEditor(), "??:/..");
    // Opening the window has already asked for focus, so the count is noted here and the checks
    // below look at the increase.
    const int before = window.getFocusRequests();
    press (window.getEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getFocusRequests(), before + 1);
    // The folder may not exist at all after a refused save, so it is tested first; either way no
    // file may have been written.
    EXPECT_FALSE (home.patches().exists() && home.patches().getNumberOfChildFiles (juce::File::findFiles) > 0);

    // Escape (plain) and cancel hide it; a press on the scrim refocuses.
    controltest::Pointer (window).click ({ 2, 2 });
    EXPECT_EQ (window.getFocusRequests(), before + 2);
    press (window.getEditor(), juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (window.isVisible()) << "Escape with a modifier is not a cancel";
    press (window.getEditor(), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (window.isVisible());
    openSave();
    controltest::Pointer (window.getCancelButton()).click ({ 3, 3 });
    EXPECT_FALSE (window.isVisible());
}

TEST_F (Bar, WindowPaintsScrimPanelAndPromptInBothPalettes)
{
    makePatch ("other");
    // Saving "other" made it the current patch, and a patch replaces its own file without a
    // question. Another current name is needed for confirm() to reach the prompt.
    processor.setPresetName ("x");
    for (const bool light : { true, false })
    {
        SCOPED_TRACE (light ? "light" : "dark");
        // The flag and the palette are separate fields, so both are set, and before the window
        // opens, since the colours it gives its text editor are checked as well.
        theme.light = light;
        theme.palette = theme.paletteFor (light);
        auto& window = openSave();
        window.getEditor().setText ("other", false);
        window.confirm();
        ASSERT_TRUE (window.isConfirming());
        window.setBounds (0, 0, 560, 560);
        // The window is drawn on its own with nothing behind it, so the scrim keeps its own alpha
        // in the image: 0xB8, or 184 of 255.
        const auto image = window.createComponentSnapshot (window.getLocalBounds(), false);
        const auto& p = theme.palette;

        const auto scrim = image.getPixelAt (3, 3);
        EXPECT_EQ (scrim.getAlpha(), 0xB8);
        EXPECT_LE (kittest::rgbDistance (scrim, p.paper), 2);
        const auto panel = window.panelBounds();
        // This point and the one in the field have to lie where no text or edge is drawn. The
        // distance of 2 leaves room for colour rounding.
        EXPECT_LE (kittest::rgbDistance (image.getPixelAt (panel.getX() + 150, panel.getY() + 12), p.panel), 2);
        // The prompt's ink, the field's fill and the editor restyled to the palette's text colour.
        const auto prompt = inkOver (image, { panel.getX() + 8, panel.getY() + 66, 120, 10 }, p.panel);
        // The prompt is small, smoothed text, so even its strongest pixel may not reach the full
        // ink colour; hence the wider limit of 40.
        EXPECT_LE (kittest::rgbDistance (prompt, p.hoverInk), 40);
        EXPECT_LE (kittest::rgbDistance (image.getPixelAt (panel.getX() + 240, panel.getY() + 46), p.field), 2);
        EXPECT_EQ (window.getEditor().findColour (juce::TextEditor::textColourId), p.text);
        window.cancel();
    }
}
} // namespace
