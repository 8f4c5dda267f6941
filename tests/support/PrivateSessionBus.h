#pragma once

#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace orvex::test {

// A D-Bus daemon of the test's own: session-type, listening in a temporary folder, stopped when the
// object goes away and killed when the test process dies first. Its only service folder is its own and
// empty (so nothing real is ever started on request) until a test adds a service there.
class PrivateSessionBus {
public:
    // Its folder is made in `parentFolder`.
    explicit PrivateSessionBus(const QString &parentFolder = homePath());
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Empty when the daemon did not start within its time-out.
    QString address() const { return address_; }
    // A connection of its own, named `name` within this process.
    QDBusConnection connect(const QString &name);
    // Makes `name` a service the bus starts on demand: the first message for it runs `program` with
    // `arguments`, as the desktop's own daemons are started.
    bool addActivatableService(const QString &name, const QString &program, const QStringList &arguments);

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QStringList connectionNames_;
};

// The bus of Qt's default session connection, QDBusConnection::sessionBus(), in this process. Qt connects
// that to the bus DBUS_SESSION_BUS_ADDRESS names at its first use and keeps it, bus gone or not, to the
// end of the process; so this bus is started at the first call, named in the environment only while Qt
// connects, and lives as long as the process. Its folder is outside the ones emptied between tests.
// The first call must come before anything else in the process uses the default connection.
PrivateSessionBus &defaultSessionBus();

} // namespace orvex::test
