/*
 * Tests the search manager's background refresh of its source caches: the order in which a first
 * search crawls the sources, which sources a later search recrawls as their ages pass, how folder
 * changes during a run queue one follow-up, and how shutdown and destruction stop the work. Each
 * test builds a manager from `configuration()`, with refresh switched on and the `CrawlLog`
 * attached. It then drives the manager through searches, change calls and the fixture's clock, and
 * reads back the crawl log, the per-source refresh dates and the refreshed-notification count.
 * `holdNext` stops a run at a named source until `release`, so a test can act while a refresh is
 * mid-way. Looping tests reset the manager and clear the log at the end of each case.
 */
#include "fixtures/BackgroundRefreshFixture.h"
#include "fixtures/ManagerFixture.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "search/LauncherNotifications.h"
#include "support/FileReads.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace orvex {
namespace {

using namespace std::chrono_literals;
using Source = QString;
// The ids of the sources the refresh crawls.
namespace Sources {
const QString apps = QStringLiteral("apps");
const QString folders = QStringLiteral("folders");
const QString shortcuts = QStringLiteral("shortcuts");
const QString systemSettings = QStringLiteral("systemSettings");
const QString browserTabs = QStringLiteral("browserTabs");
const QString browserBookmarks = QStringLiteral("browserBookmarks");
} // namespace Sources

// In the refresh's order: the core's own walks, then the registered sources.
const std::vector<Source> everySource = {Sources::apps,        Sources::folders,
                                         Sources::shortcuts,   Sources::systemSettings,
                                         Sources::browserTabs, Sources::browserBookmarks};

// Counts "LauncherSearchDataRefreshed" and whether every one arrived on the main thread.
class RefreshedObserver {
public:
    // The handler captures `this`, so it has to be unregistered before the object goes; the
    // destructor does that. The atomic members also make the class impossible to copy, so no copy
    // can outlive its registration.
    RefreshedObserver() {
        token_ = NotificationCenter::defaultCenter().addObserver(
            NotificationName::launcherSearchDataRefreshed, [this](const Notification &) {
                // A single delivery off the main thread sets the flag for good, because nothing
                // resets it. `allOnMainThread` therefore covers every announcement seen so far.
                if (!MainQueue::isMainThread())
                    offMainThread_.store(true);
                ++count_;
            });
    }
    ~RefreshedObserver() { NotificationCenter::defaultCenter().removeObserver(token_); }

    int count() const { return count_.load(); }
    bool allOnMainThread() const { return !offMainThread_.load(); }

private:
    NotificationCenter::ObserverToken token_ = 0;
    // Atomics, because the handler may run on a different thread from the test that reads the
    // values.
    std::atomic<int> count_{0};
    std::atomic<bool> offMainThread_{false};
};

struct BackgroundRefreshTest : ::testing::Test {
    test::ManagerFixture fixture;
    test::CrawlLog crawls; // outlives the managers below
    QString shortcutRoot = test::homePath() + QStringLiteral("/Documents");
    QString dataFolder = test::homePath() + QStringLiteral("/.local/share");

    void SetUp() override {
        test::makeDirectory(shortcutRoot);
        test::makeDirectory(dataFolder + QStringLiteral("/applications"));
        // Announcements an earlier test in this process left on the main queue are not this test's.
        QCoreApplication::sendPostedEvents();
    }

    // Each call attaches the crawl log to the copy it returns, so every manager built from it
    // records its crawls in the same log.
    DatabaseManagerConfiguration configuration() {
        DatabaseManagerConfiguration c = fixture.configuration();
        c.backgroundRefreshEnabled = true;
        c.shortcutSearchRoots = {shortcutRoot};
        // Its applications folder is watched too.
        c.desktopEntries.dataFolders = {dataFolder};
        crawls.attach(c);
        return c;
    }

    // `search` only starts the refresh. Waiting for the background tasks makes the crawl log and
    // the dates final before a test reads them.
    static void searchAndSettle(DatabaseManager &manager, const QString &query = QStringLiteral("x")) {
        manager.search(query);
        manager.waitForBackgroundTasks();
    }

