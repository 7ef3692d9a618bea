// The preset bar (with and without its reset button) on a store that keeps
// no files, and the save window asking for a name and asking to replace.
#include "Gallery.h"

#include "kit/ui/BareProcessor.h"
#include "kit/ui/PresetBar.h"
#include "kit/ui/SaveWindow.h"

namespace gallery
{
namespace
{
    // Names a patch, lists none and loads nothing.
    struct ShownStore : vorla::ui::PresetStore
    {
        ShownStore (juce::AudioProcessorValueTreeState& tree, juce::String shown)
            : PresetStore (tree, "gallery")
            , name (std::move (shown))
        {
        }
        // An empty path, so the store names no folder to look for patches in.
        juce::File pluginFolder() const override { return {}; }
        juce::StringArray factoryNames() const override { return { "init" }; }
        void loadFactory (int) override {}
        juce::String current() const override { return name; }
        void loadInit() override {}
        bool load (const juce::String&) override { return false; }
        bool save (const juce::String&) override { return false; }
        // The constructor's text, handed back by current() as the name of the current patch.
        juce::String name;
    };

    class BarShelf : public juce::Component
    {
    public:
        BarShelf (Context& c, bool withReset, const juce::String& shown)
            : store (state, shown)
            , bar (c.theme, store)
        {
            addAndMakeVisible (bar);
            bar.setShowReset (withReset);
            // Comes after the bar is added, because the size change calls resized(), which gives
            // the bar its bounds.
            setSize (200, 16);
        }
        void resized() override { bar.setBounds (0, 0, 200, 16); }

    private:
        // These four are built in the order they are declared: the state needs the processor, the
        // store needs the state and the bar needs the store. They are destroyed in reverse, so
        // keep this order.
        vorla::ui::BareProcessor processor{ "gallery" }; // the store needs only its tree
        juce::AudioProcessorValueTreeState state{ processor, nullptr, "state", {} };
        ShownStore store;
        vorla::ui::PresetBar bar;
    };

    class SaveShelf : public juce::Component
    {
    public:
        SaveShelf (Context& c, bool confirming)
        {
            // Sized first, so the window gets a parent that already has its 300 by 150 bounds.
            setSize (300, 150);
            window = std::make_unique<vorla::ui::SaveWindow> (c.theme, *this, "save patch", "patch");
            // Reports any name as taken, so confirm() on "live/set 1" meets an existing patch and
            // leads to the replace prompt.
            window->exists = [] (const juce::String&) { return true; };
            window->open (confirming ? "live/set 1" : "");
            if (confirming)
                window->confirm();
        }
        // The window was given this component as a reference, so it goes while the shelf is still
        // whole.
        ~SaveShelf() override { window.reset(); }

    private:
        std::unique_ptr<vorla::ui::SaveWindow> window;
    };
} // namespace

std::unique_ptr<Board> presetBoard (Context& c)
{
    auto board = std::make_unique<Board> (c, 2, 310, 160);
    board->add ("preset bar", std::make_unique<BarShelf> (c, false, "live/set 1"));
    board->add ("preset bar with reset", std::make_unique<BarShelf> (c, true, "antwerp"));
    board->add ("save window, empty name", std::make_unique<SaveShelf> (c, false));
    board->add ("save window, replace prompt", std::make_unique<SaveShelf> (c, true));
    board->layOut();
    return board;
}
} // namespace gallery
