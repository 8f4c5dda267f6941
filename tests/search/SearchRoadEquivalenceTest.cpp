// The search road keeps crawl-time keys for the walked lists, merges pinned folders without rebuilding
// the folder list, and asks SQLite for snippets of kept full-text rows only. These tests compare its
// answers on a generated home with straightforward versions of the same steps.
#include "fixtures/ManagerFixture.h"
#include "fixtures/SyntheticHome.h"
#include "platform/StringUtils.h"
#include "search/AppsSource.h"
#include "search/Database.h"
#include "search/FoldersSource.h"
#include "search/LauncherLogic.h"
#include "search/Ranking.h"
#include "search/SearchRankingSettings.h"
#include "search/ShortcutFilesSource.h"
#include "search/WalkedRowSearchKeys.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace orvex {
namespace {

using test::SyntheticHome;
using test::SyntheticHomeSize;

// ---- Reference versions: the steps as written before they were made fast ----

SearchResults referenceFilterAndSortPathResults(DatabaseManager &manager, const SearchResults &results,
                                                const QString &q,
                                                const SearchRankingPreferences &preferences) {
    // The reference strips the same suffix list the fast road uses, so both compute the same
    // basenames.
    const QStringList &suffixes = preferences.sortedSuffixesForBasenameStripping();
    // The basename is computed once per row and used by both the filter and the sort.
    struct Candidate {
        SearchResult row;
        QString basename;
    };
    QList<Candidate> kept;
    for (const SearchResult &r : results) {
        QString basename = searchableBasename(r.filename(), suffixes);
        // q comes in already lowercased. A row stays if its lowercase filename or its basename
        // contains q; the folder is not searched.
        if (!r.filename().toLower().contains(q) && !basename.contains(q))
            continue;
        SearchResult row = r;
        // Only walked rows (not actions, no database id) take the manager's learned open count,
        // and a new row is built only when that count differs.
        if (row.kind() != SearchResultKind::action && !row.databaseID()) {
            const qint64 count = manager.learnedOpenCount(row, row.openCount());
            if (count != row.openCount())
                row = row.withOpenCount(count);
        }
        kept.append({std::move(row), std::move(basename)});
    }
    // Order: an exact basename first, then basename prefixes, then more opens, then localized
    // case-insensitive name order. stable_sort keeps fully equal rows, such as the two "/d report"
    // rows, in their input order.
    std::stable_sort(kept.begin(), kept.end(), [&q](const Candidate &a, const Candidate &b) {
        if ((a.basename == q) != (b.basename == q))
            return a.basename == q;
        if (a.basename.startsWith(q) != b.basename.startsWith(q))
            return a.basename.startsWith(q);
        if (a.row.openCount() != b.row.openCount())
            return a.row.openCount() > b.row.openCount();
        return StringUtils::localizedCaseInsensitiveCompare(a.row.filename(), b.row.filename()) < 0;
    });
    SearchResults rows;
    // The cap of 80 is the same one WalkedListFilterKeepsBestEighty checks.
    for (qsizetype i = 0; i < std::min<qsizetype>(kept.size(), 80); ++i)
        rows.append(kept.at(i).row);
    return rows;
}

// The index's two statements with snippet() selected for every matching file, merged as before.
SearchResults referenceSearchIndexedFiles(DatabaseManager &manager, sqlite3 *db, const QString &query) {
    // The same pattern is bound four times: in the exact_name_match CASE, the filename LIKE, the
    // tag LIKE and the ORDER BY CASE. GROUP BY f.id collapses a file that matches several tags
    // into one row.
    static const char *const like =
        "SELECT f.id, f.filename, f.directory, f.open_count, NULL as snippet,"
        " (CASE WHEN f.filename LIKE ? THEN 1 ELSE 0 END) as exact_name_match FROM files f"
        " WHERE f.filename LIKE ? OR f.id IN (SELECT file_id FROM file_tags WHERE tag LIKE ?) GROUP BY f.id"
        " ORDER BY exact_name_match DESC, (CASE WHEN f.filename LIKE ? THEN f.open_count ELSE 0 END) DESC,"
        " f.open_count DESC, f.indexed_at DESC LIMIT 250";
    // Unlike the road under test, this statement selects snippet() for every matching row, up to
    // 250; the pattern is bound first, then the full-text query for MATCH.
    static const char *const fts =
        "SELECT f.id, f.filename, f.directory, f.open_count,"
        " snippet(files_fts, -1, '<mark>', '</mark>', '...', 24) as snippet,"
        " (CASE WHEN f.filename LIKE ? THEN 1 ELSE 0 END) as exact_name_match FROM files_fts"
        " JOIN files f ON f.id = files_fts.rowid WHERE files_fts MATCH ?"
        " ORDER BY exact_name_match DESC, files_fts.rank ASC, f.open_count DESC, f.indexed_at DESC LIMIT 250";
    struct Row {
        qint64 id;
        QString filename;
        QString directory;
        qint64 openCount;
        std::optional<QString> snippet;
    };
    // positions maps an id to its place in ordered, so a later row for the same file replaces the
    // earlier one without moving it.
    QList<Row> ordered;
    QHash<qint64, qsizetype> positions;
    // The query is only lowercased and wrapped in %, so a typed "%" or "_" works as a LIKE
    // wildcard, as the query list intends.
    const QByteArray pattern = (QLatin1Char('%') + query.toLower() + QLatin1Char('%')).toUtf8();
    const auto run = [&](const char *sql, const QList<QByteArray> &bindings, bool fullText) {
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
        // Parameters are numbered from 1; SQLITE_TRANSIENT makes SQLite copy each value before the
        // call returns.
        for (int i = 0; i < bindings.size(); ++i)
            sqlite3_bind_text(statement, i + 1, bindings.at(i).constData(), int(bindings.at(i).size()),
                              SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // A non-text column becomes nullopt, so the NULL snippet of the name statement leaves
            // the row with no snippet.
            const auto text = [&](int column) -> std::optional<QString> {
                if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
                    return std::nullopt;
                return QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                    sqlite3_column_bytes(statement, column));
            };
            Row row{sqlite3_column_int64(statement, 0), text(1).value_or(QString()),
                    text(2).value_or(QString()), sqlite3_column_int64(statement, 3), text(4)};
            const auto it = positions.constFind(row.id);
            if (it == positions.cend()) {
                positions.insert(row.id, ordered.size());
                ordered.append(row);
            } else if (!fullText || !ordered.at(*it).snippet) {
                ordered[*it] = row;
            }
        }
        sqlite3_finalize(statement);
    };
    run(like, {pattern, pattern, pattern, pattern}, false);
    // When the query has no full-text form, only the name statement runs.
    if (const auto ftsQuery = IndexedFilesSource::fullTextQuery(query))
        run(fts, {pattern, ftsQuery->toUtf8()}, true);

