// Palettes: the built-in tables, overrides from the family settings file,
// the copied colours, broken files, merging saves of two instances, fonts.
#include "KitTestSupport.h"

#include "kit/ui/FamilySettings.h"
#include "kit/ui/Palette.h"
#include "kit/ui/Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
using kittest::TempSettingsFolder;
using vorla::ui::FamilySettings;
using vorla::ui::Palette;
using vorla::ui::Theme;

// Checks how stored settings turn into colours and fonts, and how the settings file behaves when
// it is shared. The palette tests write a temporary file, build a Theme on it and compare its
// palettes with a table of expected values, so an override shows as a difference from that table.
// The table pairs a getter with a field's light and dark value, and expectDefaults walks it for
// one mode. The file tests open several FamilySettings on one path to see what a save merges and
// when it writes. Files are written before the object that reads them is constructed.
struct FieldDefault
{
    const char* name;
    std::function<juce::Colour (const Palette&)> get;
    juce::uint32 light, dark;
};

// Expands to two initialisers, the field's name as text and a getter for it. The argument is
// pasted in as written, so an array element such as accent[0] works as well as a plain member.
#define FIELD(f) #f, [](const Palette& p) { return p.f; }

const std::vector<FieldDefault>& defaultTable()
{
    // Built on the first call and shared by later ones. The values are written out here rather
    // than taken from Palette::defaults, so a changed built-in colour fails the tests until this
    // table is changed too.
    static const std::vector<FieldDefault> table{
        { FIELD (paper), 0xFFECE5D6, 0xFF121012 },
        { FIELD (panel), 0xFFF7F3EA, 0xFF1B181B },
        { FIELD (alertOutline), 0xFF24263A, 0xFFECE6D8 },
        { FIELD (hoverInk), 0xFF24263A, 0xFFECE6D8 },
        { FIELD (heading), 0xFF24263A, 0xFFECE6D8 },
        { FIELD (label), 0xFF45475A, 0xFFBDB7AB },
        { FIELD (value), 0xFF575968, 0xFFA9A397 },
        { FIELD (hint), 0xFF686770, 0xFF938D81 },
        { FIELD (field), 0xFFF7F3EA, 0xFF1B181B },
        { FIELD (fieldOutline), 0xFF24263A, 0xFFECE6D8 },
        { FIELD (text), 0xFF24263A, 0xFFECE6D8 },
        { FIELD (buttonText), 0xFF24263A, 0xFFECE6D8 },
        { FIELD (glyph), 0xFF24263A, 0xFFECE6D8 },
        { FIELD (focus), 0xFF00838A, 0xFF3EC4B6 },
        { FIELD (onAccent), 0xFFFFFFFF, 0xFF121012 },
        { FIELD (hover), 0xFFE2DCCB, 0xFF332E33 },
        { FIELD (menuHighlightText), 0xFF24263A, 0xFFECE6D8 },
        { FIELD (segmentText), 0xFF575968, 0xFFA9A397 },
        { FIELD (segmentDisabled), 0xFFB9B4A8, 0xFF5A5550 },
        { FIELD (surface), 0xFFF7F3EA, 0xFF1B181B },
        { FIELD (faint), 0x3D24263A, 0x33ECE6D8 },
        { FIELD (accent[0]), 0xFFFF4FA3, 0xFFFF6DB4 },
        { FIELD (accent[1]), 0xFF6B52A8, 0xFFB29CF2 },
        { FIELD (accent[2]), 0xFFD9A400, 0xFFEBCB3C },
        { FIELD (accent[3]), 0xFF00838A, 0xFF3EC4B6 },
        { FIELD (accentInk[0]), 0xFFC02C6D, 0xFFFF8FC6 },
        { FIELD (accentInk[1]), 0xFF5E4699, 0xFFBFAEF5 },
        { FIELD (accentInk[2]), 0xFF8A6800, 0xFFEBCB3C },
        { FIELD (accentInk[3]), 0xFF00838A, 0xFF3EC4B6 },
        { FIELD (keyInk), 0xFF24263A, 0xFFECE6D8 },
        { FIELD (teal), 0xFF00838A, 0xFF3EC4B6 },
        { FIELD (underprint), 0xFFFF4FA3, 0xFFFF6DB4 },
        { FIELD (overprint), 0xFF6B52A8, 0xFFB29CF2 },
        { FIELD (yellow), 0xFFFFE04A, 0xFFEBCB3C },
        { FIELD (dots), 0x4224263A, 0x21ECE6D8 },
    };
    return table;
}

