// The reduced-motion query per platform, its cache, and the menu fade.
#include "kit/ui/Motion.h"

#if JUCE_MAC
    #include <CoreFoundation/CoreFoundation.h>
#endif

#include <cstdlib>

namespace vorla::ui
{
bool Motion::reduced()
{
    // Both statics are shared by all callers and have no lock, so the calls belong on one thread.
    static juce::uint32 last = 0; // 0: never asked
    static bool answer = false;

    const auto now = juce::Time::getMillisecondCounter();
    // The unsigned subtraction still gives the elapsed time after the millisecond counter wraps
    // round to zero.
    if (last != 0 && now - last <= cacheMilliseconds)
        return answer;
    // A counter reading of 0 is stored as 1, because 0 would mean that nothing has been asked yet.
    last = now < 2 ? 1 : now;
    answer = querySystem();
    return answer;
}

juce::File Motion::gtkSettingsFile()
{
    // A variable that is set but empty counts as unset and leads to ~/.config.
    const auto* configHome = std::getenv ("XDG_CONFIG_HOME");
    const auto base = configHome != nullptr && *configHome != 0 ? juce::File (juce::CharPointer_UTF8 (configHome))
                                                                : juce::File ("~/.config");
    return base.getChildFile ("gtk-3.0").getChildFile ("settings.ini");
}

bool Motion::querySystem()
{
#if JUCE_MAC
    Boolean exists = false;
    const auto value =
        CFPreferencesGetAppBooleanValue (CFSTR ("reduceMotion"), CFSTR ("com.apple.universalaccess"), &exists);
    // A preference that is absent counts as motion being on.
    return exists && value;
#else
    juce::StringArray lines;
    gtkSettingsFile().readLines (lines); // nothing when missing or unreadable
    bool reducedMotion = false;
    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (! trimmed.upToFirstOccurrenceOf ("=", false, false).trim().equalsIgnoreCase ("gtk-enable-animations"))
            continue;
        const auto value = trimmed.fromFirstOccurrenceOf ("=", false, false).trim();
        // The loop does not stop at a match, so the last matching line wins. Section headings play
        // no part, and a value such as "true" or "1" switches motion back on.
        reducedMotion = value.equalsIgnoreCase ("false") || value == "0";
    }
    return reducedMotion;
#endif
}

void Motion::fadeInMenu (juce::Component& window)
{
    if (reduced())
        return;
    // Made transparent at once, so the menu is not seen at full opacity before the posted call
    // starts the fade.
    window.setAlpha (0.0f);
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<juce::Component> (&window)]
        {
            // The menu may close before the call runs, in which case the pointer is null. Passing
            // the current bounds means only the alpha changes.
            if (auto* component = safe.getComponent())
                juce::Desktop::getInstance().getAnimator().animateComponent (component, component->getBounds(), 1.0f,
                                                                             menuFadeMilliseconds, false, 1.0, 1.0);
        });
}
} // namespace vorla::ui
