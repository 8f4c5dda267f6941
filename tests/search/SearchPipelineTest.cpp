/*
 * Tests the manager's search pipeline through a fixture that supplies the home folder, a clock the
 * tests move by hand, the defaults behind the ranking settings, and the config and sources that
 * each test sets before its first call to manager(). Whole searches are checked for how the query
 * cache is keyed, how long its entries stay fresh and how many it holds. The parts the pipeline
 * gathers rows from are checked one at a time: direct paths, the settings action row, pinned
 * folders and the walked-list filter. Worked scores from relevanceScore and basename stripping
 * close the file.
 */
#include "fixtures/ResultNames.h"
#include "fixtures/SearchPipelineFixture.h"
#include "fixtures/TranslationFakeEngines.h"
#include "search/Ranking.h"
#include "search/SearchRankingSettings.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <limits>

namespace orvex {
namespace {

class SearchPipelineTest : public test::SearchPipelineFixture {
protected:
    // Every test starts with ~/Documents present, which DirectPaths and the cache tests rely on.
    SearchPipelineTest() { test::makeDirectory(home + QStringLiteral("/Documents")); }
};

using test::filenames;

// Whitespace alone trims to nothing, so it answers the same as a null query: an empty list, with
// no source asked.
TEST_F(SearchPipelineTest, BlankQueryAnswersNothing) {
    EXPECT_TRUE(manager().search(QStringLiteral("   \t ")).isEmpty());
    EXPECT_TRUE(manager().search(QString()).isEmpty());
}

TEST_F(SearchPipelineTest, TrimmingAndCaseShareOneCacheEntryForFiveSeconds) {
    // Paths are case-sensitive here, so only a cache hit can answer "~/documents" with the row that
    // "~/DOCUMENTS" found.
    test::makeDirectory(home + QStringLiteral("/DOCUMENTS"));
    // The cache key is the trimmed, lowercased text joined by "|" to the ranking settings'
    // cacheKey() (see the keys built below), so this entry also serves "~/documents".
    const auto first = manager().search(QStringLiteral("  ~/DOCUMENTS \t"));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].filename(), QStringLiteral("DOCUMENTS"));

    // Exactly five seconds after storing, the entry is still served, so the freshness bound is
    // inclusive.
    fixture.clock->advance(5.0);
    EXPECT_EQ(filenames(manager().search(QStringLiteral("~/documents"))),
              QStringList{QStringLiteral("DOCUMENTS")})
        << "five seconds old is still fresh";

    // At 5.001 s the entry is stale; the sources run again and resolve "~/documents", a path that
    // does not exist on a case-sensitive file system.
    fixture.clock->advance(0.001);
    EXPECT_TRUE(manager().search(QStringLiteral("~/documents")).isEmpty()) << "then the sources answer again";
}

// searchFresh skips the cache lookup but still writes its answer back, which the last check
// proves.
TEST_F(SearchPipelineTest, FreshSearchRecomputes) {
    const QString folder = home + QStringLiteral("/Projects");
    test::makeDirectory(folder);
    EXPECT_EQ(manager().search(QStringLiteral("~/Projects")).size(), 1);
    QDir(folder).removeRecursively();
    // The folder is gone, yet the cached row from the previous call is returned.
    EXPECT_EQ(manager().search(QStringLiteral("~/Projects")).size(), 1) << "cached";
    EXPECT_TRUE(manager().searchFresh(QStringLiteral("~/Projects")).isEmpty());
    EXPECT_TRUE(manager().search(QStringLiteral("~/Projects")).isEmpty()) << "the fresh answer was stored";
}

