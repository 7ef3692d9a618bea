// The chord keyboard through mouse and key events: geometry and hit test,
// root picking, user-chord editing with the six-note limit, the colours of
// its keys, and the saved chords in "chords.xml".
#include "ControlTestSupport.h"
#include "PatchTestSupport.h"

#include "core/UserChords.h"
#include "editor/ChordKeyboard.h"

namespace
{
namespace id = vel::params::id;
using namespace statetest;
using vel::ui::ChordKeyboard;

// Stands in for the real keyboard wherever a menu would open. The override keeps the menu and its
// callback instead of showing anything, so a test can read the entries and then choose one by
// calling done with an item id, all without a window or a message loop.
struct CapturingKeyboard : ChordKeyboard
{
    using ChordKeyboard::ChordKeyboard;
    // The options are dropped because nothing is placed on screen. Each call replaces the earlier
    // menu and callback, and done is empty until the first call, so a test must click the saved
    // button before it calls done.
    void showMenu (juce::PopupMenu m, const juce::PopupMenu::Options&, std::function<void (int)> d) override
    {
        menu = std::move (m);
        done = std::move (d);
    }
    juce::PopupMenu menu;
    std::function<void (int)> done;
};

// Members are built in the order written and destroyed in reverse. The temporary home and settings
// folder therefore exist before the theme and processor, and the keyboard goes first, while the
// editor that holds it and the theme and processor it was given are still alive.
struct Keyboard : ::testing::Test
{
    patchtest::TempHome home;
    kittest::TempSettingsFolder settings;
    vorla::ui::Theme theme{ settings.settings() };
    VelmoraProcessor processor;
    juce::Component editor;
    CapturingKeyboard keyboard{ theme, processor };

    void SetUp() override
    {
        editor.setBounds (0, 0, 560, 560);
        editor.addAndMakeVisible (keyboard);
        // The literals in the geometry test follow from this size: 536 wide less 12 on each side
        // gives the 512 wide key area, and 32 + 143 leaves 10 below the keys. Changing the size
        // means recomputing them.
        keyboard.setBounds (12, 42, 536, 185);
    }

    void userChord (std::vector<int> notes = {})
    {
        // Value 12 of the chord parameter is the user chord. It has to be selected before clicks
        // edit notes, since under a fixed chord a click sets the root instead.
        setPlain (processor, id::chord, 12.0f);
        processor.setUserNotes (std::move (notes), {});
    }

    // A click low on a key, below the black keys and above its label.
    void click (int key)
    {
        // Black keys are 0.6 * 143 = 85.8 high, so 98 below the top of a white key clears its
        // black neighbours, while 10 is well inside a black key.
        const auto r = keyboard.keyBounds (key);
        controltest::Pointer (keyboard).click (
            { r.getCentreX(), r.getY() + (ChordKeyboard::isBlack (key) ? 10.0f : 98.0f) });
    }

    juce::File chords() const { return home.velmora().getChildFile ("chords.xml"); }

