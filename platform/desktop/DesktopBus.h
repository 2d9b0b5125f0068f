#pragma once
// The desktop session bus, without side effects: outside a session (no DBUS_SESSION_BUS_ADDRESS
// and no per-user bus socket) libdbus would autolaunch a stray bus daemon under X, so this
// reports "no bus" instead and callers degrade quietly.
//
// Threads: GUI thread (Qt D-Bus connections deliver into the thread's event loop).
#include <QDBusConnection>
#include <optional>

namespace zv::platform {

class DesktopBus {
  public:
    // The session bus when one is reachable and connected.
    static std::optional<QDBusConnection> session();

    // Timeout of our own calls to desktop services: a service that hangs must not stall the
    // player.
    static constexpr int kCallTimeoutMs = 2000;
};

}  // namespace zv::platform
