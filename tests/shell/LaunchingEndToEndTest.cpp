// Programs the real orvex-launcher starts when a person picks them in the panel: where they start, what
// they are given, and what the person is told when one cannot start. The applications are desktop
// entries of the test's own whose programs write down how they were started.
#include "LauncherEndToEndFixture.h"

#include "support/FakeNotificationService.h"
#include "support/FileReads.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

#include <unistd.h>

namespace orvex {
namespace {

using test::ChildProcess;
using test::DesktopSession;
using test::LauncherEndToEnd;
using test::prepareHome;
using test::XWindowInfo;

class LaunchingEndToEnd : public LauncherEndToEnd {
protected:
    // Where the program of `id` writes down its start.
    static QString recordPath(const QString &id) {
        return test::homePath() + QStringLiteral("/started-") + id;
    }
    // A program that writes "cwd=<its working folder>", then "env:<NAME=value>" for each variable, then
    // "arg=<argument>" for each argument. It needs env, sed and mv on its search path.
    static QString startRecordingProgram(const QString &id) {
        const QString path = test::homePath() + QStringLiteral("/programs/") + id;
        test::writeFile(path,
                        QStringLiteral("#!/bin/sh\n"
                                       "{ printf 'cwd=%s\\n' \"$(pwd)\"\n"
                                       "  env | sed 's/^/env:/'\n"
                                       "  for argument in \"$@\"; do printf 'arg=%s\\n' \"$argument\"; done\n"
                                       "} > '%1.part'\n"
                                       "mv '%1.part' '%1'\n")
                            .arg(recordPath(id))
                            .toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(recordPath(id));
        return path;
    }
    // The lines the start-recording program of `id` wrote once Return opened the panel's first row for
    // `query`; nothing when Return started nothing.
    std::optional<QStringList> startedByFirstRow(quint32 panel, const QString &query, const QString &id) {
        if (const ::testing::AssertionResult opened = openFirstRow(panel, query); !opened) {
            ADD_FAILURE() << opened.message();
            return std::nullopt;
        }
        if (!session->waitUntil([&] { return QFile::exists(recordPath(id)); }))
            return std::nullopt;
        QFile record(recordPath(id));
        if (!record.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // A program that only leaves its record file, with no other program's help.
    static QString markingProgram(const QString &id) {
        const QString path = test::homePath() + QStringLiteral("/programs/") + id;
        test::writeFile(path, QStringLiteral("#!/bin/sh\n: > '%1'\n").arg(recordPath(id)).toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(recordPath(id));
        return path;
    }
    // A desktop entry in the user's applications folder, `keys` after its type and name; its path.
    static QString installEntry(const QString &id, const QString &name, const QString &keys) {
        const QString path = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + id +
                             QStringLiteral(".desktop");
        test::writeFile(
            path, QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\n%2").arg(name, keys).toUtf8());
        return path;
    }
    // The desktop's environment without a platform choice, as a session starts the launcher: it makes
    // its own. It sees only the test's applications.
    QProcessEnvironment launcherEnvironment() const {
        QProcessEnvironment environment = session->environment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const QString systemData = test::homePath() + QStringLiteral("/system-data");
        test::makeDirectory(systemData);
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), systemData);
        return environment;
    }
    // Starts the launcher with its panel trace, from which openFirstRow() learns whose rows the panel
    // shows.
    XWindowInfo startLauncher(ChildProcess &launcher,
                              const std::optional<QProcessEnvironment> &environment = std::nullopt,
                              const QStringList &runThrough = {}) {
        panelTrace = test::homePath() + QStringLiteral("/panel-trace-%1").arg(processes.size());
        QFile::remove(panelTrace);
        return LauncherEndToEnd::startLauncher(launcher, environment, runThrough,
                                               {QStringLiteral("--trace"), panelTrace});
    }
    // The list the panel of the launcher started last shows, once it has drawn it: the query it
    // belongs to, whether it is that query's answer (not a preview of it), and how many rows it has.
    struct DrawnList {
        QString query;
        bool answer = false;
        int rows = 0;
    };
    std::optional<DrawnList> drawnList() const {
        QFile trace(panelTrace);
        if (!trace.open(QIODevice::ReadOnly))
            return std::nullopt;
        // "STAMP list N final|preview ROWS FINGERPRINT QUERY" when a list is applied, "STAMP paint N"
        // when it is drawn.
        QList<QByteArray> applied;
        std::optional<DrawnList> drawn;
        for (const QByteArray &line : trace.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 7 && fields.at(1) == "list") {
                applied = fields;
                drawn.reset();
            } else if (fields.size() == 3 && fields.at(1) == "paint" && !applied.isEmpty() &&
                       fields.at(2) == applied.at(2)) {
                drawn = DrawnList{QUrl::fromPercentEncoding(applied.at(6)), applied.at(3) == "final",
                                  applied.at(4).toInt()};
            }
        }
        return drawn;
    }
    // Types the query until the panel shows its answer with rows (the first crawl may still run), then
    // opens the first one. Rows on screen are not enough: under load the panel may not have read the
    // typed keys yet and still show an earlier query's rows, which Return would not open.
    ::testing::AssertionResult openFirstRow(quint32 panel, const QString &query,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        if (!session->isViewable(panel)) {
            if (const auto shown = showWithHotKey(panel); !shown)
                return shown;
        }
        const auto answered = [&] {
            const std::optional<DrawnList> drawn = drawnList();
            return drawn && drawn->query == query && drawn->answer && drawn->rows > 0;
        };
        const bool rows = session->waitUntil(
            [&] {
                key(QStringLiteral("ctrl+a"));
                type(query);
                return session->waitUntil(answered, std::chrono::seconds(2));
            },
            timeout);
        if (!rows) {
            const std::optional<DrawnList> drawn = drawnList();
            return ::testing::AssertionFailure()
                   << "no rows for " << query.toStdString() << "; the panel shows "
                   << (drawn
                           ? QStringLiteral("%1 %2 for \u201c%3\u201d")
                                 .arg(drawn->rows)
                                 .arg(drawn->answer ? QStringLiteral("rows") : QStringLiteral("preview rows"),
                                      drawn->query)
                           : QStringLiteral("no list"))
                          .toStdString()
                   << " (screen: "
                   << DesktopSession::saveScreenshot(session->screenshot(),
                                                     QStringLiteral("no-rows-") + query)
                          .toStdString()
                   << ")";
        }
        session->settle(std::chrono::milliseconds(300));
        if (!key(QStringLiteral("Return")))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (::testing::AssertionResult hidden = waitForViewable(panel, false); !hidden)
            return hidden << " after Return on the rows for " << query.toStdString() << " (screen: "
                          << DesktopSession::saveScreenshot(session->screenshot(),
                                                            QStringLiteral("not-opened-") + query)
                                 .toStdString()
                          << ")";
        return ::testing::AssertionSuccess();
    }
    // Whether Return on the first row for `id` starts the marking program of `id`; else which step failed.
    ::testing::AssertionResult opensFromFirstRow(quint32 panel, const QString &id,
                                                 std::chrono::milliseconds timeout) {
        if (::testing::AssertionResult opened = openFirstRow(panel, id, timeout); !opened)
            return opened;
        if (!session->waitUntil([&] { return QFile::exists(recordPath(id)); }))
            return ::testing::AssertionFailure()
                   << "Return on the rows for " << id.toStdString() << " did not start its program";
        return ::testing::AssertionSuccess();
    }
    QString panelTrace;
};

// The launcher sets its own platform choice (xcb) and runs wherever it was started from; the program it
// starts gets neither: the environment the launcher was given, and the home folder.
TEST_F(LaunchingEndToEnd, AnAppStartsInTheHomeFolderWithTheEnvironmentTheLauncherWasGiven) {
    prepareHome();
    installEntry(
        QStringLiteral("zephyr"), QStringLiteral("Zephyr Recorder"),
        QStringLiteral("Exec=%1 --from-panel\n").arg(startRecordingProgram(QStringLiteral("zephyr"))));
    startSession();
    ASSERT_NE(QDir::currentPath(), test::homePath()) << "the launcher starts elsewhere than the home";
    QProcessEnvironment environment = launcherEnvironment();
    environment.insert(QStringLiteral("ORVEX_STARTED_FROM"), QStringLiteral("the desktop"));
    ChildProcess &launcher = newProcess();
    const XWindowInfo panel = startLauncher(launcher, environment);
    ASSERT_NE(panel.id, 0u);
    ASSERT_TRUE(waitForFocus(panel.id));

    const std::optional<QStringList> started =
        startedByFirstRow(panel.id, QStringLiteral("zephyr"), QStringLiteral("zephyr"));
    ASSERT_TRUE(started) << "Return started nothing";
    const QStringList &lines = *started;
    EXPECT_TRUE(lines.contains(QStringLiteral("cwd=") + test::homePath())) << lines.join(' ').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("env:ORVEX_STARTED_FROM=the desktop")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("env:DISPLAY=") + environment.value(QStringLiteral("DISPLAY"))));
    EXPECT_TRUE(lines.filter(QStringLiteral("env:QT_QPA_PLATFORM=")).isEmpty())
        << "the launcher's own choice: "
        << lines.filter(QStringLiteral("env:QT_QPA_PLATFORM=")).join(' ').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("arg=--from-panel")));
    quitWithControlQ(launcher, panel.id);
}

