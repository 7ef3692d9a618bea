// UpdateLink: visibility from the checker, hover underline, release-inside click.
#include "kit/ui/UpdateLink.h"

#include "kit/ui/ControlAccessibility.h"
#include "kit/ui/Theme.h"

namespace vorla::ui
{
namespace
{
    // Polls a shared update checker once a second and makes itself visible only while that checker
    // names a newer version. The timer and visibilityChanged apply the same test, so a parent that
    // shows all its children cannot reveal the link early. A mouse release inside and an
    // accessibility press both go through open().
    constexpr float kFontSize = 8.47f;
}

UpdateLink::UpdateLink (Theme& t)
    : theme (t)
{
    setTitle (text);
    setTooltip ("a new version is in your downloads at " + Updates::siteName());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setMouseClickGrabsKeyboardFocus (false);
    setVisible (false);
    startTimer (1000);
    // Called at once so that a version already known shows the link without waiting for the first
    // tick.
    timerCallback();
}

UpdateLink::~UpdateLink()
{
    stopTimer();
}

void UpdateLink::placeBeside (int x, int y, int height)
{
    placedX = x;
    placedY = y;
    placedHeight = height;
    const auto tw = juce::roundToInt (theme.font (kFontSize).getStringWidthFloat (text));
    // With text 60 wide and x 400 the bounds run from 250 to 318. The 8 spare units lie left of
    // the text, because paint right-aligns it.
    setBounds (x - tw - 90, y, tw + 8, height);
}

void UpdateLink::paint (juce::Graphics& g)
{
    const auto& palette = theme.palette;
    auto colour = palette.focus;
    // Hover darkens the colour in light mode and brightens it in dark: a brightness of 0.5 becomes
    // 0.4 or 0.6, capped at 1.
    if (over)
        colour = colour.withBrightness (std::min (1.0f, colour.getBrightness() * (palette.light ? 0.8f : 1.2f)));

    const auto font = theme.font (kFontSize);
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centredRight, false);

    if (over)
    {
        const auto tw = font.getStringWidthFloat (text);
        // The underline starts at w - tw to match the right-aligned text. Its top is at the lower
        // edge of the centred line: 14 for h 20 and a font height of 8.
        g.fillRect (juce::Rectangle<float> (w - tw, (h + font.getHeight()) / 2.0f, tw, 1.0f));
    }
}

void UpdateLink::mouseEnter (const juce::MouseEvent&)
{
    over = true;
    repaint();
}

void UpdateLink::mouseExit (const juce::MouseEvent&)
{
    over = false;
    repaint();
}

void UpdateLink::mouseUp (const juce::MouseEvent& e)
{
    if (getLocalBounds().toFloat().contains (e.position))
        open();
}

void UpdateLink::open()
{
    const auto page = updates->downloadsPage();
    if (openPage != nullptr)
        openPage (page);
    else
        page.launchInDefaultBrowser();
}

void UpdateLink::timerCallback()
{
    const bool shown = updates->newerVersion().isNotEmpty();
    if (shown != isVisible())
        setVisible (shown);
}

// The setVisible (false) below calls this method again, but the link is hidden by then, so the
// test fails and the recursion ends.
void UpdateLink::visibilityChanged()
{
    // Whoever shows the link (an owner showing all its children) does not
    // decide whether there is an update.
    if (isVisible() && updates->newerVersion().isEmpty())
        setVisible (false);
}

std::unique_ptr<juce::AccessibilityHandler> UpdateLink::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::press, [this] { open(); });
    return std::make_unique<ControlAccessibility> (*this, juce::AccessibilityRole::hyperlink, std::move (actions));
}
} // namespace vorla::ui
