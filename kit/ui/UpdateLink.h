// UpdateLink: the small "update available" text in the editor, shown while
// the shared update checker knows of a newer version; clicking it opens the
// maker's downloads page.
#pragma once

#include "kit/Updates.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorla::ui
{
class Theme;

class UpdateLink : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit UpdateLink (Theme& theme);
    ~UpdateLink() override;

    // Opens a page; unset, the default browser does (tests put their own).
    std::function<void (const juce::URL&)> openPage;

    // Right-aligns the link so that it ends 90 units left of x.
    void placeBeside (int x, int y, int height);

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Shows the link while a newer version is known, once a second. Public
    // so tests need not wait for the timer.
    void timerCallback() override;

    [[nodiscard]] bool isOver() const noexcept { return over; }
    [[nodiscard]] Updates& checker() noexcept { return *updates; }

private:
    void open();

    Theme& theme;
    juce::SharedResourcePointer<Updates> updates;
    const juce::String text{ "update available" };
    int placedX = 0, placedY = 0, placedHeight = 0; // x 0: never placed
    bool over = false;
};
} // namespace vorla::ui
