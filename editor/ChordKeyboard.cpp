// The chord keyboard: key geometry, clicks, painting and the saved chords.
#include "editor/ChordKeyboard.h"

#include "core/StateDocument.h"
#include "core/UserChords.h"
#include "engine/chords/ChordModel.h"
#include "kit/ui/FileReplace.h"
#include "kit/ui/Riso.h"
#include "kit/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vel::ui
{
namespace
{
    namespace id = vel::params::id;

    constexpr int kBlackMask = 1354; // pitch classes 1, 3, 6, 8, 10
    // Position of each white pitch class among the octave's seven white keys. The -1 entries are
    // black keys, which keyBounds places by the white key below them.
    constexpr std::array<int, 12> kWhiteIndex{ 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
    constexpr int kWhiteKeys = 21;
    const juce::StringArray kNoteNames{ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const juce::Colour kDarkBlackKey{ 0xff3b363b };

    // Octaves are numbered so that key 60 is C4: 61 gives 61 % 12 = 1 and 61 / 12 - 1 = 4, "C#4".
    juce::String noteName (int key)
    {
        return kNoteNames[key % 12] + juce::String (key / 12 - 1);
    }
} // namespace

ChordKeyboard::ChordKeyboard (vorla::ui::Theme& t, VelmoraProcessor& p)
    : theme (t)
    , processor (p)
    , savedButton (t, "saved")
    , addButton (t, "add")
    , clearButton (t, "clear")
    , doneButton (t, "done")
{
    savedButton.onClick = [this] { showSaved(); };
    addButton.onClick = [this] { addChord(); };
    clearButton.onClick = [this]
    {
        // setUserNotes also turns the chord parameter to the user chord, so clearing while the
        // keyboard sets the root leaves it in user mode with no notes.
        processor.setUserNotes ({}, {});
        full = false;
        repaint();
    };
    doneButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };
    for (auto* b : { &savedButton, &addButton, &clearButton, &doneButton })
        addAndMakeVisible (b);
}

ChordKeyboard::~ChordKeyboard() = default;

void ChordKeyboard::resized()
{
    // Laid out from the right edge, each button placed from the one before with a gap of 6. At a
    // width of 400 the left edges are 352, 310, 268 and 218.
    doneButton.setBounds (getWidth() - 48, 8, 36, 16);
    clearButton.setBounds (doneButton.getX() - 42, 8, 36, 16);
    addButton.setBounds (clearButton.getX() - 42, 8, 36, 16);
    savedButton.setBounds (addButton.getX() - 50, 8, 44, 16);
    keysArea = juce::Rectangle<float> (12.0f, 32.0f, static_cast<float> (getWidth() - 24),
                                       static_cast<float> (getHeight() - 42));
}

bool ChordKeyboard::isBlack (int key) noexcept
{
    return ((kBlackMask >> (key % 12)) & 1) != 0;
}

// White keys split the width evenly; a black key is 0.6 of that width and centred on the line
// between two white ones. For F# in the lowest octave, F has index 3, so the line is at 4w and the
// key spans 3.7w to 4.3w. lowestKey has to be a multiple of 12, as the octave is counted from it
// but the pitch class from 0.
juce::Rectangle<float> ChordKeyboard::keyBounds (int key) const
{
    const float w = keysArea.getWidth() / static_cast<float> (kWhiteKeys);
    const int octave = (key - lowestKey) / 12;
    const int pc = key % 12;
    if (isBlack (key))
    {
        const float x = keysArea.getX()
                        + w * static_cast<float> (7 * octave + kWhiteIndex[static_cast<size_t> (pc - 1)] + 1)
                        - 0.3f * w;
        return { x, keysArea.getY(), 0.6f * w, 0.6f * keysArea.getHeight() };
    }
    const float x = keysArea.getX() + w * static_cast<float> (7 * octave + kWhiteIndex[static_cast<size_t> (pc)]);
    return { x, keysArea.getY(), w, keysArea.getHeight() };
}

std::optional<int> ChordKeyboard::keyAt (juce::Point<float> p) const
{
    // Black keys are tried first because they lie over the upper part of the white ones, whose
    // bounds contain the same points.
    for (int k = lowestKey; k <= highestKey; ++k)
        if (isBlack (k) && keyBounds (k).contains (p))
            return k;
    for (int k = lowestKey; k <= highestKey; ++k)
        if (! isBlack (k) && keyBounds (k).contains (p))
            return k;
    return std::nullopt;
}

int ChordKeyboard::roundedValue (const char* paramId) const
{
    // The raw value is in the parameter's own units but can lie between steps when a host wrote it
    // so; rounding gives the choice it stands for.
    return static_cast<int> (std::lround (processor.getParameters().getRawParameterValue (paramId)->load()));
}

bool ChordKeyboard::userMode() const
{
    return roundedValue (id::chord) == vel::kUserChordIndex;
}

int ChordKeyboard::rootKey() const
{
    // The root parameter counts semitones from key 60, so -12 is key 48. clickKey does the reverse
    // when it sets the root.
    return roundedValue (id::root) + 60;
}

void ChordKeyboard::mouseDown (const juce::MouseEvent& e)
{
    if (const auto key = keyAt (e.position))
        clickKey (*key);
}

// In user mode a click toggles the key's offset from the root: with the root at 60, key 67 adds or
// removes 7, and a key below the root gives a negative offset. Otherwise the click moves the root,
// and keys above highestRoot do nothing.
void ChordKeyboard::clickKey (int key)
{
    if (userMode())
    {
        // A copy to edit; the processor's chord changes only through setUserNotes, which also
        // sorts it, so appending at the end is enough.
        auto notes = processor.getUserNotes();
        const int offset = key - rootKey();
        if (const auto found = std::find (notes.begin(), notes.end(), offset); found != notes.end())
        {
            notes.erase (found);
            full = false;
        }
        else if (static_cast<int> (notes.size()) >= maxNotes)
        {
            // The chord is left alone, name included; the flag only makes hintText ask for a note
            // to be removed first.
            full = true;
            repaint();
            return;
        }
        else
            notes.push_back (offset);
        processor.setUserNotes (notes, {}); // an edited chord has no name
        repaint();
    }
    else if (key <= highestRoot)
    {
        auto* root = processor.getParameters().getParameter (id::root);
        // The gesture brackets the change so that the host takes it as one complete user edit, for
        // instance when recording automation.
        root->beginChangeGesture();
        root->setValueNotifyingHost (root->convertTo0to1 (static_cast<float> (key - 60)));
        root->endChangeGesture();
        repaint();
    }
}

juce::String ChordKeyboard::hintText() const
{
    if (! userMode())
        return "click a key to set the root, C3 to C5";
    juce::String hint;
    if (processor.getUserName().isNotEmpty())
        hint << processor.getUserName() << "   ";
    hint << static_cast<int> (processor.getUserNotes().size()) << " of 6 notes";
    if (full)
        hint << ", remove one to add another";
    // Set by saveChord once it has moved an unreadable file out of the way; this hint is where the
    // user learns the new file name.
    if (keptAside != juce::File())
        hint << ", unreadable chords.xml kept as " << keptAside.getFileName();
    return hint;
}

juce::Colour ChordKeyboard::modelColour() const
{
    const auto& palette = theme.palette;
    // The clamp keeps the value within the three cases, the last of which is the default branch.
    switch (std::clamp (roundedValue (id::model), 0, 2))
    {
        case 0:
            return palette.teal;
        case 1:
            return palette.overprint;
        default:
            return palette.accent[2];
    }
}

void ChordKeyboard::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.panel);
    g.fillRoundedRectangle (bounds, 3.0f);
    vorla::ui::riso::roughRoundedRectangle (g, bounds.reduced (0.5f), 3.0f, palette.keyInk);

    const bool user = userMode();
    g.setFont (theme.font (10.89f));
    g.setColour (palette.heading);
    g.drawText (user ? "user chord" : "root", 12, 8, 80, 16, juce::Justification::centredLeft);

    g.setFont (theme.font (8.47f));
    g.setColour (user && full ? palette.heading : palette.label);
    g.drawText (hintText(), 74, 8, user ? 260 : 300, 16, juce::Justification::centredLeft, true);

    const int root = rootKey();
    // White keys are painted first and black ones over them, the counterpart of the order in which
    // keyAt tests them.
    for (int k = lowestKey; k <= highestKey; ++k)
        if (! isBlack (k))
            paintKey (g, k, user, root);
    for (int k = lowestKey; k <= highestKey; ++k)
        if (isBlack (k))
            paintKey (g, k, user, root);
}