    // The size check fails on any extra or missing source id. Passing `std::nullopt` asserts that
    // no source has been stamped at all.
    static bool allDatesAre(const DatabaseManager::SourceCacheDates &d, std::optional<Date> date) {
        return d.size() == everySource.size() &&
               std::all_of(everySource.begin(), everySource.end(),
                           [&](const QString &id) { return d.count(id) == 1 && d.at(id) == date; });
    }
};

TEST_F(BackgroundRefreshTest, FirstSearchCrawlsEverySourceInOrderStampsOneDateAndAnnouncesOnTheMainThread) {
    RefreshedObserver refreshed;
    auto manager = fixture.makeManager(configuration());
    // The clock is read before the search and never advanced, so every stamp the refresh writes
    // must equal this one value.
    const Date now = fixture.clock->now();

    searchAndSettle(*manager);

    // The vector comparison checks the order as well as the set: the core's walks come first, then
    // the registered sources.
    EXPECT_EQ(crawls.crawls(), everySource);
    EXPECT_TRUE(allDatesAre(manager->sourceCacheLastRefreshDates(), now));
    EXPECT_FALSE(manager->isBackgroundCacheRefreshRunning());
    EXPECT_TRUE(manager->hasShortcutRootWatcher());
    // The announcement arrives through the main queue, so the test polls for it rather than
    // reading the count straight after the settle.
    ASSERT_TRUE(test::waitUntil([&] { return refreshed.count() == 1; }));
    EXPECT_TRUE(refreshed.allOnMainThread());
}

// The cases bear out these age limits: tabs 8 s, bookmarks 60 s, apps 120 s, folders and shortcuts
// 180 s, system settings 600 s. At 61 s, for example, only tabs (past 8) and bookmarks (past 60)
// are stale. A clock set 30 s back makes every source count as stale.
TEST_F(BackgroundRefreshTest, ALaterSearchRecrawlsOnlyWhatIsStale) {
    struct Case {
        const char *name;
        double secondsLater;
        std::vector<Source> expected;
    };
    const QList<Case> cases = {
        {"at once", 0, {}},
        {"tab list at its 8 s limit", 8, {}},
        {"9 s: only the tabs", 9, {Sources::browserTabs}},
        {"61 s: tabs and bookmarks", 61, {Sources::browserTabs, Sources::browserBookmarks}},
        {"121 s: apps too", 121, {Sources::apps, Sources::browserTabs, Sources::browserBookmarks}},
        {"181 s: all walks",
         181,
         {Sources::apps, Sources::folders, Sources::shortcuts, Sources::browserTabs,
          Sources::browserBookmarks}},
        {"601 s: everything", 601, everySource},
        {"clock set back: everything", -30, everySource},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager per case makes its first search crawl everything. Clearing the log
        // afterwards leaves only the second search's crawls to compare.
        auto manager = fixture.makeManager(configuration());
        searchAndSettle(*manager);
        crawls.clear();

        // `crawls` stays in the refresh's order even when only some sources are due, as the 121 s
        // and 181 s cases show.
        fixture.clock->advance(c.secondsLater);
        searchAndSettle(*manager, QStringLiteral("y"));
        EXPECT_EQ(crawls.crawls(), c.expected);
        manager.reset();
        crawls.clear();
    }
}

TEST_F(BackgroundRefreshTest, ASearchDuringARefreshStartsNothingAndAsksForNoFollowUp) {
    auto manager = fixture.makeManager(configuration());
    // The run stops at its first crawl, so the second search lands while a refresh is certainly
    // running.
    crawls.holdNext(Sources::apps);
    manager->search(QStringLiteral("x"));
    ASSERT_TRUE(crawls.waitUntilHeld());
    EXPECT_TRUE(manager->isBackgroundCacheRefreshRunning());

    fixture.clock->advance(700); // everything would be stale again
    manager->search(QStringLiteral("y"));
    crawls.release();
    manager->waitForBackgroundTasks();

    // Exactly one pass, though the 700 s advance made every source stale again: a search during a
    // run starts nothing and leaves no follow-up behind.
    EXPECT_EQ(crawls.crawls(), everySource);
    EXPECT_FALSE(manager->isBackgroundCacheRefreshRunning());
}

TEST_F(BackgroundRefreshTest, FolderChangesDuringARefreshQueueExactlyOneFollowUpThatRecrawlsTheirList) {
    const struct {
        Source changed;
        void (DatabaseManager::*didChange)();
    } cases[] = {
        {Sources::shortcuts, &DatabaseManager::shortcutRootsDidChange},
        {Sources::apps, &DatabaseManager::applicationFoldersDidChange},
    };
    for (const auto &c : cases) {
        // Each case names the changed source and the manager method that reports the change,
        // called through a member pointer.
        SCOPED_TRACE(c.changed.toStdString());
        auto manager = fixture.makeManager(configuration());
        // Held after the walks of this run, so their lists predate the change.
        crawls.holdNext(Sources::systemSettings);
        manager->search(QStringLiteral("x"));
        ASSERT_TRUE(crawls.waitUntilHeld());

        ((*manager).*c.didChange)();
        ((*manager).*c.didChange)();
        // The change clears that source's date at once, before the running refresh has finished.
        EXPECT_EQ(manager->sourceCacheLastRefreshDates().at(c.changed), std::nullopt);
        crawls.release();
        manager->waitForBackgroundTasks();

        // One full pass plus a single crawl of the changed list. Calling the change method twice
        // still queues only one follow-up.
        std::vector<Source> expected = everySource;
        expected.push_back(c.changed);
        EXPECT_EQ(crawls.crawls(), expected);
        // The follow-up stamps the changed source with the current clock time.
        EXPECT_EQ(manager->sourceCacheLastRefreshDates().at(c.changed), fixture.clock->now());
        EXPECT_FALSE(manager->isBackgroundCacheRefreshRunning());
        manager.reset();
        crawls.clear();
    }
}

// The start-up warm-up and the refresh that a change during it asks for can overlap: whichever ends last,
// the list that stays is the one crawled after the change.
TEST_F(BackgroundRefreshTest, AWarmUpEndingAfterANewerCrawlLeavesTheNewerListInPlace) {
    const QString applications = dataFolder + QStringLiteral("/applications");
    const QString name = QStringLiteral("org.example.Fleeting.desktop");
    test::writeFile(applications + QLatin1Char('/') + name,
                    "[Desktop Entry]\nType=Application\nName=Fleeting\nExec=/bin/sh\n");
    auto manager = fixture.makeManager(configuration());
    const auto offered = [&] { return !manager->search(QStringLiteral("fleeting"), false).isEmpty(); };
    searchAndSettle(*manager);
    ASSERT_TRUE(offered());

    // The warm-up's other walk is held, so it ends last.
    test::FileReads reads(applications);
    // Holding the folders walk keeps the warm-up, which runs on its own thread, from finishing
    // before the change-driven refresh does.
    crawls.holdNext(Sources::folders);
    std::thread warmUp([&] { manager->warmupFileSystemPermissions(); });
    ASSERT_TRUE(crawls.waitUntilHeld());
    // The warm-up must have read the entry before it is deleted, so that the list it carries still
    // offers it.
    ASSERT_TRUE(reads.waitForRead(name)) << "the warm-up never read the entry";
    ASSERT_TRUE(QFile::remove(applications + QLatin1Char('/') + name));
    manager->applicationFoldersDidChange();
    // At least three app crawls are waited for: the first search's, the warm-up's, and the one the
    // change asked for. The refresh must also be idle.
    ASSERT_TRUE(test::waitUntil(
        [&] { return crawls.count(Sources::apps) >= 3 && !manager->isBackgroundCacheRefreshRunning(); },
        10s));
    ASSERT_FALSE(offered());

    crawls.release();
    warmUp.join();
    // After the held warm-up finishes and installs its list, the app must still be absent; the
    // later crawl's list is the one that stays.
    EXPECT_FALSE(offered()) << "the warm-up's older list came back";
    manager->waitForBackgroundTasks();
    EXPECT_FALSE(offered());
}

// A watch that begins after the applications were crawled cannot tell what changed in between: the list
// is crawled again when it begins.
TEST_F(BackgroundRefreshTest, AnAppListCrawledBeforeTheWatchBeganIsCrawledAgainWhenItBegins) {
    auto manager = fixture.makeManager(configuration());
    // Applying an empty app list before any search does not spare the first search: it still
    // crawls every source, apps included.
    manager->applyBackgroundCacheRefresh(SearchResults{}, std::nullopt, std::nullopt);
    searchAndSettle(*manager);
    EXPECT_EQ(crawls.crawls(), everySource);
    EXPECT_TRUE(allDatesAre(manager->sourceCacheLastRefreshDates(), fixture.clock->now()));
}

TEST_F(BackgroundRefreshTest, AShortcutChangeWhileIdleRecrawlsShortcutsAtOnce) {
    auto manager = fixture.makeManager(configuration());
    searchAndSettle(*manager);
    crawls.clear();

    // An idle manager answers a shortcut change with a single shortcuts crawl and nothing else.
    manager->shortcutRootsDidChange();
    manager->waitForBackgroundTasks();
    EXPECT_EQ(crawls.crawls(), std::vector<Source>{Sources::shortcuts});
}

TEST_F(BackgroundRefreshTest, AppliedListsReplaceTheCachesEvenWhenEmptyAndAlwaysAnnounce) {
    RefreshedObserver refreshed;
    auto manager = fixture.makeManager(); // no background refresh of its own
    const SearchResult alpha({.id = -5,
                              .filename = QStringLiteral("Alpha.app"),
                              .directory = QStringLiteral("/Applications"),
                              .kind = SearchResultKind::app});
    // Only the app list is given; the two `nullopt`s leave their caches as they were.
    manager->applyBackgroundCacheRefresh(SearchResults{alpha}, std::nullopt, std::nullopt);
    ASSERT_EQ(manager->search(QStringLiteral("alpha")).size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return refreshed.count() == 1; }));

    // Nothing given: nothing changes and nothing is announced.
    fixture.clock->advance(1);
    // Calling with no lists at all leaves the apps date at its value from one second earlier. The
    // folders date stays unset.
    manager->applyBackgroundCacheRefresh(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(manager->sourceCacheLastRefreshDates().at(Sources::apps),
              fixture.clock->now().addingSeconds(-1));
    EXPECT_EQ(manager->sourceCacheLastRefreshDates().at(Sources::folders), std::nullopt);

    // Every list empty: caches emptied, every date set, the cached answer for "alpha" dropped.
    DatabaseManager::CrawledSnapshots initial;
    // Each source's initial snapshot is paired with its position in `sources()`, giving every
    // registered source an empty list.
    for (const auto &source : manager->sources())
        initial.emplace_back(initial.size(), source->initialSnapshot());
    // Empty lists still count as given: each cache is replaced, each date is set, and the cached
    // answer for "alpha" is dropped.
    manager->applyBackgroundCacheRefresh(SearchResults{}, SearchResults{}, SearchResults{},
                                         std::move(initial));
    EXPECT_TRUE(allDatesAre(manager->sourceCacheLastRefreshDates(), fixture.clock->now()));
    EXPECT_TRUE(manager->search(QStringLiteral("alpha")).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return refreshed.count() == 2; }));
    test::waitUntil([] { return false; }, 100ms); // a stray second announcement would arrive now
    EXPECT_EQ(refreshed.count(), 2);
    EXPECT_TRUE(refreshed.allOnMainThread());
}

