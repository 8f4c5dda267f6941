/*
 * Makes a test connection to the X display on a worker thread while the caller polls a pipe, so a
 * server that never answers holds only that thread. The worker and the caller share an Attempt
 * through a shared_ptr. The worker stores the xcb error and writes one byte to the pipe, while the
 * caller waits on the pipe's read end, the interruption descriptor and the deadline. A caller that
 * gives up detaches the worker, whose own reference keeps the Attempt alive.
 */
#include "shell/X11DisplayCheck.h"

#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace orvex::X11DisplayCheck {

namespace {

// The outcome of xcb_connect: 0 or its connection error.
int connectionError(const QByteArray &displayName) {
    // xcb_connect returns a connection object even on failure, so it is always disconnected; only
    // the error code is kept.
    xcb_connection_t *connection = xcb_connect(displayName.constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return error;
}

// One connection attempt on a thread of its own, shared with that thread: a thread that never returns
// still finds it when it does.
struct Attempt {
    Attempt() {
        // When the pipe cannot be made, both ends stay -1, and check() then connects on the
        // calling thread with no time limit.
        if (::pipe2(done, O_CLOEXEC) != 0)
            done[0] = done[1] = -1;
    }
    ~Attempt() {
        for (const int fd : done)
            if (fd >= 0)
                ::close(fd);
    }
    Attempt(const Attempt &) = delete;
    Attempt &operator=(const Attempt &) = delete;

    int done[2] = {-1, -1}; // a byte is written when the attempt has ended
    std::atomic<int> error{0};
};

QString quoted(const QByteArray &displayName) {
    return QStringLiteral("\"%1\"").arg(QString::fromLocal8Bit(displayName));
}

Verdict verdictOf(const QByteArray &displayName, int error) {
    switch (error) {
    case 0:
        return {};
    case XCB_CONN_CLOSED_PARSE_ERR:
        return {quoted(displayName) + QStringLiteral(" is not a display name")};
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return {quoted(displayName) + QStringLiteral(" names a screen its X server does not have")};
    default:
        return {quoted(displayName) + QStringLiteral(" does not answer or refused the connection")};
    }
}

} // namespace

QByteArray displayName(int argc, char **argv) {
    // `i + 1 < argc` ensures the option has a value, and the first such option wins. A trailing
    // "-display" with nothing after it falls back to $DISPLAY.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            return QByteArray(argv[i + 1]);
    return qgetenv("DISPLAY");
}

Verdict check(const QByteArray &displayName, std::chrono::milliseconds timeLimit, int interruption) {
    if (displayName.isEmpty())
        return {QStringLiteral("DISPLAY is not set")};
    const auto attempt = std::make_shared<Attempt>();
    if (attempt->done[0] < 0)
        return verdictOf(displayName, connectionError(displayName));
    std::thread connecting;
    try {
        connecting = std::thread([attempt, displayName] {
            attempt->error = connectionError(displayName);
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(attempt->done[1], &byte, 1);
        });
    } catch (const std::system_error &) {
        return verdictOf(displayName, connectionError(displayName));
    }

    const QDeadlineTimer deadline(timeLimit);
    for (;;) {
        pollfd watched[2] = {{attempt->done[0], POLLIN, 0}, {interruption, POLLIN, 0}};
        // An interrupted poll is retried with what remains of the deadline; any other poll failure
        // ends like a timeout.
        const int ready = ::poll(watched, interruption >= 0 ? 2 : 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0 && watched[0].revents != 0) {
            connecting.join();
            return verdictOf(displayName, attempt->error);
        }
        // The worker may still be blocked in xcb_connect. Once detached, it holds its own
        // reference to the Attempt, so the pipe it writes to stays open.
        connecting.detach();
        if (ready > 0)
            return {std::nullopt, true};
        // Example: a 5000 ms limit reads "did not answer within 5 seconds".
        return {quoted(displayName) +
                QStringLiteral(" did not answer within %1 seconds").arg(double(timeLimit.count()) / 1000.0)};
    }
}

} // namespace orvex::X11DisplayCheck