void ChordKeyboard::paintKey (juce::Graphics& g, int key, bool user, int root)
{
    const auto& palette = theme.palette;
    const bool black = isBlack (key);
    auto area = keyBounds (key);
    // Takes half a pixel off each side to leave a line between neighbours. Only the painting
    // shrinks: clicks use the full bounds, so there is no dead strip between white keys.
    if (! black)
        area = area.withWidth (area.getWidth() - 1.0f).translated (0.5f, 0.0f);
    const auto base = black ? (theme.light ? palette.keyInk : kDarkBlackKey) : palette.field;
    const auto model = modelColour();

    const auto& notes = processor.getUserNotes();
    // In user mode the keys of the chord are lit, in root mode just the root. Comparing key - root
    // makes the pattern move along when the root changes.
    const bool lit = user ? std::find (notes.begin(), notes.end(), key - root) != notes.end() : key == root;

    auto fill = base;
    if (lit)
        fill = model;
    else if (! user)
    {
        // In root mode an unlit key takes on 35 % of the model's colour when a voice meter rounds
        // to it. The tint is mixed from the base colour, so a second voice on the same key would
        // add nothing and the loop can stop.
        const auto& meters = processor.getMeters();
        for (const auto& meter : meters.voiceNote)
            if (static_cast<int> (std::lround (meter.get())) == key)
            {
                fill = base.interpolatedWith (model, 0.35f);
                break;
            }
    }

    g.setColour (fill);
    g.fillRoundedRectangle (area, 1.5f);
    // Veils the keys that clickKey ignores in root mode. It comes after the fill, so a voice's
    // tint still shows through, and before outline and label, which stay at full strength.
    if (! user && key > highestRoot)
    {
        g.setColour (palette.surface.withAlpha (static_cast<juce::uint8> (0x8c)));
        g.fillRoundedRectangle (area, 1.5f);
    }
    vorla::ui::riso::roughRoundedRectangle (g, area, 1.5f, palette.keyInk);

    const auto labelArea = area.withTop (area.getBottom() - 16.0f);
    g.setFont (theme.font (8.47f));
    if (lit)
    {
        g.setColour (palette.surface);
        g.drawText (noteName (key), labelArea, juce::Justification::centred);
    }
    else if (key % 12 == 0)
    {
        g.setColour (palette.hint);
        g.drawText (noteName (key), labelArea, juce::Justification::centred);
    }

    // The dot marks the root in both modes, since in user mode the root is lit only if the chord
    // holds offset 0. Its centre, 22 above the lower edge, keeps it clear of the 16 high label.
    if (key == root)
    {
        g.setColour (lit ? palette.surface : palette.label);
        g.fillEllipse (
            juce::Rectangle<float> (3.5f, 3.5f).withCentre ({ area.getCentreX(), area.getBottom() - 22.0f }));
    }
}

