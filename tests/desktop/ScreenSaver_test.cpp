// The keep-display-awake flag against a small stand-in for the desktop's screensaver service on
// the test's session bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <optional>
#include <set>

#include "desktop/DesktopTestSupport.h"
#include "platform/desktop/DisplaySleepAssertion.h"
#include "platform/desktop/KeepDisplayAwake.h"

namespace zv::platform {

// org.freedesktop.ScreenSaver as desktops offer it: Inhibit returns a cookie, UnInhibit takes it.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

  public:
    struct Call {
        QString application;
        QString reason;
    };
    // This list only grows, so its size counts the Inhibit calls made, while held loses a cookie
    // on UnInhibit and is empty once nothing is outstanding.
    std::vector<Call> inhibits;
    std::set<uint> held;

  public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        inhibits.push_back({application, reason});
        held.insert(nextCookie);
        return nextCookie++;
    }
    void UnInhibit(uint cookie) { held.erase(cookie); }

  private:
    // The first request gets 41 and the next 42, so two outstanding requests remain separate
    // entries in held.
    uint nextCookie = 41;
};

namespace {

class ScreenSaverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::coreApp();
        if (!DesktopBus::session()) GTEST_SKIP() << "no session bus (dbus-daemon is missing)";
        // The stand-in sits on a connection of its own, as the real service would be another
        // process.
        service.emplace(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "zv-fake-screensaver"));
        // The flag is reached through static calls and outlives the fixture, so each test starts
        // by clearing it.
        KeepDisplayAwake::set(false);
    }
    void TearDown() override {
        KeepDisplayAwake::set(false);
        // A skipped test still comes through here with service empty; serving is true only after
        // serve() has finished, which guards the dereference.
        if (serving) {
            service->unregisterObject(DisplaySleepAssertion::kObjectPath);
            service->unregisterService(DisplaySleepAssertion::kServiceName);
        }
    }
    void serve() {
        ASSERT_TRUE(service && service->isConnected());
        // The object goes on the bus before the name does, so whoever finds the name can already
        // call its slots.
        ASSERT_TRUE(service->registerObject(DisplaySleepAssertion::kObjectPath, &fake,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service->registerService(DisplaySleepAssertion::kServiceName));
        serving = true;
    }

    std::optional<QDBusConnection> service;
    FakeScreenSaver fake;
    bool serving = false;
};

TEST_F(ScreenSaverTest, FlagInhibitsOnceWithTheReasonAndReleasesOnClear) {
    serve();
    KeepDisplayAwake::set(true);
    KeepDisplayAwake::set(true);  // no second assertion
    ASSERT_TRUE(test::pumpUntil([&] { return !fake.held.empty(); }));
    // The predicate is never true, so the loop runs for the whole time given and a mistaken second
    // Inhibit could still arrive before the count.
    test::pumpUntil([] { return false; }, 200);
    ASSERT_EQ(fake.inhibits.size(), 1u);
    EXPECT_EQ(fake.inhibits[0].application, "ZorvanViewerTests");
    EXPECT_EQ(fake.inhibits[0].reason, "OrvPlayer is playing video");
    EXPECT_EQ(DisplaySleepAssertion::heldCount(), 1);

    KeepDisplayAwake::set(false);
    EXPECT_TRUE(test::pumpUntil([&] { return fake.held.empty(); }));
    EXPECT_EQ(DisplaySleepAssertion::heldCount(), 0);
}

TEST_F(ScreenSaverTest, ClearedBeforeTheAnswerStillReleases) {
    serve();
    KeepDisplayAwake::set(true);
    KeepDisplayAwake::set(false);  // the Inhibit reply has not arrived yet
    // Waiting on held could miss the cookie, which may come and go between two checks; the entry
    // in inhibits stays.
    ASSERT_TRUE(test::pumpUntil([&] { return fake.inhibits.size() == 1; }));
    // UnInhibit needs the cookie, which is known only from the reply, so the release can only
    // follow the answer.
    EXPECT_TRUE(test::pumpUntil([&] { return fake.held.empty(); }));
    EXPECT_EQ(DisplaySleepAssertion::heldCount(), 0);
}

TEST_F(ScreenSaverTest, WithoutTheServiceTheFlagStillWorksAndNothingIsHeld) {
    // serve() is not called here, so the fixture puts no screensaver object or name on the bus.
    KeepDisplayAwake::set(true);
    EXPECT_TRUE(KeepDisplayAwake::isSet());
    test::pumpUntil([] { return false; }, 300);  // the failed call comes back quickly
    EXPECT_EQ(DisplaySleepAssertion::heldCount(), 0);
    KeepDisplayAwake::set(false);
    EXPECT_FALSE(KeepDisplayAwake::isSet());
}

}  // namespace
}  // namespace zv::platform

#include "ScreenSaver_test.moc"
