// The outside indexer is another process that owns the index database: it rebuilds the file and renames
// the new one over the old, writes large transactions, runs in WAL mode and may be killed at any moment.
// Whatever the launcher searches and counts meanwhile, the indexer's commits succeed and its file stays
// whole: the launcher rolls back, deletes and pins none of its files.
#include "fixtures/IndexDatabaseFixture.h"
#include "fixtures/IndexerProcess.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

namespace orvex {
namespace {

using namespace std::chrono_literals;

// One running orvex_index_writer: a connection of another process.
class Indexer : public test::IndexerProcess {
public:
    Indexer() : IndexerProcess(QStringLiteral(ORVEX_INDEX_WRITER)) {}
};

// What a fresh indexer process finds when it opens the file (rolling back what a dead one left).
std::string integrityOf(const QString &path) {
    Indexer checker;
    const std::string opened = checker.run(QStringLiteral("open ") + path);
    if (opened != "ok")
        return opened;
    return checker.run(QStringLiteral("value PRAGMA integrity_check"));
}

std::string valueIn(const QString &path, const QString &sql) {
    Indexer reader;
    const std::string opened = reader.run(QStringLiteral("open ") + path);
    return opened == "ok" ? reader.run(QStringLiteral("value ") + sql) : opened;
}

const QString reportsFolder = QStringLiteral("/docs/a folder with a long enough name to fill pages");

QList<test::IndexedFile> reports(const QString &name, qint64 firstID, qint64 count) {
    QList<test::IndexedFile> files;
    for (qint64 id = firstID; id < firstID + count; ++id)
        files.append({.id = id,
                      .filename = QStringLiteral("%1 report %2.txt").arg(name).arg(id),
                      .directory = reportsFolder});
    return files;
}

// The index's ids among the rows, sorted, as "1,2,3".
std::string indexIDs(const SearchResults &rows) {
    QList<qint64> ids;
    for (const SearchResult &row : rows)
        if (row.databaseID())
            ids.append(*row.databaseID());
    std::sort(ids.begin(), ids.end());
    QStringList parts;
    for (const qint64 id : ids)
        parts.append(QString::number(id));
    return parts.join(QLatin1Char(',')).toStdString();
}

std::string idRange(qint64 first, qint64 last) {
    QStringList parts;
    for (qint64 id = first; id <= last; ++id)
        parts.append(QString::number(id));
    return parts.join(QLatin1Char(',')).toStdString();
}

class IndexBesideItsIndexerTest : public ::testing::Test, public test::IndexDatabaseFixture {
protected:
    const QString path = test::indexDatabasePath();
    const QString journal = path + QStringLiteral("-journal");