// 121 distinct keys, 0 to 120, each stored 0.01 s after the last, so all stay fresh (1.21 s in
// total) and only the capacity of 120 can push out key 0, the oldest.
TEST_F(SearchPipelineTest, CacheKeepsTheNewest120Keys) {
    for (int i = 0; i <= 120; ++i) {
        manager().search(QStringLiteral("query%1").arg(i));
        fixture.clock->advance(0.01);
    }
    const auto prefs = SearchRankingSettingsStore(*fixture.defaults).load();
    // Built the same way as the pipeline's own keys; "query%1" is already lowercase, so no
    // trimming or case folding is needed here.
    const auto key = [&](int i) { return QStringLiteral("query%1|").arg(i) + prefs.cacheKey(); };
    EXPECT_FALSE(manager().cachedQueryResults(key(0), true).has_value());
    EXPECT_TRUE(manager().cachedQueryResults(key(1), true).has_value());
    EXPECT_TRUE(manager().cachedQueryResults(key(120), true).has_value());
}

// The fake engines are held, so the first search can only show the translation as pending.
TEST_F(SearchPipelineTest, TranslationCommandsBypassTheQueryCache) {
    auto engines = std::make_shared<test::FakeTranslationEngines>();
    engines->hold();
    sources.translationEngines = engines;
    const auto first = manager().search(QStringLiteral("cc Haus"));
    ASSERT_FALSE(first.isEmpty());
    // 9500 is the pending row's score, the same value ScoreExamples gives such a row for any
    // query.
    EXPECT_EQ(first[0].relevanceScore(), 9500) << "the pending row leads";

    const auto prefs = SearchRankingSettingsStore(*fixture.defaults).load();
    // Nothing is stored under the lowercased key, so the second search below cannot be answered
    // from the cache.
    EXPECT_FALSE(
        manager().cachedQueryResults(QStringLiteral("cc haus|") + prefs.cacheKey(), true).has_value());

    engines->setAnswer(TranslationEngineID::apple, QStringLiteral("de"), QStringLiteral("en"),
                       QStringLiteral("Haus"), QStringLiteral("house"));
    engines->release();
    // Once background work is done, the translated row ("house", scored 10000) must come from a
    // new computation.
    manager().waitForBackgroundTasks();
    // Recomputed at once, not served from a cached answer of the first call.
    const auto second = manager().search(QStringLiteral("cc Haus"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second[0].filename(), QStringLiteral("house"));
    EXPECT_EQ(second[0].relevanceScore(), 10000);
    engines->release();
    manager().shutdown();
}

TEST_F(SearchPipelineTest, DirectPaths) {
    test::makeDirectory(home + QStringLiteral("/Documents/Sub Folder"));
    test::makeDirectory(home + QStringLiteral("/Tools.app"));
    test::writeFile(home + QStringLiteral("/Documents/note.txt"), "x");
    struct Case {
        QString typed;
        std::optional<QString> resolved;
    } cases[] = {
        {QStringLiteral("~"), home},
        {QStringLiteral("~/Documents"), home + QStringLiteral("/Documents")},
        {QStringLiteral("\"~/Documents/\""), home + QStringLiteral("/Documents")},
        {QStringLiteral("'~/Documents'"), home + QStringLiteral("/Documents")},
        {QStringLiteral("file://") + home + QStringLiteral("/Documents/Sub%20Folder"),
         home + QStringLiteral("/Documents/Sub Folder")},
        {QStringLiteral("~/Documents/../Documents//./note.txt"),
         home + QStringLiteral("/Documents/note.txt")},
        {QStringLiteral("  /tmp/  \n"), QStringLiteral("/tmp")},
        {QStringLiteral("Documents"), std::nullopt},
        {QStringLiteral("./Documents"), std::nullopt},
        {QStringLiteral("\""), std::nullopt},
        {QStringLiteral("~nosuchuser-xyz/x"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(manager().resolveDirectPath(c.typed), c.resolved) << c.typed.toStdString();

    // Each kind follows from what is on disk: a plain folder, a folder whose name ends in ".app",
    // and a regular file.
    struct RowCase {
        QString typed;
        SearchResultKind kind;
        QString name;
    } rows[] = {
        {QStringLiteral("~/Documents"), SearchResultKind::folder, QStringLiteral("Documents")},
        {QStringLiteral("~/Tools.app"), SearchResultKind::app, QStringLiteral("Tools.app")},
        {QStringLiteral("~/Documents/note.txt"), SearchResultKind::file, QStringLiteral("note.txt")},
    };
    for (const auto &c : rows) {
        const auto found = manager().searchDirectPathResults(c.typed);
        ASSERT_EQ(found.size(), 1) << c.typed.toStdString();
        EXPECT_EQ(found[0].kind(), c.kind);
        EXPECT_EQ(found[0].filename(), c.name);
        EXPECT_TRUE(found[0].isDirectPathMatch());
        // Direct-path rows carry negative ids, as walked rows do here, while index rows use their
        // positive database id (see indexedApp below).
        EXPECT_LT(found[0].id(), 0);
    }
    // A path that does not exist gives no row.
    EXPECT_TRUE(manager().searchDirectPathResults(QStringLiteral("~/missing")).isEmpty());

    // The whole search returns one row for the folder: the direct-path match, scored at its flat
    // 5000, listed under its parent folder.
    const auto answer = manager().search(QStringLiteral("~/Documents"));
    ASSERT_EQ(answer.size(), 1);
    EXPECT_EQ(answer[0].relevanceScore(), 5000);
    EXPECT_EQ(answer[0].directory(), home);
}

// The settings row is matched by prefixes of "settings", by a phrase containing the word, and by
// other words such as "options" or "show launcher". One- or two-letter strings that are not such
// prefixes do not match.
TEST_F(SearchPipelineTest, SettingsRowKeywordRules) {
    struct Case {
        const char *query;
        bool matches;
    } cases[] = {
        {"sett", true},    {"settings", true},      {"open settings now", true},
        {"options", true}, {"show launcher", true}, {"zq", false},
        {"x", false},
    };
    for (const auto &c : cases) {
        const auto rows = manager().searchActionResults(QString::fromLatin1(c.query));
        const bool found = std::any_of(rows.begin(), rows.end(), [](const SearchResult &r) {
            return r.action() == SearchResultAction::openSettings;
        });
        EXPECT_EQ(found, c.matches) << c.query;
    }
    const auto settingsRows = manager().searchLauncherActionResults(QStringLiteral("settings"));
    ASSERT_EQ(settingsRows.size(), 1);
    const SearchResult &row = settingsRows[0];
    EXPECT_EQ(row.filename(), QStringLiteral("Show Launcher Settings"));
    EXPECT_EQ(row.directory(), QStringLiteral("Configure hotkey and launcher options"));
    // The id is stableNegativeID of a fixed action key, so the row keeps the same id from one run
    // to the next.
    EXPECT_EQ(row.id(), stableNegativeID(QStringLiteral("action://open-settings")));
    EXPECT_EQ(row.fullPath(), QStringLiteral("action://openSettings"));
}

TEST_F(SearchPipelineTest, PinnedFoldersGiveWayToWalkedRows) {
    const QString pinned = home + QStringLiteral("/Pinned");
    test::makeDirectory(pinned);
    // Of three pinned paths, only the existing folder gives a row: one is missing and one is a
    // file. The file is written before pinnedFolderResults reads the list.
    config.pinnedFolderPaths = {pinned, home + QStringLiteral("/absent"), home + QStringLiteral("/file.txt")};
    test::writeFile(home + QStringLiteral("/file.txt"), "x");
    const auto rows = manager().pinnedFolderResults();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id(), stableNegativeID(QStringLiteral("folder:") + pinned));
    EXPECT_EQ(rows[0].kind(), SearchResultKind::folder);

    // This walked row's path differs from the pinned folder's only in letter case, yet merging
    // leaves a single row, the walked one listed first.
    const SearchResult walked({.id = -9,
                               .filename = QStringLiteral("PINNED"),
                               .directory = home,
                               .kind = SearchResultKind::folder});
    const auto merged = DatabaseManager::mergedUniqueByPath({walked, rows[0]});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].id(), -9);
}

// 200 rows only contain "report", and the padding to three digits makes their name order match
// their number order. Three rows start with it, and one has it only in its folder, which the
// filter ignores, so it is dropped. That leaves 203 matches, cut to 80.
TEST_F(SearchPipelineTest, WalkedListFilterKeepsBestEighty) {
    const auto prefs = SearchRankingSettingsStore(*fixture.defaults).load();
    SearchResults rows;
    for (int i = 0; i < 200; ++i)
        rows.append(
            SearchResult({.id = -1 - i,
                          .filename = QStringLiteral("x report %1.pdf").arg(i, 3, 10, QLatin1Char('0')),
                          .directory = QStringLiteral("/d")}));
    rows.append(SearchResult(
        {.id = -500, .filename = QStringLiteral("report-b.txt"), .directory = QStringLiteral("/d")}));
    rows.append(SearchResult(
        {.id = -501, .filename = QStringLiteral("Report.pdf"), .directory = QStringLiteral("/d")}));
    rows.append(SearchResult(
        {.id = -502, .filename = QStringLiteral("report-a.txt"), .directory = QStringLiteral("/d")}));
    rows.append(SearchResult(
        {.id = -503, .filename = QStringLiteral("unrelated"), .directory = QStringLiteral("/report")}));

    const auto kept = manager().filterAndSortPathResults(rows, QStringLiteral("report"), prefs);
    ASSERT_EQ(kept.size(), 80);
    // "Report.pdf" loses ".pdf" and its case when stripped, so its basename equals the query
    // exactly.
    EXPECT_EQ(kept[0].filename(), QStringLiteral("Report.pdf")) << "exact basename first";
    EXPECT_EQ(kept[1].filename(), QStringLiteral("report-a.txt")) << "then prefixes, by name";
    EXPECT_EQ(kept[2].filename(), QStringLiteral("report-b.txt"));
    // With no opens anywhere, the rows that only contain "report" follow by name, and "x report
    // 000.pdf" comes first.
    EXPECT_EQ(kept[3].filename(), QStringLiteral("x report 000.pdf"));
}

TEST_F(SearchPipelineTest, ScoreExamples) {
    const auto prefs = SearchRankingSettingsStore(*fixture.defaults).load();
    const qint64 appBoost = prefs.extensionBoost(
        SearchResult({.id = -1, .filename = QStringLiteral("Mail.app"), .kind = SearchResultKind::app}));
    const SearchResult walkedApp({.id = -1,
                                  .filename = QStringLiteral("Mail.app"),
                                  .directory = QStringLiteral("/Applications"),
                                  .openCount = 10,
                                  .kind = SearchResultKind::app});
    // appBoost is whatever extension boost the default rules give an app, added on top of the rest
    // of the score.
    EXPECT_EQ(relevanceScore(walkedApp, QStringLiteral("mail"), prefs), 2800 + appBoost);
    const SearchResult indexedApp({.id = 7,
                                   .filename = QStringLiteral("Mail.app"),
                                   .directory = QStringLiteral("/Applications"),
                                   .openCount = 10,
                                   .kind = SearchResultKind::app});
    // The same row with a positive id scores 800 less than the walked one.
    EXPECT_EQ(relevanceScore(indexedApp, QStringLiteral("mail"), prefs), 2000 + appBoost);

    auto scoreWithOpens = [&](qint64 opens) {
        return relevanceScore(walkedApp.withOpenCount(opens), QStringLiteral("mail"), prefs);
    };
    // Opens count up to 50 and no further, so 51 opens and the largest qint64 score the same as
    // 50, with no overflow. Negative counts, down to the smallest qint64, score as 0.
    EXPECT_EQ(scoreWithOpens(50), scoreWithOpens(51));
    EXPECT_EQ(scoreWithOpens(std::numeric_limits<qint64>::max()), scoreWithOpens(50));
    EXPECT_EQ(scoreWithOpens(-5), scoreWithOpens(0));
    EXPECT_EQ(scoreWithOpens(std::numeric_limits<qint64>::min()), scoreWithOpens(0));

    const SearchResult direct(
        {.id = -2, .filename = QStringLiteral("mail"), .openCount = 40, .isDirectPathMatch = true});
    // A direct-path match scores a flat 5000; its 40 opens add nothing.
    EXPECT_EQ(relevanceScore(direct, QStringLiteral("mail"), prefs), 5000);

    const SearchResult recentInFolder({.id = 3,
                                       .filename = QStringLiteral("x.doc"),
                                       .directory = QStringLiteral("/Mail/box"),
                                       .isRecentActivation = true});
    // "mail" appears only in the folder, which is worth 250; the recent-activation bonus adds 800.
    EXPECT_EQ(relevanceScore(recentInFolder, QStringLiteral("mail"), prefs), 250 + 800);

    const SearchResult pending({.id = -4,
                                .filename = QStringLiteral("t"),
                                .directory = QStringLiteral("Translating LOCALLY …"),
                                .kind = SearchResultKind::action,
                                .action = SearchResultAction::openBrowserFavorite});
    // A pending translation action row scores 9500 whatever the query.
    EXPECT_EQ(relevanceScore(pending, QStringLiteral("x"), prefs), 9500);

    // Desktop entries live in folders whose names hold common queries ("a", "app", "share", "local", the
    // user's home): a row that only another of its names found, never opened, stays below every name match
    // whatever its folder is called, while the rows that meet the query in their name or, as recent rows,
    // in their folder keep their scores.
    const QString systemApplications = QStringLiteral("/usr/share/applications");
    const QString userApplications = home + QStringLiteral("/.local/share/applications");
    // Builds a desktop-entry app row whose id and usage key both come from its entry path, so
    // equal paths give equal rows.
    const auto entry = [](const QString &folder, const QString &name) {
        const QString path = folder + QLatin1Char('/') + name.toLower() + QStringLiteral(".desktop");
        return SearchResult({.id = stableNegativeID(path),
                             .filename = name,
                             .directory = folder,
                             .kind = SearchResultKind::app,
                             .usageKey = path});
    };
    // Copies every field and sets only the recent flag, because the row's fields are otherwise
    // fixed once built.
    const auto recent = [](const SearchResult &row) {
        SearchResultFields fields = row.fields();
        fields.isRecentActivation = true;
        return SearchResult(fields);
    };
    const SearchResult zedInHome = entry(userApplications, QStringLiteral("Zed")).withOtherNameMatch();
    const SearchResult zedInSystem = entry(systemApplications, QStringLiteral("Zed")).withOtherNameMatch();
    // With no extension boost rules, each expected score below is just the sum of its parts: 100
    // for an other-name match, 120 per open (capped at 50 opens), 800 when recent, 500 for a name
    // prefix, 250 for a name or folder that contains the query, 600 as the app base and 70 as the
    // folder base.
    const SearchRankingPreferences noBoosts(ExtensionBoostRules{});
    const struct {
        const char *what;
        SearchResult row;
        QString query;
        qint64 score;
    } cases[] = {
        {"other name, user's folder holds the query", zedInHome, QStringLiteral("share"), 100},
        {"other name, user's folder holds the query", zedInHome, QStringLiteral("local"), 100},
        {"other name, the home's name holds the query", zedInHome,
         matchingForm(home.section(QLatin1Char('/'), -1)), 100},
        {"other name, system folder holds the query", zedInSystem, QStringLiteral("a"), 100},
        {"other name, system folder holds the query", zedInSystem, QStringLiteral("app"), 100},
        {"other name, system folder holds the query", zedInSystem, QStringLiteral("usr"), 100},
        // Opened, it rises as any row does: its opens and the recent bonus, still no kind base.
        {"other name, opened", zedInSystem.withOpenCount(3), QStringLiteral("share"), 100 + 3 * 120},
        {"other name, opened often", zedInSystem.withOpenCount(80), QStringLiteral("share"), 100 + 50 * 120},
        {"other name, opened recently", recent(zedInHome.withOpenCount(3)), QStringLiteral("local"),
         100 + 3 * 120 + 800},
        {"name prefix", entry(systemApplications, QStringLiteral("Shared Files")), QStringLiteral("share"),
         500 + 600},
        {"name holds it", entry(systemApplications, QStringLiteral("Fileshare")), QStringLiteral("share"),
         250 + 600},
        {"app met in its folder", entry(systemApplications, QStringLiteral("Zed")), QStringLiteral("share"),
         250 + 600},
        {"recent app met in its folder", recent(entry(userApplications, QStringLiteral("Zed"))),
         QStringLiteral("local"), 250 + 600 + 800},
        {"folder by name",
         SearchResult({.id = -9,
                       .filename = QStringLiteral("Shared Photos"),
                       .directory = home,
                       .kind = SearchResultKind::folder}),
         QStringLiteral("share"), 500 + 70},
    };
    for (const auto &c : cases)
        EXPECT_EQ(relevanceScore(c.row, c.query, noBoosts), c.score)
            << c.what << ": " << c.row.filename().toStdString() << " in " << c.row.directory().toStdString()
            << " for " << c.query.toStdString();
}

// A desktop application found only by a keyword stays below the folder found by its name, although the
// user's applications folder holds the query too.
TEST_F(SearchPipelineTest, AnAppFoundByAKeywordStaysBelowAFolderFoundByName) {
    // The entry's name "Zed" does not contain "share", but its keywords do, so the app can be
    // found only through another of its names.
    test::writeFile(home + QStringLiteral("/.local/share/applications/dev.zed.Zed.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Zed\nKeywords=shared files;\nExec=true\n");
    test::makeDirectory(home + QStringLiteral("/Shared Photos"));
    config.folderSearchRoots = {home};
    // The data folder is the home's .local/share, whose path also contains "share".
    config.desktopEntries.dataFolders = {home + QStringLiteral("/.local/share")};
    config.desktopEntries.executableSearchPath = {QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
    manager().warmupFileSystemPermissions();

    // Expected: the folder at 500 + 70 first, then Zed at the plain 100 of an other-name match,
    // even though its folder holds the query.
    const SearchResults rows = manager().search(QStringLiteral("share"), false);
    EXPECT_EQ(filenames(rows).join(QStringLiteral(" | ")).toStdString(), "Shared Photos | Zed");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].relevanceScore(), 500 + 70);
    EXPECT_EQ(rows[1].relevanceScore(), 100);
}

// Listed suffixes are removed before the last extension, and ".gsheet.url" is removed whole rather
// than just ".url". A name with no listed suffix still loses its last extension
// ("archive.tar.gz"). A name that is only a suffix, or starts with a dot, stays as it is. Every
// result is lowercased.
TEST_F(SearchPipelineTest, SearchableBasename) {
    const QStringList suffixes = {QStringLiteral(".gsheet.url"), QStringLiteral(".url"),
                                  QStringLiteral(".pdf")};
    struct Case {
        const char *name, *basename;
    } cases[] = {
        {"Budget.gsheet.url", "budget"},   {"Link.URL", "link"},     {".url", ".url"},
        {"archive.tar.gz", "archive.tar"}, {".profile", ".profile"}, {"README", "readme"},
        {"Report.PDF", "report"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(searchableBasename(QString::fromLatin1(c.name), suffixes), QString::fromLatin1(c.basename))
            << c.name;
}

} // namespace
} // namespace orvex