    // Drives the save window as a user would: open it, type, press return. If another chord
    // already has the name, the window stays open with its question, and the caller has to
    // confirm.
    void saveThroughWindow (const juce::String& typed)
    {
        controltest::Pointer (keyboard.getAddButton()).click ({ 3, 3 });
        auto& field = keyboard.getSaveWindow()->getEditor();
        // Selecting everything first makes the typed text replace whatever the field already holds
        // instead of adding to it.
        field.selectAll();
        for (auto c : typed)
            field.keyPressed (juce::KeyPress (0, {}, c));
        field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    // Flattens the captured menu into one string per entry, "id text", with "-" for a separator
    // and " (off)" for a disabled item. The iterator's true makes it enter submenus too, so one
    // comparison covers ids, order and state.
    juce::StringArray menuLines()
    {
        juce::StringArray lines;
        for (juce::PopupMenu::MenuItemIterator it (keyboard.menu, true); it.next();)
        {
            const auto& item = it.getItem();
            lines.add (item.isSeparator
                           ? juce::String ("-")
                           : juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)"));
        }
        return lines;
    }

    // A key's fill away from its label, dot and neighbours (low on a white
    // key, high on a black one).
    juce::Colour keyFill (const juce::Image& image, int key)
    {
        const auto r = keyboard.keyBounds (key);
        const float y = r.getY() + (ChordKeyboard::isBlack (key) ? 30.0f : 98.0f);
        return image.getPixelAt (juce::roundToInt (r.getCentreX()), juce::roundToInt (y));
    }
};

TEST_F (Keyboard, GeometryAndHitTest)
{
    EXPECT_EQ (keyboard.getKeysArea(), juce::Rectangle<float> (12, 32, 512, 143));
    EXPECT_EQ (keyboard.getDoneButton().getBounds(), juce::Rectangle<int> (488, 8, 36, 16));
    EXPECT_EQ (keyboard.getClearButton().getBounds(), juce::Rectangle<int> (446, 8, 36, 16));
    EXPECT_EQ (keyboard.getAddButton().getBounds(), juce::Rectangle<int> (404, 8, 36, 16));
    EXPECT_EQ (keyboard.getSavedButton().getBounds(), juce::Rectangle<int> (354, 8, 44, 16));

    // Three octaves from C3 (48) to B5 (83) have 21 white keys, so each is about 24.38 wide and
    // key 83 is the one at index 20.
    const float w = 512.0f / 21.0f;
    EXPECT_EQ (keyboard.keyBounds (48), juce::Rectangle<float> (12, 32, w, 143));
    EXPECT_EQ (keyboard.keyBounds (83), juce::Rectangle<float> (12 + 20 * w, 32, w, 143));
    // A black key is centred on the line between two white keys. C4 is white key 7, so its right
    // edge is at 12 + 8w, about 207.05, and C#4 starts 0.3w before that, at about 199.7.
    const auto cSharp4 = keyboard.keyBounds (61);
    EXPECT_FLOAT_EQ (cSharp4.getX(), 12 + 8 * w - 0.3f * w);
    EXPECT_FLOAT_EQ (cSharp4.getWidth(), 0.6f * w);
    EXPECT_FLOAT_EQ (cSharp4.getHeight(), 0.6f * 143);

    // The first two points share an x of about 35.4, inside C#3, which spans roughly 29.1 to 43.7.
    // Only y tells them apart, as the black key ends at 32 + 85.8 = 117.8. The last two points lie
    // left of the keys and above them.
    const std::vector<std::pair<juce::Point<float>, std::optional<int>>> cases{
        { { 12 + w - 1, 40 }, 49 },                                      // right edge of C3 under C#3
        { { 12 + w - 1, 150 }, 48 },                                     // below the black key
        { { 12 + 7 * w + 1, 100 }, 60 }, { { 12 + 3 * w - 2, 60 }, 52 }, // no black key between E3 and F3
        { { 5, 100 }, std::nullopt },    { { 200, 20 }, std::nullopt },
    };
    for (const auto& [point, key] : cases)
        EXPECT_EQ (keyboard.keyAt (point), key) << point.toString();
}

// With the root at 0 a note is the key less 60, so 60, 64 and 67 store 0, 4, 7. A second click on
// a key removes its note.
TEST_F (Keyboard, UserChordClicksAndTheSixNoteLimit)
{
    userChord();
    processor.setUserName ("named");
    for (const int key : { 60, 64, 67 })
        click (key);
    EXPECT_EQ (processor.getUserNotes(), (std::vector<int>{ 0, 4, 7 }));
    EXPECT_EQ (processor.getUserName(), "") << "editing drops the name";
    EXPECT_EQ (keyboard.hintText(), "3 of 6 notes");
    click (64);
    EXPECT_EQ (processor.getUserNotes(), (std::vector<int>{ 0, 7 }));

    // These add -12, -10, 1 and 23 to the two notes left, which makes exactly six. The list stays
    // sorted whatever the order of the clicks.
    for (const int key : { 48, 50, 61, 83 })
        click (key);
    EXPECT_EQ (processor.getUserNotes(), (std::vector<int>{ -12, -10, 0, 1, 7, 23 }));
    // Key 70 would be a seventh note. It is refused with the notes unchanged, and the keyboard
    // reports that it is full until a note is removed.
    click (70);
    EXPECT_EQ (processor.getUserNotes(), (std::vector<int>{ -12, -10, 0, 1, 7, 23 }));
    EXPECT_TRUE (keyboard.isFull());
    EXPECT_EQ (keyboard.hintText(), "6 of 6 notes, remove one to add another");
    click (61);
    EXPECT_FALSE (keyboard.isFull());

    controltest::Pointer (keyboard.getClearButton()).click ({ 3, 3 });
    EXPECT_TRUE (processor.getUserNotes().empty());
}

TEST_F (Keyboard, FixedChordClicksSetTheRoot)
{
    setPlain (processor, id::chord, 4.0f);
    controltest::ParameterLog log (parameter (processor, id::root));
    click (72);
    EXPECT_EQ (plainValue (processor, id::root), 12.0f);
    // One click must be one complete host gesture: begun once, and ended so that none is left
    // open.
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.openGestures, 0);
    click (73);
    click (83);
    EXPECT_EQ (plainValue (processor, id::root), 12.0f) << "keys above C5 cannot be the root";
    click (48);
    EXPECT_EQ (plainValue (processor, id::root), -12.0f);
    EXPECT_EQ (keyboard.hintText(), "click a key to set the root, C3 to C5");
    EXPECT_EQ (plainValue (processor, id::chord), 4.0f);
}

TEST_F (Keyboard, LitKeysFollowTheRootAndTheModelColour)
{
    userChord ({ 0, 4, 7 });
    const auto& p = theme.palette;
    const std::vector<std::pair<float, juce::Colour>> models{ { 0.0f, p.teal },
                                                              { 1.0f, p.overprint },
                                                              { 2.0f, p.accent[2] } };
    for (const auto& [model, colour] : models)
    {
        setPlain (processor, id::model, model);
        // Notes are relative to the root, so root 2 moves the lit keys to 62, 66 and 69, and 66
        // also checks a black key. The unlit key has to change as well: 62 is free at root 0 but
        // is the root itself at root 2, where 60 is free.
        for (const int root : { 0, 2 })
        {
            setPlain (processor, id::root, static_cast<float> (root));
            const auto image = controltest::render (keyboard);
            for (const int key : { 60, 64, 67 })
                EXPECT_LE (kittest::rgbDistance (keyFill (image, key + root), colour), 2) << key + root;
            EXPECT_LE (kittest::rgbDistance (keyFill (image, root == 0 ? 62 : 60), p.field), 2);
        }
    }

    // A fixed chord lights the root, tints sounding voices and greys keys above C5.
    setPlain (processor, id::chord, 4.0f);
    setPlain (processor, id::model, 0.0f);
    setPlain (processor, id::root, 0.0f);
    // Voices report fractional notes. 64.2 belongs to key 64, which gets a 35 percent tint, not
    // the full colour of the root.
    for (auto& note : processor.getEngine().meters.voiceNote)
        note.set (64.2f);
    const auto image = controltest::render (keyboard);
    EXPECT_LE (kittest::rgbDistance (keyFill (image, 60), p.teal), 2);
    EXPECT_LE (kittest::rgbDistance (keyFill (image, 64), p.field.interpolatedWith (p.teal, 0.35f)), 2);
    const auto greyed = p.field.overlaidWith (p.surface.withAlpha (static_cast<juce::uint8> (0x8c)));
    EXPECT_LE (kittest::rgbDistance (keyFill (image, 76), greyed), 2);
}

TEST_F (Keyboard, SaveLoadAndDeleteChords)
{
    userChord ({ 0, 7, 16 });
    // The trailing space checks that the name is trimmed before it is stored.
    saveThroughWindow ("wide ");
    EXPECT_FALSE (keyboard.getSaveWindow()->isVisible());
    EXPECT_EQ (processor.getUserName(), "wide");
    auto doc = vel::chords::readFile (chords());
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getTagName(), "chords");
    ASSERT_EQ (doc->getNumChildElements(), 1);
    EXPECT_EQ (doc->getChildElement (0)->getStringAttribute ("name"), "wide");
    EXPECT_EQ (doc->getChildElement (0)->getStringAttribute ("notes"), "0 7 16");
    EXPECT_TRUE (chords().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // Its own name again: replaced without a question.
    click (60 + 16);
    // Swaps note 16 for 12. Both clicks drop the chord's name, so it is set again below; otherwise
    // saving as "wide" would count as overwriting another chord and would ask.
    click (60 + 12);
    processor.setUserName ("wide");
    saveThroughWindow ("wide");
    EXPECT_FALSE (keyboard.getSaveWindow()->isVisible());
    EXPECT_EQ (processor.savedChordNames(), juce::StringArray ({ "wide" }));
    EXPECT_EQ (vel::chords::notesOf (*vel::chords::readFile (chords()), "wide"), (std::vector<int>{ 0, 7, 12 }));

    // Another saved name asks first.
    userChord ({ 0, 3 });
    saveThroughWindow ("low");
    userChord ({ 0, 5 });
    saveThroughWindow ("wide");
    EXPECT_TRUE (keyboard.getSaveWindow()->isConfirming());
    EXPECT_EQ (keyboard.getSaveWindow()->getSaveButton().getLabel(), "replace");
    keyboard.getSaveWindow()->confirm();
    // Replacing keeps the chord's place in the list, so "wide" stays ahead of "low".
    EXPECT_EQ (processor.savedChordNames(), juce::StringArray ({ "wide", "low" }));

    // The menu: load by name, delete the current one.
    controltest::Pointer (keyboard.getSavedButton()).click ({ 3, 3 });
    // Loading ids count from 1 and deleting ids from 1000, in the same order, so 2 loads "low" and
    // 1001 deletes it.
    EXPECT_EQ (menuLines(), juce::StringArray ({ "1 wide", "2 low", "-", "0 delete", "1000 wide", "1001 low" }));
    // Set by hand to show that loading a chord clears the full notice.
    keyboard.setFull (true);
    keyboard.done (2);
    EXPECT_EQ (processor.getUserNotes(), (std::vector<int>{ 0, 3 }));
    EXPECT_EQ (processor.getUserName(), "low");
    EXPECT_FALSE (keyboard.isFull());

    controltest::Pointer (keyboard.getSavedButton()).click ({ 3, 3 });
    keyboard.done (1001);
    EXPECT_EQ (processor.savedChordNames(), juce::StringArray ({ "wide" }));
    EXPECT_EQ (processor.getUserName(), "");
    EXPECT_EQ (processor.getUserNotes(), (std::vector<int>{ 0, 3 })) << "the notes stay";
}

TEST_F (Keyboard, EmptyMenuAndBlankNames)
{
    controltest::Pointer (keyboard.getSavedButton()).click ({ 3, 3 });
    EXPECT_EQ (menuLines(), juce::StringArray ({ "-1 no saved chords yet (off)" }));
    // A result of 0 is what a menu gives when it is dismissed without a choice, so it must do
    // nothing.
    keyboard.done (0);
    keyboard.saveChord ("   ");
    EXPECT_FALSE (chords().exists());
}

TEST_F (Keyboard, HandWrittenFilesAndDuplicates)
{
    chords().getParentDirectory().createDirectory();
    // Reading is lenient: the root tag may have another name, chord tags match in any case, and a
    // chord without a name is listed as an empty string. Other tags are skipped, which is why "x"
    // cannot be loaded.
    chords().replaceWithText ("<list><Chord name=\"a\" notes=\"0 5\"/><other name=\"x\"/><chord notes=\"2\"/>"
                              "<CHORD name=\"a\" notes=\"0 9\"/></list>");
    EXPECT_EQ (processor.savedChordNames(), juce::StringArray ({ "a", "", "a" }));
    ASSERT_TRUE (processor.loadSavedChord ("a"));
    EXPECT_EQ (processor.getUserNotes(), (std::vector<int>{ 0, 9 })) << "the last of a name wins";
    EXPECT_EQ (plainValue (processor, id::chord), 12.0f) << "loading selects the user chord";
    EXPECT_FALSE (processor.loadSavedChord ("x"));
}

TEST_F (Keyboard, AnUnreadableFileIsKeptAsideBeforeANewOneIsWritten)
{
    chords().getParentDirectory().createDirectory();
    // Cut off in the middle of an attribute, so it cannot be parsed and lists no chords. Saving
    // must still preserve this text, since it may be the user's only copy.
    const juce::String damaged = "<chords><chord name=\"mine\" notes=\"0 4";
    chords().replaceWithText (damaged);
    EXPECT_TRUE (processor.savedChordNames().isEmpty());

    userChord ({ 0, 2 });
    keyboard.saveChord ("new");
    const auto aside = home.velmora().getChildFile ("chords unreadable.xml");
    EXPECT_EQ (keyboard.getKeptAside(), aside);
    EXPECT_EQ (aside.loadFileAsString(), damaged);
    EXPECT_EQ (processor.savedChordNames(), juce::StringArray ({ "new" }));
    EXPECT_TRUE (keyboard.hintText().contains ("unreadable chords.xml kept as chords unreadable.xml"))
        << keyboard.hintText();

    // A second damaged file does not replace the first one kept.
    const char notText[] = "\xff\xfe not text";
    // The length leaves out the terminating zero of the literal. The check below compares bytes
    // because this content is not valid text and might not survive being read as a string.
    chords().replaceWithData (notText, sizeof (notText) - 1);
    keyboard.saveChord ("again");
    EXPECT_EQ (aside.loadFileAsString(), damaged);
    EXPECT_NE (keyboard.getKeptAside(), aside);
    EXPECT_EQ (patchtest::bytesOf (keyboard.getKeptAside()), juce::MemoryBlock (notText, sizeof (notText) - 1));
}
} // namespace