    DatabaseManagerConfiguration quickToGiveUp() const {
        auto c = configuration();
        c.indexDatabaseBusyTimeoutMilliseconds = 20;
        c.indexWriteBusyTimeoutMilliseconds = 20;
        c.indexWriteAttempts = 2;
        return c;
    }
    // The indexer's rebuild: a new file beside the old one, renamed over it.
    void renameInRebuilt(const QList<test::IndexedFile> &files, const QString &journalMode = {}) {
        const QString rebuilt = path + QStringLiteral(".rebuilt");
        {
            test::IndexDatabaseBuilder next(rebuilt);
            ASSERT_TRUE(next.addFiles(files)) << next.errorMessage().toStdString();
            if (!journalMode.isEmpty()) {
                ASSERT_TRUE(next.execute(QStringLiteral("PRAGMA journal_mode = ") + journalMode));
            }
        }
        ASSERT_EQ(std::rename(QFile::encodeName(rebuilt).constData(), QFile::encodeName(path).constData()),
                  0);
    }
    // A transaction too large for the indexer's page cache: its journal is written and pages of the
    // file already hold half of it. The indexer waits for a lock the launcher holds. `change` rewrites
    // every row (by default each file's name).
    void beginSpilledTransaction(Indexer &indexer, const QString &change = QStringLiteral(
                                                       "UPDATE files SET filename = filename || ' v2'")) {
        ASSERT_EQ(indexer.run(QStringLiteral("open ") + path), "ok");
        ASSERT_EQ(indexer.run(QStringLiteral("exec PRAGMA busy_timeout = %1; PRAGMA cache_size = 10; BEGIN; ")
                                  .arg(20000 * test::slowdown) +
                              change),
                  "ok");
        ASSERT_GT(QFileInfo(journal).size(), 0);
    }
};

// The indexer renames a rebuilt file over the one the launcher read, and writes a transaction in it
// large enough to spill its cache. The launcher's searches and an open-count write meanwhile must leave
// that transaction's journal alone: the commit succeeds, and an indexer killed before it leaves a file
// that its next start recovers whole, without a row of the unfinished transaction.
TEST_F(IndexBesideItsIndexerTest, ARenamedInIndexInTheMiddleOfATransactionIsLeftToItsIndexer) {
    const struct {
        const char *name;
        bool commits;
    } cases[] = {{"the indexer commits", true}, {"the indexer is killed before its commit", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        createIndex(reports(QStringLiteral("old"), 1, 50));
        builder.reset();
        auto manager = makeManager(quickToGiveUp());
        ASSERT_EQ(indexIDs(manager->searchIndexedFiles(QStringLiteral("report"))), idRange(1, 50));

        renameInRebuilt(reports(QStringLiteral("new"), 1, 3000));
        Indexer indexer;
        beginSpilledTransaction(indexer);
        {
            // The new file is locked: the launcher may say so, and answers without its rows.
            test::CapturedStdout out;
            manager->searchIndexedFiles(QStringLiteral("report"));
            manager->searchFresh(QStringLiteral("new report"));
            manager->incrementOpenCount(1, QStringLiteral("old report 1.txt"), reportsFolder);
            manager->searchFresh(QStringLiteral("old report"));
        }
        EXPECT_GT(QFileInfo(journal).size(), 0) << "the indexer's journal was removed";

        if (c.commits) {
            EXPECT_EQ(indexer.run(QStringLiteral("exec COMMIT")), "ok");
        } else {
            indexer.kill();
        }
        EXPECT_EQ(integrityOf(path), "value ok");
        EXPECT_EQ(valueIn(path, QStringLiteral("SELECT count(*) FROM files WHERE filename LIKE '% v2'")),
                  c.commits ? "value 3000" : "value 0");
        manager.reset();
    }
}

// The launcher's open-count write waits for the indexer's lock on the file it looked at; meanwhile the
// indexer renames a rebuilt file over it, starts a large transaction there and only then lets go of the
// old file. The write must not take the lock it waited for on the old file, where the new file's journal
// would look abandoned: it follows the file to the new one and counts there.
TEST_F(IndexBesideItsIndexerTest, AnOpenCountWaitingForTheOldFileFollowsTheRenamedInOne) {
    createIndex(reports(QStringLiteral("old"), 1, 50));
    builder.reset();
    auto c = configuration();
    c.indexWriteBusyTimeoutMilliseconds = 20000 * test::slowdown;
    auto manager = makeManager(c);
    ASSERT_EQ(indexIDs(manager->searchIndexedFiles(QStringLiteral("report"))), idRange(1, 50));

    Indexer onTheOldFile;
    ASSERT_EQ(onTheOldFile.run(QStringLiteral("open ") + path), "ok");
    ASSERT_EQ(onTheOldFile.run(QStringLiteral("exec BEGIN EXCLUSIVE")), "ok");
    bool counted = false;
    // The row as the renamed-in file names it, before and after its transaction: the count may reach
    // that file before the transaction begins or after it committed.
    std::thread activation(
        [&] { counted = manager->incrementOpenCount(7, QStringLiteral("new report 7.txt"), reportsFolder); });
    // Once its connection is open on the old file the write waits for the lock there (had it not looked
    // yet, it would find the new file at once, before the transaction that names the row's file anew).
    const bool waiting = test::waitUntil([&] { return test::holdsOpenForWriting(getpid(), path); },
                                         std::chrono::seconds(30 * test::slowdown));
    std::this_thread::sleep_for(300ms);

    renameInRebuilt(reports(QStringLiteral("new"), 1, 3000));
    Indexer onTheNewFile;
    beginSpilledTransaction(onTheNewFile, QStringLiteral("UPDATE files SET indexed_at = indexed_at + 1"));
    ASSERT_EQ(onTheOldFile.run(QStringLiteral("exec ROLLBACK")), "ok");
    ASSERT_EQ(onTheOldFile.run(QStringLiteral("close")), "ok");
    // SQLite's busy wait tries again within 100 ms.
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(QFileInfo(journal).size(), 0) << "the indexer's journal was removed";
    EXPECT_EQ(onTheNewFile.run(QStringLiteral("exec COMMIT")), "ok");
    activation.join();

    ASSERT_TRUE(waiting) << "the count never opened the old file";
    EXPECT_TRUE(counted);
    EXPECT_EQ(integrityOf(path), "value ok");
    EXPECT_EQ(valueIn(path, QStringLiteral("SELECT open_count FROM files WHERE id = 7")), "value 1");
}

// An indexer in WAL mode closes while the launcher is idle, then renames a rebuilt WAL-mode file over
// the old one and opens it. The old file's log must be gone by then: paired with the new file it would
// show the indexer and the launcher the old file's pages. Each document is shown once, from the new file.
TEST_F(IndexBesideItsIndexerTest, AnOldWriteAheadLogIsNeverPairedWithARenamedInIndex) {
    createIndex(reports(QStringLiteral("old"), 1, 50));
    builder.reset();
    auto manager = makeManager(quickToGiveUp());

    Indexer indexer;
    ASSERT_EQ(indexer.run(QStringLiteral("open ") + path), "ok");
    ASSERT_EQ(indexer.run(QStringLiteral("exec PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                                         "UPDATE files SET open_count = 3, filename = 'old ' || filename")),
              "ok");
    ASSERT_EQ(indexIDs(manager->searchIndexedFiles(QStringLiteral("old old report"))), idRange(1, 50));
    ASSERT_EQ(indexer.run(QStringLiteral("close")), "ok");

    renameInRebuilt(reports(QStringLiteral("new"), 101, 50), QStringLiteral("WAL"));
    ASSERT_EQ(indexer.run(QStringLiteral("open ") + path), "ok");
    EXPECT_EQ(indexer.run(QStringLiteral("value SELECT count(*) || ' ' || min(id) || ' ' || sum(open_count) "
                                         "FROM files")),
              "value 50 101 0");
    EXPECT_EQ(indexIDs(manager->searchIndexedFiles(QStringLiteral("report"))), idRange(101, 150));
    EXPECT_EQ(indexIDs(manager->searchFresh(QStringLiteral("new report 12"))), idRange(120, 129));
    EXPECT_EQ(indexer.run(QStringLiteral("exec INSERT INTO files (id, filename, directory) "
                                         "VALUES (151, 'new report 151.txt', '/docs')")),
              "ok");
    EXPECT_EQ(indexIDs(manager->searchIndexedFiles(QStringLiteral("report"))), idRange(101, 151));
    ASSERT_EQ(indexer.run(QStringLiteral("close")), "ok");

    EXPECT_EQ(integrityOf(path), "value ok");
    EXPECT_EQ(valueIn(path, QStringLiteral("SELECT count(*) || ' ' || min(id) FROM files")), "value 51 101");
}

// An indexer killed in the middle of a large transaction leaves its journal for its next start to roll
// back. Searches neither roll it back nor show the half-written rows: they say once that the index
// cannot be read, the other sources answer, and the index is read again once the indexer recovered it.
TEST_F(IndexBesideItsIndexerTest, ATransactionADeadIndexerLeftIsRolledBackByTheIndexerOnly) {
    createIndex(reports(QStringLiteral("new"), 1, 3000));
    builder.reset();
    const QString projects = test::homePath() + QStringLiteral("/Projects report");
    test::makeDirectory(projects);
    auto c = quickToGiveUp();
    c.pinnedFolderPaths = {projects};
    auto manager = makeManager(c);
    ASSERT_FALSE(manager->searchIndexedFiles(QStringLiteral("report 2999")).isEmpty());
    {
        Indexer indexer;
        beginSpilledTransaction(indexer);
        indexer.kill();
    }
    {
        test::CapturedStdout out;
        for (const char *typed : {"rep", "repo", "report"}) {
            const SearchResults rows = manager->searchFresh(QString::fromLatin1(typed));
            EXPECT_EQ(indexIDs(rows), "");
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                    [&](const SearchResult &row) { return row.fullPath() == projects; }));
        }
        const std::string said = out.text();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.rfind("Search query failed: ", 0), 0u) << said;
    }
    EXPECT_GT(QFileInfo(journal).size(), 0) << "the indexer's journal was removed";

    EXPECT_EQ(integrityOf(path), "value ok"); // the indexer starts again and rolls it back
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(indexIDs(manager->searchFresh(QStringLiteral("new report 2999"))), "2999");
}

// The indexer rebuilds its file between the search that found a row and the row's activation: ids then
// name other files. The count lands on the row that was opened, or on none and is said as not counted;
// what the activation keeps in the defaults (the row among the recent ones) is kept either way.
TEST_F(IndexBesideItsIndexerTest, AnOpenedRowsCountLandsOnThatRowOrIsSaidAsNotCounted) {
    // A shortcut file: the activation keeps it among the recent rows, under its address.
    const QString agenda = QStringLiteral("kestrel-agenda-00037.url");
    const QString minutes = QStringLiteral("kestrel-minutes-00112.pdf");
    const QString docs = test::homePath() + QStringLiteral("/docs");
    test::writeFile(docs + QLatin1Char('/') + agenda, "URL=https://agenda.example/37\n");
    const std::string noSuchRow = "Failed to increment open count: the index holds no row "
                                  "\u201ckestrel-agenda-00037.url\u201d in \u201c" +
                                  docs.toStdString() + "\u201d with id 38 (it changed since the search)\n";
    const struct {
        const char *name;
        QList<test::IndexedFile> rebuilt; // empty: the index is removed
        std::string said;
        std::string countsAfter; // the file at the path afterwards, by id
    } cases[] = {
        {"another file took the row's id",
         {{.id = 38, .filename = minutes, .directory = docs},
          {.id = 41, .filename = agenda, .directory = docs}},
         noSuchRow,
         "value kestrel-minutes-00112.pdf:0,kestrel-agenda-00037.url:0"},
        {"the file left the index",
         {{.id = 38, .filename = minutes, .directory = docs}},
         noSuchRow,
         "value kestrel-minutes-00112.pdf:0"},
        {"the same file kept its id",
         {{.id = 38, .filename = agenda, .directory = docs},
          {.id = 39, .filename = minutes, .directory = docs}},
         "",
         "value kestrel-agenda-00037.url:1,kestrel-minutes-00112.pdf:0"},
        {"the index was removed",
         {},
         "Failed to increment open count: there is no index at \u201c" + path.toStdString() + "\u201d\n",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        createIndex({{.id = 37, .filename = minutes, .directory = docs},
                     {.id = 38, .filename = agenda, .directory = docs}});
        builder.reset();
        auto conf = quickToGiveUp();
        conf.recentActivationsEnabled = true;
        auto manager = makeManager(conf);
        const SearchResults rows = manager->searchIndexedFiles(QStringLiteral("kestrel-agenda"));
        ASSERT_EQ(rows.size(), 1);
        ASSERT_EQ(rows.front().databaseID(), 38);

        Indexer indexer;
        if (c.rebuilt.isEmpty()) {
            ASSERT_TRUE(QFile::remove(path));
        } else {
            ASSERT_EQ(indexer.rebuildAndRenameIn(path, c.rebuilt), "ok");
        }
        test::CapturedStdout out;
        EXPECT_EQ(manager->recordActivation(rows.front()), c.said.empty());
        EXPECT_EQ(out.text(), c.said);
        if (!c.rebuilt.isEmpty()) {
            EXPECT_EQ(valueIn(path, QStringLiteral("SELECT group_concat(filename || ':' || open_count) FROM "
                                                   "(SELECT * FROM files ORDER BY id)")),
                      c.countsAfter);
        }
        const auto recent = defaults->dataValue(QStringLiteral("launcherPathOpenCounts.recentActivations"));
        EXPECT_TRUE(recent && recent->contains("agenda.example/37")) << "the activation was not kept";
        manager.reset();
        defaults = std::make_unique<UserDefaults>();
    }
}

} // namespace
} // namespace orvex
