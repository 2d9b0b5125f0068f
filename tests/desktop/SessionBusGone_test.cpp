// The session bus going away while the viewer runs (the desktop session ends, the bus daemon
// dies): the MPRIS publication and the screensaver requests stop quietly; nothing crashes, waits
// or spins.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>

#include "desktop/DesktopTestSupport.h"
#include "platform/desktop/DisplaySleepAssertion.h"
#include "platform/desktop/KeepDisplayAwake.h"
#include "platform/desktop/MprisService.h"
#include "platform/desktop/NowPlayingInfoCenter.h"

namespace zv::platform {
namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void publish(double elapsed, NowPlayingPlaybackState state) {
    NowPlayingInfo info;
    info[NowPlayingKey::kTitle] = std::string("clip");
    info[NowPlayingKey::kPlaybackDuration] = 10.0;
    info[NowPlayingKey::kElapsedPlaybackTime] = elapsed;
    NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(info);
    NowPlayingInfoCenter::defaultCenter().setPlaybackState(state);
}

TEST(SessionBusGone, MprisAndScreensaverStopQuietly) {
    test::coreApp();
    if (!DesktopBus::session()) GTEST_SKIP() << "no session bus (dbus-daemon is missing)";
    MprisService::setRequestedServiceName("org.mpris.MediaPlayer2.zvbusgonetest");
    MprisService* service = MprisService::shared();
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(service->isRegistered());
    publish(1.0, NowPlayingPlaybackState::playing);
    KeepDisplayAwake::set(true);
    test::pumpUntil([] { return false; }, 200);

    test::stopPrivateSessionBus();
    ASSERT_TRUE(test::pumpUntil([] { return !QDBusConnection::sessionBus().isConnected(); }))
        << "the connection did not notice the bus had gone";
    EXPECT_FALSE(DesktopBus::session().has_value());

    // Playback goes on: state changes, position updates, the display flag toggled.
    for (int i = 0; i < 20; ++i) {
        publish(1.0 + i * 0.5,
                i % 2 ? NowPlayingPlaybackState::paused : NowPlayingPlaybackState::playing);
        KeepDisplayAwake::set(i % 2 == 0);
        QCoreApplication::processEvents();
    }
    KeepDisplayAwake::set(false);
    EXPECT_FALSE(KeepDisplayAwake::isSet());
    EXPECT_EQ(DisplaySleepAssertion::heldCount(), 0);
    // Nothing left retrying: half a second of an idle event loop (one that sleeps until an event
    // comes, unlike pumpUntil's polling) costs far less than half a second.
    const double before = cpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(500, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_LT(cpuSeconds() - before, 0.25);
}

}  // namespace
}  // namespace zv::platform
