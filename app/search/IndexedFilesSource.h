#pragma once

#include "search/Source.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace orvex {

class IndexConnector;
class IndexDatabase;
class IndexQuery;
struct IndexQueryOutcome;

// The outside indexer's database as a source: the files it indexed, found by name, tag or text on every
// query. It owns the index file (IndexDatabase), the statements of the searches now reading it, what it
// last said about the index, and the one write the launcher makes there (an opened row's count). Its rows
// come from each query (it is never crawled); the search core asks it after the recent activations and
// before the walked lists. Its statements run on threads of their own and are waited for at most the
// search deadline, with no lock held; a newer search stops those of older ones. Thread-safe.
class IndexedFilesSource final : public PerQuerySource {
public:
    struct Configuration {
        // The indexer's database file; empty: there is no index.
        QString path;
        // The count write is refused too (searches only ever read).
        bool readonly = false;
        // How long a search statement waits for the indexer's write lock before the index answers
        // nothing for that query: long enough to ride out a commit, short enough never to stall a
        // keystroke.
        int busyTimeoutMilliseconds = 50;
        // How long a search waits for its statements; past it the rows read by then are the answer.
        std::chrono::milliseconds searchDeadline{1000};
        // The count write is off the keystroke path: it waits longer for the lock and tries again.
        int writeBusyTimeoutMilliseconds = 2000;
        int writeAttempts = 3;
        // A row's usage key (a shortcut file's address), from its full path and name; null: none.
        std::function<std::optional<QString>(const QString &fullPath, const QString &filename)> usageKey;
        // Answers read before are out of date: a file was opened anew, or a count was raised.
        std::function<void()> answersChanged;
    };

    // Opens the file at once, so that one that cannot be opened is said at the start.
    explicit IndexedFilesSource(Configuration configuration);
    ~IndexedFilesSource() override;

    QString id() const override;
    SourcePlace place() const override { return SourcePlace::indexedFiles; }
    SearchResults match(const SourceSnapshot &snapshot, const SearchContext &context) const override;

    // One search's rows, and whether they are the index's whole answer: not when the deadline passed,
    // the full-text statement was left out or a statement failed (a locked or busy index is mostly a
    // passing state), so that the answer is not cached to stand for the whole one.
    struct Answer {
        SearchResults rows;
        bool complete = true;
    };
    // Nothing (and nothing said) once a newer search superseded the context's.
    Answer search(const SearchContext &context) const;
    // Stops the statements of the searches older than `generation` at once: they answer nothing.
    void stopSearchesBefore(quint64 generation) const;
    // Stops every running search; the count write tries no more than once from now on.
    void shutDown() const;
    // Drops the file; later searches and writes find no index, and the configuration's functions are
    // called no more.
    void close() const;

    // Adds one to the open count of the row with this id, name and folder (as a search read them),
    // waiting for the indexer's lock and trying again as configured. False, said on standard output,
    // when the count could not be written: no such row (the index was rebuilt since), no index file, a
    // lock held past every try.
    bool incrementOpenCount(qint64 id, const QString &filename, const QString &directory) const;

    // The full-text query for a text: its words as one quoted phrase whose last word is a prefix (a text
    // of more than 64 words, a paste, by its first 16); nothing for a text of anything but letters,
    // marks, digits and blanks.
    static std::optional<QString> fullTextQuery(const QString &query);
    // The SQL of the name/tag statement and of the full-text statement (also timed on their own by the
    // benchmark).
    static const QByteArray &likeStatementText();
    static const QByteArray &fullTextStatementText();

private:
    // The connector to the file now at the path (a stat first); a file that cannot be opened is said
    // (once), and a file opened anew drops the answers read from the old one. `failure`: why there is
    // none when the file is there but cannot be opened.
    std::shared_ptr<IndexConnector> connector(QString *failure = nullptr) const;
    // Prints `line` unless it is what was last said about the index (see IndexDatabase).
    void sayProblem(const QString &line) const;
    // Runs the statements for a query and waits for them, up to the deadline; a file replaced between
    // the look and the statements is read again.
    IndexQueryOutcome query(const SearchContext &context) const;
    IndexQueryOutcome queryOn(std::shared_ptr<IndexConnector> connector, const SearchContext &context,
                              std::chrono::steady_clock::time_point deadline) const;
    // The rows the statements read, merged and made results; a failure is said.
    SearchResults rows(const IndexQueryOutcome &outcome, const SearchContext &context) const;

    const Configuration configuration_;
    // The file and its connector, behind a lock of their own.
    const std::unique_ptr<IndexDatabase> database_;
    mutable std::atomic<bool> shutDown_{false};
    // The statements of running searches, by search generation (none for a search nothing supersedes).
    mutable std::mutex runningMutex_;
    mutable std::vector<std::pair<quint64, std::shared_ptr<IndexQuery>>> running_;
};

} // namespace orvex