// The session names a platform for Qt programs, often one the launcher cannot use (Wayland's), or none
// that exists: the launcher runs on X11 all the same, and a program it starts gets the session's value.
TEST_F(LaunchingEndToEnd, WhateverPlatformTheSessionNamesTheLauncherRunsOnXAndPassesItOn) {
    prepareHome();
    installEntry(QStringLiteral("zephyr"), QStringLiteral("Zephyr Recorder"),
                 QStringLiteral("Exec=%1\n").arg(startRecordingProgram(QStringLiteral("zephyr"))));
    startSession();
    for (const char *platform : {"wayland", "offscreen", "wayland;xcb", "no-such-platform", "xcb", ""}) {
        SCOPED_TRACE(platform);
        QFile::remove(recordPath(QStringLiteral("zephyr")));
        QProcessEnvironment environment = launcherEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        ChildProcess &launcher = newProcess();
        const XWindowInfo panel = startLauncher(launcher, environment);
        ASSERT_NE(panel.id, 0u) << launcher.standardError().toStdString();
        ASSERT_TRUE(waitForFocus(panel.id));

        const std::optional<QStringList> started =
            startedByFirstRow(panel.id, QStringLiteral("zephyr"), QStringLiteral("zephyr"));
        ASSERT_TRUE(started) << "Return started nothing";
        EXPECT_EQ(started->filter(QStringLiteral("env:QT_QPA_PLATFORM=")),
                  QStringList{QStringLiteral("env:QT_QPA_PLATFORM=") + QString::fromLatin1(platform)});
        quitWithControlQ(launcher, panel.id);
    }
}

