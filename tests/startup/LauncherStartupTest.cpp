// The real orvex-launcher as a user starts it: one instance, later launches hand over to it and leave.
// What the running launcher does with a hand-over (it shows its panel) is seen on a real display by the
// shell's end-to-end tests.
#include "LauncherProcess.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace orvex {
namespace {

using test::LauncherProcess;

// An X server that has stalled (hung, or the far end of a forward gone) on a display of the test's own:
// it listens where a client of the display connects (":N" looks in the abstract Unix socket namespace
// first, "127.0.0.1:N" at TCP port 6000 + N on the loopback) and either takes connections and never
// answers them, or takes none, its queue full.
class StalledXServer {
public:
    StalledXServer(bool overTcp, bool takesConnections) : overTcp_(overTcp) {
        // Far above the numbers that X servers pick for themselves (the first free one from 0).
        const int first = 40000 + int(QRandomGenerator::global()->bounded(10000));
        for (int display = first; display < first + 1000 && listener_ < 0; ++display) {
            const int fd = ::socket(overTcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            const auto [where, length] = address(display);
            if (::bind(fd, where, length) == 0 && ::listen(fd, takesConnections ? 16 : 0) == 0) {
                listener_ = fd;
                display_ = display;
            } else {
                ::close(fd);
            }
        }
        // With a backlog of 0 the queue holds one connection: this one, which is never accepted.
        if (listener_ >= 0 && !takesConnections) {
            const int filler = ::socket(overTcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            connections_.push_back(filler);
            const auto [where, length] = address(display_);
            if (::connect(filler, where, length) != 0)
                ADD_FAILURE() << "the queue could not be filled: " << std::strerror(errno);
        }
    }
    ~StalledXServer() {
        for (const int fd : connections_)
            ::close(fd);
        if (listener_ >= 0)
            ::close(listener_);
    }
    StalledXServer(const StalledXServer &) = delete;
    StalledXServer &operator=(const StalledXServer &) = delete;

    bool isListening() const { return listener_ >= 0; }
    QString displayName() const {
        return (overTcp_ ? QStringLiteral("127.0.0.1:") : QStringLiteral(":")) + QString::number(display_);
    }
    // Takes the next connection (and keeps it open, unanswered); false when none came in time.
    bool waitForConnection() {
        pollfd listening{listener_, POLLIN, 0};
        if (::poll(&listening, 1, int(std::chrono::milliseconds(test::launcherTimeout).count())) != 1)
            return false;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return false;
        connections_.push_back(connection);
        return true;
    }

private:
    std::pair<const sockaddr *, socklen_t> address(int display) {
        if (overTcp_) {
            inet_ = {};
            inet_.sin_family = AF_INET;
            inet_.sin_port = htons(quint16(6000 + display));
            inet_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            return {reinterpret_cast<const sockaddr *>(&inet_), sizeof inet_};
        }
        const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(display);
        local_ = {};
        local_.sun_family = AF_UNIX;
        std::memcpy(local_.sun_path + 1, name.constData(), size_t(name.size()));
        return {reinterpret_cast<const sockaddr *>(&local_),
                socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()))};
    }

