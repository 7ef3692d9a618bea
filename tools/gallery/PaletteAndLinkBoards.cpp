// The palette editor (filled from the settings, and with a half-typed field)
// and the update link (at rest, hovered, and beside the signature as the
// editor places them).
#include "Gallery.h"

#include "kit/Updates.h"
#include "kit/ui/PalettePanel.h"
#include "kit/ui/SignatureView.h"
#include "kit/ui/UpdateLink.h"

namespace gallery
{
namespace
{
    juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> p)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time(), p, juce::Time(), 1, false);
    }

    // The link's checker reads a cache of today from a folder of its own
    // that announces a newer version, so it never connects.
    class AnnouncingChecker
    {
    public:
        AnnouncingChecker()
        {
            folder.getFile().createDirectory();
            const auto day = juce::Time::currentTimeMillis() / 86400000;
            folder.getFile()
                .getChildFile ("updates.json")
                .replaceWithText ("{\"day\": " + juce::String (day) + ", \"latest\": {\"velmora\": \"9.9\"}}");
            vorla::Updates::Setup setup;
            setup.baseUrl = "http://127.0.0.1:9";
            setup.folder = folder.getFile();
            setup.settingsFile = folder.getFile().getChildFile ("family.settings");
            vorla::Updates::setSharedSetup (setup);
        }
        ~AnnouncingChecker()
        {
            vorla::Updates::setSharedSetup (std::nullopt);
            folder.getFile().deleteRecursively();
        }

    private:
        juce::TemporaryFile folder;
    };

    // The right end of the editor's bottom line, canvas x 400 .. 560.
    class BottomRight : public juce::Component
    {
    public:
        explicit BottomRight (vorla::ui::Theme& theme)
            : signature (theme)
            , link (theme)
        {
            addAndMakeVisible (signature);
            addAndMakeVisible (link);
        }

        void resized() override
        {
            signature.setBounds (440 - 400, 0, 100, 16);
            link.placeBeside (560 - 400, 0, 16);
        }

        vorla::ui::SignatureView signature;
        vorla::ui::UpdateLink link;
    };
} // namespace

std::unique_ptr<Board> paletteBoard (Context& c)
{
    // The visualizer's bounds in the editor: 536 x 185.
    auto board = std::make_unique<Board> (c, 1, 536, 185);
    auto& filled = dynamic_cast<vorla::ui::PalettePanel&> (
        board->add ("filled from the settings", std::make_unique<vorla::ui::PalettePanel> (c.theme)));
    auto& typing = dynamic_cast<vorla::ui::PalettePanel&> (board->add (
        "light teal half typed (five digits: nothing stored)", std::make_unique<vorla::ui::PalettePanel> (c.theme)));
    board->layOut();
    filled.fill();
    typing.fill();
    // Without a change message, so the gallery's settings stay untouched.
    typing.field (true, 5).setText ("ff00a", false);
    return board;
}

std::unique_ptr<Board> updateLinkBoard (Context& c)
{
    const AnnouncingChecker checker;
    auto board = std::make_unique<Board> (c, 3, 160, 16);
    auto& idle = dynamic_cast<vorla::ui::UpdateLink&> (
        board->add ("update link", std::make_unique<vorla::ui::UpdateLink> (c.theme)));
    auto& hovered = dynamic_cast<vorla::ui::UpdateLink&> (
        board->add ("hovered", std::make_unique<vorla::ui::UpdateLink> (c.theme)));
    auto& beside =
        dynamic_cast<BottomRight&> (board->add ("beside the signature", std::make_unique<BottomRight> (c.theme)));
    board->layOut();
    for (auto* link : { &idle, &hovered })
        link->placeBeside (link->getRight() + 90 - 8, link->getY(), 16);
    hovered.mouseEnter (eventOn (hovered, { 4.0f, 4.0f }));
    beside.resized();
    return board;
}
} // namespace gallery