// What cannot start is said with what happened, on the desktop and on stderr; an entry started over D-Bus
// whose service is not there runs its program instead.
TEST_F(LaunchingEndToEnd, WhatCannotStartIsSaidWithItsReasonAndAnEntryWithoutItsServiceRunsItsProgram) {
    prepareHome();
    const QString console = installEntry(
        QStringLiteral("quokka"), QStringLiteral("Quokka Console"),
        QStringLiteral("Exec=%1\nTerminal=true\n").arg(markingProgram(QStringLiteral("quokka"))));
    const QString wombatProgram = markingProgram(QStringLiteral("wombat"));
    const QString removed = installEntry(QStringLiteral("wombat"), QStringLiteral("Wombat Tool"),
                                         QStringLiteral("Exec=%1\n").arg(wombatProgram));
    installEntry(
        QStringLiteral("org.example.NumbatService"), QStringLiteral("Numbat Service"),
        QStringLiteral("Exec=%1\nDBusActivatable=true\n").arg(markingProgram(QStringLiteral("numbat"))));
    const QString silent =
        installEntry(QStringLiteral("org.example.SilentService"), QStringLiteral("Silent Service"),
                     QStringLiteral("DBusActivatable=true\n"));
    startSession();
    test::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    test::FakeNotificationService notifications;
    ASSERT_TRUE(notifications.registerOn(bus.connect(QStringLiteral("notifications"))));
    QProcessEnvironment environment = launcherEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // No terminal on the search path, whatever the machine has installed.
    const QString emptyPath = test::homePath() + QStringLiteral("/empty-path");
    test::makeDirectory(emptyPath);
    environment.insert(QStringLiteral("PATH"), emptyPath);
    ChildProcess &launcher = newProcess();
    const XWindowInfo panel = startLauncher(launcher, environment);
    ASSERT_NE(panel.id, 0u);
    ASSERT_TRUE(waitForFocus(panel.id));

    ASSERT_TRUE(openFirstRow(panel.id, QStringLiteral("numbat")));
    EXPECT_TRUE(session->waitUntil([&] { return QFile::exists(recordPath(QStringLiteral("numbat"))); }))
        << "the program of an entry whose service is not on the bus did not run";

    const struct {
        const char *query;
        QString name;
        QString entry;
        QString reason;
    } failures[] = {
        {"quokka", QStringLiteral("Quokka Console"), console,
         QStringLiteral("It runs in a terminal, and no terminal program is installed.")},
        {"wombat", QStringLiteral("Wombat Tool"), removed,
         QStringLiteral("Its program \u201c%1\u201d is not installed.").arg(wombatProgram)},
        {"silent serv", QStringLiteral("Silent Service"), silent,
         QStringLiteral(
             "Its D-Bus service \u201corg.example.SilentService\u201d is neither running nor installed, "
             "and it names no program to run instead.")},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.query);
        if (c.entry == removed) {
            // Uninstalled while the launcher still lists it.
            ASSERT_TRUE(QFile::remove(wombatProgram));
        }
        const qsizetype said = notifications.messages.size();
        ASSERT_TRUE(openFirstRow(panel.id, QString::fromUtf8(c.query)));
        ASSERT_TRUE(session->waitUntil([&] { return notifications.messages.size() == said + 1; }))
            << launcher.standardError().toStdString();
        EXPECT_EQ(notifications.messages.last().summary.toStdString(),
                  QStringLiteral("Could not open \u201c%1\u201d").arg(c.name).toStdString());
        EXPECT_EQ(notifications.messages.last().body.toStdString(), c.reason.toStdString());
        EXPECT_TRUE(launcher.standardError().contains(
            QStringLiteral("Orvex Launcher could not open \u201c%1\u201d: %2\n")
                .arg(c.entry, c.reason)
                .toUtf8()))
            << launcher.standardError().toStdString();
    }
    EXPECT_FALSE(QFile::exists(recordPath(QStringLiteral("quokka")))) << "ran without a terminal";
    EXPECT_EQ(notifications.messages.size(), 3) << "the program that ran is not said to have failed";
    quitWithControlQ(launcher, panel.id);
}

