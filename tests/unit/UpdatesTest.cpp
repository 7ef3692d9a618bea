// The update checker against servers the tests start on 127.0.0.1: the
// once-a-day cache, the manifest cases, failures that keep the old cache,
// the size and time limits, stopping with the last holder, the off switch.
#include "HttpTestServer.h"
#include "KitTestSupport.h"

#include "kit/Updates.h"
#include "kit/ui/FamilySettings.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace
{
using httptest::Reply;
using httptest::Server;

// Runs the update checker against local servers whose handlers decide what each request gets. A
// test prepares the cache file, starts a server, passes its address in a Setup and constructs a
// checker, which starts its check by itself; finishes then waits for the thread to end. After that
// the test compares the version announced, the cache on disk and the server's counters. Tests of
// the shared checker install their Setup before the first holder exists and keep it until the last
// is gone. Days are whole UTC days since 1970, the unit the cache uses.
juce::int64 dayNow()
{
    return juce::Time::currentTimeMillis() / 86400000;
}

// A cache folder and settings file of their own, and the shared checker
// pointed at them and at `server` for the test's life.
struct UpdatesFixture : ::testing::Test
{
    // Made anew for each test, but shared by the cases looping inside one test, so those reset the
    // cache themselves.
    kittest::TempSettingsFolder folder;

    // Keeps a check inside the test: requests go to the given server, and the cache and settings
    // stay in the temporary folder. The running version is a parameter so that comparisons do not
    // depend on the build.
    vorla::Updates::Setup setupFor (const Server& server, const juce::String& current = "1.0.0") const
    {
        vorla::Updates::Setup s;
        s.baseUrl = server.baseUrl();
        s.folder = folder.folder.getFile();
        s.settingsFile = folder.settings();
        s.currentVersion = current;
        return s;
    }

    [[nodiscard]] juce::File cache() const { return folder.folder.getFile().getChildFile ("updates.json"); }

    // The line ending is given explicitly because JUCE would otherwise write "\r\n", and some
    // tests compare the file with the text they wrote.
    void writeCacheText (const juce::String& text) const { cache().replaceWithText (text, false, false, "\n"); }

    // latestJson goes in unquoted as raw JSON. Day 20000 with {"velmora": "1.0.0"} gives {"day":
    // 20000, "latest": {"velmora": "1.0.0"}}.
    void writeCache (juce::int64 day, const juce::String& latestJson) const
    {
        writeCacheText ("{\"day\": " + juce::String (day) + ", \"latest\": " + latestJson + "}");
    }

    // Installs the shared setup for a scope and clears it on the way out, even when an ASSERT
    // returns early. Declare it before any holder of the shared checker, so that the holder is
    // destroyed first.
    struct SharedSetup
    {
        explicit SharedSetup (vorla::Updates::Setup s) { vorla::Updates::setSharedSetup (std::move (s)); }
        ~SharedSetup() { vorla::Updates::setSharedSetup (std::nullopt); }
    };

    // Waits for the check to end; false after the time-out.
    static bool finishes (vorla::Updates& updates, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        while (updates.isThreadRunning())
        {
            // A hanging check gives false here, so the test fails instead of blocking the whole
            // run.
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (5);
        }
        return true;
    }
};

Reply answer (int status, const juce::String& body, Reply::Pace pace = Reply::Pace::whole)
{
    return { status, body, {}, pace };
}

Reply manifest (const juce::String& json)
{
    return answer (200, json);
}

Reply redirectTo (const juce::String& location)
{
    // A relative location such as "/hop1" leads back to the same test server.
    return { 302, {}, location, Reply::Pace::whole };
}

TEST_F (UpdatesFixture, TodaysCacheMakesNoRequestAnOlderOrMissingOneMakesOne)
{
    struct Case
    {
        const char* name;
        std::optional<juce::int64> cachedDay; // nullopt: no cache file
        const char* cacheText;                // written as is when not null
        int expectedRequests;
    };
    // A cache that cannot be parsed or names no day counts as out of date, just like a missing
    // one, and costs one request.
    const std::vector<Case> cases{
        { "today", dayNow(), nullptr, 0 },
        { "yesterday", dayNow() - 1, nullptr, 1 },
        { "no cache", std::nullopt, nullptr, 1 },
        { "broken cache", std::nullopt, "{\"day\": ", 1 },
        { "cache without a day", std::nullopt, "{\"latest\": {}}", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removes what the previous case left, since its check may have written today's day and
        // would suppress this one.
        cache().deleteFile();
        if (c.cachedDay)
            writeCache (*c.cachedDay, "{\"velmora\": \"1.0.0\"}");
        if (c.cacheText != nullptr)
            writeCacheText (c.cacheText);

        Server server ([] (const juce::String&) { return manifest ("{\"velmora\": \"1.0.0\"}"); });
        SharedSetup shared (setupFor (server));
        {
            // Two editors of one process share one checker and one check.
            juce::SharedResourcePointer<vorla::Updates> first, second;
            EXPECT_EQ (&*first, &*second);
            ASSERT_TRUE (finishes (*first));
        }
        // Leaves time for a stray second request to reach the server before the counts are read.
        juce::Thread::sleep (50);
        EXPECT_EQ (server.requests.load(), c.expectedRequests);
        // Connections are counted too, as one opened without a request would go unnoticed above.
        EXPECT_EQ (server.connections.load(), c.expectedRequests);
    }
}

TEST_F (UpdatesFixture, TheManifestsVersionAgainstTheRunningOne)
{
    struct Case
    {
        const char* manifestJson;
        const char* current;
        const char* expectedNewer;
    };
    // A product missing from the manifest and an empty version both mean nothing to announce.
    // 1.0.10 against 1.0.9 shows that the parts are compared as numbers, since as text "10" sorts
    // before "9".
    const std::vector<Case> cases{
        { R"({"velmora": "1.0.0"})", "1.0.0", "" },
        { R"({"velmora": "1.1"})", "1.0.0", "1.1" },
        { R"({"velmora": ""})", "1.0.0", "" },
        { R"({"other": "9.0"})", "1.0.0", "" },
        { R"({"velmora": "1.0.10", "other": "0.1"})", "1.0.9", "1.0.10" },
        { R"({"velmora": "0.9.9"})", "1.0.0", "" },
        { R"({})", "1.0.0", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.manifestJson);
        cache().deleteFile();
        // Written by the handler, so it is declared before the server to outlive it, and read
        // after the check has ended.
        juce::String path;
        Server server (
            [&] (const juce::String& p)
            {
                path = p;
                return manifest (c.manifestJson);
            });
        vorla::Updates updates (setupFor (server, c.current));
        ASSERT_TRUE (finishes (updates));
        EXPECT_EQ (path, "/versions.json");
        EXPECT_EQ (updates.newerVersion(), juce::String (c.expectedNewer));

        // The cache holds today and the manifest as fetched.
        const auto cached = juce::JSON::parse (cache());
        EXPECT_EQ (static_cast<juce::int64> (cached.getProperty ("day", 0)), dayNow());
        // Both sides are parsed and printed again, so spacing does not matter, while entries for
        // other products must have been kept.
        EXPECT_EQ (juce::JSON::toString (cached.getProperty ("latest", {}), true),
                   juce::JSON::toString (juce::JSON::parse (c.manifestJson), true));
        // Written through a temporary file that is gone afterwards.
        EXPECT_EQ (folder.folder.getFile().getNumberOfChildFiles (juce::File::findFiles, "*.json"), 1);
    }
}

TEST_F (UpdatesFixture, VersionComparison)
{
    struct Case
    {
        const char *remote, *current;
        bool newer;
    };
    const std::vector<Case> cases{
        { "1.0.1", "1.0.0", true },      { "1.1", "1.0.0", true },    { "1.0", "1.0.0", false },
        { "1.0.0", "1.0", false },       { "1.0.10", "1.0.9", true }, { "1.0.9", "1.0.10", false },
        { "0.9.9", "1.0.0", false },     { "2", "1.9.9", true },      { " 1.0.1 ", "1.0.0", true },
        { "1.0.1-beta", "1.0.0", true }, { "1.x.1", "1.0.0", true },  { "1.x", "1.0.0", false },
        { "", "1.0.0", false },          { "1.0.1", "", false },      { "1.0.0.1", "1.0.0", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorla::Updates::isNewer (c.remote, c.current), c.newer) << c.remote << " against " << c.current;
}

TEST_F (UpdatesFixture, FailedChecksLeaveTheOldCacheByteForByte)
{
    constexpr int cap = vorla::Updates::maxManifestBytes;
    const auto padded = [] (int size)
    {
        // A valid manifest padded with spaces to exactly `size` bytes.
        juce::String json (R"({"velmora": "9.0"})");
        // Spaces after the closing brace leave the JSON valid, so only the size separates the two
        // cap cases. The manifest has 18 characters, and size - 18 spaces follow.
        return json + juce::String::repeatedString (" ", size - json.length());
    };
    struct Case
    {
        const char* name;
        std::function<Reply (const juce::String&)> handler;
        bool succeeds;
    };
    // The error replies carry a valid manifest announcing 9.0, so it is the status alone that must
    // reject them.
    const std::vector<Case> cases{
        { "status 404", [] (const juce::String&) { return answer (404, R"({"velmora": "9.0"})"); }, false },
        { "status 500", [] (const juce::String&) { return answer (500, R"({"velmora": "9.0"})"); }, false },
        { "not JSON", [] (const juce::String&) { return manifest ("<html>velmora 9.0</html>"); }, false },
        { "a JSON array", [] (const juce::String&) { return manifest (R"(["velmora", "9.0"])"); }, false },
        { "empty body", [] (const juce::String&) { return manifest (""); }, false },
        { "a redirect loop", [] (const juce::String&) { return redirectTo ("/versions.json"); }, false },
        { "four redirects",
          [] (const juce::String& p)
          {
              // "/versions.json" ends in no digits and reads as hop 0, so the chain runs to /hop1,
              // /hop2, /hop3 and /hop4, where the manifest waits behind four redirects. The next
              // case stops at /hop3, which puts the limit at exactly three.
              const int hop = p.getTrailingIntValue();
              return hop < 4 ? redirectTo ("/hop" + juce::String (hop + 1)) : manifest (R"({"velmora": "9.0"})");
          },
          false },
        { "three redirects",
          [] (const juce::String& p)
          {
              const int hop = p.getTrailingIntValue();
              return hop < 3 ? redirectTo ("/hop" + juce::String (hop + 1)) : manifest (R"({"velmora": "9.0"})");
          },
          true },
        { "a body one byte over the cap", [&] (const juce::String&) { return manifest (padded (cap + 1)); }, false },
        { "a body exactly at the cap", [&] (const juce::String&) { return manifest (padded (cap)); }, true },
    };

    // Three days old, so a check is due. The unusual line breaks would be lost if the checker
    // parsed the file and wrote it back, so even a rewrite with the same content is noticed.
    const juce::String oldCache = "{\n  \"day\": " + juce::String (dayNow() - 3)
                                  + ",\n  \"latest\": {\"velmora\": \"1.2\", \"other\": \"3\"}\n}\n";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeCacheText (oldCache);
        Server server (c.handler);
        vorla::Updates updates (setupFor (server));
        ASSERT_TRUE (finishes (updates));
        // At least one, because the redirect cases ask several times.
        EXPECT_GE (server.requests.load(), 1);
        if (c.succeeds)
        {
            EXPECT_EQ (updates.newerVersion(), "9.0");
            EXPECT_NE (cache().loadFileAsString(), oldCache);
        }
        else
        {
            // What the old cache announced still holds.
            EXPECT_EQ (updates.newerVersion(), "1.2");
            EXPECT_EQ (cache().loadFileAsString(), oldCache);
        }
        // A failed check must not leave a second JSON file beside the cache either.
        EXPECT_EQ (folder.folder.getFile().getNumberOfChildFiles (juce::File::findFiles, "*.json"), 1);
    }
}

TEST_F (UpdatesFixture, TheLastHolderStopsTheCheckWithinSixSecondsWhateverTheServerDoes)
{
    struct Case
    {
        const char* name;
        Reply::Pace pace;
        int bytesBeforeClosing; // what the server has sent when the editor closes
    };
    const std::vector<Case> cases{
        { "accepts and never answers", Reply::Pace::silent, 0 },
        { "sends a byte a second, in the status line", Reply::Pace::byteASecond, 2 },
        { "sends the body slowly", Reply::Pace::slowBody, 150 },
    };
    const juce::String oldCache = "{\"day\": " + juce::String (dayNow() - 1) + ", \"latest\": {}}";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeCacheText (oldCache);
        // The closing brace comes after 8000 spaces, so the body is not valid JSON until its last
        // byte and a part of it cannot pass for a result.
        const auto body = juce::String (R"({"velmora": "9.0")") + juce::String::repeatedString (" ", 8000) + "}";
        Server server ([&] (const juce::String&) { return answer (200, body, c.pace); });
        SharedSetup shared (setupFor (server));
        // The optional lets the test drop the last holder at a chosen moment, which destroys the
        // shared checker and has to stop its thread.
        std::optional<juce::SharedResourcePointer<vorla::Updates>> editor;
        editor.emplace();
        ASSERT_TRUE (Server::waitFor (server.requests, 1, 5000));
        // Waits until the server is at the intended point of its reply, so that closing interrupts
        // that phase and not an earlier one.
        ASSERT_TRUE (Server::waitFor (server.bytesSent, c.bytesBeforeClosing, 5000));
        // Without a check still in progress the time measured below would mean nothing.
        EXPECT_TRUE ((*editor)->isThreadRunning());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor.reset();
        const auto closingMs = juce::Time::getMillisecondCounterHiRes() - start;
        std::cout << "[ closing ] " << c.name << ": " << juce::roundToInt (closingMs) << " ms\n";
        EXPECT_LT (closingMs, 6000.0);
        // The blocked connect or read is cancelled: without that, curl's own
        // low-speed guard would end it only after about 5 s.
        EXPECT_LT (closingMs, 2000.0);
        // An interrupted check must leave the cache untouched, so the next checker still finds
        // yesterday's day and tries again.
        EXPECT_EQ (cache().loadFileAsString(), oldCache);
    }
}

TEST_F (UpdatesFixture, ASlowServerIsGivenUpAfterTheTotalTimeOut)
{
    // 200 bytes a second: fast enough for curl's own low-speed limit, so only
    // the checker's deadline ends the read before the 64 KiB cap would.
    const juce::String oldCache = "{\"day\": " + juce::String (dayNow() - 1) + ", \"latest\": {}}";
    writeCacheText (oldCache);
    // About 60000 bytes stay below the cap and would take some 300 s at this pace, far longer than
    // the test waits.
    const auto body = juce::String (R"({"velmora": "9.0")") + juce::String::repeatedString (" ", 60000) + "}";
    Server server ([&] (const juce::String&) { return answer (200, body, Reply::Pace::slowBody); });
    auto setup = setupFor (server);
    setup.totalTimeoutMs = 1500;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    vorla::Updates updates (setup);
    ASSERT_TRUE (finishes (updates, 15000));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    std::cout << "[ deadline ] the check ended after " << juce::roundToInt (elapsed) << " ms, "
              << server.bytesSent.load() << " bytes sent\n";
    // The deadline is looked at between reads of 256 bytes (1.3 s at this pace).
    EXPECT_GT (elapsed, 1400.0);
    EXPECT_LT (elapsed, 1500.0 + 3000.0);
    EXPECT_EQ (updates.newerVersion(), "");
    EXPECT_EQ (cache().loadFileAsString(), oldCache);
}

TEST_F (UpdatesFixture, SwitchedOffInTheSettingsNoConnectionIsOpened)
{
    // Yesterday's day would call for a request and 9.0 would be announced if the switch were
    // ignored, so both effects can be seen.
    writeCache (dayNow() - 1, R"({"velmora": "9.0"})");
    const auto oldCache = cache().loadFileAsString();
    folder.writeValues ({ { vorla::Updates::checkKey, "0" }, { "light", "1" } });

    Server server ([] (const juce::String&) { return manifest (R"({"velmora": "9.0"})"); });
    {
        SharedSetup shared (setupFor (server));
        juce::SharedResourcePointer<vorla::Updates> editor;
        EXPECT_FALSE (editor->isEnabled());
        EXPECT_FALSE (editor->isThreadRunning());
        // Off also means no notice from an earlier check.
        EXPECT_EQ (editor->newerVersion(), "");
        // Gives a connection that should not happen time to show up in the counter.
        juce::Thread::sleep (300);
    }
    EXPECT_EQ (server.connections.load(), 0);
    EXPECT_EQ (cache().loadFileAsString(), oldCache);

    // Switched on again (the key at 1), the next checker checks.
    folder.writeValues ({ { vorla::Updates::checkKey, "1" } });
    // The cache still has yesterday's day, because the switched-off checker left it alone, so this
    // one makes its request.
    vorla::Updates on (setupFor (server));
    ASSERT_TRUE (finishes (on));
    EXPECT_EQ (server.requests.load(), 1);
    EXPECT_EQ (on.newerVersion(), "9.0");
}

TEST_F (UpdatesFixture, ACacheThatCannotBeWrittenStillGivesTheResult)
{
    Server server ([] (const juce::String&) { return manifest (R"({"velmora": "1.1"})"); });
    auto setup = setupFor (server);
    // The folder would have to be made inside a plain file.
    const auto blocker = folder.folder.getFile().getChildFile ("not a folder");
    blocker.replaceWithText ("x");
    setup.folder = blocker.getChildFile ("vorla.music");

    vorla::Updates updates (setup);
    ASSERT_TRUE (finishes (updates));
    // The version comes from the fetched manifest, so it must not depend on reading the cache
    // back.
    EXPECT_EQ (updates.newerVersion(), "1.1");
    EXPECT_FALSE (updates.cacheFile().exists());
}

TEST_F (UpdatesFixture, DefaultsAreTheBuildsSiteAndTheMakersFolder)
{
    const auto s = vorla::Updates::defaultSetup();
    EXPECT_EQ (s.baseUrl, vorla::Updates::siteUrl());
    // The cache lives beside the settings file, so both defaults have to move together.
    EXPECT_EQ (s.folder, vorla::ui::FamilySettings::defaultLocation().getParentDirectory());
    EXPECT_EQ (s.folder.getFileName(), "vorla.music");
    // Pinned to the build's version, so this line has to change along with it.
    EXPECT_EQ (s.currentVersion, "1.0.0");
    EXPECT_EQ (s.productKey, "velmora");
    // Paths such as "/versions.json" bring their own slash, and one at the end of the site's
    // address would double it.
    EXPECT_FALSE (vorla::Updates::siteUrl().endsWithChar ('/'));
    EXPECT_TRUE (vorla::Updates::siteName().isNotEmpty());
}
} // namespace
