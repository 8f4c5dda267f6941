/*
 * Gives end-to-end tests a clean home and a real launcher process to drive on a private X desktop.
 * prepareHome wipes the launcher's config, data and autostart folders and writes fresh defaults,
 * which storedDefaults later reads back from the same file. The fixture owns the DesktopSession
 * and every ChildProcess: startSession must run before startLauncher and the input helpers, which
 * all go through the session and xdotool. TearDown stops each process before the session is
 * dropped, and quitWithControlQ checks that the launcher and its children are gone.
 */
#include "LauncherEndToEndFixture.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <iostream>

namespace orvex::test {

// The callback runs after onboarding is marked done, so it can override that flag. A failed ASSERT
// here returns only from this function, not from the calling test.
void prepareHome(const std::function<void(UserDefaults &)> &settings) {
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orvex-launcher")).removeRecursively();
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/io.orvex.launcher")).removeRecursively();
    // Start at login as never chosen, whatever an earlier test of the process chose.
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart")).removeRecursively();
    // A folder to find, so that the permission check after launch is content.
    makeDirectory(homePath() + QStringLiteral("/Documents/Projects"));
    UserDefaults defaults(UserDefaults::standardFilePath());
    defaults.set(QStringLiteral("launcherPermissionsOnboardingCompleted"), PlistValue(true));
    if (settings)
        settings(defaults);
    ASSERT_TRUE(defaults.flush());
}

std::unique_ptr<UserDefaults> storedDefaults() {
    return std::make_unique<UserDefaults>(UserDefaults::standardFilePath());
}

QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    // Non-numeric entries such as "self" fail the number check below and are skipped, as are
    // processes that exit before their stat file opens.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name in parentheses may itself hold spaces or ')', so fields are taken after
        // the last ')' (+2 skips ") "). For "123 (a b) S 45 …" the fields are ["S", "45", …], so
        // 123 counts as a child of 45.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            children.append(candidate);
    }
    return children;
}

// On a failed test, each launcher's stderr is printed before it is stopped. The processes go
// before the session, so none outlives its display.
void LauncherEndToEnd::TearDown() {
    for (const std::unique_ptr<ChildProcess> &process : processes) {
        if (HasFailure())
            std::cerr << "orvex-launcher " << process->pid() << " (" << process->isRunning() << "):\n"
                      << process->standardError().toStdString() << std::endl;
        process->stop();
    }
    processes.clear();
    session.reset();
}

void LauncherEndToEnd::startSession(DesktopSession::Options options) {
    session = std::make_unique<DesktopSession>(options);
    ASSERT_TRUE(session->isReady()) << "Xvfb, openbox or the tray did not start";
}

XWindowInfo LauncherEndToEnd::startLauncher(ChildProcess &launcher,
                                            const std::optional<QProcessEnvironment> &environment,
                                            const QStringList &runThrough, const QStringList &arguments) {
    // With runThrough {"env", "A=1"} and arguments {"-x"}, the program is env and its arguments
    // are A=1, the launcher's path, -x.
    const QString program = runThrough.isEmpty() ? QStringLiteral(ORVEX_LAUNCHER) : runThrough.first();
    const QStringList programArguments =
        runThrough.isEmpty() ? arguments
                             : runThrough.mid(1) + QStringList{QStringLiteral(ORVEX_LAUNCHER)} + arguments;
    // EXPECT rather than ASSERT, so the wait below still runs and the failure report lists what
    // the process did show.
    EXPECT_TRUE(launcher.start(program, programArguments, environment.value_or(session->environment())));
    const std::optional<XWindowInfo> panel = session->waitForWindow(launcher.pid(), panelTitle);
    // On timeout, every window of the process is listed with its viewable state, its top-level
    // parent, its desktop (~0u when unknown) and its states, and a screenshot is saved for the
    // report.
    if (!panel) {
        QStringList windows;
        for (const XWindowInfo &info : session->windowsOf(launcher.pid()))
            windows.append(QStringLiteral("%1 \"%2\" viewable %3 in %4 (viewable %5) on desktop %6, %7")
                               .arg(info.id)
                               .arg(info.title)
                               .arg(info.viewable)
                               .arg(info.topLevel)
                               .arg(session->isViewable(info.topLevel))
                               .arg(session->windowDesktop(info.id).value_or(~0u))
                               .arg(session->windowStates(info.id).join(QLatin1Char(' '))));
        ADD_FAILURE() << "no panel; running " << launcher.isRunning() << "; "
                      << session->describe().toStdString() << "; current desktop "
                      << session->currentDesktop().value_or(~0u)
                      << ", windows: " << windows.join(QStringLiteral("; ")).toStdString() << "; see "
                      << DesktopSession::saveScreenshot(session->screenshot(), QStringLiteral("no-panel"))
                             .toStdString();
    }
    // The caller gets a default XWindowInfo when the panel never appeared, so the test can go on
    // to report its other failures.
    return panel.value_or(XWindowInfo{});
}

