#include "search/IndexedFilesSource.h"

#include "platform/ConsoleLog.h"
#include "platform/StringUtils.h"
#include "search/IndexDatabase.h"
#include "search/IndexQuery.h"
#include "search/SearchContext.h"

#include <QChar>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

namespace orvex {

namespace {

constexpr int indexStatementRowLimit = 250;

// No file name is longer than 255 bytes and no tag is near this long: a longer query can match neither,
// and its LIKE pattern only costs time (SQLite refuses patterns of more than 50 000 bytes outright).
constexpr qsizetype longestNameQuery = 1024;
// Each word of a full-text phrase loads its whole doclist: thousands of pasted words held a search for
// the whole index deadline, and 64 of the commonest words still take about 180 ms on a home of 100 000
// documents. A phrase of more words is a paste, searched by its first `pastedPhraseWords` words, which
// every document holding the whole text holds too (a run of that many words rarely stands anywhere
// else), at a quarter of the cost.
constexpr qsizetype mostFullTextWords = 64;
constexpr qsizetype pastedPhraseWords = 16;

} // namespace

const QByteArray &IndexedFilesSource::likeStatementText() {
    static const QByteArray text =
        "    SELECT f.id, f.filename, f.directory, f.open_count, NULL as snippet,\n"
        "           (CASE WHEN f.filename LIKE ? THEN 1 ELSE 0 END) as exact_name_match\n"
        "    FROM files f\n"
        "    WHERE f.filename LIKE ? OR f.id IN (SELECT file_id FROM file_tags WHERE tag LIKE ?)\n"
        "    GROUP BY f.id\n"
        "    ORDER BY exact_name_match DESC, (CASE WHEN f.filename LIKE ? THEN f.open_count ELSE 0 END) "
        "DESC, "
        "f.open_count DESC, f.indexed_at DESC\n"
        "    LIMIT " +
        QByteArray::number(indexStatementRowLimit);
    return text;
}

const QByteArray &IndexedFilesSource::fullTextStatementText() {
    static const QByteArray text =
        "    SELECT f.id, f.filename, f.directory, f.open_count,\n"
        "           snippet(files_fts, -1, '<mark>', '</mark>', '...', 24) as snippet,\n"
        "           (CASE WHEN f.filename LIKE ? THEN 1 ELSE 0 END) as exact_name_match\n"
        "    FROM files_fts\n"
        "    JOIN files f ON f.id = files_fts.rowid\n"
        "    WHERE files_fts MATCH ?\n"
        "    ORDER BY exact_name_match DESC, files_fts.rank ASC, f.open_count DESC, f.indexed_at DESC\n"
        "    LIMIT " +
        QByteArray::number(indexStatementRowLimit);
    return text;
}

namespace {

Q_LOGGING_CATEGORY(indexLog, "orvex.index", QtInfoMsg)

void printLine(const QString &line) {
    orvex::printLine(indexLog(), line);
}

bool isAlphanumeric(char32_t c) {
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// SQLite answers "busy" at once, without waiting, where waiting could deadlock two writers; by the
// next try the other one has usually finished.
constexpr std::chrono::milliseconds writeRetryPause{100};

// The open-count write's wait for the indexer's lock. SQLite's own busy wait would take the lock on the
// file this connection opened however long it waited; if the indexer meanwhile renamed a new file over
// it, began writing there and then let go of the old one, that lock is free and the new file's journal
// (same name) looks abandoned to this connection, which would roll it back into the old file and delete
// it. So each pause ends with a look whether the file is still the one at the path.
struct WriteBusyWait {
    sqlite3 *db = nullptr;
    std::chrono::steady_clock::time_point giveUpAt;
    bool fileMoved = false;

    static int handler(void *context, int tries) {
        auto *wait = static_cast<WriteBusyWait *>(context);
        const auto now = std::chrono::steady_clock::now();
        if (now >= wait->giveUpAt)
            return 0;
        const std::chrono::milliseconds pause{std::min(1 << std::min(tries, 6), 50)};
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, wait->giveUpAt - now));
        if (IndexConnector::fileHasMoved(wait->db)) {
            wait->fileMoved = true;
            return 0;
        }
        return 1;
    }
};

// Runs the open-count update on a connection; SQLite's result code, with its message in `error`. The
// row is matched by its id and by the name and folder the search read with it (as the search reads
// them: anything but text is empty), since a rebuilt index gives the id to another file. `changed`: how
// many rows it raised.
int updateOpenCount(sqlite3 *db, qint64 id, const QString &filename, const QString &directory, QString &error,
                    int &changed) {
    static const QByteArray sql =
        QByteArrayLiteral("UPDATE files SET open_count = open_count + 1 WHERE id = ?"
                          " AND (CASE WHEN typeof(filename) = 'text' THEN filename ELSE '' END) = ?"
                          " AND (CASE WHEN typeof(directory) = 'text' THEN directory ELSE '' END) = ?");
    sqlite3_stmt *statement = nullptr;
    changed = 0;
    int rc = sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray name = filename.toUtf8();
        const QByteArray folder = directory.toUtf8();
        sqlite3_bind_int64(statement, 1, id);
        sqlite3_bind_text64(statement, 2, name.constData(), static_cast<sqlite3_uint64>(name.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_text64(statement, 3, folder.constData(), static_cast<sqlite3_uint64>(folder.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
    }
    if (rc == SQLITE_DONE)
        changed = sqlite3_changes(db);
    else
        error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return rc;
}

} // namespace

IndexedFilesSource::IndexedFilesSource(Configuration configuration)
    : configuration_(std::move(configuration)),
      database_(std::make_unique<IndexDatabase>(configuration_.path, configuration_.readonly,
                                                configuration_.busyTimeoutMilliseconds)) {
    // Opened now, so that a file that cannot be opened is said at the start (no answer is cached yet).
    if (const auto failure = database_->look().failure)
        sayProblem(QStringLiteral("Failed to open database: ") + *failure);
}

IndexedFilesSource::~IndexedFilesSource() = default;

QString IndexedFilesSource::id() const {
    return QStringLiteral("indexedFiles");
}

std::shared_ptr<IndexConnector> IndexedFilesSource::connector(QString *failure) const {
    const IndexDatabase::Look look = database_->look();
    if (look.failure) {
        sayProblem(QStringLiteral("Failed to open database: ") + *look.failure);
        if (failure)
            *failure = *look.failure;
    }
    // Answers cached from the old file would hide the new one's rows.
    if (look.reopened && configuration_.answersChanged)
        configuration_.answersChanged();
    return look.connector;
}

void IndexedFilesSource::sayProblem(const QString &line) const {
    // A broken, locked or foreign index stays so for many searches: one line until it changes.
    if (database_->isNewProblem(line))
        printLine(line);
}

std::optional<QString> IndexedFilesSource::fullTextQuery(const QString &query) {
    const QString trimmed = StringUtils::trimmedWhitespaceAndNewlines(query);
    if (trimmed.isEmpty())
        return std::nullopt;
    // Letters, marks, digits and blanks cannot leave the quotes, so the text needs no escaping.
    const auto codepoints = trimmed.toUcs4();
    const bool plain = std::all_of(codepoints.begin(), codepoints.end(), [](uint c) {
        return isAlphanumeric(char32_t(c)) || StringUtils::isWhitespace(char32_t(c));
    });
    if (!plain)
        return std::nullopt;
    qsizetype words = 0;
    bool inWord = false;
    qsizetype length = 0;      // in UTF-16 code units, up to the current character
    qsizetype headLength = -1; // of the first pastedPhraseWords words, once the text has more
    for (const uint c : codepoints) {
        const bool blank = StringUtils::isWhitespace(char32_t(c));
        if (!blank && !inWord) {
            ++words;
            if (words == pastedPhraseWords + 1)
                headLength = length;
            if (words > mostFullTextWords) {
                const QString head = StringUtils::trimmedWhitespaceAndNewlines(trimmed.left(headLength));
                return QLatin1Char('"') + head + QStringLiteral("\"*");
            }
        }
        inWord = !blank;
        length += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    return QLatin1Char('"') + trimmed + QStringLiteral("\"*");
}

SearchResults IndexedFilesSource::match(const SourceSnapshot &, const SearchContext &context) const {
    return search(context).rows;
}

IndexedFilesSource::Answer IndexedFilesSource::search(const SearchContext &context) const {
    // A superseded search's statements would be stopped at once: it answers nothing, prints nothing.
    if (context.isSuperseded())
        return {};
    const IndexQueryOutcome outcome = query(context);
    return {.rows = rows(outcome, context),
            .complete = !outcome.deadlinePassed && !outcome.fullTextSkipped && !outcome.error};
}

IndexQueryOutcome IndexedFilesSource::query(const SearchContext &context) const {
    // With no lock held: the look at the file, an opening and the statements.
    std::shared_ptr<IndexConnector> current = connector();
    if (!current)
        return {};
    const auto deadline = std::chrono::steady_clock::now() + configuration_.searchDeadline;
    IndexQueryOutcome outcome = queryOn(current, context, deadline);
    if (outcome.error) {
        // The file may have been replaced or removed between the look and the statements (a new file's
        // journal met, or no file left to open): the file at the path answers, or no index does. The
        // same file: its trouble stands (an indexer that died in a transaction leaves it to roll back).
        std::shared_ptr<IndexConnector> again = connector();
        if (again != current)
            outcome = again ? queryOn(std::move(again), context, deadline) : IndexQueryOutcome{};
    }
    return outcome;
}

IndexQueryOutcome IndexedFilesSource::queryOn(std::shared_ptr<IndexConnector> connector,
                                              const SearchContext &context,
                                              std::chrono::steady_clock::time_point deadline) const {
    const QString &query = context.query();
    const quint64 searchGeneration = context.generation();
    IndexQuery::Statements statements{
        .likeSql = likeStatementText(),
        .ftsSql = fullTextStatementText(),
        .likePattern = query.size() > longestNameQuery
                           ? std::nullopt
                           : std::optional<QString>(QLatin1Char('%') + query.toLower() + QLatin1Char('%')),
        .ftsQuery = fullTextQuery(query),
    };
    if (!statements.likePattern && !statements.ftsQuery)
        return {};
    // While a full-text statement is stalled on some document, another one would most likely stall
    // on it too and keep one more thread busy for minutes: the names and tags still answer.
    const bool skipFullText = statements.ftsQuery && connector->hasQueryPastItsDeadline();
    if (skipFullText)
        statements.ftsQuery.reset();
    const auto running = IndexQuery::start(std::move(connector), std::move(statements), deadline);
    if (!running) {
        IndexQueryOutcome outcome;
        outcome.error = QStringLiteral("earlier index queries are still running");
        return outcome;
    }
    const auto waitFor = [&] {
        IndexQueryOutcome outcome = running->wait();
        outcome.fullTextSkipped = skipFullText;
        if (!outcome.error && !outcome.deadlinePassed && !outcome.stopped && !skipFullText)
            database_->answeredCleanly();
        return outcome;
    };
    if (searchGeneration == 0)
        return waitFor();

    // Registered before the generation is compared, so that a newer search either finds it to stop
    // or has already raised the generation this compares.
    {
        std::lock_guard guard(runningMutex_);
        running_.emplace_back(searchGeneration, running);
    }
    if (context.isSuperseded() || shutDown_.load())
        running->stop();
    IndexQueryOutcome outcome = waitFor();
    std::lock_guard guard(runningMutex_);
    std::erase_if(running_, [&](const auto &entry) { return entry.second == running; });
    return outcome;
}

void IndexedFilesSource::stopSearchesBefore(quint64 generation) const {
    std::lock_guard guard(runningMutex_);
    for (const auto &[searchGeneration, query] : running_)
        if (searchGeneration < generation)
            query->stop();
}

void IndexedFilesSource::shutDown() const {
    shutDown_.store(true);
    // Searches waiting for statements go on at once; the statements end on their own.
    stopSearchesBefore(std::numeric_limits<quint64>::max());
}

void IndexedFilesSource::close() const {
    database_->close();
}

SearchResults IndexedFilesSource::rows(const IndexQueryOutcome &outcome, const SearchContext &context) const {
    // Stopped statements belong to a superseded search (or a shutdown): no rows, nothing printed.
    if (outcome.stopped || context.isSuperseded())
        return {};
    if (outcome.error) {
        sayProblem(QStringLiteral("Search query failed: ") + *outcome.error);
        return {};
    }
    if (outcome.deadlinePassed)
        sayProblem(
            QStringLiteral("Search query stopped after %1 ms: the index contributes the rows it read by then")
                .arg(configuration_.searchDeadline.count()));

    // Name matches in their order, then full-text matches; a file found by both keeps its name
    // match's place and takes the full-text snippet.
    struct Entry {
        const IndexRow *row;
        qint64 position = 0;
    };
    QHash<qint64, Entry> entries;
    qint64 counter = 0;
    for (const IndexRow &row : outcome.likeRows)
        entries.insert(row.id, Entry{.row = &row, .position = counter++});
    for (const IndexRow &row : outcome.ftsRows) {
        auto it = entries.find(row.id);
        if (it == entries.end())
            entries.insert(row.id, Entry{.row = &row, .position = counter++});
        else if (!it->row->snippet)
            it->row = &row;
    }

    std::vector<Entry> ordered;
    ordered.reserve(static_cast<size_t>(entries.size()));
    for (const Entry &entry : std::as_const(entries))
        ordered.push_back(entry);
    std::sort(ordered.begin(), ordered.end(),
              [](const Entry &a, const Entry &b) { return a.position < b.position; });

    SearchResults results;
    results.reserve(static_cast<qsizetype>(ordered.size()));
    for (const Entry &entry : ordered) {
        const IndexRow &row = *entry.row;
        const QString fullPath = joinedPath(row.directory, row.filename);
        const SearchResult result({
            .id = row.id,
            .filename = row.filename,
            .directory = row.directory,
            .openCount = row.openCount,
            .snippet = row.snippet,
            .databaseID = row.id,
            .kind =
                row.filename.endsWith(QLatin1String(".app")) ? SearchResultKind::app : SearchResultKind::file,
            .usageKey =
                configuration_.usageKey ? configuration_.usageKey(fullPath, row.filename) : std::nullopt,
        });
        // The learned count under the row's usage key (or path) wins when it is higher.
        const qint64 count = std::max(row.openCount, context.learnedOpenCount(result, row.openCount));
        results.append(count == row.openCount ? result : result.withOpenCount(count));
    }
    return results;
}

bool IndexedFilesSource::incrementOpenCount(qint64 id, const QString &filename,
                                            const QString &directory) const {
    // The one write the launcher makes in the indexer's file, on a connection of its own opened right
    // after a fresh look at the path, each try: a count written to a replaced (unlinked) file is lost,
    // and a connection on it could take the new file's journal for an abandoned one (see WriteBusyWait).
    // With no lock held: searches, activations and the refresh go on meanwhile.
    QString error;
    const int attempts = std::max(1, configuration_.writeAttempts);
    for (int attempt = 1;; ++attempt) {
        QString failure;
        std::shared_ptr<IndexConnector> current = connector(&failure);
        if (!current) {
            if (!failure.isEmpty())
                error = failure;
            else if (database_->path().isEmpty())
                error = QStringLiteral("there is no index");
            else
                error = QStringLiteral("there is no index at ") + quotedInLine(database_->path());
            break;
        }
        sqlite3 *db = current->openForWriting(&error);
        if (!db)
            break;
        WriteBusyWait wait{
            .db = db,
            .giveUpAt = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(std::max(0, configuration_.writeBusyTimeoutMilliseconds))};
        sqlite3_busy_handler(db, &WriteBusyWait::handler, &wait);
        int rc = SQLITE_BUSY;
        int changed = 0;
        if (IndexConnector::fileHasMoved(db)) // renamed over since it was opened
            wait.fileMoved = true;
        else
            rc = updateOpenCount(db, id, filename, directory, error, changed);
        sqlite3_close_v2(db);
        if (rc == SQLITE_DONE && changed > 0) {
            if (configuration_.answersChanged)
                configuration_.answersChanged();
            return true;
        }
        if (rc == SQLITE_DONE) {
            // Rebuilt since the search, or the file is gone from it: no other file's row is raised.
            error = QStringLiteral("the index holds no row %1 in %2 with id %3 (it changed since the search)")
                        .arg(quotedInLine(filename), quotedInLine(directory))
                        .arg(id);
            break;
        }
        if (wait.fileMoved)
            error = QStringLiteral("the index file was replaced while the count waited for it");
        const int primary = rc & 0xff;
        if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || attempt >= attempts || shutDown_.load())
            break;
        // A replaced file is tried at once; a locked one after a pause.
        if (!wait.fileMoved)
            std::this_thread::sleep_for(writeRetryPause);
    }
    printLine(QStringLiteral("Failed to increment open count: ") + error);
    return false;
}

} // namespace orvex
