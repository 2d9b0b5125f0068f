/*
 * Finds the session bus in two steps: the exported address if there is one, else the bus socket
 * under the user's runtime directory. Each failed step yields nullopt, so callers need one check
 * before using the connection.
 */
#include "platform/desktop/DesktopBus.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

namespace zv::platform {

std::optional<QDBusConnection> DesktopBus::session() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) return bus;
        return std::nullopt;
    }
    // systemd user sessions put the bus at a fixed socket without exporting the address.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty()) return std::nullopt;
    const QString socket = runtimeDir + QStringLiteral("/bus");
    if (!QFileInfo(socket).exists()) return std::nullopt;
    // Qt looks connections up by this name, so later calls get the same connection back, and what
    // was registered through one call can be unregistered through another.
    QDBusConnection bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=") + socket,
                                                        QStringLiteral("zv-session-bus"));
    if (bus.isConnected()) return bus;
    return std::nullopt;
}

}  // namespace zv::platform
