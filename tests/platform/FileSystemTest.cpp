#include "platform/FileSystem.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace orvex {
namespace {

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
        if (c.prepare)
            c.prepare(root.path());
        const QString folder = root.path() + QString::fromUtf8(c.folder);
        EXPECT_EQ(FileSystem::createFolder(folder), c.expected);
        EXPECT_EQ(QFileInfo(folder).isDir(), c.expected == 0);
    }
    EXPECT_EQ(FileSystem::errorText(ENOTDIR), QStringLiteral("Not a directory"));
}

int modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A replaced file keeps what its users rely on: the link that names it, its mode unless one is given; a
// folder in its place is refused; nothing is left beside it.
TEST(FileSystem, ReplaceFileKeepsLinksAndModesAndLeavesNothingBeside) {
    using P = QFileDevice::Permission;
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> prepare; // the path written to is folder + "/file"
        std::optional<QFileDevice::Permissions> permissions;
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
    const mode_t umask = ::umask(0022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString folder = root.path();
        if (c.prepare)
            c.prepare(folder);
        const std::optional<QString> error = FileSystem::replaceFile(folder + file, "new", c.permissions);
        if (c.written) {
            EXPECT_EQ(error, std::nullopt) << error->toStdString();
            const QString written = folder + QLatin1Char('/') + QLatin1String(c.written);
            EXPECT_EQ(contentOf(written), "new");
            EXPECT_EQ(modeOf(written), c.mode);
        } else {
            EXPECT_NE(error, std::nullopt);
        }
        EXPECT_EQ(QFileInfo(folder + file).isSymLink(), QByteArray(c.name) == "a link's target");
        EXPECT_EQ(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            c.entries);
    }
    ::umask(umask);
}

} // namespace
} // namespace orvex