    SearchResults results;
    for (const Row &row : ordered) {
        const SearchResult result({
            .id = row.id,
            .filename = row.filename,
            .directory = row.directory,
            .openCount = row.openCount,
            .snippet = row.snippet,
            .databaseID = row.id,
            .kind =
                row.filename.endsWith(QLatin1String(".app")) ? SearchResultKind::app : SearchResultKind::file,
            .usageKey = manager.cachedShortcutUsageKey(joinedPath(row.directory, row.filename), row.filename),
        });
        // For index rows, a learned count only raises the stored open count, whereas the
        // walked-row reference takes any count that differs.
        const qint64 count = std::max(row.openCount, manager.learnedOpenCount(result, row.openCount));
        results.append(count == row.openCount ? result : result.withOpenCount(count));
    }
    return results;
}

// The crawl settings of the manager, for the reference's own walks.
const QSet<QString> excludedFolderNames = {
    QStringLiteral("library"), QStringLiteral(".git"),         QStringLiteral(".svn"),
    QStringLiteral(".hg"),     QStringLiteral("node_modules"), QStringLiteral(".next"),
    QStringLiteral(".turbo"),  QStringLiteral(".cache"),       QStringLiteral(".pnpm-store"),
    QStringLiteral("dist"),    QStringLiteral("build"),        QStringLiteral("target"),
    QStringLiteral("coverage")};
// Depths the reference's own walks use, which are meant to be the ones the manager crawls with.
constexpr int folderSearchMaxDepth = 5;
constexpr int shortcutSearchMaxDepth = 6;