// An application installed in the moments after the launcher started, once its start-up crawl has read
// the applications folders and before anyone searched, is offered at the first search, not two minutes
// later.
TEST_F(LaunchingEndToEnd, AnAppInstalledRightAfterTheStartIsOfferedAtTheFirstSearch) {
    prepareHome();
    startSession();
    QProcessEnvironment environment = launcherEnvironment();
    // The crawl reads the system's folder last: once it has read the entry there, it has read them all.
    const QString systemApplications =
        environment.value(QStringLiteral("XDG_DATA_DIRS")) + QStringLiteral("/applications");
    test::writeFile(systemApplications + QStringLiteral("/org.example.Last.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Last In Line\nExec=true\n");
    test::makeDirectory(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications"));
    test::FileReads reads(systemApplications);
    ChildProcess &launcher = newProcess();
    const XWindowInfo panel = startLauncher(launcher, environment);
    ASSERT_NE(panel.id, 0u);
    ASSERT_TRUE(reads.waitForRead(QStringLiteral("org.example.Last.desktop"), std::chrono::seconds(20)))
        << "the launcher's start-up crawl never read the applications";
    // Time for the crawl's other walk to end and its lists to be installed.
    session->settle(std::chrono::milliseconds(1000));

    installEntry(QStringLiteral("org.example.Quetzal"), QStringLiteral("Quetzal Notes"),
                 QStringLiteral("Exec=%1\n").arg(markingProgram(QStringLiteral("quetzal"))));
    ASSERT_TRUE(waitForFocus(panel.id));
    ASSERT_TRUE(openFirstRow(panel.id, QStringLiteral("quetzal"), std::chrono::seconds(5)));
    EXPECT_TRUE(session->waitUntil([&] { return QFile::exists(recordPath(QStringLiteral("quetzal"))); }))
        << "Return did not start the new application";
    quitWithControlQ(launcher, panel.id);
}

// A data folder whose "applications" is a link to another data folder's, as a per-user package profile
// has: whenever the link is re-pointed (an upgrade, a rollback, another upgrade), an application installed
// in the other folder is still offered at once, whichever of the two comes first in XDG_DATA_DIRS.
TEST_F(LaunchingEndToEnd, AnAppsFolderThatAProfilesLinkAlsoReachesStaysWatchedWhenTheLinkIsRePointed) {
    prepareHome();
    startSession();
    const auto inOrder = [&](bool profileFirst, const QStringList &names) {
        SCOPED_TRACE(profileFirst ? "the profile's folder first" : "the system's folder first");
        // Folders of this run's own: what an earlier run installed is not there.
        const QTemporaryDir folders(test::homePath() + QStringLiteral("/linked-XXXXXX"));
        const QString base = folders.path();
        const QString system = base + QStringLiteral("/system/share");
        const QString profile = base + QStringLiteral("/profile/share");
        // An entry that starts its marking program, in `folder`; named `name`, found by it in lower case.
        const auto install = [&](const QString &folder, const QString &name) {
            const QString id = name.toLower();
            test::writeFile(folder + QLatin1Char('/') + id + QStringLiteral(".desktop"),
                            QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                                .arg(name, markingProgram(id))
                                .toUtf8());
        };
        // Points the profile's link at `target` in one step, as package managers do.
        const auto point = [&](const QString &target) {
            const QByteArray link = QFile::encodeName(profile + QStringLiteral("/applications"));
            return ::symlink(QFile::encodeName(target).constData(), (link + ".new").constData()) == 0 &&
                   ::rename((link + ".new").constData(), link.constData()) == 0;
        };
        test::makeDirectory(system + QStringLiteral("/applications"));
        test::makeDirectory(profile);
        ASSERT_TRUE(point(system + QStringLiteral("/applications")));
        QProcessEnvironment environment = launcherEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), profileFirst
                                                                ? profile + QLatin1Char(':') + system
                                                                : system + QLatin1Char(':') + profile);
        ChildProcess &launcher = newProcess();
        const XWindowInfo panel = startLauncher(launcher, environment);
        ASSERT_NE(panel.id, 0u);
        ASSERT_TRUE(waitForFocus(panel.id));

        const struct {
            const char *move;
            QString target;
        } moves[] = {
            {"upgrade", base + QStringLiteral("/generation-2/applications")},
            {"rollback", system + QStringLiteral("/applications")},
            {"upgrade again", base + QStringLiteral("/generation-3/applications")},
        };
        qsizetype next = 0;
        for (const auto &move : moves) {
            SCOPED_TRACE(move.move);
            // What the link leads to now is offered: the launcher has looked again after the move.
            install(move.target, names.at(next));
            ASSERT_TRUE(point(move.target));
            ASSERT_TRUE(opensFromFirstRow(panel.id, names.at(next++).toLower(), std::chrono::seconds(15)));
            install(system + QStringLiteral("/applications"), names.at(next));
            EXPECT_TRUE(opensFromFirstRow(panel.id, names.at(next++).toLower(), std::chrono::seconds(15)))
                << "installed after the move, not offered";
        }
        quitWithControlQ(launcher, panel.id);
    };
    inOrder(false, {QStringLiteral("Aardwolf"), QStringLiteral("Bongo"), QStringLiteral("Caracal"),
                    QStringLiteral("Dugong"), QStringLiteral("Eland"), QStringLiteral("Fossa")});
    inOrder(true, {QStringLiteral("Gerenuk"), QStringLiteral("Hyrax"), QStringLiteral("Ibex"),
                   QStringLiteral("Jerboa"), QStringLiteral("Kinkajou"), QStringLiteral("Lemming")});
}