void expectDefaults (const Palette& p, bool light)
{
    // Colours are compared as hex text so that a failure prints readable values along with the
    // field and mode.
    for (const auto& f : defaultTable())
        EXPECT_EQ (kittest::hex (f.get (p)), kittest::hex (juce::Colour (light ? f.light : f.dark)))
            << f.name << (light ? " (light)" : " (dark)");
    EXPECT_EQ (p.light, light);
}
} // namespace

TEST (Palettes, BrokenOrMissingSettingsGiveTheBuiltInTables)
{
    // The last entry is well-formed XML with a real key under a foreign root element. Its teal
    // must stay at the default, which shows that the root is checked before values are taken.
    const std::vector<std::pair<const char*, juce::String>> files{
        { "missing", {} },
        { "empty", "" },
        { "garbage", "\x01\x02 not a settings file <PROPERTIES" },
        { "other xml",
          "<?xml version=\"1.0\"?><SOMETHING><VALUE name=\"riso.light.teal\" val=\"ff0000\"/></SOMETHING>" },
    };
    for (const auto& [what, text] : files)
    {
        SCOPED_TRACE (what);
        TempSettingsFolder folder;
        // A missing file and an empty one are separate cases, so the first leaves the folder
        // without a settings file.
        if (std::string (what) != "missing")
            folder.write (text);
        Theme theme (folder.settings());
        EXPECT_TRUE (theme.light);
        expectDefaults (theme.palette, true);
        // The palette in use and both palettes built on request are checked, since an unreadable
        // file must affect neither mode.
        expectDefaults (theme.paletteFor (true), true);
        expectDefaults (theme.paletteFor (false), false);
    }
}

// One stored key and one field it must reach. A token that feeds several fields gets several
// cases, such as dark teal, which must arrive in teal, focus and accent[3].
struct OverrideCase
{
    const char* key;
    const char* stored;
    bool light;                                       // the mode whose palette changes
    std::function<juce::Colour (const Palette&)> get; // a field that must take the colour
    juce::uint32 expected;
};

TEST (Palettes, StoredTokensOverrideTheirModeAndTheCopiesFollow)
{
    const auto field = [] (auto member) { return [member] (const Palette& p) { return p.*member; }; };
    // An array element has no pointer to member, so accents are picked by index instead.
    const auto accent = [] (size_t i) { return [i] (const Palette& p) { return p.accent[i]; }; };

    // The expected values are what comes out when "ff" is put before the stored text, characters
    // that are not hex digits are skipped and the low 32 bits are kept. "ff0000" gives FFFF0000.
    // "80112233" becomes ff80112233, whose low 32 bits are 80112233, so its own alpha wins.
    // "0x00838a" leaves the nine digits ff000838a, cut to F000838A.
    const std::vector<OverrideCase> cases{
        { "riso.dark.teal", "ff0000", false, field (&Palette::teal), 0xFFFF0000 },
        { "riso.dark.teal", "ff0000", false, field (&Palette::focus), 0xFFFF0000 },
        { "riso.dark.teal", "ff0000", false, accent (3), 0xFFFF0000 },
        { "riso.light.key ink", "112233", true, field (&Palette::keyInk), 0xFF112233 },
        { "riso.light.key ink", "112233", true, field (&Palette::heading), 0xFF112233 },
        { "riso.light.key ink", "112233", true, field (&Palette::menuHighlightText), 0xFF112233 },
        { "riso.light.panel", "00838a", true, field (&Palette::field), 0xFF00838A },
        { "riso.light.panel", "00838a", true, field (&Palette::surface), 0xFF00838A },
        { "riso.dark.pink", "00ff00", false, field (&Palette::underprint), 0xFF00FF00 },
        { "riso.light.violet", "0000ff", true, field (&Palette::overprint), 0xFF0000FF },
        { "riso.light.paper", "ABCDEF", true, field (&Palette::paper), 0xFFABCDEF },
        { "riso.dark.yellow", "80112233", false, field (&Palette::yellow), 0x80112233 }, // own alpha
        { "riso.light.label", "0x00838a", true, field (&Palette::label), 0xF000838A },   // x skipped, wraps
        { "riso.light.value", "xyz", true, field (&Palette::value), 0x000000FF },        // "ff" alone
        { "riso.dark.value", "#12-34-56", false, field (&Palette::value), 0xFF123456 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.key) + " = " + c.stored);
        TempSettingsFolder folder;
        folder.writeValues ({ { c.key, c.stored } });
        Theme theme (folder.settings());
        EXPECT_COLOUR (c.get (theme.paletteFor (c.light)), c.expected);
        // The override must not leak into the other mode, whose whole table still has to match.
        expectDefaults (theme.paletteFor (! c.light), ! c.light);
    }
}