// The whole road as before, over the reference steps and the manager's other sources.
SearchResults referenceSearch(DatabaseManager &manager, sqlite3 *db, const SearchResults &shortcuts,
                              const SearchResults &apps, const SearchResults &folders, const QString &query,
                              const SearchRankingPreferences &preferences) {
    // The sources receive the trimmed text; the walked filters and the scoring receive its
    // lowercase form.
    const QString trimmed = StringUtils::trimmedWhitespace(query);
    const QString q = trimmed.toLower();
    SearchResults gathered;
    gathered += manager.matchSource(QStringLiteral("calculator"), trimmed);
    gathered += manager.matchSource(QStringLiteral("translation"), trimmed);
    gathered += manager.searchActionResults(trimmed);
    gathered += manager.searchDirectPathResults(trimmed);
    gathered += manager.searchRecentActivationResults(trimmed, preferences);
    gathered += referenceSearchIndexedFiles(manager, db, trimmed);
    gathered += referenceFilterAndSortPathResults(manager, shortcuts, q, preferences);
    gathered += referenceFilterAndSortPathResults(manager, apps, q, preferences);
    // Walked folders come before pinned ones, so on a shared path the walked row is the one kept,
    // as PinnedFoldersGiveWayToWalkedRows shows.
    gathered += referenceFilterAndSortPathResults(
        manager, DatabaseManager::mergedUniqueByPath(folders + manager.pinnedFolderResults()), q,
        preferences);
    gathered += manager.matchSource(QStringLiteral("notion"), trimmed);
    // Duplicates are removed before scoring; every row is then scored, sorted for display and cut
    // to the first 20.
    SearchResults rows = deduplicatedSearchResults(gathered);
    for (SearchResult &row : rows)
        row = row.withRelevanceScore(relevanceScore(row, q, preferences));
    sortSearchResultsForDisplay(rows);
    return rows.mid(0, 20);
}