TEST_F(BackgroundRefreshTest, SwitchedOffNothingRunsAndNoWatcherIsMade) {
    DatabaseManagerConfiguration c = configuration();
    // Switched off after `configuration()`, so the crawl log is still attached and would record
    // any crawl that ran.
    c.backgroundRefreshEnabled = false;
    auto manager = fixture.makeManager(c);
    searchAndSettle(*manager);
    manager->shortcutRootsDidChange();
    manager->waitForBackgroundTasks();
    EXPECT_TRUE(crawls.crawls().empty());
    EXPECT_FALSE(manager->hasShortcutRootWatcher());
    // Passing `std::nullopt` checks that every source is present and none was ever stamped.
    EXPECT_TRUE(allDatesAre(manager->sourceCacheLastRefreshDates(), std::nullopt));
}

TEST_F(BackgroundRefreshTest, WithoutAShortcutRootEverySearchTriesToMakeTheWatcher) {
    DatabaseManagerConfiguration c = configuration();
    const QString later = test::homePath() + QStringLiteral("/My Drive");
    // Not there yet, whatever an earlier test of this process made.
    ASSERT_TRUE(QDir(later).removeRecursively());
    c.shortcutSearchRoots = {later};
    auto manager = fixture.makeManager(c);
    searchAndSettle(*manager);
    EXPECT_FALSE(manager->hasShortcutRootWatcher());
    searchAndSettle(*manager);
    EXPECT_FALSE(manager->hasShortcutRootWatcher());

    // Once the folder exists, the next search creates the watcher. The two earlier searches show
    // the attempt is repeated on each search.
    test::makeDirectory(later);
    searchAndSettle(*manager);
    EXPECT_TRUE(manager->hasShortcutRootWatcher());
}