// In the dark table accentInk[3] has the same value as teal, while dots and faint have the key
// ink's RGB with a low alpha. Overriding both tokens shows that these fields hold constants of
// their own rather than copies.
TEST (Palettes, FixedColoursIgnoreTheTokensTheyResemble)
{
    TempSettingsFolder folder;
    folder.writeValues ({ { "riso.dark.teal", "ff0000" }, { "riso.dark.key ink", "ff0000" } });
    // The palette is copied out by value, so it outlives the temporary Theme.
    const auto dark = Theme (folder.settings()).paletteFor (false);
    EXPECT_COLOUR (dark.accentInk[3], 0xFF3EC4B6);
    EXPECT_COLOUR (dark.dots, 0x21ECE6D8);
    EXPECT_COLOUR (dark.faint, 0x33ECE6D8);
    EXPECT_COLOUR (dark.onAccent, 0xFF121012);
}

TEST (Palettes, KeysMatchExactlyIncludingCaseAndTheSpace)
{
    TempSettingsFolder folder;
    // These near misses differ from a real key in capitals, a dropped space, the prefix's case and
    // a trailing space. A lookup that trimmed or ignored case would turn a field red and fail the
    // table check.
    folder.writeValues ({ { "riso.light.Key Ink", "ff0000" },
                          { "riso.light.keyink", "ff0000" },
                          { "Riso.light.teal", "ff0000" },
                          { "riso.light.key ink ", "ff0000" } });
    Theme theme (folder.settings());
    expectDefaults (theme.paletteFor (true), true);
}

TEST (Palettes, LightIsReadFromTheFile)
{
    TempSettingsFolder folder;
    // The dark paper override proves that the starting palette is the stored mode's palette with
    // its tokens applied, not just a flag set to dark.
    folder.writeValues ({ { "light", "0" }, { "riso.dark.paper", "010203" } });
    Theme theme (folder.settings());
    EXPECT_FALSE (theme.light);
    EXPECT_FALSE (theme.palette.light);
    EXPECT_COLOUR (theme.palette.paper, 0xFF010203);
}

TEST (Palettes, TokenNamesAndFields)
{
    // Both lists follow the token index order, and the loop below indexes them up to kTokenCount,
    // so a new token needs an entry in each.
    const char* names[] = { "paper", "panel", "key ink", "label", "value", "teal", "yellow", "pink", "violet" };
    Palette p = Palette::defaults (true);
    const std::vector<juce::Colour*> fields{ &p.paper, &p.panel,  &p.keyInk,    &p.label,    &p.value,
                                             &p.teal,  &p.yellow, &p.accent[0], &p.accent[1] };
    ASSERT_EQ (vorla::ui::tokens().size() + 2, static_cast<size_t> (vorla::ui::kTokenCount));
    for (int i = 0; i < vorla::ui::kTokenCount; ++i)
    {
        EXPECT_STREQ (vorla::ui::tokenName (i), names[i]) << i;
        // Addresses are compared, not colours: tokenColour has to refer to the palette's own field
        // so that writing through it changes the palette. Equal colours would prove little, since
        // fields such as teal and focus share a value.
        EXPECT_EQ (&vorla::ui::tokenColour (p, i), fields[static_cast<size_t> (i)]) << i;
    }
    // Index 9 is one past the last token and -1 is below the first; both give an empty name rather
    // than null.
    EXPECT_STREQ (vorla::ui::tokenName (9), "");
    EXPECT_STREQ (vorla::ui::tokenName (-1), "");
    EXPECT_EQ (FamilySettings::colourKey (false, 2), "riso.dark.key ink");
}

