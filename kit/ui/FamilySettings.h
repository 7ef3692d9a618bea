// The settings file shared by every plug-in of the maker ("family.settings"
// in the maker's folder): the light/dark choice and the edited palettes.
// Several hosts may run the maker's plug-ins at once, so every save takes an
// inter-process lock and merges its own changes into what is on disk.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vorla::ui
{
// A properties file whose saves merge: under the lock it reads the file as
// it is now, applies only what this object changed since it last read or
// wrote the file (set, changed or removed keys), and writes the result. A
// key written meanwhile by another instance is therefore never lost.
// reload, save and saveIfNeeded hide PropertiesFile's own, so call them
// through this type. Changes that were never saved are dropped on
// destruction: the file is written only by an explicit save.
class SharedSettingsFile : public juce::PropertiesFile
{
public:
    SharedSettingsFile (const juce::File& location, const Options& fileOptions);
    ~SharedSettingsFile() override;

    // Reads the file over the values in memory (keys the file lacks stay).
    bool reload();
    bool save();
    bool saveIfNeeded();

private:
    [[nodiscard]] juce::StringPairArray readFromDisk() const;
    [[nodiscard]] std::unique_ptr<juce::InterProcessLock::ScopedLockType> hold() const;

    juce::InterProcessLock* lock;
    Options readOptions;
    juce::StringPairArray lastSeen; // the file's content at the last read or write
};

class FamilySettings
{
public:
    // The maker's shared file: on Linux ~/.config/vorla.music/family.settings
    // (below $HOME), on macOS in Application Support.
    FamilySettings();
    // Another location, for tests and tools.
    explicit FamilySettings (const juce::File& location);

    [[nodiscard]] static juce::PropertiesFile::Options options();
    [[nodiscard]] static juce::File defaultLocation();

    // Settings keys.
    static constexpr const char* lightKey = "light";
    [[nodiscard]] static juce::String colourKey (bool light, int token);

private:
    juce::InterProcessLock lock; // before file, which points at it

public:
    SharedSettingsFile file;
};
} // namespace vorla::ui
