// The once-a-day update check: one background thread per process fetches the
// maker's version manifest, caches it beside the family settings as
// "updates.json", and tells the editor's link whether a newer version of
// this product is announced. Held through juce::SharedResourcePointer, so
// the first editor creates it and the last one to close destroys it.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vorla
{
class Updates : public juce::Thread
{
public:
    // Where a checker looks and what it compares. The build's site and the
    // maker's shared folder unless a caller (a test) gives others.
    struct Setup
    {
        juce::String baseUrl;    // the manifest is baseUrl + "/versions.json"
        juce::File folder;       // holds "updates.json"
        juce::File settingsFile; // the family settings, read for the off switch
        juce::String productKey = "velmora";
        juce::String currentVersion = "1.0.0";
        // The whole fetch (connection and body) gives up after this long.
        int totalTimeoutMs = 10000;
    };

    // The site, folder and settings file of the build and the user.
    [[nodiscard]] static Setup defaultSetup();

    // What checkers created with the default constructor (through the shared
    // pointer) use from now on; nullopt returns to defaultSetup(). Message
    // thread only.
    static void setSharedSetup (std::optional<Setup> setup);

    // Loads the cache and starts the check unless today was already checked
    // or the family settings switch checks off.
    Updates();
    explicit Updates (Setup setup);
    // Stops the check, waiting at most stopTimeoutMs.
    ~Updates() override;

    [[nodiscard]] juce::File cacheFile() const;

    // The check, on the updates thread.
    void run() override;

    // The announced version when it is newer than the running one, else "".
    [[nodiscard]] juce::String newerVersion() const;

    // baseUrl + "/downloads/".
    [[nodiscard]] juce::URL downloadsPage() const;

    // Whether checks are on in the settings: checkKey, default on.
    [[nodiscard]] bool isEnabled() const noexcept { return enabled; }

    // The build's site settings.
    [[nodiscard]] static juce::String siteUrl();
    [[nodiscard]] static juce::String siteName();

    // remote > current, comparing the leading integers of the dot-separated
    // parts (a missing part or one without digits counts as 0).
    [[nodiscard]] static bool isNewer (const juce::String& remote, const juce::String& current);

    // Whole days since 1970-01-01 00:00 UTC.
    [[nodiscard]] static juce::int64 today();

    // The family settings key that switches checks off when false.
    static constexpr const char* checkKey = "updates.check";

    static constexpr int connectTimeoutMs = 5000;
    static constexpr int maxRedirects = 3;
    static constexpr int maxManifestBytes = 64 * 1024;
    static constexpr int stopTimeoutMs = 6000;

private:
    // The manifest as parsed JSON, or void when the fetch failed or was stopped.
    [[nodiscard]] juce::var fetchManifest();
    [[nodiscard]] std::optional<juce::MemoryBlock> readBody (juce::WebInputStream& stream);
    void writeCache (juce::int64 day, const juce::var& manifest) const;

    const Setup setup;
    bool enabled = true;

    juce::CriticalSection lock;
    juce::int64 checkedDay = 0; // under lock; 0 = never
    juce::var latest;           // under lock; void = nothing known
    // The stream the check is reading, so the destructor can cancel a
    // blocking connect or read; under lock.
    juce::WebInputStream* openStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Updates)
};
} // namespace vorla
