/*
 * Runs a dbus-daemon of the test's own from a configuration written into a temporary folder, and
 * reads back the address it prints. Tests can add activatable services to that bus and open named
 * connections to it. The destructor drops those connections before stopping the daemon.
 * defaultSessionBus makes one such bus per process, deletes it through a post routine, and points
 * Qt's session bus connection at it.
 */
#include "PrivateSessionBus.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace orvex::test {

PrivateSessionBus::PrivateSessionBus(const QString &parentFolder)
    : folder_(parentFolder + QStringLiteral("/bus-XXXXXX")) {
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    // The bus listens on a socket inside the folder, looks for service files in its services
    // subfolder, and lets any client own any name and send or eavesdrop on anything.
    writeFile(config, QStringLiteral(
                          R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%1/services</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                          .arg(folder_.path())
                          .toUtf8());
    makeDirectory(folder_.filePath(QStringLiteral("services")));
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Without dbus-daemon, address_ stays empty, and connections to this bus will fail.
    if (program.isEmpty())
        return;
    daemon_.setProgram(program);
    // --nofork keeps the daemon as this child process so the destructor can stop it;
    // --print-address=1 writes the bus address to standard output.
    daemon_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ChildProcess::dieWithParent(daemon_);
    daemon_.start();
    if (!daemon_.waitForStarted(10000))
        return;
    QByteArray output;
    const QDeadlineTimer deadline(10000);
    // Reads until the first full line arrives, the 10 s deadline passes or the daemon exits; the
    // wait is at least 1 ms, because a wait of -1 would have no time-out.
    while (!output.contains('\n') && !deadline.hasExpired() && daemon_.state() == QProcess::Running) {
        daemon_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        output += daemon_.readAllStandardOutput();
    }
    // Without a full line, for example when the daemon exits first, address_ stays empty.
    if (output.contains('\n'))
        address_ = QString::fromUtf8(output.left(output.indexOf('\n'))).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
    for (const QString &name : connectionNames_)
        QDBusConnection::disconnectFromBus(name);
    // The daemon gets 5 s to end after SIGTERM, then SIGKILL.
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

bool PrivateSessionBus::addActivatableService(const QString &name, const QString &program,
                                              const QStringList &arguments) {
    // The bus splits Exec as a shell would, without running one: each word single-quoted.
    QStringList words;
    for (const QString &word : QStringList{program} + arguments) {
        QString quoted = word;
        // Closes the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        words.append(QLatin1Char('\'') + quoted + QLatin1Char('\''));
    }
    QFile file(folder_.filePath(QStringLiteral("services/") + name + QStringLiteral(".service")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n")
                                .arg(name, words.join(QLatin1Char(' ')))
                                .toUtf8();
    if (file.write(text) != text.size() || !file.flush())
        return false;
    file.close();
    // The bus reads its service folders again when asked; a daemon that watches them would too.
    QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("service-reload"));
    QDBusMessage reload = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    const QDBusMessage answer = bus.call(reload, QDBus::Block, 10000);
    QDBusConnection::disconnectFromBus(QStringLiteral("service-reload"));
    return answer.type() == QDBusMessage::ReplyMessage;
}

QDBusConnection PrivateSessionBus::connect(const QString &name) {
    // Each name is recorded so that the destructor disconnects it before the daemon goes.
    connectionNames_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

namespace {

PrivateSessionBus *defaultBus = nullptr;

} // namespace

PrivateSessionBus &defaultSessionBus() {
    if (defaultBus)
        return *defaultBus;
    // Beside the home, in the test's temporary folder: the socket and configuration of a bus in a folder
    // emptied between tests would go with the first test.
    defaultBus = new PrivateSessionBus(QFileInfo(homePath()).path());
    // Stopped as the application goes, before the temporary folder does.
    qAddPostRoutine([] { delete std::exchange(defaultBus, nullptr); });
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", defaultBus->address().toUtf8());
    // Qt takes the session bus address from the variable when the connection is first made, so
    // this call ties the connection to this bus; the old value is then put back.
    QDBusConnection::sessionBus();
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    return *defaultBus;
}

} // namespace orvex::test
