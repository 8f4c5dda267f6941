// The outside index as a source on its own, without a manager: the statements of each search are stopped
// by a newer search's generation and by nothing else, and every answer says whether it is the index's
// whole answer, which is what lets the pipeline cache it.
#include "search/IndexedFilesSource.h"
#include "fixtures/IndexDatabaseBuilder.h"
#include "fixtures/IndexDatabaseFixture.h"
#include "fixtures/ResultNames.h"
#include "search/SearchContext.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace orvex {
namespace {

using namespace std::chrono_literals;

// An index of one file, named and holding "plan".
QString makePlanIndex() {
    const QString path = test::homePath() + QStringLiteral("/plan-index.db");
    test::IndexDatabaseBuilder index(path);
    EXPECT_TRUE(index.addFiles({{.id = 1,
                                 .filename = QStringLiteral("plan.txt"),
                                 .directory = QStringLiteral("/docs"),
                                 .content = QStringLiteral("the plan")}}))
        << index.errorMessage().toStdString();
    return path;
}

// The indexer holding its exclusive lock, which keeps every reader out until it lets go.
class LockingIndexer {
public:
    explicit LockingIndexer(const QString &path) {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~LockingIndexer() { letGo(); }
    LockingIndexer(const LockingIndexer &) = delete;
    LockingIndexer &operator=(const LockingIndexer &) = delete;

    void letGo() {
        if (!db_)
            return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }

private:
    sqlite3 *db_ = nullptr;
};

// Two searches wait for the indexer's lock; the newer one's generation stops only the older one's
// statements: the older answers nothing at once and says nothing, the newer reads on once the lock is
// gone and answers in full.
TEST(IndexedFilesSource, ANewerSearchStopsTheOlderOnesStatementsAndNoneOfItsOwn) {
    const QString path = makePlanIndex();
    const IndexedFilesSource source({.path = path,
                                     .busyTimeoutMilliseconds = int(std::chrono::milliseconds(10min).count()),
                                     .searchDeadline = 10min});
    LockingIndexer indexer(path);
    test::CapturedStdout out;

    std::atomic<quint64> current{1};
    const SearchContext older(QStringLiteral("plan"), {.generation = 1, .currentGeneration = &current});
    auto olderAnswer = std::async(std::launch::async, [&] { return source.search(older); });
    std::this_thread::sleep_for(200ms); // its statements now wait for the lock
    current = 2;
    const SearchContext newer(QStringLiteral("plan"), {.generation = 2, .currentGeneration = &current});
    auto newerAnswer = std::async(std::launch::async, [&] { return source.search(newer); });
    std::this_thread::sleep_for(200ms);
    source.stopSearchesBefore(2);

    ASSERT_EQ(olderAnswer.wait_for(30s), std::future_status::ready) << "the older search still waits";
    EXPECT_TRUE(olderAnswer.get().rows.isEmpty());
    EXPECT_EQ(newerAnswer.wait_for(300ms), std::future_status::timeout) << "the newer search was stopped";
    indexer.letGo();
    ASSERT_EQ(newerAnswer.wait_for(30s * test::slowdown), std::future_status::ready);
    const IndexedFilesSource::Answer answer = newerAnswer.get();
    EXPECT_EQ(test::filenames(answer.rows), QStringList({QStringLiteral("plan.txt")}));
    EXPECT_TRUE(answer.complete);
    EXPECT_EQ(out.text(), "");
}

// Whether an answer is the index's whole one, and what is said about it: the same trouble is said once
// over two searches.
TEST(IndexedFilesSource, AnAnswerSaysWhetherItIsTheWholeOne) {
    struct Case {
        const char *name;
        QString query;
        bool locked;
        int busyTimeoutMilliseconds;
        std::chrono::milliseconds deadline;
        QStringList rows;
        bool complete;
        std::string said;
    };
    const QStringList plan = {QStringLiteral("plan.txt")};
    const Case cases[] = {
        {"names and text read in full", QStringLiteral("plan"), false, 50, 30s, plan, true, ""},
        // Only the name statement runs for a text with no full-text form: that is its whole answer.
        {"names alone for a text with no full-text form", QStringLiteral("plan."), false, 50, 30s, plan, true,
         ""},
        {"a lock held past the busy time-out",
         QStringLiteral("plan"),
         true,
         20,
         30s,
         {},
         false,
         "Search query failed: database is locked\n"},
        {"the deadline passed while waiting for the lock",
         QStringLiteral("plan"),
         true,
         600000,
         300ms,
         {},
         false,
         "Search query stopped after 300 ms: the index contributes the rows it read by then\n"},
    };
    const QString path = makePlanIndex();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const IndexedFilesSource source({.path = path,
                                         .busyTimeoutMilliseconds = c.busyTimeoutMilliseconds,
                                         .searchDeadline = c.deadline});
        std::optional<LockingIndexer> indexer;
        if (c.locked)
            indexer.emplace(path);
        test::CapturedStdout out;
        for (int search = 1; search <= 2; ++search) {
            const IndexedFilesSource::Answer answer = source.search(SearchContext(c.query));
            EXPECT_EQ(test::filenames(answer.rows), c.rows) << "search " << search;
            EXPECT_EQ(answer.complete, c.complete) << "search " << search;
        }
        EXPECT_EQ(out.text(), c.said);
    }
}

} // namespace
} // namespace orvex
