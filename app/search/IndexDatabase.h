#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orvex {

class IndexConnector;

// The outside indexer's database file as its source reads it: the connector to it, and which file it
// was opened on. The indexer may rebuild its file and rename the new one over the old, and the file may
// come and go; the connector follows the path, which is looked at (a stat, well under a microsecond) by
// every search and every write. A connection left on a renamed-away file would take the new file's
// journal for an abandoned one of its own and roll it back; and since no connection is kept open
// between searches (see IndexConnector), none pins the indexer's write-ahead log either. The look and
// the opening run with no lock held, so that a file another process holds locked, or a slow disk,
// stalls only the search that looked; the mutex guards the swap of the connector and what was last
// said about the index. Thread-safe.
class IndexDatabase {
public:
    // `path` empty: there is no index, and nothing is ever opened.
    // `readonly`: the open-count write is refused too (searches only ever read).
    IndexDatabase(QString path, bool readonly, int busyTimeoutMilliseconds);
    // Drops the connector (statements still running close their connections when they end).
    ~IndexDatabase();
    IndexDatabase(const IndexDatabase &) = delete;
    IndexDatabase &operator=(const IndexDatabase &) = delete;

    struct Look {
        // Null when there is no file at the path or it cannot be opened.
        std::shared_ptr<IndexConnector> connector;
        // A file was opened anew by this look: answers read before it are out of date.
        bool reopened = false;
        // Why the file at the path could not be opened by this look.
        std::optional<QString> failure;
    };
    // The connector to the file at the path, opened again first when the look finds a new file there
    // (or a file where there was none, or a file that could not be opened before). Never creates it.
    Look look();
    // Drops the connector; later looks open nothing.
    void close();

    const QString &path() const { return path_; }

    // Whether `problem` is news: something else, or nothing, was said about the index since it last
    // answered cleanly (or its file was opened anew). Noted as said when it is.
    bool isNewProblem(const QString &problem);
    // The index answered a search in full: a problem said before is over.
    void answeredCleanly();

private:
    // What a stat of the path found.
    struct FileLook {
        enum State { absent, notRegular, regular, unknown } state = absent;
        std::pair<quint64, quint64> identity{0, 0}; // device and inode of a regular file
    };
    FileLook lookAtFile() const;

    const QString path_;
    const bool readonly_;
    const int busyTimeoutMilliseconds_;

    std::mutex mutex_;
    // Guarded by mutex_:
    std::shared_ptr<IndexConnector> connector_;
    std::pair<quint64, quint64> identity_{0, 0}; // of the file connector_ was opened on
    bool closed_ = false;
    std::optional<QString> saidProblem_;
};

} // namespace orvex
