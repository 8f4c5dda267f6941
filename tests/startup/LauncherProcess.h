#pragma once

// A real orvex-launcher process in the test's isolated home, on an X display of the test's own; killed
// when the object goes, so no test leaves one behind.

#include "support/DesktopSession.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>

namespace orvex::test {

inline constexpr std::chrono::seconds launcherTimeout{20 * slowdown};

class LauncherProcess {
public:
    // Started on `desktop`; `adjust` changes the environment the launcher starts with, the desktop's own.
    explicit LauncherProcess(const DesktopSession &desktop,
                             const std::function<void(QProcessEnvironment &)> &adjust = {},
                             const QString &program = QStringLiteral(ORVEX_LAUNCHER)) {
        QProcessEnvironment environment = desktop.environment();
        if (adjust)
            adjust(environment);
        process_.setProcessEnvironment(environment);
        process_.start(program, {});
    }
    ~LauncherProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    LauncherProcess(const LauncherProcess &) = delete;
    LauncherProcess &operator=(const LauncherProcess &) = delete;

    qint64 pid() const { return process_.processId(); }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    bool waitForExit() {
        return waitUntil([&] { return !isRunning(); }, launcherTimeout);
    }
    // The exit status, or -1 after a crash.
    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    // The signal that ended the process; 0 when it exited.
    int endingSignal() const {
        return process_.exitStatus() == QProcess::CrashExit ? process_.exitCode() : 0;
    }
    QByteArray standardOutput() {
        output_ += process_.readAllStandardOutput();
        return output_;
    }
    QByteArray standardError() {
        error_ += process_.readAllStandardError();
        return error_;
    }
    void killHard() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    QByteArray output_;
    QByteArray error_;
};

// The launcher's lock file and wake-up socket in the isolated home.
inline QString launcherLockPath() {
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/io.orvex.launcher/OrvexLauncher.lock");
}
inline QString launcherSocketPath() {
    return qEnvironmentVariable("XDG_RUNTIME_DIR") +
           QStringLiteral("/io.orvex.launcher.single-instance.activate");
}

// Removes the launcher's lock folder, its wake-up socket and its defaults file.
inline void removeLauncherFiles() {
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/io.orvex.launcher");
    QFile::remove(folder);
    QDir(folder).removeRecursively();
    QFile::remove(launcherSocketPath());
    QDir(launcherSocketPath()).removeRecursively();
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orvex-launcher")).removeRecursively();
}

// True once `launcher` holds the lock and listens for later launches.
inline bool waitUntilInstance(LauncherProcess &launcher) {
    const QByteArray pid = QByteArray::number(launcher.pid()) + '\n';
    return waitUntil(
        [&] {
            QFile lock(launcherLockPath());
            return launcher.isRunning() && lock.open(QIODevice::ReadOnly) && lock.readAll() == pid &&
                   QFile::exists(launcherSocketPath());
        },
        launcherTimeout);
}

// True once the process has loaded Qt's xcb platform, which only the application object does.
inline bool hasLoadedPlatform(LauncherProcess &launcher) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(launcher.pid()));
    return launcher.isRunning() && maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqxcb");
}

// Each test starts from a home that no launcher has used (whatever an earlier test of the process left,
// a lock folder in the way, a killed launcher's socket, a setting, is gone) and has an X display of its
// own for its launchers: Xvfb alone, which is all a start needs.
class LauncherDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        removeLauncherFiles();
        DesktopSession::Options options;
        options.windowManager = false;
        desktop = std::make_unique<DesktopSession>(options);
        ASSERT_TRUE(desktop->isReady()) << desktop->describe().toStdString();
    }

    std::unique_ptr<DesktopSession> desktop;
};

} // namespace orvex::test
