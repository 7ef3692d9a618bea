// The preset bar's layout, its patch menu and the save dialog.
#include "kit/ui/PresetBar.h"

#include "kit/ui/Theme.h"

namespace vorla::ui
{
namespace
{
    // Shows the store's current patch name and turns menu choices into loads. buildMenu() numbers
    // the entries and refills userNames, and menuResult() later decodes the chosen id against that
    // same list, so the two must agree on the id ranges. Loads and the reset run inside the
    // store's morph(), while saving goes through a window created on first use. The shown name is
    // polled from the store by a timer.
    bool holdsItems (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                return true;
        return false;
    }

    // "bass/deep" gives "deep"; a name without a slash comes back whole.
    juce::String afterLastSlash (const juce::String& name)
    {
        return name.fromLastOccurrenceOf ("/", false, false);
    }
} // namespace

PresetBar::PresetBar (Theme& t, PresetStore& s)
    : theme (t)
    , store (s)
    , nameButton (t, "")
    , saveButton (t, "save")
    , resetButton (t, "reset")
    , menuLook (t)
{
    nameButton.justification = juce::Justification::centredLeft;
    nameButton.setTooltip ("choose a patch");
    saveButton.setTooltip ("save these settings as a patch");
    resetButton.setTooltip ("every setting back to its default");
    nameButton.onClick = [this] { openMenu(); };
    saveButton.onClick = [this] { askName(); };
    resetButton.onClick = [this] { store.morph ([this] { store.loadInit(); }); };
    addAndMakeVisible (nameButton);
    addAndMakeVisible (saveButton);
    // Added hidden; setShowReset() makes it visible.
    addChildComponent (resetButton);
    // Called once directly so that the name is there before the first tick.
    timerCallback();
    startTimer (250);
}

PresetBar::~PresetBar()
{
    // The window's callbacks capture this bar, so it goes before the rest of the bar is torn down.
    saveWindow.reset();
}

void PresetBar::setShowReset (bool shouldShow)
{
    showReset = shouldShow;
    resetButton.setVisible (shouldShow);
    resized();
}

void PresetBar::resized()
{
    const int w = getWidth(), h = getHeight();
    int rest = w;
    // Buttons are 34 px wide with 6 px gaps. At a width of 300 with reset shown, reset starts at
    // 266, save at 226, and the name gets 220.
    if (showReset)
    {
        resetButton.setBounds (w - 34, 0, 34, h);
        rest = w - 40;
    }
    saveButton.setBounds (rest - 34, 0, std::min (rest, 34), h);
    nameButton.setBounds (0, 0, rest - 40, h);
}

void PresetBar::timerCallback()
{
    const auto shown = afterLastSlash (store.current());
    // Repaints only on a real change, since this runs four times a second.
    if (shown != nameButton.getLabel())
    {
        nameButton.setLabel (shown);
        nameButton.repaint();
    }
}

void PresetBar::addFolder (juce::PopupMenu& menu, const juce::File& folder, const juce::String& prefix,
                           juce::StringArray& names, int depth, const juce::String& current)
{
    // A folder that is too deep adds nothing, so its sub-menu stays empty and the caller leaves it
    // out.
    if (depth > maxDepth)
        return;

    auto folders = folder.findChildFiles (juce::File::findDirectories, false);
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.patch");
    const auto byPath = [] (const juce::File& a, const juce::File& b)
    { return a.getFullPathName() < b.getFullPathName(); };
    // The search promises no order, and the order here decides both the menu and the ids.
    std::sort (folders.begin(), folders.end(), byPath);
    std::sort (files.begin(), files.end(), byPath);

    for (const auto& sub : folders)
    {
        if (sub.getFileName().startsWithChar ('.'))
            continue;
        juce::PopupMenu subMenu;
        addFolder (subMenu, sub, prefix + sub.getFileName() + "/", names, depth + 1, current);
        if (holdsItems (subMenu))
            menu.addSubMenu (sub.getFileName(), subMenu);
    }
    for (const auto& file : files)
    {
        const auto shortName = file.getFileNameWithoutExtension();
        const auto fullName = prefix + shortName;
        names.add (fullName);
        // The name is added first, so the first patch has size 1 and id 1000, which menuResult()
        // maps back to index 0. One list shared by the whole recursion keeps ids unique across
        // sub-menus.
        menu.addItem (firstUserId - 1 + names.size(), shortName, true, fullName == current);
    }
}

juce::PopupMenu PresetBar::buildMenu()
{
    const auto current = store.current();
    juce::PopupMenu menu;
    menu.addSectionHeader ("factory");
    const auto factory = store.factoryNames();
    // Ids start at 1 because a menu answers 0 when it is dismissed.
    for (int i = 0; i < factory.size(); ++i)
        menu.addItem (i + 1, factory[i], true, factory[i] == current);

    // Old names would shift every index behind the new ids.
    userNames.clear();
    juce::PopupMenu yours;
    addFolder (yours, store.folder(), {}, userNames, 0, current);
    if (holdsItems (yours))
    {
        menu.addSectionHeader ("yours");
        for (juce::PopupMenu::MenuItemIterator it (yours); it.next();)
            menu.addItem (it.getItem());
    }

    menu.addSeparator();
    menu.addItem (revealId, "show patches folder");
    return menu;
}

void PresetBar::openMenu()
{
    menuLook.refresh();
    auto menu = buildMenu();
    menu.setLookAndFeel (&menuLook);
    const auto options = juce::PopupMenu::Options().withTargetComponent (&nameButton);
    // The answer arrives later, when the bar may already be deleted.
    juce::Component::SafePointer<PresetBar> self (this);
    showMenu (std::move (menu), options,
              [self] (int result)
              {
                  if (self != nullptr)
                      self->menuResult (result);
              });
}

void PresetBar::showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
{
    menu.showMenuAsync (options, std::move (done));
}

void PresetBar::menuResult (int result)
{
    // Ids run from 1 to 999 for factory patches, 1000 to 9998 for the user's own, and 9999 for the
    // folder entry.
    if (result <= 0)
        return;
    if (result == revealId)
    {
        const auto folder = store.folder();
        // The folder may not exist before the first save.
        folder.createDirectory();
        onReveal (folder);
    }
    else if (result < firstUserId)
        store.morph ([this, result] { store.loadFactory (result - 1); });
    else if (result < revealId)
    {
        const auto name = userNames[result - firstUserId]; // empty beyond the list: the load fails
        store.morph ([this, name] { store.load (name); });
    }
}

void PresetBar::askName()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    if (saveWindow == nullptr)
    {
        saveWindow = std::make_unique<SaveWindow> (theme, *parent, "save patch", "patch");
        saveWindow->clean = [] (const juce::String& name) { return PresetStore::cleanName (name); };
        // Saving over the current patch does not count as a clash; any other existing file does.
        saveWindow->exists = [this] (const juce::String& name)
        { return store.fileFor (name).existsAsFile() && name != store.current(); };
        saveWindow->save = [this] (const juce::String& name) { store.save (name); };
    }
    const auto current = store.current();
    // A factory name is not offered as the starting text, so the user begins with an empty field.
    saveWindow->open (store.factoryNames().contains (current) ? juce::String() : current);
}
} // namespace vorla::ui
