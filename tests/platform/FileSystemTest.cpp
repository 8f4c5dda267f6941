/*
 * Checks FileSystem::createFolder and FileSystem::replaceFile against the real file system.
 * createFolder answers 0 or an errno value, which errorText turns into the system's message. The
 * replaceFile cases are shared through expectReplacedWithLinksAndModesKept, which takes the write
 * as a Replace callable. One test calls replaceFile directly. Another runs the ORVEX_FILE_REPLACER
 * program on a small file system with /proc unmounted. A third runs it under strace to see that
 * the folder is synced after the rename.
 */
#include "platform/FileSystem.h"

#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace orvex {
namespace {

// Each case gets a fresh temporary root; expected is 0 or the errno createFolder must answer, e.g.
// ENOTDIR when a regular file "/a" stands where "/a/b" needs a folder.
TEST(FileSystem, CreateFolderMakesTheMissingParentsOrAnswersTheSystemsReason) {
    struct Case {
        const char *name;
        std::function<void(const QString &root)> prepare;
        const char *folder;
        int expected;
    };
    const Case cases[] = {
        {"missing parents", {}, "/a/b/c", 0},
        {"already there", [](const QString &root) { test::makeDirectory(root + QStringLiteral("/a/b")); },
         "/a/b", 0},
        {"a file at the path", [](const QString &root) { test::writeFile(root + QStringLiteral("/a"), "x"); },
         "/a", ENOTDIR},
        {"a file on the way", [](const QString &root) { test::writeFile(root + QStringLiteral("/a"), "x"); },
         "/a/b", ENOTDIR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        // Only cases with a prepare step call it; the "missing parents" case leaves it empty.
        if (c.prepare)
            c.prepare(root.path());
        const QString folder = root.path() + QString::fromUtf8(c.folder);
        EXPECT_EQ(FileSystem::createFolder(folder), c.expected);
        // The folder must exist exactly when 0 was answered, so a failure that still made the
        // folder is caught too.
        EXPECT_EQ(QFileInfo(folder).isDir(), c.expected == 0);
    }
    EXPECT_EQ(FileSystem::errorText(ENOTDIR), QStringLiteral("Not a directory"));
}

// lstat rather than stat, so a symbolic link reports its own mode and not its target's; the mask
// keeps the permission bits together with setuid, setgid and sticky; -1 when nothing is there.
int modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QByteArray contentOf(const QString &path) {
    QFile file(path);
    // The "(unreadable)" marker never equals "new", so a missing file fails the comparison with a
    // readable value.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

using Replace = std::function<std::optional<QString>(const QString &path, const QByteArray &bytes,
                                                     std::optional<QFileDevice::Permissions> permissions)>;

// Runs `program` to its end (at most 30 s); false when it did not end. Its exit code and standard error go
// to the given places.
bool runProgram(const QStringList &command, int *exitCode, QByteArray *errors) {
    QProcess process;
    process.start(command.first(), command.mid(1));
    // Both waits are scaled by test::slowdown; on a timeout the process is killed and reaped
    // before false is returned, leaving exitCode and errors untouched.
    if (!process.waitForStarted(30000 * test::slowdown) || !process.waitForFinished(30000 * test::slowdown)) {
        process.kill();
        process.waitForFinished(30000);
        return false;
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    *errors = process.readAllStandardError();
    return true;
}

// replaceFile in a process of its own, started by `launch` (the command line that runs the program
// given last); `inner` maps this test's paths to those the process sees.
Replace replaceInProcess(const QStringList &launch, const std::function<QString(const QString &)> &inner) {
    // launch and inner are captured by value because the returned callable is used after this
    // function returns.
    return [=](const QString &path, const QByteArray &bytes,
               std::optional<QFileDevice::Permissions> permissions) -> std::optional<QString> {
        QStringList command = launch;
        // The program takes the inner path, then the bytes as text, then optionally the
        // permissions as an integer; bytes pass through UTF-8, which holds for the plain "new"
        // written here.
        command << QStringLiteral(ORVEX_FILE_REPLACER) << inner(path) << QString::fromUtf8(bytes);
        if (permissions)
            command << QString::number(permissions->toInt());
        int exitCode = -1;
        QByteArray errors;
        if (!runProgram(command, &exitCode, &errors))
            return QStringLiteral("did not end");
        if (exitCode == 0)
            return std::nullopt;
        // The error reads as the program's trimmed standard error plus its status, e.g. "...
        // (status 1)".
        return QString::fromLocal8Bit(errors).trimmed() + QStringLiteral(" (status %1)").arg(exitCode);
    };
}

// A replaced file keeps what its users rely on: the link that names it, its mode unless one is given; a
// folder in its place is refused; nothing is left beside it. `newFolder` gives an empty folder of its
// own to each case, where `replace` writes.
void expectReplacedWithLinksAndModesKept(const std::function<QString()> &newFolder, const Replace &replace) {
    using P = QFileDevice::Permission;
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> prepare; // the path written to is folder + "/file"
        std::optional<QFileDevice::Permissions> permissions;
        // nullptr marks the case where replaceFile must answer an error and nothing is checked for
        // content or mode.
        const char *written; // what holds the bytes afterwards, in the folder; none: refused
        int mode;            // its mode
        QStringList entries; // what the folder holds afterwards
    };
    const QString file = QStringLiteral("/file");
    const Case cases[] = {
        {"new file", {}, std::nullopt, "file", 0644, {QStringLiteral("file")}},
        {"new private file", {}, P::ReadOwner | P::WriteOwner, "file", 0600, {QStringLiteral("file")}},
        {"mode kept",
         [&](const QString &folder) {
             test::writeFile(folder + file, "old");
             QFile::setPermissions(folder + file, P::ReadOwner | P::WriteOwner | P::ReadGroup);
         },
         std::nullopt,
         "file",
         0640,
         {QStringLiteral("file")}},
        {"mode given",
         [&](const QString &folder) { test::writeFile(folder + file, "old"); },
         P::ReadOwner | P::WriteOwner,
         "file",
         0600,
         {QStringLiteral("file")}},
        {"a link's target",
         [&](const QString &folder) {
             test::writeFile(folder + QStringLiteral("/target"), "old");
             QFile::setPermissions(folder + QStringLiteral("/target"), P::ReadOwner | P::WriteOwner);
             QFile::link(QStringLiteral("target"), folder + file);
         },
         std::nullopt,
         "target",
         0600,
         {QStringLiteral("file"), QStringLiteral("target")}},
        {"a folder in its place",
         [&](const QString &folder) { test::makeDirectory(folder + file); },
         std::nullopt,
         nullptr,
         0,
         {QStringLiteral("file")}},
    };
    // A fixed umask of 0022 makes the expected 0644 of a new file independent of the umask the
    // tests were started with; the old one is restored after the loop.
    const mode_t umask = ::umask(0022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = newFolder();
        if (c.prepare)
            c.prepare(folder);
        const std::optional<QString> error = replace(folder + file, "new", c.permissions);
        if (c.written) {
            EXPECT_EQ(error, std::nullopt) << error->toStdString();
            const QString written = folder + QLatin1Char('/') + QLatin1String(c.written);
            EXPECT_EQ(contentOf(written), "new");
            EXPECT_EQ(modeOf(written), c.mode);
        } else {
            EXPECT_NE(error, std::nullopt);
        }
        // Only the link case may leave a symbolic link at folder/file: the write must go to the
        // link's target, not replace the link.
        EXPECT_EQ(QFileInfo(folder + file).isSymLink(), QByteArray(c.name) == "a link's target");
        // The full listing, hidden entries included, shows that no temporary file is left beside
        // the written one.
        EXPECT_EQ(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            c.entries);
    }
    ::umask(umask);
}

TEST(FileSystem, ReplaceFileKeepsLinksAndModesAndLeavesNothingBeside) {
    QTemporaryDir root;
    // Counts the folders made, so each case writes in its own numbered folder (1, 2, 3 ...) under
    // one temporary root.
    int made = 0;
    expectReplacedWithLinksAndModesKept(
        [&] {
            const QString folder = root.filePath(QString::number(++made));
            test::makeDirectory(folder);
            return folder;
        },
        [](const QString &path, const QByteArray &bytes,
           std::optional<QFileDevice::Permissions> permissions) {
            return FileSystem::replaceFile(path, bytes, permissions);
        });
}

// A chroot or a small sandbox may have no /proc, through which a file made without a name is named:
// writes there work as everywhere, on a file system (tmpfs) where files are made without a name.
TEST(FileSystem, ReplaceFileWorksWhereProcIsNotMounted) {
    test::SmallFileSystem disk(4 * 1024 * 1024);
    // An empty path means the file system could not be made; the test is skipped with
    // SmallFileSystem's reason.
    if (disk.path().isEmpty())
        GTEST_SKIP() << "no file system of the test's own: " << disk.problem().toStdString();
    // unshare gives the child a private mount table, so the lazy unmount of /proc touches only
    // that child. sh -c puts the first argument after the script in $0, so exec "$0" "$@" runs the
    // replacer with its own arguments.
    const QStringList withoutProc =
        disk.enterCommand() + QStringList{QStringLiteral("unshare"),
                                          QStringLiteral("--mount"),
                                          QStringLiteral("--propagation"),
                                          QStringLiteral("private"),
                                          QStringLiteral("--"),
                                          QStringLiteral("sh"),
                                          QStringLiteral("-c"),
                                          QStringLiteral("umount -l /proc && exec \"$0\" \"$@\"")};
    int made = 0;
    expectReplacedWithLinksAndModesKept(
        [&] {
            const QString folder = disk.path() + QStringLiteral("/%1").arg(++made);
            test::makeDirectory(folder);
            return folder;
        },
        replaceInProcess(withoutProc, [&](const QString &path) {
            // Swaps the outer prefix for the inner one, e.g. disk.path() + "/3/file" becomes
            // disk.innerPath() + "/3/file".
            return disk.innerPath() + path.mid(disk.path().size());
        }));
}

// The new name is an entry of the folder: the folder is synced after the rename, or a power loss can
// bring the old file back. Seen in the system calls of a process that replaces a file (strace).
TEST(FileSystem, ReplaceFileSyncsTheFolderAfterTheRename) {
    struct Case {
        const char *name;
        std::function<void(const QString &root)> prepare;
        const char *path;   // written, under the root
        // Differs from path only when path is a link, whose target lies in another folder.
        const char *target; // the file that takes the new content, under the root
    };
    const Case cases[] = {
        {"a new file", [](const QString &root) { test::makeDirectory(root + QStringLiteral("/a")); },
         "a/file", "a/file"},
        {"a file replaced",
         [](const QString &root) { test::writeFile(root + QStringLiteral("/a/file"), "old"); }, "a/file",
         "a/file"},
        {"through a link into another folder",
         [](const QString &root) {
             test::writeFile(root + QStringLiteral("/b/target"), "old");
             test::makeDirectory(root + QStringLiteral("/a"));
             QFile::link(QStringLiteral("../b/target"), root + QStringLiteral("/a/file"));
         },
         "a/file", "b/target"},
    };
    // Matches a successful rename, renameat or renameat2 line, with the pid prefix that -f adds;
    // it captures the last quoted path, the destination, before an optional flags argument.
    static const QRegularExpression rename(
        QStringLiteral(R"re(^(?:\d+ +)?rename(?:at2?)?\(.*"([^"]+)"(?:, \w+)?\) = 0$)re"));
    // With -y strace prints each descriptor's path in angle brackets; the capture is the path of
    // the synced file or folder.
    static const QRegularExpression sync(
        QStringLiteral(R"re(^(?:\d+ +)?f(?:data)?sync\(\d+<(.*)>\) = 0$)re"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        c.prepare(root.path());
        const QString trace = root.filePath(QStringLiteral("trace"));
        int exitCode = -1;
        QByteArray errors;
        // Only these system calls are traced, and -qq keeps strace's own messages out of the trace
        // file.
        ASSERT_TRUE(runProgram({QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
                                QStringLiteral("-y"), QStringLiteral("-o"), trace, QStringLiteral("-e"),
                                QStringLiteral("trace=rename,renameat,renameat2,fsync,fdatasync"),
                                QStringLiteral(ORVEX_FILE_REPLACER), root.filePath(QString::fromUtf8(c.path)),
                                QStringLiteral("new")},
                               &exitCode, &errors));
        ASSERT_EQ(exitCode, 0) << errors.toStdString();
        const QFileInfo target(root.filePath(QString::fromUtf8(c.target)));
        ASSERT_EQ(contentOf(target.filePath()), "new");

        const QStringList lines = QString::fromLocal8Bit(contentOf(trace)).split(QLatin1Char('\n'));
        // Paths are compared in canonical form, so the temporary root reached through a link still
        // compares equal to the target.
        const auto renamed = std::find_if(lines.begin(), lines.end(), [&](const QString &line) {
            const QRegularExpressionMatch match = rename.match(line);
            return match.hasMatch() &&
                   QFileInfo(match.captured(1)).canonicalFilePath() == target.canonicalFilePath();
        });
        ASSERT_NE(renamed, lines.end()) << "no rename onto the target in:\n"
                                        << lines.join('\n').toStdString();
        // In the link case this is folder b, where the target lives, not folder a, which holds the
        // link.
        const QString folder = target.canonicalPath();
        // The search starts at the rename line, so a sync of the folder before the rename does not
        // count.
        EXPECT_TRUE(std::any_of(renamed, lines.end(),
                                [&](const QString &line) {
                                    const QRegularExpressionMatch match = sync.match(line);
                                    return match.hasMatch() &&
                                           QFileInfo(match.captured(1)).canonicalFilePath() == folder;
                                }))
            << "the folder " << folder.toStdString() << " is not synced after the rename in:\n"
            << lines.join('\n').toStdString();
    }
}

} // namespace
} // namespace orvex