// With the user's inotify instances or watches used up (for real, in a user namespace of the launcher's
// own), the launcher says once on standard output that the applications folders go unwatched. Once the
// system allows again, it watches them all (folders below them too) from the next refresh on: an app
// installed then is offered at once.
TEST_F(LaunchingEndToEnd, AppsFoldersTheSystemRefusesToWatchAreSaidOnceAndWatchedWhenItAllows) {
    prepareHome();
    startSession();
    const struct {
        const char *name;
        QStringList limits;
        QStringList allowing;
        const char *reason;
        QStringList apps; // opened before the system allows, installed before it allows, installed after
    } cases[] = {
        {"no inotify instance left",
         {QStringLiteral("--instances"), QStringLiteral("0")},
         {QStringLiteral("--instances"), QStringLiteral("128")},
         "the user's inotify instances are used up (fs.inotify.max_user_instances)",
         {QStringLiteral("Marten"), QStringLiteral("Narwhal"), QStringLiteral("Okapi")}},
        {"no inotify watch left",
         {QStringLiteral("--watches"), QStringLiteral("0")},
         {QStringLiteral("--watches"), QStringLiteral("8192")},
         "the user's inotify watches are used up (fs.inotify.max_user_watches)",
         {QStringLiteral("Pangolin"), QStringLiteral("Quoll"), QStringLiteral("Ringtail")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A data folder of this run's own: what an earlier run installed is not there.
        const QTemporaryDir data(test::homePath() + QStringLiteral("/refused-XXXXXX"));
        QProcessEnvironment environment = launcherEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), data.path());
        const QString applications = data.path() + QStringLiteral("/applications");
        // An entry that starts its marking program, in the folder or one below it; found by its name in
        // lower case.
        const auto install = [&](const QString &name, const QString &below = QString()) {
            const QString id = name.toLower();
            test::writeFile(applications + below + QLatin1Char('/') + id + QStringLiteral(".desktop"),
                            QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                                .arg(name, markingProgram(id))
                                .toUtf8());
            return id;
        };
        const QString before = install(c.apps.at(0));
        // A folder below, which a watch refused at the start leaves unwatched until asked for again.
        test::makeDirectory(applications + QStringLiteral("/vendor"));
        ChildProcess &launcher = newProcess();
        const XWindowInfo panel = startLauncher(launcher, environment,
                                                QStringList{QStringLiteral(ORVEX_INOTIFY_LIMITS)} + c.limits +
                                                    QStringList{QStringLiteral("--")});
        ASSERT_NE(panel.id, 0u);
        ASSERT_TRUE(waitForFocus(panel.id));
        ASSERT_TRUE(opensFromFirstRow(panel.id, before, std::chrono::seconds(20)));

        const QString waiting = install(c.apps.at(1));
        ASSERT_EQ(QProcess::execute(QStringLiteral(ORVEX_INOTIFY_LIMITS),
                                    QStringList{QStringLiteral("--in"), QString::number(launcher.pid())} +
                                        c.allowing),
                  0);
        // The next search watches them and crawls what was installed meanwhile; what comes after is seen.
        EXPECT_TRUE(opensFromFirstRow(panel.id, waiting, std::chrono::seconds(20)));
        const QString after = install(c.apps.at(2), QStringLiteral("/vendor"));
        EXPECT_TRUE(opensFromFirstRow(panel.id, after, std::chrono::seconds(15)))
            << "not watched once the system allowed";

        const QString line =
            QStringLiteral("Watching the applications folders failed: %1.").arg(QLatin1String(c.reason));
        EXPECT_EQ(QString::fromUtf8(launcher.standardOutput()).count(line), 1)
            << launcher.standardOutput().toStdString();
        quitWithControlQ(launcher, panel.id);
    }
}

} // namespace
} // namespace orvex