//==============================================================================
void ChordKeyboard::showSaved()
{
    // The item numbers tell savedResult what was picked: from 1 to load, from 1000 to delete, so
    // the second name is 2 in the menu and 1001 in the submenu. A dismissed menu gives 0.
    const auto names = processor.savedChordNames();
    juce::PopupMenu menu;
    if (names.isEmpty())
        menu.addItem (-1, "no saved chords yet", false);
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);
    if (! names.isEmpty())
    {
        juce::PopupMenu remove;
        for (int i = 0; i < names.size(); ++i)
            remove.addItem (i + 1000, names[i]);
        menu.addSeparator();
        menu.addSubMenu ("delete", remove);
    }
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu answers after this function has returned, when the keyboard may be gone, hence the
    // SafePointer. The names are captured by value so that the number refers to the list the user
    // saw, even if the file has changed since.
    juce::Component::SafePointer<ChordKeyboard> self (this);
    showMenu (std::move (menu), juce::PopupMenu::Options().withTargetComponent (&savedButton),
              [self, names] (int result)
              {
                  if (self != nullptr)
                      self->savedResult (result, names);
              });
}

void ChordKeyboard::showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                              std::function<void (int)> done)
{
    menu.showMenuAsync (options, std::move (done));
}

void ChordKeyboard::savedResult (int result, const juce::StringArray& names)
{
    if (result <= 0)
        return;
    if (result < 1000)
        processor.loadSavedChord (names[result - 1]);
    else if (auto document = vel::chords::readFile (processor.chordFile()))
    {
        const auto name = names[result - 1000];
        if (vel::chords::remove (*document, name))
            writeChords (*document);
        // Only the name goes: the deleted chord's notes stay on the keyboard as an unnamed chord.
        if (processor.getUserName() == name)
            processor.setUserName ({});
    }
    full = false;
    repaint();
}

