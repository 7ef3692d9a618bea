// ChordKeyboard: three octaves (C3 to B5) over the visualizer. With a fixed
// chord a click on C3 .. C5 sets the root; with the user chord each click
// adds or removes a note (six at most). Named chords are saved to, loaded
// from and deleted in the user's "chords.xml".
#pragma once

#include "core/PluginProcessor.h"
#include "kit/ui/SaveWindow.h"
#include "kit/ui/SmallButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorla::ui
{
class Theme;
}

namespace vel::ui
{
class ChordKeyboard : public juce::Component
{
public:
    ChordKeyboard (vorla::ui::Theme& theme, VelmoraProcessor& processor);
    ~ChordKeyboard() override;

    std::function<void()> onClose;

    static constexpr int lowestKey = 48;   // C3
    static constexpr int highestKey = 83;  // B5
    static constexpr int highestRoot = 72; // C5
    static constexpr int maxNotes = 6;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The saved-chord menu: load, or delete under "delete".
    void showSaved();
    // Opens the save window ("save chord") over the parent.
    void addChord();
    // What a saved-chord menu answer does, for the names it was built from.
    void savedResult (int result, const juce::StringArray& names);
    // The save window's save hook: stores the user chord under the name.
    void saveChord (const juce::String& name);

    [[nodiscard]] juce::Rectangle<float> keyBounds (int key) const;
    // The key under a point (black keys first), or nothing.
    [[nodiscard]] std::optional<int> keyAt (juce::Point<float> p) const;
    [[nodiscard]] static bool isBlack (int key) noexcept;
    [[nodiscard]] bool userMode() const;
    [[nodiscard]] juce::String hintText() const;

    [[nodiscard]] bool isFull() const noexcept { return full; }
    void setFull (bool refused) { full = refused; }
    [[nodiscard]] juce::Rectangle<float> getKeysArea() const noexcept { return keysArea; }
    vorla::ui::SmallButton& getSavedButton() noexcept { return savedButton; }
    vorla::ui::SmallButton& getAddButton() noexcept { return addButton; }
    vorla::ui::SmallButton& getClearButton() noexcept { return clearButton; }
    vorla::ui::SmallButton& getDoneButton() noexcept { return doneButton; }
    [[nodiscard]] vorla::ui::SaveWindow* getSaveWindow() noexcept { return saveWindow.get(); }
    // Where an unreadable "chords.xml" was moved before a save started a
    // new one (empty when that did not happen).
    [[nodiscard]] const juce::File& getKeptAside() const noexcept { return keptAside; }

protected:
    // Shows the menu and hands its answer to done; tests replace it.
    virtual void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                           std::function<void (int)> done);

private:
    void clickKey (int key);
    [[nodiscard]] int rootKey() const;
    [[nodiscard]] int roundedValue (const char* paramId) const;
    [[nodiscard]] juce::Colour modelColour() const;
    void paintKey (juce::Graphics& g, int key, bool user, int root);
    bool writeChords (const juce::XmlElement& document);

    vorla::ui::Theme& theme;
    VelmoraProcessor& processor;
    juce::Rectangle<float> keysArea;
    vorla::ui::SmallButton savedButton, addButton, clearButton, doneButton;
    bool full = false;
    juce::File keptAside;
    std::unique_ptr<vorla::ui::SaveWindow> saveWindow;
};
} // namespace vel::ui
