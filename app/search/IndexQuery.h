#pragma once

// The index's search statements, run on a thread and a connection of their own. FTS5's snippet() over
// a document that repeats the query word tens of thousands of times runs for minutes inside one
// SQLite step, where neither the progress handler nor sqlite3_interrupt() reach it: the search waits
// for its statements only up to a deadline, holding none of the manager's locks, and goes on with the
// rows read by then while a stalled statement finishes on its own.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

namespace orvex {

class IndexQuery;

// One row of either statement, its columns read by storage type.
struct IndexRow {
    qint64 id = 0;
    QString filename;
    QString directory;
    qint64 openCount = 0;
    std::optional<QString> snippet;
};

// Opens connections to one index file, which belongs to the outside indexer, one for each use, and
// knows which queries run on them. Searches read it on read-only connections: one that meets a journal
// nobody holds (its indexer died, or the file was renamed over this one's) fails with
// SQLITE_READONLY_ROLLBACK instead of rolling that journal back. A connection lives only as long as its
// search: an idle one would keep the indexer's write-ahead log alive after the indexer closed, to be
// paired later with a new file renamed in at the path. Opening one per search costs about a tenth of a
// millisecond (bench/README.md). Thread-safe; statements that outlive their source keep it alive.
class IndexConnector {
public:
    // Checks that the file can be opened (never creating it): nothing, and the error in `error`, when
    // it cannot. `readonly`: openForWriting() gives a read-only connection too.
    static std::shared_ptr<IndexConnector> open(const QByteArray &nativePath, bool readonly,
                                                int busyTimeoutMilliseconds, QString *error);
    ~IndexConnector();
    IndexConnector(const IndexConnector &) = delete;
    IndexConnector &operator=(const IndexConnector &) = delete;

    // A new read-only connection with the connector's busy time-out, on the file now at the path; null
    // (and `error`) when none can be opened. Closed with sqlite3_close_v2().
    sqlite3 *openForReading(QString *error) const;
    // A read-write connection for the open-count write, without a busy handler; null (and `error`)
    // when none can be opened.
    sqlite3 *openForWriting(QString *error) const;
    // Whether the file a connection opened is no longer the one at its path (renamed over or removed).
    static bool fileHasMoved(sqlite3 *db);

    int busyTimeoutMilliseconds() const { return busyTimeoutMilliseconds_; }

    // Whether a query on these connections still runs past its deadline: then it is stalled inside
    // one step (see above), and a new full-text statement would most likely stall on the same document.
    bool hasQueryPastItsDeadline() const;

private:
    friend class IndexQuery;
    void queryStarted(const IndexQuery *query, std::chrono::steady_clock::time_point deadline);
    void queryEnded(const IndexQuery *query);

    IndexConnector(QByteArray nativePath, bool readonly, int busyTimeoutMilliseconds);
    sqlite3 *openConnection(bool forWriting, QString *error) const;

    const QByteArray nativePath_;
    const bool readonly_;
    const int busyTimeoutMilliseconds_;
    mutable std::mutex mutex_;
    std::vector<std::pair<const IndexQuery *, std::chrono::steady_clock::time_point>> runningQueries_;
};

// What the statements of one index search read.
struct IndexQueryOutcome {
    std::vector<IndexRow> likeRows;
    std::vector<IndexRow> ftsRows;
    // A statement failed: the rows do not count. Its text is SQLite's message.
    std::optional<QString> error;
    // The deadline passed before both statements ended: the rows are those read by then.
    bool deadlinePassed = false;
    // The full-text statement was left out because an earlier one was stalled.
    bool fullTextSkipped = false;
    // stop() was called: the rows are what was read until then.
    bool stopped = false;
};

// A bound on the queries that run at once; a stalled one holds its slot until it ends. Every index of
// the process shares one (process()); a test of the bound brings its own, which no statement stalled by
// an earlier test holds. Thread-safe.
class IndexQuerySlots {
public:
    explicit IndexQuerySlots(int count);
    IndexQuerySlots(const IndexQuerySlots &) = delete;
    IndexQuerySlots &operator=(const IndexQuerySlots &) = delete;

    // IndexQuery::maxRunning slots, never destroyed: statements may still end while the process exits.
    static const std::shared_ptr<IndexQuerySlots> &process();

    // Takes a slot, waiting for one up to the deadline; false when none was free by then.
    bool take(std::chrono::steady_clock::time_point deadline);
    void release();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    int free_; // guarded by mutex_
};

// The two statements of one index search, started at once on a thread of their own.
class IndexQuery {
public:
    struct Statements {
        QByteArray likeSql;
        QByteArray ftsSql;
        // Absent: the LIKE statement does not run, and the full-text one's name test matches nothing.
        std::optional<QString> likePattern;
        std::optional<QString> ftsQuery; // absent: only the LIKE statement runs
    };
    // At most this many queries run at once in the process; a stalled one counts until it ends.
    static constexpr int maxRunning = 6;

    // Starts the statements on a connection of `connector` and a slot of `slots`; nothing when no slot is
    // free by the deadline or no thread can be started.
    static std::shared_ptr<IndexQuery>
    start(std::shared_ptr<IndexConnector> connector, Statements statements,
          std::chrono::steady_clock::time_point deadline,
          std::shared_ptr<IndexQuerySlots> slots = IndexQuerySlots::process());

    // Waits until both statements end, the deadline passes or stop() is called, and answers what was
    // read by then. Statements still running are stopped at their next check; one that cannot be
    // stopped finishes on its own and its rows are dropped. Called once.
    IndexQueryOutcome wait();
    // From any thread: the rows are no longer wanted; wait() returns at once.
    void stop();

    IndexQuery(Statements statements, std::chrono::steady_clock::time_point deadline);
    ~IndexQuery();
    IndexQuery(const IndexQuery &) = delete;
    IndexQuery &operator=(const IndexQuery &) = delete;

private:
    enum class StepEnd { done, failed, interrupted };
    // Steps both statements on a connection of `connector`; `error` holds the failure's message.
    StepEnd run(const IndexConnector &connector, QString &error);
    // Steps one statement, publishing each row as it is read; `error` holds SQLite's message on failure.
    // An absent binding is NULL.
    StepEnd stepStatement(sqlite3 *db, const QByteArray &sql,
                          const std::vector<std::optional<QString>> &bindings, bool fts, QString &error);
    // A statement could not be prepared or stepped: SQLite's message (or ours) in `error`.
    StepEnd failed(sqlite3 *db, QString &error);
    void finish(StepEnd end, const QString &error);
    bool pastDeadline() const;
    static int progressHandler(void *query);

    const Statements statements_;
    const std::chrono::steady_clock::time_point deadline_;
    // Checked by SQLite's progress handler every thousand steps.
    std::atomic<bool> stopRequested_{false};

    std::mutex mutex_;
    std::condition_variable changed_;
    IndexQueryOutcome outcome_; // guarded by mutex_
    bool ended_ = false;        // guarded by mutex_: the statements ended (or failed)
    bool taken_ = false;        // guarded by mutex_: wait() took the rows; later ones are dropped
};

} // namespace orvex