TEST_F(BackgroundRefreshTest, AFileChangeUnderAShortcutRootRecrawlsShortcuts) {
    auto manager = fixture.makeManager(configuration());
    searchAndSettle(*manager);
    ASSERT_TRUE(manager->hasShortcutRootWatcher());
    crawls.clear();

    test::makeDirectory(shortcutRoot + QStringLiteral("/made-later"));
    test::writeFile(shortcutRoot + QStringLiteral("/made-later/note.url"),
                    "[InternetShortcut]\nURL=https://a.test/\n");
    // The watcher reports asynchronously, so the test waits up to 10 s for the crawl.
    ASSERT_TRUE(test::waitUntil([&] { return crawls.count(Sources::shortcuts) == 1; }, 10s));
    manager->waitForBackgroundTasks();
    // Creating a folder and then a file inside it yields one shortcuts crawl, not one per event.
    EXPECT_EQ(crawls.crawls(), std::vector<Source>{Sources::shortcuts});
}

TEST_F(BackgroundRefreshTest, AShortcutFileInAFolderMadeAfterTheWatcherStartedIsFoundByTheNextSearch) {
    auto manager = fixture.makeManager(configuration());
    searchAndSettle(*manager);
    ASSERT_TRUE(manager->hasShortcutRootWatcher());

    test::makeDirectory(shortcutRoot + QStringLiteral("/projects/2024"));
    test::writeFile(shortcutRoot + QStringLiteral("/projects/2024/quarterly-plan.url"),
                    "[InternetShortcut]\nURL=https://plan.test/\n");
    // About a second (latency plus debounce) and one crawl; the limit only keeps a broken build from
    // hanging.
    const bool found = test::waitUntil(
        [&] {
            // The search is polled until the new file appears, which it can only do after the
            // watcher sees the nested folder.
            const SearchResults rows = manager->search(QStringLiteral("quarterly-plan"));
            return std::any_of(rows.begin(), rows.end(), [](const SearchResult &r) {
                return r.filename() == QLatin1String("quarterly-plan.url");
            });
        },
        10s);
    EXPECT_TRUE(found);
}

