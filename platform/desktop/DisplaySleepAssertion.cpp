/*
 * Keeps a process-wide table that maps our own assertion ids to the cookies the screensaver
 * service hands out. create() enters the id first and sends Inhibit without waiting; the reply
 * handler later stores the cookie. release() either sends UnInhibit at once or, with the answer
 * still outstanding, marks the entry so that the reply handler does it. The table's mutex is held
 * for the table work alone, not across bus calls.
 */
#include "platform/desktop/DisplaySleepAssertion.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <map>
#include <mutex>

#include "platform/desktop/DesktopBus.h"

namespace zv::platform {

namespace {

struct Assertion {
    // Empty until Inhibit is answered, which is how release() tells a held assertion from a
    // pending one.
    std::optional<uint32_t> cookie;  // the service's answer
    bool released = false;
};

struct Table {
    std::mutex mutex;  // guards both fields
    std::map<DisplaySleepAssertion::AssertionId, Assertion> assertions;
    DisplaySleepAssertion::AssertionId nextId = 1;
};

// Allocated once and not deleted, so no static destructor can take the mutex and map away from a
// late reply.
Table& table() {
    static Table* t = new Table();  // replies may arrive during exit
    return *t;
}

QDBusMessage screenSaverCall(const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(DisplaySleepAssertion::kServiceName),
                                          QString::fromLatin1(DisplaySleepAssertion::kObjectPath),
                                          QString::fromLatin1(DisplaySleepAssertion::kServiceName),
                                          QString::fromLatin1(method));
}

void unInhibit(uint32_t cookie) {
    auto bus = DesktopBus::session();
    if (!bus) return;
    QDBusMessage call = screenSaverCall("UnInhibit");
    call << cookie;
    // Fire and forget: nothing to do with the answer.
    bus->asyncCall(call, DesktopBus::kCallTimeoutMs);
}

QString applicationName() {
    QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    return name.isEmpty() ? QStringLiteral("ZorvanViewer") : name;
}

}  // namespace

// Returns before the service has answered. The id is therefore ours and not the cookie, which is
// not known yet.
DisplaySleepAssertion::AssertionId DisplaySleepAssertion::create(const std::string& reason) {
    AssertionId id;
    {
        std::lock_guard lock(table().mutex);
        id = table().nextId++;
        // The unsigned counter wraps: after 4294967295 comes 0, which is kNoAssertion, so it moves
        // on to 1.
        if (table().nextId == kNoAssertion) table().nextId = 1;
        // Entered before the call is sent, so that the reply handler and an early release() both
        // find the id.
        table().assertions[id] = {};
    }
    // Without an application object there is no event loop to deliver the reply, so the bus is not
    // tried; the caller still gets a usable id.
    auto bus = QCoreApplication::instance() ? DesktopBus::session() : std::nullopt;
    if (!bus) return id;
    QDBusMessage call = screenSaverCall("Inhibit");
    call << applicationName() << QString::fromStdString(reason);
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call, DesktopBus::kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [id](QDBusPendingCallWatcher* w) {
                         QDBusPendingReply<uint32_t> reply = *w;
                         // Deferred because this runs inside the watcher's own signal.
                         w->deleteLater();
                         if (reply.isError()) return;  // no screensaver service: nothing held
                         const uint32_t cookie = reply.value();
                         bool releaseNow = false;
                         {
                             std::lock_guard lock(table().mutex);
                             auto it = table().assertions.find(id);
                             // release() came first: the service now holds an inhibition nobody
                             // wants, so the entry goes and the cookie is given straight back.
                             if (it == table().assertions.end() || it->second.released) {
                                 releaseNow = true;
                                 if (it != table().assertions.end()) table().assertions.erase(it);
                             } else {
                                 it->second.cookie = cookie;
                             }
                         }
                         if (releaseNow) unInhibit(cookie);
                     });
    return id;
}

// Unknown ids, among them kNoAssertion and ids whose cookie was already given back, are ignored.
void DisplaySleepAssertion::release(AssertionId id) {
    std::optional<uint32_t> cookie;
    {
        std::lock_guard lock(table().mutex);
        auto it = table().assertions.find(id);
        if (it == table().assertions.end()) return;
        cookie = it->second.cookie;
        if (cookie) {
            table().assertions.erase(it);
        } else {
            it->second.released = true;  // the answer, if any, releases it
        }
    }
    // Sent after the lock is dropped, using the copied cookie, since the entry is already erased.
    if (cookie) unInhibit(*cookie);
}

int DisplaySleepAssertion::heldCount() {
    std::lock_guard lock(table().mutex);
    int n = 0;
    for (auto& [id, a] : table().assertions)
        if (a.cookie && !a.released) ++n;
    return n;
}

}  // namespace zv::platform
