// The shared settings file: its location and options, and merging saves.
#include "kit/ui/FamilySettings.h"

#include "kit/ui/Palette.h"

namespace vorla::ui
{
namespace
{
    // One lock per settings file, so a file elsewhere (a test's) never waits on
    // the real one.
    juce::String lockName (const juce::File& location)
    {
        return "vorla.music.settings." + juce::String::toHexString (location.getFullPathName().hashCode64());
    }

    juce::PropertiesFile::Options withLock (juce::PropertiesFile::Options options, juce::InterProcessLock& lock)
    {
        options.processLock = &lock;
        return options;
    }
} // namespace

SharedSettingsFile::SharedSettingsFile (const juce::File& location, const Options& fileOptions)
    : juce::PropertiesFile (location, fileOptions)
    , lock (fileOptions.processLock)
    , readOptions (fileOptions)
{
    // The lock is held by the caller of readFromDisk; the reading copy never
    // writes.
    readOptions.processLock = nullptr;
    readOptions.doNotSave = true;
    lastSeen = getAllProperties();
}

SharedSettingsFile::~SharedSettingsFile()
{
    // PropertiesFile's destructor would write pending changes.
    setNeedsToBeSaved (false);
}

juce::StringPairArray SharedSettingsFile::readFromDisk() const
{
    juce::PropertiesFile onDisk (getFile(), readOptions);
    return onDisk.getAllProperties();
}

std::unique_ptr<juce::InterProcessLock::ScopedLockType> SharedSettingsFile::hold() const
{
    // The lock is re-entrant within one object, so PropertiesFile::save may
    // take it again inside.
    return lock != nullptr ? std::make_unique<juce::InterProcessLock::ScopedLockType> (*lock) : nullptr;
}

bool SharedSettingsFile::reload()
{
    const auto held = hold();
    if (held != nullptr && ! held->isLocked())
        return false;

    lastSeen = readFromDisk();
    auto& values = getAllProperties();
    for (int i = 0; i < lastSeen.size(); ++i)
        values.set (lastSeen.getAllKeys()[i], lastSeen.getAllValues()[i]);
    return true;
}

bool SharedSettingsFile::save()
{
    const auto held = hold();
    if (held != nullptr && ! held->isLocked())
        return false;

    auto merged = readFromDisk();
    const auto mine = getAllProperties();
    for (int i = 0; i < mine.size(); ++i)
    {
        const auto& key = mine.getAllKeys()[i];
        const auto& value = mine.getAllValues()[i];
        if (! lastSeen.containsKey (key) || lastSeen[key] != value)
            merged.set (key, value);
    }
    for (const auto& key : lastSeen.getAllKeys())
        if (! mine.containsKey (key))
            merged.remove (juce::StringRef (key));

    getAllProperties() = merged;
    if (! juce::PropertiesFile::save())
        return false;
    lastSeen = merged;
    return true;
}

bool SharedSettingsFile::saveIfNeeded()
{
    return needsToBeSaved() ? save() : true;
}

FamilySettings::FamilySettings()
    : FamilySettings (defaultLocation())
{
}

FamilySettings::FamilySettings (const juce::File& location)
    : lock (lockName (location))
    , file (location, withLock (options(), lock))
{
}

juce::PropertiesFile::Options FamilySettings::options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "family";
    o.filenameSuffix = ".settings";
    o.folderName = "vorla.music";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = -1;
    return o;
}

juce::File FamilySettings::defaultLocation()
{
#if JUCE_MAC
    return options().getDefaultFile();
#else
    // Beside the update cache in the user's configuration folder, rather
    // than PropertiesFile's default of a folder in the home directory.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("vorla.music")
        .getChildFile ("family.settings");
#endif
}

juce::String FamilySettings::colourKey (bool light, int token)
{
    return juce::String (light ? "riso.light." : "riso.dark.") + tokenName (token);
}
} // namespace vorla::ui
