#include "search/IndexDatabase.h"

#include "platform/ConsoleLog.h"
#include "search/IndexQuery.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace orvex {

IndexDatabase::IndexDatabase(QString path, bool readonly, int busyTimeoutMilliseconds)
    : path_(std::move(path)), readonly_(readonly), busyTimeoutMilliseconds_(busyTimeoutMilliseconds) {}

IndexDatabase::~IndexDatabase() {
    close();
}

IndexDatabase::FileLook IndexDatabase::lookAtFile() const {
    struct stat info {};
    if (::stat(QFile::encodeName(path_).constData(), &info) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? FileLook::absent : FileLook::unknown};
    // The indexer's file only: a FIFO or a device here would block the first query forever.
    if (!S_ISREG(info.st_mode))
        return {FileLook::notRegular};
    return {FileLook::regular, {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)}};
}

IndexDatabase::Look IndexDatabase::look() {
    std::shared_ptr<IndexConnector> current;
    std::pair<quint64, quint64> currentIdentity;
    {
        std::lock_guard guard(mutex_);
        current = connector_;
        if (path_.isEmpty() || closed_)
            return {current};
        currentIdentity = identity_;
    }

    // No lock held from here on.
    const FileLook file = lookAtFile();
    switch (file.state) {
    case FileLook::absent: {
        // No index is a normal state (the indexer is optional): nothing to say, and the path is looked
        // at again later. A removed file is read no more.
        if (current) {
            std::lock_guard guard(mutex_);
            if (connector_ == current) {
                connector_.reset();
                identity_ = {0, 0};
            }
        }
        return {nullptr};
    }
    case FileLook::notRegular:
        if (current)
            return {current};
        return {nullptr, false, quotedInLine(path_) + QStringLiteral(" is not a regular file")};
    case FileLook::regular:
        if (current && file.identity == currentIdentity)
            return {current};
        break;
    case FileLook::unknown:
        // Cannot tell whether it is the same file: what is open stays; without a connector, the open
        // below says why there is none.
        if (current)
            return {current};
        break;
    }

    QString error;
    std::shared_ptr<IndexConnector> fresh =
        IndexConnector::open(QFile::encodeName(path_), readonly_, busyTimeoutMilliseconds_, &error);
    {
        std::lock_guard guard(mutex_);
        if (closed_ || connector_ != current) {
            // Closed meanwhile, or another look put its connector in first: that one stands (should it
            // be on an older file, the next look finds the newer one).
            return {connector_};
        }
        // A replaced file that cannot be opened leaves no connector: the old one reads a file nobody
        // writes any more, and the next look tries again.
        connector_ = fresh;
        identity_ = fresh ? file.identity : std::pair<quint64, quint64>{0, 0};
        if (fresh)
            saidProblem_.reset(); // a new file: its trouble is news
    }
    if (!fresh)
        return {nullptr, false, quotedInLine(path_) + QStringLiteral(": ") + error};
    return {fresh, true};
}

void IndexDatabase::close() {
    std::lock_guard guard(mutex_);
    closed_ = true;
    connector_.reset();
}

bool IndexDatabase::isNewProblem(const QString &problem) {
    std::lock_guard guard(mutex_);
    if (saidProblem_ == problem)
        return false;
    saidProblem_ = problem;
    return true;
}

void IndexDatabase::answeredCleanly() {
    std::lock_guard guard(mutex_);
    saidProblem_.reset();
}

} // namespace orvex
