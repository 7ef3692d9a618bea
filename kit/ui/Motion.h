// Whether the system asks for reduced motion (every kit animation then jumps
// to its end), read at most every three seconds, and the popup-menu fade.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorla::ui
{
struct Motion
{
    // Cached for 3 s: controls ask from 16 ms timers, so the system is
    // consulted at most every 3 s and a change shows within that time.
    [[nodiscard]] static bool reduced();

    // Fades a popup-menu window in over 90 ms (linear), unless reduced()
    // is true; the animation starts from a call posted to the message loop.
    static void fadeInMenu (juce::Component& window);

    // The uncached system answer. On Linux: GTK's gtk-enable-animations in
    // $XDG_CONFIG_HOME/gtk-3.0/settings.ini (default ~/.config) set to false
    // or 0; a missing or unreadable file means motion is on.
    [[nodiscard]] static bool querySystem();
    [[nodiscard]] static juce::File gtkSettingsFile();

    static constexpr juce::uint32 cacheMilliseconds = 3000;
    static constexpr int menuFadeMilliseconds = 90;
};
} // namespace vorla::ui
