// The update checker: cache, manifest fetch with its size and time limits,
// and the version comparison.
#include "kit/Updates.h"

#include "kit/ui/FamilySettings.h"

#ifndef VORLA_SITE_URL
    #define VORLA_SITE_URL "https://vorla.music"
#endif
#ifndef VORLA_SITE_NAME
    #define VORLA_SITE_NAME "vorla.music"
#endif

namespace vorla
{
namespace
{
    constexpr juce::int64 kMillisecondsPerDay = 86400000;

    // Reads are this small so the exit flag and the deadline are looked at
    // often: curl gives up on a transfer slower than 100 bytes a second
    // (JUCE sets that with the connection time-out), so one read returns
    // within a few seconds however slowly the server sends.
    constexpr int kReadChunk = 256;

    std::optional<Updates::Setup>& sharedSetup()
    {
        static std::optional<Updates::Setup> setup;
        return setup;
    }

    // The number a version part starts with; 0 without leading digits.
    juce::int64 leadingNumber (const juce::String& part)
    {
        constexpr juce::int64 ceiling = juce::int64 (1) << 60;
        juce::int64 value = 0;
        for (auto p = part.getCharPointer(); juce::CharacterFunctions::isDigit (*p); ++p)
            value = std::min (ceiling, value * 10 + static_cast<juce::int64> (*p - '0'));
        return value;
    }

    bool checksEnabled (const juce::File& settingsFile)
    {
        // A missing or unreadable file reads as empty: checks on.
        const ui::FamilySettings settings (settingsFile);
        return settings.file.getBoolValue (Updates::checkKey, true);
    }
} // namespace

Updates::Setup Updates::defaultSetup()
{
    Setup s;
    s.baseUrl = siteUrl();
    s.settingsFile = ui::FamilySettings::defaultLocation();
    s.folder = s.settingsFile.getParentDirectory();
    return s;
}

void Updates::setSharedSetup (std::optional<Setup> setup)
{
    sharedSetup() = std::move (setup);
}

Updates::Updates()
    : Updates (sharedSetup().value_or (defaultSetup()))
{
}

Updates::Updates (Setup s)
    : juce::Thread ("vorla.music updates")
    , setup (std::move (s))
{
    enabled = checksEnabled (setup.settingsFile);
    if (! enabled)
        return;

    const auto cached = juce::JSON::parse (cacheFile().loadFileAsString());
    juce::int64 day = 0;
    {
        const juce::ScopedLock sl (lock);
        checkedDay = static_cast<juce::int64> (cached.getProperty ("day", 0));
        latest = cached.getProperty ("latest", {});
        day = checkedDay;
    }
    if (day != today())
        startThread (juce::Thread::Priority::low);
}

Updates::~Updates()
{
    signalThreadShouldExit();
    {
        // A connect or read blocked on a silent server ends at once.
        const juce::ScopedLock sl (lock);
        if (openStream != nullptr)
            openStream->cancel();
    }
    stopThread (stopTimeoutMs);
}

juce::File Updates::cacheFile() const
{
    return setup.folder.getChildFile ("updates.json");
}

void Updates::run()
{
    const auto manifest = fetchManifest();
    // An object, not any JSON value (JUCE counts arrays as objects too).
    if (threadShouldExit() || manifest.getDynamicObject() == nullptr)
        return;

    const auto day = today();
    writeCache (day, manifest);

    const juce::ScopedLock sl (lock);
    checkedDay = day;
    latest = manifest;
}

juce::var Updates::fetchManifest()
{
    juce::WebInputStream stream (juce::URL (setup.baseUrl + "/versions.json"), false);
    stream.withConnectionTimeout (connectTimeoutMs).withNumRedirectsToFollow (maxRedirects);

    {
        // The destructor raises the exit flag before it takes the lock, so
        // either it sees this stream and cancels it, or the check sees the
        // flag here and never connects.
        const juce::ScopedLock sl (lock);
        if (threadShouldExit())
            return {};
        openStream = &stream;
    }
    const auto body = readBody (stream);
    {
        const juce::ScopedLock sl (lock);
        openStream = nullptr;
    }

    if (! body.has_value() || threadShouldExit())
        return {};
    return juce::JSON::parse (body->toString());
}

std::optional<juce::MemoryBlock> Updates::readBody (juce::WebInputStream& stream)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + setup.totalTimeoutMs;

    if (! stream.connect (nullptr) || threadShouldExit() || stream.getStatusCode() != 200)
        return std::nullopt;

    juce::MemoryBlock body;
    char chunk[kReadChunk];
    while (! stream.isExhausted())
    {
        if (threadShouldExit() || juce::Time::getMillisecondCounterHiRes() > deadline)
            return std::nullopt;
        const int n = stream.read (chunk, kReadChunk);
        if (n <= 0)
            break;
        body.append (chunk, static_cast<size_t> (n));
        if (body.getSize() > static_cast<size_t> (maxManifestBytes))
            return std::nullopt;
    }

    // A transfer that curl aborted (too slow, cut off, cancelled) is no manifest.
    if (stream.isError() || threadShouldExit())
        return std::nullopt;
    return body;
}

void Updates::writeCache (juce::int64 day, const juce::var& manifest) const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("day", day);
    object->setProperty ("latest", manifest);
    const juce::var cache (object);

    // Written beside the cache and renamed over it, so a reader (another
    // process starting its check) never sees a half-written file. A failure
    // leaves the old cache; the result in memory still counts.
    const auto target = cacheFile();
    if (! target.getParentDirectory().createDirectory())
        return;
    juce::TemporaryFile temp (target);
    if (temp.getFile().replaceWithText (juce::JSON::toString (cache, false), false, false, "\n"))
        (void) temp.overwriteTargetFileWithTemporary();
}

juce::String Updates::newerVersion() const
{
    juce::String remote;
    {
        const juce::ScopedLock sl (lock);
        remote = latest.getProperty (juce::Identifier (setup.productKey), {}).toString();
    }
    return isNewer (remote, setup.currentVersion) ? remote : juce::String();
}

bool Updates::isNewer (const juce::String& remote, const juce::String& current)
{
    if (remote.isEmpty() || current.isEmpty())
        return false;

    juce::StringArray a, b;
    a.addTokens (remote.trim(), ".", "");
    b.addTokens (current.trim(), ".", "");
    for (int i = 0; i < std::max (a.size(), b.size()); ++i)
    {
        const auto x = leadingNumber (a[i]); // out of range gives "", so 0
        const auto y = leadingNumber (b[i]);
        if (x != y)
            return x > y;
    }
    return false;
}

juce::URL Updates::downloadsPage() const
{
    return juce::URL (setup.baseUrl + "/downloads/");
}

juce::String Updates::siteUrl()
{
    return VORLA_SITE_URL;
}

juce::String Updates::siteName()
{
    return VORLA_SITE_NAME;
}

juce::int64 Updates::today()
{
    return juce::Time::currentTimeMillis() / kMillisecondsPerDay;
}
} // namespace vorla
