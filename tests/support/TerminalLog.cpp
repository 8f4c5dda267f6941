/*
 * Opens a pseudo-terminal pair and puts the secondary side in raw mode. It then opens the log file
 * emptied and an eventfd, and only then starts a thread that copies the primary side into the
 * file. close() signals the eventfd, joins the thread and only afterwards closes the descriptors
 * that copy() reads. Any setup failure records failure_ and calls close() before the thread
 * exists, so isOpen() stays false.
 */
#include "TerminalLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace orvex::test {

namespace {

QString systemError(const char *what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Resetting to -1 lets close() run twice, once from a failed constructor and again from the
// destructor, without closing a number twice.
void closeDescriptor(int &descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

} // namespace

TerminalLog::TerminalLog(const QString &filePath) : filePath_(filePath) {
    primary_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (primary_ < 0 || ::grantpt(primary_) != 0 || ::unlockpt(primary_) != 0) {
        failure_ = systemError("no pseudo-terminal");
        close();
        return;
    }
    char name[128] = {};
    if (::ptsname_r(primary_, name, sizeof name) != 0) {
        failure_ = systemError("no name for the pseudo-terminal");
        close();
        return;
    }
    terminalPath_ = QString::fromLocal8Bit(name);
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    secondary_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Bytes pass as written: no "\r" before each "\n", no echo.
    termios settings{};
    if (secondary_ >= 0 && ::tcgetattr(secondary_, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(secondary_, TCSANOW, &settings);
    }
    file_ = ::open(QFile::encodeName(filePath_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (secondary_ < 0 || file_ < 0 || wake_ < 0) {
        failure_ = systemError("the pseudo-terminal's log did not open");
        close();
        return;
    }
    copier_ = std::thread([this] { copy(); });
}

TerminalLog::~TerminalLog() {
    close();
}

void TerminalLog::close() {
    if (copier_.joinable()) {
        // Any nonzero count makes the eventfd readable, which wakes poll() in copy().
        const std::uint64_t stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &stop, sizeof stop);
        copier_.join();
    }
    closeDescriptor(wake_);
    closeDescriptor(file_);
    closeDescriptor(secondary_);
    closeDescriptor(primary_);
}

void TerminalLog::copy() {
    char buffer[64 * 1024];
    pollfd watched[2] = {{primary_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        // A time-out of -1 blocks until the terminal has output or stop is signalled.
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // This is checked first: once stop is signalled, the thread ends even if terminal output
        // is still waiting.
        if (watched[1].revents != 0)
            return;
        if (watched[0].revents == 0)
            continue;
        const ssize_t got = ::read(primary_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes, or an error other than EINTR, ends the copying for good.
        if (got <= 0)
            return;
        // Partial writes are repeated until the whole chunk is in the file, and a failed write
        // ends the thread.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(file_, buffer + done, size_t(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            done += written;
        }
    }
}

} // namespace orvex::test