TEST_F(BackgroundRefreshTest, RefreshingNowCrawlsEverySourceAndWaits) {
    struct Case {
        const char *name;
        bool underTests;
        int browserChecks; // how often a browser was looked for: never under the test harness
    };
    const QList<Case> cases = {
        {"live", false, 2},
        {"under the test harness the browsers are not asked for tabs", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseManagerConfiguration config = configuration();
        config.backgroundRefreshEnabled = false; // as explicit as the command-line tool's request
        config.runningUnitTests = c.underTests;
        std::atomic<int> browserChecks{0};
        StandardSourcesConfiguration sources = fixture.sourcesConfiguration();
        // Counts every browser check so the two cases can be told apart. Live the test expects two
        // checks; under `runningUnitTests` it expects none.
        sources.isBrowserRunning = [&](const QString &) {
            ++browserChecks;
            return false;
        };
        config.makeSources = standardSources(sources);
        auto manager = fixture.makeManager(config);
        // This runs even with background refresh off. It returns only when the crawl is done, so
        // the log is complete without any waiting.
        manager->refreshSourceCachesNow();
        EXPECT_EQ(crawls.crawls(), everySource);
        EXPECT_EQ(browserChecks.load(), c.browserChecks);
        EXPECT_TRUE(allDatesAre(manager->sourceCacheLastRefreshDates(), fixture.clock->now()));
        EXPECT_FALSE(manager->isBackgroundCacheRefreshRunning());
        manager.reset();
        crawls.clear();
    }
}

TEST_F(BackgroundRefreshTest, ShutdownDuringARefreshInstallsNothingAndStartsNoFollowUp) {
    RefreshedObserver refreshed;
    auto manager = fixture.makeManager(configuration());
    crawls.holdNext(Sources::apps);
    manager->search(QStringLiteral("x"));
    ASSERT_TRUE(crawls.waitUntilHeld());
    manager->shortcutRootsDidChange(); // asks for a follow-up

    // `shutdown` runs on its own thread because it waits for the held crawl, which is released
    // only after the watcher is gone.
    std::thread stopper([&] { manager->shutdown(); });
    // shutdown() marks itself before it lets the watcher go.
    ASSERT_TRUE(test::waitUntil([&] { return !manager->hasShortcutRootWatcher(); }));
    crawls.release();
    stopper.join();

    // Only the held apps crawl ran. Shutdown ends the run without stamping dates or starting the
    // requested follow-up.
    EXPECT_EQ(crawls.crawls(), std::vector<Source>{Sources::apps});
    EXPECT_TRUE(allDatesAre(manager->sourceCacheLastRefreshDates(), std::nullopt));
    EXPECT_FALSE(manager->isBackgroundCacheRefreshRunning());

    // After shutdown, neither a search nor a change starts a crawl or recreates the watcher.
    manager->search(QStringLiteral("y"));
    manager->shortcutRootsDidChange();
    manager->waitForBackgroundTasks();
    EXPECT_EQ(crawls.crawls(), std::vector<Source>{Sources::apps});
    EXPECT_FALSE(manager->hasShortcutRootWatcher());
    // Gives any stray announcement 200 ms to arrive before checking that none came.
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(refreshed.count(), 0);
}

TEST_F(BackgroundRefreshTest, DestroyingTheManagerLeavesNoThreadBehind) {
    // A sanitizer's runtime starts a helper thread with the first thread of the process: let it start now.
    std::thread([] {}).join();
    // Baseline taken after the sanitizer's helper thread has had its chance to start, so that
    // thread does not skew the count.
    const int before = test::processThreadCount();
    {
        auto manager = fixture.makeManager(configuration());
        searchAndSettle(*manager);
        ASSERT_TRUE(manager->hasShortcutRootWatcher());
        // Changes in flight through the watchers' threads while the manager goes.
        test::writeFile(shortcutRoot + QStringLiteral("/late.url"), "x");
        test::writeFile(dataFolder + QStringLiteral("/applications/late.desktop"), "x");
        // Gives the watchers time to pick up both writes, so their threads are busy when the
        // manager is destroyed.
        QThread::msleep(700);
        EXPECT_GT(test::processThreadCount(), before);
    }
    // Threads may end shortly after destruction, so the count is polled up to 5 s until it is back
    // at the baseline.
    EXPECT_TRUE(test::waitUntil([&] { return test::processThreadCount() == before; }, 5s))
        << test::processThreadCount() << " threads, " << before << " before";
}

} // namespace
} // namespace orvex