TEST (FamilySettingsFile, SavesOfTwoInstancesKeepEachOthersKeys)
{
    TempSettingsFolder folder;
    folder.writeValues ({ { "riso.light.teal", "111111" }, { "riso.dark.teal", "222222" } });

    // Both read the file before either writes, as two hosts would.
    FamilySettings first (folder.settings());
    FamilySettings second (folder.settings());

    first.file.setValue ("riso.light.paper", "aaaaaa");
    // A removal has to survive the merge as well as a new value. The second instance still holds
    // this key from its earlier read, so writing out everything it knows would bring it back.
    first.file.removeValue ("riso.dark.teal");
    ASSERT_TRUE (first.file.saveIfNeeded());

    second.file.setValue ("light", false);
    // Changed here but not by the first instance, so this value replaces the 111111 on disk.
    second.file.setValue ("riso.light.teal", "333333");
    ASSERT_TRUE (second.file.saveIfNeeded());

    FamilySettings reader (folder.settings());
    EXPECT_EQ (reader.file.getValue ("riso.light.paper"), "aaaaaa"); // not lost to the second save
    EXPECT_FALSE (reader.file.containsKey ("riso.dark.teal"));       // not brought back by it
    EXPECT_EQ (reader.file.getValue ("riso.light.teal"), "333333");
    EXPECT_EQ (reader.file.getValue ("light"), "0");

    // The first instance sees the second's keys after a reload.
    first.file.reload();
    // The fallback is true, so a key that was still absent after the reload would fail the check.
    EXPECT_FALSE (first.file.getBoolValue ("light", true));
}

TEST (FamilySettingsFile, OnlyAnExplicitSaveWrites)
{
    TempSettingsFolder folder;
    {
        // The inner scope runs the destructor before the file is looked for, so a save on
        // destruction would be caught.
        FamilySettings settings (folder.settings());
        settings.file.setValue ("riso.light.teal", "123456");
    }
    EXPECT_FALSE (folder.settings().exists());

    {
        FamilySettings settings (folder.settings());
        settings.file.setValue ("riso.light.teal", "123456");
        settings.file.saveIfNeeded();
    }
    FamilySettings reader (folder.settings());
    EXPECT_EQ (reader.file.getValue ("riso.light.teal"), "123456");
}

TEST (FamilySettingsFile, DefaultLocationIsTheMakersFolderInTheConfigFolder)
{
    TempSettingsFolder home;
    // Copied into a string because the pointer from getenv need not stay valid once setenv changes
    // the variable.
    const std::string saved = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    setenv ("HOME", home.folder.getFile().getFullPathName().toRawUTF8(), 1);
    const auto location = FamilySettings::defaultLocation();
    // Put back before the checks, so HOME points to the temporary folder just for this one call.
    setenv ("HOME", saved.c_str(), 1);

    EXPECT_EQ (location.getFullPathName(),
               home.folder.getFile().getChildFile (".config/vorla.music/family.settings").getFullPathName());
}

TEST (ThemeFonts, BothEmbeddedFacesLoadAndGiveTheAskedHeight)
{
    TempSettingsFolder folder;
    Theme theme (folder.settings());
    ASSERT_NE (theme.sans, nullptr);
    ASSERT_NE (theme.serif, nullptr);
    EXPECT_EQ (theme.sans->getName(), "Inter");
    EXPECT_TRUE (theme.serif->getName().startsWith ("EB Garamond"));
    EXPECT_FLOAT_EQ (theme.font (9.68f).getHeight(), 9.68f);
    EXPECT_FLOAT_EQ (theme.titleFont (20.8f).getHeight(), 20.8f);
    // The font must use the very typeface the theme holds, not a system face found by name.
    EXPECT_EQ (theme.font (13.0f).getTypefacePtr(), theme.sans);
    // A real width shows that the face has usable glyphs, not only a name.
    EXPECT_GT (theme.font (13.0f).getStringWidthFloat ("palette"), 10.0f);

    // With the faces gone the fonts must still come out at the asked height, and the title font
    // must still be italic.
    theme.sans = nullptr;
    theme.serif = nullptr;
    EXPECT_FLOAT_EQ (theme.font (12.0f).getHeight(), 12.0f);
    EXPECT_EQ (theme.titleFont (12.0f).getTypefaceStyle(), "Italic");
}
