// The palette editor through key presses and clicks: the six-digit rule,
// lower-cased keys kept in memory until "save", live recolouring, "reset",
// and two editors over one family settings file.
#include "ControlTestSupport.h"

#include "kit/ui/FamilySettings.h"
#include "kit/ui/PalettePanel.h"

#include <gtest/gtest.h>

namespace
{
using controltest::Pointer;
using vorla::ui::FamilySettings;
using vorla::ui::PalettePanel;

void type (juce::TextEditor& field, const juce::String& keys)
{
    // The field reports each change through a posted message, delivered
    // before the next key as a user types.
    for (auto c : keys)
    {
        field.keyPressed (juce::KeyPress (static_cast<int> (c), {}, c));
        kittest::pumpMessages (10);
    }
}

void clearField (juce::TextEditor& field)
{
    field.selectAll();
    field.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    kittest::pumpMessages (30);
}

void clickButton (vorla::ui::SmallButton& button)
{
    Pointer (button).click (button.getLocalBounds().getCentre().toFloat());
}

// Every colour key in a settings file as it is on disk.
juce::StringPairArray colourKeysOnDisk (const juce::File& file)
{
    FamilySettings reader (file);
    juce::StringPairArray keys;
    const auto& all = reader.file.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        if (all.getAllKeys()[i].startsWith ("riso."))
            keys.set (all.getAllKeys()[i], all.getAllValues()[i]);
    return keys;
}

struct PalettePanelTest : controltest::ThemedTest
{
    PalettePanel panel{ theme };
    int changes = 0;

