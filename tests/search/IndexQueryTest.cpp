// The index's statements run on threads of their own, a bounded number at once in the process. A
// search at the bound waits for a slot instead of answering without the index: a query that was just
// stopped frees its slot a moment later, once its thread next checks.
#include "search/IndexQuery.h"
#include "fixtures/IndexDatabaseBuilder.h"
#include "fixtures/IndexerProcess.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace orvex {
namespace {

using namespace std::chrono_literals;

// A statement that never ends by itself; only the progress handler's check stops it.
IndexQuery::Statements endlessStatements() {
    return {.likeSql = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                       "SELECT count(*) FROM n",
            .ftsSql = {},
            .likePattern = QStringLiteral("%"),
            .ftsQuery = std::nullopt};
}

std::shared_ptr<IndexConnector> openEmptyIndex() {
    const QByteArray path = QFile::encodeName(test::homePath() + QStringLiteral("/index.db"));
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(db);
    QString error;
    auto connector = IndexConnector::open(path, true, 50, &error);
    EXPECT_TRUE(connector) << error.toStdString();
    return connector;
}

TEST(IndexQuery, AQueryAtTheBoundWaitsForAStoppedOneToFreeItsSlot) {
    const auto connector = openEmptyIndex();
    ASSERT_TRUE(connector);
    // Slots of its own: those of the process may still be held by statements that earlier tests
    // stalled on purpose, for minutes.
    const auto slots = std::make_shared<IndexQuerySlots>(IndexQuery::maxRunning);
    const auto start = [&](std::chrono::steady_clock::time_point deadline) {
        return IndexQuery::start(connector, endlessStatements(), deadline, slots);
    };
    const auto farDeadline = [] { return std::chrono::steady_clock::now() + 60s; };
    std::vector<std::shared_ptr<IndexQuery>> running;
    for (int i = 0; i < IndexQuery::maxRunning; ++i) {
        running.push_back(start(farDeadline()));
        ASSERT_TRUE(running.back());
    }

    auto next = std::async(std::launch::async, [&] { return start(farDeadline()); });
    EXPECT_EQ(next.wait_for(100ms), std::future_status::timeout) << "every slot is taken";
    running.front()->stop();
    ASSERT_EQ(next.wait_for(30s), std::future_status::ready);
    const std::shared_ptr<IndexQuery> started = next.get();
    EXPECT_TRUE(started);
    if (started)
        running.push_back(started);

    // With every slot still taken at its deadline, the index is not asked.
    EXPECT_FALSE(start(std::chrono::steady_clock::now() + 50ms));

    for (const auto &query : running) {
        query->stop();
        EXPECT_TRUE(query->wait().stopped);
    }
}

// The outside indexer asks for its write lock while the name statement reads (rollback-journal mode):
// the lock is granted as soon as that statement ends, and the full-text statement then meets it while
// setting up its table. That failure says the index is locked, as a locked name statement does.
TEST(IndexQuery, TheIndexersLockMetByTheFullTextTablesSetUpIsSaidAsALock) {
    const QString path = test::homePath() + QStringLiteral("/locked-index.db");
    {
        test::IndexDatabaseBuilder index(path);
        ASSERT_TRUE(index.addFiles(
            {{.id = 1, .filename = QStringLiteral("plan.txt"), .content = QStringLiteral("plan")}}))
            << index.errorMessage().toStdString();
    }
    QString error;
    const auto connector = IndexConnector::open(QFile::encodeName(path), true, 50, &error);
    ASSERT_TRUE(connector) << error.toStdString();
    // A name statement that reads the index for a few seconds; the full-text one reads its table.
    IndexQuery::Statements statements{
        .likeSql = "SELECT id, filename, directory, open_count, NULL, 0 FROM files, "
                   "(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5000000) "
                   "SELECT count(*) FROM n) WHERE ?1 IS NOT NULL",
        .ftsSql = "SELECT rowid, NULL, NULL, 0, NULL, 0 FROM files_fts WHERE files_fts MATCH ?2",
        .likePattern = QStringLiteral("%plan%"),
        .ftsQuery = QStringLiteral("\"plan\"*")};
    const auto query =
        IndexQuery::start(connector, std::move(statements), std::chrono::steady_clock::now() + 600s,
                          std::make_shared<IndexQuerySlots>(1));
    ASSERT_TRUE(query);
    std::this_thread::sleep_for(300ms);

    test::IndexerProcess indexer(QStringLiteral(ORVEX_INDEX_WRITER));
    ASSERT_EQ(indexer.run(QStringLiteral("open ") + path), "ok");
    // Waits (holding the lock that keeps new readers out) until the name statement has ended.
    ASSERT_EQ(indexer.run(QStringLiteral("exec PRAGMA busy_timeout = 600000; BEGIN EXCLUSIVE")), "ok");
    const IndexQueryOutcome outcome = query->wait();
    EXPECT_EQ(indexer.run(QStringLiteral("exec COMMIT")), "ok");
    EXPECT_EQ(outcome.likeRows.size(), 1u);
    EXPECT_EQ(outcome.error.value_or(QStringLiteral("<none>")).toStdString(), "database is locked");
}

} // namespace
} // namespace orvex
