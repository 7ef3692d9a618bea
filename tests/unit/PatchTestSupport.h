// What the patch, preset-bar and chord-keyboard tests share: a home folder
// of their own (so the user's Music folder is never touched), a
// configuration folder without GTK settings (motion on) and helpers for
// files and reduced motion.
#pragma once

#include "KitTestSupport.h"
#include "StateTestSupport.h"

#include "kit/ui/Motion.h"

#include <unistd.h>

namespace patchtest
{
struct TempHome
{
    juce::TemporaryFile folder;
    juce::File root = [this]
    {
        folder.getFile().createDirectory();
        return folder.getFile();
    }();
    kittest::ScopedEnv home{ "HOME", root.getFullPathName() };
    kittest::ScopedEnv music{ "XDG_MUSIC_DIR", root.getChildFile ("Music").getFullPathName() };
    kittest::ScopedEnv config{ "XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName() };

    ~TempHome()
    {
        // Restore access first, so that a test's read-only folder goes too.
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findDirectories))
            entry.getFile().setReadOnly (false);
        root.deleteRecursively();
    }

    [[nodiscard]] juce::File velmora() const { return root.getChildFile ("Music").getChildFile ("velmora"); }
    [[nodiscard]] juce::File patches() const { return velmora().getChildFile ("patches"); }

    // GTK's animation setting, then waits (at most 3.5 s) until the kit's
    // cached answer follows it.
    bool setReducedMotion (bool reduced) const
    {
        const auto settings = root.getChildFile (".config/gtk-3.0/settings.ini");
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText (juce::String ("[Settings]\ngtk-enable-animations=") + (reduced ? "false" : "true")
                                  + "\n");
        const auto start = juce::Time::getMillisecondCounter();
        while (vorla::ui::Motion::reduced() != reduced)
        {
            if (juce::Time::getMillisecondCounter() - start > 3500)
                return false;
            juce::Thread::sleep (20);
        }
        return true;
    }
};

inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace patchtest