bool ChordKeyboard::writeChords (const juce::XmlElement& document)
{
    const auto file = processor.chordFile();
    if (! file.getParentDirectory().createDirectory())
        return false;
    const auto text = document.toString(); // declaration, UTF-8, CR LF, lines wrapped at 60
    // The byte count leaves out the terminating zero, and the pointer belongs to text, which has
    // to outlive the call.
    return vorla::ui::replaceFileContent (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void ChordKeyboard::saveChord (const juce::String& typed)
{
    const auto name = typed.trim();
    if (name.isEmpty())
        return;

    const auto file = processor.chordFile();
    // Starts from the file as it is now, so chords saved elsewhere in the meantime are kept. Null
    // means missing or unreadable, which existsAsFile tells apart below.
    auto document = vel::chords::readFile (file);
    if (document == nullptr)
    {
        // A file that is there but cannot be read is the user's: it moves
        // aside under a free name rather than being overwritten.
        if (file.existsAsFile())
        {
            const auto aside = file.getSiblingFile ("chords unreadable.xml").getNonexistentSibling();
            // If the move fails, the save is given up before anything is written, and the user's
            // file stays where it is.
            if (! file.moveFileTo (aside))
                return;
            keptAside = aside;
        }
        document = vel::chords::emptyDocument();
    }
    vel::chords::store (*document, name, processor.getUserNotes());
    writeChords (*document);
    // Sets the name alone. Going through setUserNotes would also turn the chord parameter to the
    // user chord.
    processor.setUserName (name);
    repaint();
}

void ChordKeyboard::addChord()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    // Built on first use, as it needs the parent component, and kept for later saves. Its
    // callbacks hold a SafePointer and do nothing once the keyboard is gone.
    if (saveWindow == nullptr)
    {
        saveWindow = std::make_unique<vorla::ui::SaveWindow> (theme, *parent, "save chord", "chord");
        juce::Component::SafePointer<ChordKeyboard> self (this);
        saveWindow->exists = [self] (const juce::String& name)
        {
            // Saving under the name the chord already bears does not count as a clash: with "a"
            // loaded, "a" gives false and another saved name true. Once a note is clicked the
            // chord has lost its name, so "a" then counts as taken.
            return self != nullptr && self->processor.savedChordNames().contains (name)
                   && name != self->processor.getUserName();
        };
        saveWindow->save = [self] (const juce::String& name)
        {
            if (self != nullptr)
                self->saveChord (name);
        };
    }
    saveWindow->open (processor.getUserName());
}
} // namespace vel::ui
