/*
 * Mounts a tmpfs of the given size in a private mount namespace that a long-running `sh`, started
 * through unshare, keeps alive. The test talks to that shell one line at a time: command() writes
 * a line to its stdin and waits for one line back. The constructor sets path_ only after the
 * script answers "mounted", and fill(), makeRoom() and setReadOnly() all return false while path_
 * is empty. Closing the shell's stdin ends its loop, and the namespace and its mount end with it.
 */
#include "SmallFileSystem.h"

#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvex::test {

namespace {

// Used both for each answer from the holder and for its start and end.
constexpr int answerTimeoutMs = 10000 * slowdown;

// Run by `sh` in the new namespace: mounts, says so, then remounts as told on stdin ("ro", "rw") until
// stdin closes, which it does when the test lets go of it or dies.
constexpr char holderScript[] = R"(mount -t tmpfs -o "size=$2,mode=0755" orvex-test "$1" || exit 1
echo mounted
while read -r option; do
  if mount -o "remount,$option" "$1"; then echo done; else echo failed; fi
done
)";

QString fillerPath(const QString &root) {
    return root + QStringLiteral("/.filler");
}

} // namespace

SmallFileSystem::SmallFileSystem(qint64 bytes)
    : mountPoint_(homePath() + QStringLiteral("/small-file-system-XXXXXX")) {
    if (!mountPoint_.isValid()) {
        problem_ = QStringLiteral("no mount point: ") + mountPoint_.errorString();
        return;
    }
    holder_.setProcessChannelMode(QProcess::SeparateChannels);
    // The arguments after the script become its $0 ("sh"), $1 (the mount point) and $2 (the byte
    // count).
    holder_.start(QStringLiteral("unshare"),
                  {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                   QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QString::fromLatin1(holderScript), QStringLiteral("sh"), mountPoint_.path(),
                   QString::number(bytes)});
    if (!holder_.waitForStarted(answerTimeoutMs)) {
        problem_ = QStringLiteral("unshare did not start: ") + holder_.errorString();
        return;
    }
    // An empty line writes nothing and only waits for the script's first line. A time-out or an
    // early exit gives an empty string, which leads to the failure branch.
    const QString answer = command({});
    if (answer != QLatin1String("mounted")) {
        problem_ = QStringLiteral("mounting a tmpfs in a mount namespace of its own failed: ") +
                   QString::fromLocal8Bit(holder_.readAllStandardError()).trimmed();
        return;
    }
    // For example, pid 4242 and mount point /tmp/h/small-file-system-ab12Cd give
    // /proc/4242/root/tmp/h/small-file-system-ab12Cd, which reaches the mount from outside the
    // namespace.
    path_ = QStringLiteral("/proc/%1/root%2").arg(holder_.processId()).arg(mountPoint_.path());
}

SmallFileSystem::~SmallFileSystem() {
    if (holder_.state() == QProcess::NotRunning)
        return;
    // With stdin closed, `read` fails and the script exits; kill() is used only when that takes
    // longer than the time-out.
    holder_.closeWriteChannel();
    if (!holder_.waitForFinished(answerTimeoutMs)) {
        holder_.kill();
        holder_.waitForFinished(answerTimeoutMs);
    }
}

QString SmallFileSystem::command(const QByteArray &line) {
    if (!line.isEmpty())
        holder_.write(line + '\n');
    const QDeadlineTimer deadline(answerTimeoutMs);
    // The wait is at least 1 ms, because a remaining time of -1 would mean no limit to QProcess.
    while (!holder_.canReadLine() && !deadline.hasExpired() && holder_.state() == QProcess::Running)
        holder_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    // Only a complete line counts; partial output gives an empty string.
    return holder_.canReadLine() ? QString::fromLatin1(holder_.readLine()).trimmed() : QString();
}

bool SmallFileSystem::fill(qint64 leave) {
    if (path_.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(fillerPath(path_));
    // O_APPEND makes a second fill() add to the existing filler rather than overwrite it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Block by block until the disk says it is full.
    const QByteArray block(4096, 'f');
    int error = 0;
    for (;;) {
        if (::write(fd, block.constData(), block.size()) < 0) {
            error = errno;
            if (error == EINTR)
                continue;
            break;
        }
    }
    // Only ENOSPC counts as full; any other write error returns false.
    bool filled = error == ENOSPC;
    if (filled && leave > 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        // For example, a 20480-byte filler with leave 4096 is cut to 16384. When leave exceeds the
        // filler's size, the filler stays whole and the result is false.
        filled = size >= leave && ::ftruncate(fd, size - leave) == 0;
    }
    ::close(fd);
    return filled;
}

QStringList SmallFileSystem::enterCommand() const {
    // A program appended to this joins the holder's mount namespace, where the mount sits at
    // innerPath().
    return {QStringLiteral("nsenter"), QStringLiteral("--target"), QString::number(holder_.processId()),
            QStringLiteral("--mount"), QStringLiteral("--")};
}

bool SmallFileSystem::makeRoom() {
    return !path_.isEmpty() && QFile::remove(fillerPath(path_));
}

bool SmallFileSystem::setReadOnly(bool readOnly) {
    // The script answers "done" or "failed" for each option; a time-out or the holder's end also
    // gives false.
    return !path_.isEmpty() && command(readOnly ? "ro" : "rw") == QLatin1String("done");
}

} // namespace orvex::test
