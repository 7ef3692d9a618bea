// PresetBar: the header strip that shows the current patch and opens the
// patch menu ("factory", "yours" with its folders, "show patches folder"),
// the save window, and (when shown) resets every setting. Loads go through
// the store's morph.
#pragma once

#include "kit/ui/KitLookAndFeel.h"
#include "kit/ui/PresetStore.h"
#include "kit/ui/SaveWindow.h"
#include "kit/ui/SmallButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vorla::ui
{
class Theme;

class PresetBar : public juce::Component, private juce::Timer
{
public:
    PresetBar (Theme& theme, PresetStore& store);
    ~PresetBar() override;

    static constexpr int firstUserId = 1000;
    static constexpr int revealId = 9999;
    // Folders below this depth (counted from 0 at the patches folder) are
    // not listed.
    static constexpr int maxDepth = 6;

    // Reveals the patches folder; the default opens the system file browser.
    std::function<void (const juce::File&)> onReveal = [] (const juce::File& f) { f.revealToUser(); };

    void setShowReset (bool shouldShow);

    // The patch menu, filling the list of user patch names its ids index.
    [[nodiscard]] juce::PopupMenu buildMenu();
    // The menu's answer (ids as buildMenu gives them).
    void menuResult (int result);
    // The save dialog, over the bar's parent.
    void askName();

    // Adds folder's sub-folders (as sub-menus, when they hold a patch) and
    // then its "*.patch" files; each file's full name goes to names.
    static void addFolder (juce::PopupMenu& menu, const juce::File& folder, const juce::String& prefix,
                           juce::StringArray& names, int depth, const juce::String& current);

    SmallButton& getNameButton() noexcept { return nameButton; }
    SmallButton& getSaveButton() noexcept { return saveButton; }
    SmallButton& getResetButton() noexcept { return resetButton; }
    [[nodiscard]] SaveWindow* getSaveWindow() noexcept { return saveWindow.get(); }
    [[nodiscard]] const juce::StringArray& getUserNames() const noexcept { return userNames; }

    void resized() override;
    // The 250 ms refresh of the shown name; public for tests.
    void timerCallback() override;

protected:
    // Shows the menu and hands its answer to done; tests replace it.
    virtual void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                           std::function<void (int)> done);

private:
    void openMenu();

    Theme& theme;
    PresetStore& store;
    SmallButton nameButton, saveButton, resetButton;
    bool showReset = false;
    juce::StringArray userNames;
    KitLookAndFeel menuLook;
    std::unique_ptr<SaveWindow> saveWindow;
};
} // namespace vorla::ui
