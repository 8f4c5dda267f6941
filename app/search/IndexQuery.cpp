#include "search/IndexQuery.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

namespace orvex {

namespace {

QString errorText(sqlite3 *db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// A read-only connection that finds a journal no writer holds fails instead of rolling it back.
bool metJournalWithoutWriter(sqlite3 *db) {
    return sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK;
}

// Whether the database file's header says it is kept in write-ahead-log mode (its read and write
// versions, bytes 18 and 19, are 2).
bool isWriteAheadLogFile(sqlite3 *db) {
    const char *name = sqlite3_db_filename(db, "main");
    QFile file(QString::fromUtf8(name ? name : ""));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.at(18) == 2 && header.at(19) == 2;
}

// Columns are read as the storage type they must have; anything else counts as absent.
qint64 integerColumn(sqlite3_stmt *statement, int column) {
    return sqlite3_column_type(statement, column) == SQLITE_INTEGER ? sqlite3_column_int64(statement, column)
                                                                    : 0;
}

// An open count at the largest integer becomes a REAL after the indexer's "open_count + 1": it is
// still the largest count, not an unreadable one.
qint64 countColumn(sqlite3_stmt *statement, int column) {
    if (sqlite3_column_type(statement, column) != SQLITE_FLOAT)
        return integerColumn(statement, column);
    const double value = sqlite3_column_double(statement, column);
    if (!(value > 0)) // NaN too
        return 0;
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(value);
}

std::optional<QString> textColumn(sqlite3_stmt *statement, int column) {
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

IndexRow readIndexRow(sqlite3_stmt *statement) {
    return IndexRow{.id = integerColumn(statement, 0),
                    .filename = textColumn(statement, 1).value_or(QString()),
                    .directory = textColumn(statement, 2).value_or(QString()),
                    .openCount = countColumn(statement, 3),
                    .snippet = textColumn(statement, 4)};
}

// One prepared statement, finalised when it goes out of scope.
class Statement {
public:
    Statement(sqlite3 *db, const QByteArray &sql) {
        sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool isPrepared() const { return statement_ != nullptr; }
    sqlite3_stmt *get() const { return statement_; }
    void bind(int index, const std::optional<QString> &text) {
        if (!text) {
            sqlite3_bind_null(statement_, index);
            return;
        }
        const QByteArray utf8 = text->toUtf8();
        sqlite3_bind_text64(statement_, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    }

private:
    sqlite3_stmt *statement_ = nullptr;
};

} // namespace

// ---- Connections ----

IndexConnector::IndexConnector(QByteArray nativePath, bool readonly, int busyTimeoutMilliseconds)
    : nativePath_(std::move(nativePath)), readonly_(readonly),
      busyTimeoutMilliseconds_(std::max(0, busyTimeoutMilliseconds)) {}

std::shared_ptr<IndexConnector> IndexConnector::open(const QByteArray &nativePath, bool readonly,
                                                     int busyTimeoutMilliseconds, QString *error) {
    std::shared_ptr<IndexConnector> connector(
        new IndexConnector(nativePath, readonly, busyTimeoutMilliseconds));
    // Opening reads nothing yet: it tells a file that can be opened from one that cannot.
    sqlite3 *first = connector->openConnection(false, error);
    if (!first)
        return nullptr;
    sqlite3_close_v2(first);
    return connector;
}

IndexConnector::~IndexConnector() = default;

sqlite3 *IndexConnector::openConnection(bool forWriting, QString *error) const {
    // Opened by path: on connections a concurrent look has just retired, a search reads the file now at
    // the path, as it would on the new ones. Never SQLITE_OPEN_CREATE: the file belongs to the indexer, and a
    // missing one stays missing.
    const int flags = forWriting && !readonly_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(nativePath_.constData(), &db, flags, nullptr) != SQLITE_OK) {
        if (error)
            *error = db ? errorText(db) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        return nullptr;
    }
    if (!forWriting)
        sqlite3_busy_timeout(db, busyTimeoutMilliseconds_);
    return db;
}

sqlite3 *IndexConnector::openForReading(QString *error) const {
    return openConnection(false, error);
}

sqlite3 *IndexConnector::openForWriting(QString *error) const {
    return openConnection(true, error);
}

bool IndexConnector::fileHasMoved(sqlite3 *db) {
    int moved = 0;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

bool IndexConnector::hasQueryPastItsDeadline() const {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    return std::any_of(runningQueries_.begin(), runningQueries_.end(),
                       [&](const auto &running) { return running.second <= now; });
}

void IndexConnector::queryStarted(const IndexQuery *query, std::chrono::steady_clock::time_point deadline) {
    std::lock_guard lock(mutex_);
    runningQueries_.emplace_back(query, deadline);
}

void IndexConnector::queryEnded(const IndexQuery *query) {
    std::lock_guard lock(mutex_);
    std::erase_if(runningQueries_, [&](const auto &running) { return running.first == query; });
}

// ---- The bound ----

IndexQuerySlots::IndexQuerySlots(int count) : free_(count) {}

const std::shared_ptr<IndexQuerySlots> &IndexQuerySlots::process() {
    static const auto *const slots =
        new std::shared_ptr<IndexQuerySlots>(std::make_shared<IndexQuerySlots>(IndexQuery::maxRunning));
    return *slots;
}

// A search at the limit waits for a slot: a query that was just stopped frees its own at its next
// check, and on a busy machine its thread may not have run yet.
bool IndexQuerySlots::take(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_until(lock, deadline, [this] { return free_ > 0; }))
        return false;
    --free_;
    return true;
}

void IndexQuerySlots::release() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    freed_.notify_all();
}

// ---- One search's statements ----

IndexQuery::IndexQuery(Statements statements, std::chrono::steady_clock::time_point deadline)
    : statements_(std::move(statements)), deadline_(deadline) {}

IndexQuery::~IndexQuery() = default;

std::shared_ptr<IndexQuery> IndexQuery::start(std::shared_ptr<IndexConnector> connector,
                                              Statements statements,
                                              std::chrono::steady_clock::time_point deadline,
                                              std::shared_ptr<IndexQuerySlots> slots) {
    if (!connector || !slots)
        return nullptr;
    // Stalled queries each keep a thread busy until they end; past the limit the index is asked only
    // once one ends before the deadline.
    if (!slots->take(deadline))
        return nullptr;
    auto query = std::make_shared<IndexQuery>(std::move(statements), deadline);
    connector->queryStarted(query.get(), deadline);
    try {
        // Detached: a stalled statement must hold up neither the search nor the manager's shutdown.
        // The thread owns what it uses (the query, the connector and the slots), so it may outlive them
        // all.
        std::thread([query, connector, slots] {
            QString error;
            const StepEnd end = query->run(*connector, error);
            // The connection and the slot are given back before the search learns of the end, so that
            // the next search finds them free.
            connector->queryEnded(query.get());
            slots->release();
            query->finish(end, error);
        }).detach();
    } catch (const std::system_error &) {
        connector->queryEnded(query.get());
        slots->release();
        return nullptr;
    }
    return query;
}

IndexQuery::StepEnd IndexQuery::run(const IndexConnector &connector, QString &error) {
    sqlite3 *db = connector.openForReading(&error);
    if (!db)
        return StepEnd::failed;
    sqlite3_progress_handler(db, 1000, &IndexQuery::progressHandler, this);
    const Statements &s = statements_;
    StepEnd end = StepEnd::done;
    if (s.likePattern)
        end = stepStatement(db, s.likeSql, {s.likePattern, s.likePattern, s.likePattern, s.likePattern},
                            false, error);
    if (end == StepEnd::done && s.ftsQuery)
        end = stepStatement(db, s.ftsSql, {s.likePattern, *s.ftsQuery}, true, error);
    sqlite3_close_v2(db);
    return end;
}

IndexQuery::StepEnd IndexQuery::stepStatement(sqlite3 *db, const QByteArray &sql,
                                              const std::vector<std::optional<QString>> &bindings, bool fts,
                                              QString &error) {
    Statement statement(db, sql);
    if (!statement.isPrepared())
        return failed(db, error);
    for (size_t i = 0; i < bindings.size(); ++i)
        statement.bind(static_cast<int>(i) + 1, bindings[i]);
    for (;;) {
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE)
            return StepEnd::done;
        if (rc != SQLITE_ROW) {
            // Interrupted by the progress handler: stopped or past the deadline, not a failure.
            if (rc == SQLITE_INTERRUPT && (stopRequested_.load() || pastDeadline()))
                return StepEnd::interrupted;
            return failed(db, error);
        }
        IndexRow row = readIndexRow(statement.get());
        std::lock_guard lock(mutex_);
        if (taken_)
            return StepEnd::interrupted; // nobody waits for the rows any more
        (fts ? outcome_.ftsRows : outcome_.likeRows).push_back(std::move(row));
    }
}

IndexQuery::StepEnd IndexQuery::failed(sqlite3 *db, QString &error) {
    if (metJournalWithoutWriter(db)) {
        error = QStringLiteral("its indexer left a transaction unfinished (the indexer rolls it back when it "
                               "opens the index again)");
    } else if (const int primary = sqlite3_errcode(db) & 0xff;
               (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) && isWriteAheadLogFile(db)) {
        // Its readers make a shared-memory file beside it (or write its log back), which read-only
        // storage or a folder the launcher may not write refuses.
        error = QStringLiteral("the index is kept in write-ahead-log mode, which cannot be read where its "
                               "folder cannot be written (") +
                errorText(db) + QLatin1Char(')');
    } else if ((sqlite3_errcode(db) & 0xff) == SQLITE_BUSY) {
        // Also where the full-text table's set-up met the lock and SQLite names only the table.
        error = QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY));
    } else {
        error = errorText(db);
    }
    return StepEnd::failed;
}

bool IndexQuery::pastDeadline() const {
    return std::chrono::steady_clock::now() >= deadline_;
}

int IndexQuery::progressHandler(void *query) {
    const auto *self = static_cast<const IndexQuery *>(query);
    return self->stopRequested_.load(std::memory_order_relaxed) || self->pastDeadline() ? 1 : 0;
}

void IndexQuery::finish(StepEnd end, const QString &error) {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        if (!taken_) {
            if (end == StepEnd::failed) {
                outcome_.error = error;
            } else if (end == StepEnd::interrupted) {
                outcome_.stopped = stopRequested_.load();
                outcome_.deadlinePassed = !outcome_.stopped;
            }
        }
    }
    changed_.notify_all();
}

IndexQueryOutcome IndexQuery::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline_, [this] { return ended_ || stopRequested_.load(); });
    IndexQueryOutcome answer = std::move(outcome_);
    if (!ended_) {
        answer.stopped = stopRequested_.load();
        answer.deadlinePassed = !answer.stopped;
    }
    taken_ = true;
    // Whatever still runs stops at its next check.
    stopRequested_.store(true);
    return answer;
}

void IndexQuery::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_.store(true);
    }
    changed_.notify_all();
}

} // namespace orvex