QRect LauncherEndToEnd::geometry(quint32 window) const {
    // A window the session no longer knows gives the default geometry, so the height check below
    // keeps polling rather than failing at once.
    return session->window(window).value_or(XWindowInfo{}).geometry;
}

::testing::AssertionResult LauncherEndToEnd::waitForHeight(quint32 window, int height) {
    // The failure message reports the geometry after the wait, so the test shows where the window
    // ended up.
    if (session->waitUntil([&] { return geometry(window).height() == height; }))
        return ::testing::AssertionSuccess();
    const QRect frame = geometry(window);
    return ::testing::AssertionFailure() << "the window is at " << frame.x() << "," << frame.y() << " "
                                         << frame.width() << "x" << frame.height();
}

::testing::AssertionResult LauncherEndToEnd::waitForViewable(quint32 window, bool viewable) {
    if (session->waitUntil([&] { return session->isViewable(window) == viewable; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window is " << (viewable ? "not " : "") << "viewable";
}

::testing::AssertionResult LauncherEndToEnd::waitForFocus(quint32 window) {
    if (session->waitUntil([&] { return session->inputFocus() == window; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the keyboard focus is on " << session->inputFocus();
}

::testing::AssertionResult LauncherEndToEnd::showWithHotKey(quint32 panel) {
    // Each step runs only when the one before it succeeded; the first failure is returned with its
    // own message.
    if (!key(QStringLiteral("ctrl+space")))
        return ::testing::AssertionFailure() << "xdotool failed";
    if (const auto viewable = waitForViewable(panel, true); !viewable)
        return viewable;
    return waitForFocus(panel);
}

bool LauncherEndToEnd::key(const QString &keys) {
    return session->xdotool({QStringLiteral("key"), keys});
}

bool LauncherEndToEnd::type(const QString &text, int delayMilliseconds) {
    return session->xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMilliseconds), text});
}

bool LauncherEndToEnd::clickAt(QPoint point, int button) {
    return session->xdotool({QStringLiteral("mousemove"), QString::number(point.x()),
                             QString::number(point.y()), QStringLiteral("click"), QString::number(button)});
}

void LauncherEndToEnd::quitWithControlQ(ChildProcess &launcher, quint32 panel) {
    // The hot key is only pressed when the panel is hidden, because Ctrl+Q has to go to the
    // focused panel.
    if (!session->isViewable(panel)) {
        ASSERT_TRUE(showWithHotKey(panel));
    }
    ASSERT_TRUE(waitForFocus(panel));
    // Children are collected before the quit because, once the launcher exits, the system gives
    // them a new parent and they no longer list its pid.
    const QList<qint64> children = childrenOf(launcher.pid());
    ASSERT_TRUE(key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(launcher.waitForExit()) << "Ctrl+Q did not end the launcher";
    EXPECT_EQ(launcher.exitCode(), 0) << launcher.standardError().toStdString();
    // Helpers (the translation engine's) end once their pipes close.
    for (const qint64 child : children)
        EXPECT_TRUE(session->waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(child)); },
                                       std::chrono::seconds(5)))
            << "child " << child << " left";
    // A clean exit leaves no single-instance activation file in the runtime directory.
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") +
                               QStringLiteral("/io.orvex.launcher.single-instance.activate")));
}

} // namespace orvex::test
