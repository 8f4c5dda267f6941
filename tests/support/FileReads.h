#pragma once

// Which files of a folder other processes read, as the kernel reports it: a test can wait until a crawl it
// does not drive has read a file, instead of guessing how long that takes.

#include <QFile>
#include <QString>

#include <chrono>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace orvex::test {

class FileReads {
public:
    explicit FileReads(const QString &folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 &&
            ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CLOSE_NOWRITE) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileReads() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileReads(const FileReads &) = delete;
    FileReads &operator=(const FileReads &) = delete;

    // Whether the file `name` of the folder is read (opened for reading and closed again) before the
    // time-out; reads from before the last call count once.
    bool waitForRead(const QString &name, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len > 0 && QFile::decodeName(event->name) == name)
                    return true;
            }
        }
        return false;
    }

private:
    int fd_;
};

} // namespace orvex::test