    const bool overTcp_;
    int listener_ = -1;
    int display_ = 0;
    std::vector<int> connections_;
    sockaddr_in inet_{};
    sockaddr_un local_{};
};

void useDisplay(QProcessEnvironment &environment, const QString &display) {
    environment.insert(QStringLiteral("DISPLAY"), display);
}

class LauncherStartup : public test::LauncherDesktopTest {};

TEST_F(LauncherStartup, ASecondStartLeavesSilentlyAndHandsOverToTheFirst) {
    LauncherProcess first(*desktop);
    ASSERT_TRUE(test::waitUntilInstance(first)) << first.standardError().toStdString();
    LauncherProcess second(*desktop);
    ASSERT_TRUE(second.waitForExit());
    // 0 only after the running instance was reached.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.standardOutput(), QByteArray());
    EXPECT_EQ(second.standardError(), QByteArray());
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(first.isRunning());
    EXPECT_EQ(QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/io.orvex.launcher"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("OrvexLauncher.lock")})
        << "an empty request leaves no file";
}

TEST_F(LauncherStartup, TenStartsAtOnceLeaveExactlyOneLauncher) {
    std::vector<std::unique_ptr<LauncherProcess>> launchers;
    for (int i = 0; i < 10; ++i)
        launchers.push_back(std::make_unique<LauncherProcess>(*desktop));
    auto running = [&] {
        int count = 0;
        for (const auto &launcher : launchers)
            count += launcher->isRunning() ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(test::waitUntil([&] { return running() == 1; }, test::launcherTimeout))
        << running() << " running";
    LauncherProcess *instance = nullptr;
    for (const auto &launcher : launchers) {
        if (launcher->isRunning()) {
            instance = launcher.get();
            continue;
        }
        EXPECT_EQ(launcher->exitCode(), 0);
        EXPECT_EQ(launcher->standardError(), QByteArray());
    }
    ASSERT_TRUE(instance);
    EXPECT_TRUE(test::waitUntilInstance(*instance));
}

TEST_F(LauncherStartup, AfterAKillTheNextStartBecomesTheLauncher) {
    LauncherProcess crashed(*desktop);
    ASSERT_TRUE(test::waitUntilInstance(crashed));
    crashed.killHard();
    ASSERT_TRUE(QFile::exists(test::launcherSocketPath())) << "the killed launcher leaves its socket behind";

    LauncherProcess next(*desktop);
    ASSERT_TRUE(test::waitUntilInstance(next)) << next.standardError().toStdString();
    LauncherProcess later(*desktop);
    ASSERT_TRUE(later.waitForExit());
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_TRUE(next.isRunning());
}

// The end of a session: the launcher shuts down in order and the next start needs no clean-up.
TEST_F(LauncherStartup, TerminationSignalsEndTheLauncherInOrder) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        LauncherProcess launcher(*desktop);
        ASSERT_TRUE(test::waitUntilInstance(launcher));
        ASSERT_TRUE(
            test::hasLoadedPlatform(launcher) ||
            test::waitUntil([&] { return test::hasLoadedPlatform(launcher); }, test::launcherTimeout));
        ::kill(static_cast<pid_t>(launcher.pid()), signal);
        ASSERT_TRUE(launcher.waitForExit());
        EXPECT_EQ(launcher.exitCode(), 0) << launcher.standardError().toStdString();
        EXPECT_FALSE(QFile::exists(test::launcherSocketPath()));
        EXPECT_TRUE(QFile::exists(test::launcherLockPath()));
    }
}

// The user deletes the defaults file while the launcher runs: what the launcher holds is written back,
// so the theme, the hot key and the finished onboarding survive the next start.
TEST_F(LauncherStartup, ADefaultsFileDeletedWhileRunningIsWrittenBackWhole) {
    {
        UserDefaults defaults(UserDefaults::standardFilePath());
        defaults.set(QStringLiteral("launcherThemeID"), QStringLiteral("nord"));
        defaults.set(QStringLiteral("launcherHotKeyEnabled"), false);
        defaults.set(QStringLiteral("launcherPermissionsOnboardingCompleted"), true);
        ASSERT_TRUE(defaults.flush());
    }
    LauncherProcess launcher(*desktop);
    ASSERT_TRUE(test::waitUntilInstance(launcher));
    ASSERT_TRUE(test::waitUntil([&] { return test::hasLoadedPlatform(launcher); }, test::launcherTimeout));
    ASSERT_TRUE(QFile::remove(UserDefaults::standardFilePath()));
    ::kill(static_cast<pid_t>(launcher.pid()), SIGTERM);
    ASSERT_TRUE(launcher.waitForExit());
    const UserDefaults stored(UserDefaults::standardFilePath());
    EXPECT_EQ(stored.stringValue(QStringLiteral("launcherThemeID")), QStringLiteral("nord"));
    EXPECT_EQ(stored.boolValue(QStringLiteral("launcherHotKeyEnabled")), false);
    EXPECT_EQ(stored.boolValue(QStringLiteral("launcherPermissionsOnboardingCompleted")), true);
}

TEST_F(LauncherStartup, AllowingMultipleInstancesLetsTwoRun) {
    {
        UserDefaults defaults(UserDefaults::standardFilePath());
        defaults.set(QStringLiteral("allowMultipleInstances"), true);
        ASSERT_TRUE(defaults.flush());
    }

    LauncherProcess first(*desktop);
    LauncherProcess second(*desktop);
    // Neither leaves: both get as far as their application's display connection and stay.
    ASSERT_TRUE(
        test::waitUntil([&] { return test::hasLoadedPlatform(first) && test::hasLoadedPlatform(second); },
                        test::launcherTimeout));
    EXPECT_TRUE(first.isRunning()) << first.standardError().toStdString();
    EXPECT_TRUE(second.isRunning()) << second.standardError().toStdString();
    EXPECT_FALSE(QFile::exists(test::launcherLockPath()));
    EXPECT_FALSE(QFile::exists(test::launcherSocketPath()));
}

TEST_F(LauncherStartup, ALockThatCannotBeTakenEndsTheStartWithAnErrorLine) {
    struct Case {
        const char *name;
        std::function<void()> prepare;
        const char *detail;
    } cases[] = {
        {"a file where the lock folder should be",
         [] {
             test::writeFile(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/io.orvex.launcher"),
                             "x");
         },
         "Could not create the folder "},
        {"a folder where the lock file should be", [] { test::makeDirectory(test::launcherLockPath()); },
         "openFailed(errno: 21): Is a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::removeLauncherFiles();
        c.prepare();
        LauncherProcess launcher(*desktop);
        ASSERT_TRUE(launcher.waitForExit());
        EXPECT_EQ(launcher.exitCode(), 1);
        EXPECT_EQ(launcher.standardOutput(), QByteArray());
        const QByteArray error = launcher.standardError();
        EXPECT_TRUE(error.startsWith("Orvex Launcher failed to acquire the single-instance lock: "))
            << error.toStdString();
        EXPECT_TRUE(error.contains(c.detail)) << error.toStdString();
        EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
        EXPECT_TRUE(error.endsWith('\n'));
    }
}

// An instance that holds the lock but never answers (hung, or listening where this start cannot see):
// the start gives up after its hand-over time and says so, instead of passing for a success.
TEST_F(LauncherStartup, AStartThatReachesNoInstanceSaysSoAndFails) {
    test::makeDirectory(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/io.orvex.launcher"));
    const int held =
        ::open(QFile::encodeName(test::launcherLockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    LauncherProcess launcher(*desktop);
    ASSERT_TRUE(launcher.waitForExit());
    ::close(held);
    EXPECT_EQ(launcher.exitCode(), 3);
    const QByteArray error = launcher.standardError();
    EXPECT_TRUE(error.startsWith("Orvex Launcher is already running, but it did not answer at " +
                                 QFile::encodeName(test::launcherSocketPath()) + " or "))
        << error.toStdString();
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
}

// Qt's xcb platform aborts without a display; the launcher says why, with a status of its own, and
// leaves nothing that a later start would hand over to. The platform the session names for Qt programs
// changes nothing of that: the launcher needs X11 whatever it is.
TEST_F(LauncherStartup, WithoutAnXDisplayTheStartEndsWithAnErrorLineBeforeTakingTheLock) {
    struct Case {
        const char *name;
        std::optional<QString> display;
        const char *detail;
    } cases[] = {
        {"DISPLAY unset", std::nullopt, "DISPLAY is not set"},
        {"DISPLAY empty", QString(), "DISPLAY is not set"},
        {"no server there", QStringLiteral(":64999"), "\":64999\" does not answer"},
        {"not a display name", QStringLiteral("no-colon"), "\"no-colon\" is not a display name"},
    };
    const std::optional<QString> platforms[] = {std::nullopt, QStringLiteral("xcb"),
                                                QStringLiteral("wayland"), QStringLiteral("offscreen"),
                                                QStringLiteral("wayland;xcb")};
    for (const std::optional<QString> &platform : platforms) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(platform.value_or(QStringLiteral("no QT_QPA_PLATFORM")).toStdString());
            QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/io.orvex.launcher"))
                .removeRecursively();
            LauncherProcess launcher(*desktop, [&](QProcessEnvironment &environment) {
                environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
                if (platform)
                    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), *platform);
                environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
                if (c.display)
                    environment.insert(QStringLiteral("DISPLAY"), *c.display);
                else
                    environment.remove(QStringLiteral("DISPLAY"));
            });
            ASSERT_TRUE(launcher.waitForExit());
            EXPECT_EQ(launcher.exitCode(), 2) << "not a crash, not success, not a platform of its own";
            const QByteArray error = launcher.standardError();
            EXPECT_TRUE(error.startsWith("Orvex Launcher cannot open the X display: "))
                << error.toStdString();
            EXPECT_TRUE(error.contains(c.detail)) << error.toStdString();
            EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
            EXPECT_FALSE(QFile::exists(test::launcherLockPath()));
            EXPECT_FALSE(QFile::exists(test::launcherSocketPath()));
        }
    }
}

// A display whose X server takes the connection and never answers, or never takes it: the start waits
// a few seconds, not for ever, then ends as for a display that refuses, having taken no lock.
TEST_F(LauncherStartup, AnXServerThatNeverAnswersEndsTheStartWithAnErrorLine) {
    struct Case {
        const char *name;
        bool overTcp;
        bool takesConnections;
    };
    const Case cases[] = {
        {"a local server that takes the connection and says nothing", false, true},
        {"a local server that takes no connection", false, false},
        {"a forward over TCP that takes the connection and says nothing", true, true},
        {"a forward over TCP that takes no connection", true, false},
    };
    // All at once: each waits for its time limit.
    std::vector<std::unique_ptr<StalledXServer>> servers;
    std::vector<std::unique_ptr<LauncherProcess>> launchers;
    for (const Case &c : cases) {
        servers.push_back(std::make_unique<StalledXServer>(c.overTcp, c.takesConnections));
        ASSERT_TRUE(servers.back()->isListening()) << c.name;
        launchers.push_back(
            std::make_unique<LauncherProcess>(*desktop, [&](QProcessEnvironment &environment) {
                useDisplay(environment, servers.back()->displayName());
            }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        LauncherProcess &launcher = *launchers[i];
        if (!launcher.waitForExit()) {
            ADD_FAILURE() << "still waiting for the X server";
            continue;
        }
        EXPECT_EQ(launcher.exitCode(), 2);
        const QByteArray error = launcher.standardError();
        EXPECT_EQ(error, "Orvex Launcher cannot open the X display: \"" + servers[i]->displayName().toUtf8() +
                             "\" did not answer within 5 seconds\n");
    }
    EXPECT_FALSE(QFile::exists(test::launcherLockPath()));
    EXPECT_FALSE(QFile::exists(test::launcherSocketPath()));
}

// Whoever started the launcher can always end it: a termination signal while the start waits for a
// stalled X server ends the process at once, as the signal ends a process that does not catch it, not
// when the wait gives up.
TEST_F(LauncherStartup, TerminationSignalsEndAStartThatWaitsForTheXServer) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        StalledXServer server(false, true);
        ASSERT_TRUE(server.isListening());
        LauncherProcess launcher(*desktop, [&](QProcessEnvironment &environment) {
            useDisplay(environment, server.displayName());
        });
        ASSERT_TRUE(server.waitForConnection());
        ::kill(static_cast<pid_t>(launcher.pid()), signal);
        ASSERT_TRUE(launcher.waitForExit()) << "the signal was not heeded";
        EXPECT_EQ(launcher.endingSignal(), signal) << "status " << launcher.exitCode();
        EXPECT_EQ(launcher.standardError(), QByteArray());
        EXPECT_FALSE(QFile::exists(test::launcherLockPath()));
    }
}

} // namespace
} // namespace orvex