    void SetUp() override
    {
        panel.setBounds (12, 42, 536, 185);
        panel.onChange = [this] { ++changes; };
        panel.fill();
    }
};

TEST_F (PalettePanelTest, LayoutOfTheRowsFieldsAndButtons)
{
    // Column width (536 - 16) / 2 = 260: tokens 0-4 left, 5-8 right.
    EXPECT_EQ (panel.rowBounds (0), juce::Rectangle<int> (8, 36, 252, 20));
    EXPECT_EQ (panel.rowBounds (4), juce::Rectangle<int> (8, 116, 252, 20));
    EXPECT_EQ (panel.rowBounds (5), juce::Rectangle<int> (268, 36, 252, 20));
    EXPECT_EQ (panel.rowBounds (8), juce::Rectangle<int> (268, 96, 252, 20));
    EXPECT_EQ (panel.field (false, 6).getBounds(), juce::Rectangle<int> (268 + 76, 58, 50, 16));
    EXPECT_EQ (panel.field (true, 6).getBounds(), juce::Rectangle<int> (268 + 152, 58, 50, 16));
    EXPECT_EQ (panel.closeButton().getBounds(), juce::Rectangle<int> (492, 7, 36, 14));
    EXPECT_EQ (panel.resetButton().getBounds(), juce::Rectangle<int> (452, 7, 36, 14));
    EXPECT_EQ (panel.saveButton().getBounds(), juce::Rectangle<int> (412, 7, 36, 14));
}

TEST_F (PalettePanelTest, FillShowsBothModesAsLowerCaseHexWithoutStoringAnything)
{
    folder.writeValues ({ { "riso.dark.teal", "ABCDEF" }, { "riso.light.key ink", "123abc" } });
    theme.settings.file.reload();
    panel.fill();
    kittest::pumpMessages (30);

    EXPECT_EQ (panel.field (false, 5).getText(), "abcdef");
    EXPECT_EQ (panel.field (true, 2).getText(), "123abc");
    EXPECT_EQ (panel.field (true, 0).getText(), "ece5d6");  // light paper default
    EXPECT_EQ (panel.field (false, 7).getText(), "ff6db4"); // dark pink default
    EXPECT_EQ (panel.field (true, 8).getText(), "6b52a8");  // light violet default
    EXPECT_EQ (changes, 0);
    EXPECT_FALSE (theme.settings.file.containsKey ("riso.light.paper"));
    EXPECT_FALSE (theme.settings.file.needsToBeSaved());
}

TEST_F (PalettePanelTest, FiveDigitsStoreNothingTheSixthStoresLowerCaseAndRecolours)
{
    ASSERT_TRUE (theme.light);
    const auto key = FamilySettings::colourKey (true, 5); // light teal
    auto& field = panel.field (true, 5);
    clearField (field);
    type (field, "FF00A");
    EXPECT_FALSE (theme.settings.file.containsKey (key));
    EXPECT_COLOUR (theme.palette.teal, 0xFF00838A);
    EXPECT_EQ (changes, 0);

    type (field, "B");
    EXPECT_EQ (theme.settings.file.getValue (key), "ff00ab");
    EXPECT_COLOUR (theme.palette.teal, 0xFFFF00AB);
    EXPECT_COLOUR (theme.palette.focus, 0xFFFF00AB); // the copies follow at once
    EXPECT_EQ (changes, 1);

    // A seventh character and characters that are not hex are refused.
    type (field, "7g");
    EXPECT_EQ (field.getText(), "FF00AB");
    EXPECT_EQ (theme.settings.file.getValue (key), "ff00ab");
    changes = 1;

    // A dark field stores its key but leaves the light palette alone.
    auto& dark = panel.field (false, 0);
    clearField (dark);
    type (dark, "010203");
    EXPECT_EQ (theme.settings.file.getValue (FamilySettings::colourKey (false, 0)), "010203");
    EXPECT_COLOUR (theme.palette.paper, 0xFFECE5D6);
    EXPECT_EQ (changes, 2);

    // Nothing reached the disk yet; "save" writes both keys.
    EXPECT_TRUE (colourKeysOnDisk (folder.settings()).size() == 0);
    clickButton (panel.saveButton());
    const auto onDisk = colourKeysOnDisk (folder.settings());
    EXPECT_EQ (onDisk.size(), 2);
    EXPECT_EQ (onDisk[key], "ff00ab");
    EXPECT_EQ (onDisk[FamilySettings::colourKey (false, 0)], "010203");
}

TEST_F (PalettePanelTest, ResetRemovesTheEighteenColourKeysAndKeepsLight)
{
    {
        FamilySettings writer (folder.settings());
        for (const bool light : { false, true })
            for (int i = 0; i < vorla::ui::kTokenCount; ++i)
                writer.file.setValue (FamilySettings::colourKey (light, i), "102030");
        writer.file.setValue ("light", false);
        ASSERT_TRUE (writer.file.saveIfNeeded());
    }
    theme.settings.file.reload();
    theme.light = false;
    theme.palette = theme.paletteFor (false);
    panel.fill();
    ASSERT_EQ (colourKeysOnDisk (folder.settings()).size(), 18);
    ASSERT_EQ (panel.field (false, 3).getText(), "102030");

    clickButton (panel.resetButton());

    EXPECT_EQ (colourKeysOnDisk (folder.settings()).size(), 0);
    FamilySettings reader (folder.settings());
    EXPECT_EQ (reader.file.getValue ("light"), "0");
    EXPECT_EQ (changes, 1);
    // Both columns and the running palette show the built-in colours.
    for (const bool light : { false, true })
    {
        auto defaults = vorla::ui::Palette::defaults (light);
        for (int i = 0; i < vorla::ui::kTokenCount; ++i)
            EXPECT_EQ (panel.field (light, i).getText(),
                       vorla::ui::tokenColour (defaults, i).toDisplayString (false).toLowerCase())
                << vorla::ui::tokenName (i) << (light ? " light" : " dark");
    }
    EXPECT_COLOUR (theme.palette.paper, 0xFF121012);
    EXPECT_FALSE (theme.palette.light);
}

TEST_F (PalettePanelTest, CloseCallsOnClose)
{
    int closes = 0;
    panel.onClose = [&] { ++closes; };
    clickButton (panel.closeButton());
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (changes, 0);
}

TEST_F (PalettePanelTest, AnotherEditorOnTheSameFilePicksUpSavesAndResets)
{
    // A second plug-in window: its own theme and panel on the same file.
    vorla::ui::Theme otherTheme (folder.settings());
    PalettePanel other (otherTheme);
    other.setBounds (panel.getBounds());
    other.fill();

    auto& field = panel.field (true, 6); // light yellow
    clearField (field);
    type (field, "00ff00");
    clickButton (panel.saveButton());

    // Opening the other panel reloads the file and refills it.
    otherTheme.settings.file.reload();
    other.fill();
    EXPECT_EQ (other.field (true, 6).getText(), "00ff00");
    EXPECT_COLOUR (otherTheme.paletteFor (true).yellow, 0xFF00FF00);

    clickButton (panel.resetButton());
    otherTheme.settings.file.reload();
    other.fill();
    EXPECT_EQ (other.field (true, 6).getText(), "ffe04a");
    EXPECT_COLOUR (otherTheme.paletteFor (true).yellow, 0xFFFFE04A);

    // A later save of the other (the light/dark switch, say) keeps the reset.
    otherTheme.settings.file.setValue ("light", false);
    ASSERT_TRUE (otherTheme.settings.file.saveIfNeeded());
    EXPECT_EQ (colourKeysOnDisk (folder.settings()).size(), 0);
}

TEST_F (PalettePanelTest, SwatchesShowBothModesInTheirColours)
{
    auto& field = panel.field (false, 5); // dark teal, while the light mode shows
    clearField (field);
    type (field, "ff0000");
    const auto image = controltest::render (panel);
    const auto row = panel.rowBounds (5);
    const auto darkSwatch = controltest::strongestPixel (image, { row.getX() + 132, row.getY() + 6, 8, 8 });
    const auto lightSwatch = controltest::strongestPixel (image, { row.getX() + 208, row.getY() + 6, 8, 8 });
    EXPECT_COLOUR (darkSwatch, 0xFFFF0000);
    EXPECT_COLOUR (lightSwatch, 0xFF00838A);
}
} // namespace