std::string describe(const SearchResults &rows) {
    QStringList lines;
    for (const SearchResult &r : rows) {
        const SearchResultFields &f = r.fields();
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                         .arg(f.id)
                         .arg(f.filename, f.directory)
                         .arg(f.openCount)
                         .arg(f.snippet.value_or(QStringLiteral("<none>")))
                         .arg(f.databaseID.value_or(0))
                         .arg(rawValue(f.kind), f.usageKey.value_or(QStringLiteral("<none>")))
                         .arg(f.isDirectPathMatch)
                         .arg(f.relevanceScore.value_or(-1)));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Prefixes of the generator's frequent words and the shapes people type: digits, two words, accents,
// punctuation (LIKE only), wildcards, a tag, a folder name.
QStringList queries() {
    // Every prefix of the generator's two most frequent words, from one letter up to the whole
    // word.
    QStringList list;
    for (const QString &word : SyntheticHome::frequentWords().mid(0, 2)) {
        for (int length = 1; length <= word.size(); ++length)
            list.append(word.left(length));
    }
    list << QStringLiteral("2021") << QStringLiteral("notes final") << QStringLiteral("Café")
         << QStringLiteral("zürich") << QStringLiteral("q3 20") << QStringLiteral("img_")
         << QStringLiteral(".pdf") << QStringLiteral("%") << QStringLiteral("finance")
         << QStringLiteral("my drive") << QStringLiteral("  Documents ") << QStringLiteral("x");
    return list;
}

// Closes the reference's read-only connection when the test ends; sqlite3_close_v2 does nothing on
// a null handle, as happens when generation fails.
struct GeneratedHome {
    // A folder of its own: the generator writes only into an empty one, and the folders an earlier run
    // in this process left behind stay (only their files go between tests).
    QTemporaryDir folder{test::homePath() + QStringLiteral("/synthetic-XXXXXX")};
    QString home;
    sqlite3 *db = nullptr;
    ~GeneratedHome() { sqlite3_close_v2(db); }
};

// The small home under the test's temporary folder.
void generateSmallHome(GeneratedHome &generated) {
    // ASSERT in this void helper returns only from the helper, which is why the test checks
    // HasFatalFailure after calling it.
    ASSERT_TRUE(generated.folder.isValid()) << generated.folder.errorString().toStdString();
    QString error;
    const auto summary =
        SyntheticHome::generate(generated.folder.path(), SyntheticHomeSize::small(), 7, &error);
    ASSERT_TRUE(summary.has_value()) << error.toStdString();
    generated.home = summary->homePath;
    // Opened read-only, so the reference cannot change the index the manager reads.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(SyntheticHome::databasePath(generated.home)).constData(),
                              &generated.db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
}

// One generated home for the index and the whole road; regenerating costs seconds per test.
TEST(SearchRoadEquivalence, GeneratedHomeAnswersAsTheStraightforwardRoad) {
    GeneratedHome generated;
    generateSmallHome(generated);
    if (HasFatalFailure())
        return;
    test::ManagerFixture fixture;
    DatabaseManagerConfiguration c = fixture.configuration();
    c.homePath = generated.home;
    c.databasePath = SyntheticHome::databasePath(generated.home);
    c.appSearchRoots = SyntheticHome::appSearchRoots(generated.home);
    c.folderSearchRoots = {generated.home};
    c.shortcutSearchRoots = SyntheticHome::shortcutSearchRoots(generated.home);
    // One pinned folder that the walk finds too, one it never reaches (below an excluded folder).
    QString hiddenPinned;
    // The first node_modules folder found, if any, is pinned. node_modules is an excluded name, so
    // the walk never reaches it and only the pinned list can supply it.
    QDirIterator it(generated.home, {QStringLiteral("node_modules")}, QDir::Dirs,
                    QDirIterator::Subdirectories);
    if (it.hasNext())
        hiddenPinned = it.next();
    c.pinnedFolderPaths = {generated.home + QStringLiteral("/Documents"), hiddenPinned};
    auto manager = fixture.makeManager(c);
    manager->refreshSourceCachesNow();

    // The reference lists come from the same roots, depths and exclusions, walked on their own
    // instead of taken from the manager.
    const SearchResults apps = discoverAppBundles(c.appSearchRoots);
    const SearchResults folders =
        discoverFolders(c.folderSearchRoots, folderSearchMaxDepth, excludedFolderNames);
    const SearchResults shortcuts = discoverShortcuts(c.shortcutSearchRoots, shortcutSearchMaxDepth,
                                                      excludedFolderNames, manager->shortcutFileExtensions());
    // These floors make the cap of 80 and the ordering matter for short queries.
    ASSERT_GT(folders.size(), 1000);
    ASSERT_GT(shortcuts.size(), 100);
    SearchRankingSettingsStore store(*fixture.defaults);
    // Learned counts and recent rows, for walked rows of every kind and for index rows.
    for (const SearchResults *list : {&apps, &folders, &shortcuts}) {
        for (qsizetype i = 0; i < list->size(); i += 97)
            manager->recordActivation(list->at(i));
    }
    for (const SearchResult &row : manager->searchIndexedFiles(QStringLiteral("document")).mid(0, 30))
        manager->recordActivation(row);

    // The preferences are reloaded on each call so that changed rules reach both roads.
    // searchFresh keeps a cached answer from standing in for the full road.
    const auto compareAll = [&](const char *when) {
        const SearchRankingPreferences preferences = store.load();
        for (const QString &query : queries()) {
            SCOPED_TRACE(std::string(when) + ", query \"" + query.toStdString() + "\"");
            const QString trimmed = StringUtils::trimmedWhitespace(query);
            EXPECT_EQ(describe(manager->searchIndexedFiles(trimmed)),
                      describe(referenceSearchIndexedFiles(*manager, generated.db, trimmed)));
            const QString q = trimmed.toLower();
            for (const SearchResults *list : {&shortcuts, &apps, &folders})
                EXPECT_EQ(describe(manager->filterAndSortPathResults(*list, q, preferences)),
                          describe(referenceFilterAndSortPathResults(*manager, *list, q, preferences)));
            EXPECT_EQ(describe(manager->searchFresh(query)),
                      describe(referenceSearch(*manager, generated.db, shortcuts, apps, folders, query,
                                               preferences)));
        }
    };
    compareAll("default ranking rules");
    // Other suffixes strip other basenames: the keys made at crawl time follow the new list.
    store.save({{.id = QUuid::createUuid(), .suffix = QStringLiteral(" final.pdf"), .boost = 40},
                {.id = QUuid::createUuid(), .suffix = QStringLiteral("ment"), .boost = -10}});
    compareAll("changed ranking rules");
}

// Rows a crawl never makes: repeated paths, names that are only a suffix, two extensions, letters
// whose lowercase form differs in length, and an identical pair the sort must keep in order.
TEST(SearchRoadEquivalence, OddWalkedRowsFilterAndSortAsBefore) {
    test::ManagerFixture fixture;
    auto manager = fixture.makeManager();
    const auto row = [](const QString &directory, const QString &name, qint64 openCount = 0) {
        return SearchResult({.id = stableNegativeID(directory + name),
                             .filename = name,
                             .directory = directory,
                             .openCount = openCount,
                             .kind = SearchResultKind::file});
    };
    // A path repeated in different letter case; a name that is only a suffix; two extensions; "İ",
    // whose lowercase form is two code units; an identical pair; an empty folder; and a folder
    // with a trailing slash.
    const SearchResults rows = {
        row("/a", "Report.pdf"),       row("/A", "report.PDF"),      row("/b", ".url"),
        row("/b", "report.tar.gz", 3), row("/c", "İstanbul report"), row("/c", "REPORT"),
        row("/d", "report"),           row("/d", "report"),          row("/e", "Ärger report.url"),
        row("/e", "rêport"),           row("", "report.webloc", 2),  row("/f/", "x.report"),
    };
    const SearchRankingPreferences preferences = SearchRankingSettingsStore(*fixture.defaults).load();
    // "i̇" is the lowercase form of "İ", and "t.g" matches "report.tar.gz" only across the
    // stripped extension, in the full name but not in the basename.
    for (const QString &q : {QStringLiteral("report"), QStringLiteral("r"), QStringLiteral(".url"),
                             QStringLiteral("rep"), QStringLiteral("i̇"), QStringLiteral("t.g")}) {
        SCOPED_TRACE(q.toStdString());
        EXPECT_EQ(describe(manager->filterAndSortPathResults(rows, q, preferences)),
                  describe(referenceFilterAndSortPathResults(*manager, rows, q, preferences)));
    }
}

// In the C locale (the tests') and in a real one, whose collator hands out sort keys.
TEST(SearchRoadEquivalence, CollationKeysOrderNamesAsTheLocalizedComparison) {
    // Case variants, accents, digits compared as text, CJK, the empty name, punctuation, a
    // titlecase digraph, and "straße" against "STRASSE".
    const QStringList names = {"apple",    "Apple",    "APPLE",  "äpple",      "Banana", "banana2",
                               "banana10", "_notes",   "Notes",  "notes",      "Ölfeld", "zebra",
                               "Zürich",   "東京",     "",       "2021",       "10",     "a b",
                               "a-b",      "ab",       "ǅemal",  "Report.pdf", "report", "REPORT",
                               "İstanbul", "istanbul", "straße", "STRASSE"};
    // Keys are built with no suffix list, and each ordered pair, including a name against itself,
    // is compared both ways.
    const auto check = [&names] {
        const auto keyOf = [](const QString &name) {
            return WalkedRowSearchKeys::keyOf(SearchResult({.filename = name}), {});
        };
        for (const QString &a : names) {
            const WalkedRowSearchKeys::Key aKey = keyOf(a);
            for (const QString &b : names) {
                const WalkedRowSearchKeys::Key bKey = keyOf(b);
                const int expected = StringUtils::localizedCaseInsensitiveCompare(a, b);
                const int actual = WalkedRowSearchKeys::compareFilenames(a, aKey, b, bKey);
                // Only the signs must agree; the two comparisons need not return the same values.
                EXPECT_EQ((expected > 0) - (expected < 0), (actual > 0) - (actual < 0))
                    << a.toStdString() << " vs " << b.toStdString() << " in "
                    << QLocale().name().toStdString();
            }
        }
    };
    check();
    // Both collators are made per thread with the locale of the moment.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::thread german(check);
    german.join();
    // The C locale is restored so that later tests in the process keep the ordering they expect.
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace orvex
