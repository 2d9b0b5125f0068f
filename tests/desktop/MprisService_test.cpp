// The MPRIS publication driven by the real desktop client, playerctl, on a private session bus.
#include "platform/desktop/MprisService.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <limits>
#include <vector>

#include "desktop/DesktopTestSupport.h"
#include "platform/desktop/NowPlayingInfoCenter.h"
#include "platform/desktop/RemoteCommandCenter.h"

namespace zv::platform {
namespace {

using test::runClient;

// Runs the service against playerctl as a separate process, in both directions. State set in
// NowPlayingInfoCenter travels through the service and the bus to playerctl's output, and
// playerctl's requests come back through the service to handlers in RemoteCommandCenter, which the
// fixture records in events. SetUp needs a fixed order: application and private bus, service name,
// service, then handlers and a paused item. The service and both centers are shared objects that
// outlive a test, so TearDown puts them back. Client calls must go through a pumped event loop,
// since the service answers on this same thread.
class MprisServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the first use of DesktopBus: it starts the private bus and puts its
        // address in the environment, which the client programs inherit.
        test::coreApp();
        if (!DesktopBus::session()) GTEST_SKIP() << "no session bus (dbus-daemon is missing)";
        if (QStandardPaths::findExecutable("playerctl").isEmpty())
            GTEST_SKIP() << "playerctl is not installed";
        // A name of its own, should a viewer share the bus: playerctl matches a plain name
        // against its instances too.
        MprisService::setRequestedServiceName("org.mpris.MediaPlayer2.zvdesktoptest");
        // The name has to be requested before this call, because registration is checked directly
        // after it.
        service = MprisService::shared();
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(service->isRegistered());
        // playerctl expects the name without the common prefix, so
        // org.mpris.MediaPlayer2.zvdesktoptest becomes zvdesktoptest. It is taken from the name
        // the service really holds, not from the one requested.
        player = service->serviceName().mid(QStringLiteral("org.mpris.MediaPlayer2.").size());

        auto& commands = RemoteCommandCenter::shared();
        for (RemoteCommand c :
             {RemoteCommand::play, RemoteCommand::pause, RemoteCommand::togglePlayPause,
              RemoteCommand::seekForward, RemoteCommand::seekBackward,
              RemoteCommand::changePlaybackRate, RemoteCommand::changePlaybackPosition,
              RemoteCommand::nextTrack, RemoteCommand::previousTrack}) {
            // The handler captures the fixture, so its token is kept and the target removed in
            // TearDown before the fixture is destroyed. It records the event and changes no
            // playback state.
            tokens.emplace_back(c, commands.addTarget(c, [this](const RemoteCommandEvent& e) {
                events.push_back(e);
                return RemoteCommandHandlerStatus::success;
            }));
        }
        NowPlayingInfo info;
        info[NowPlayingKey::kTitle] = std::string("Sintel trailer");
        info[NowPlayingKey::kArtist] = std::string("Blender");
        info[NowPlayingKey::kAlbumTitle] = std::string("Open movies");
        info[NowPlayingKey::kArtwork] = MediaItemArtwork{"file:///tmp/cover.png"};
        info[NowPlayingKey::kPlaybackDuration] = 52.5;
        info[NowPlayingKey::kElapsedPlaybackTime] = 3.0;
        NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(info);
        // Paused, so that the position stands at 3 s until a test starts playing.
        NowPlayingInfoCenter::defaultCenter().setPlaybackState(NowPlayingPlaybackState::paused);
    }
    void TearDown() override {
        for (auto& [c, t] : tokens) RemoteCommandCenter::shared().removeTarget(c, t);
        // TearDown also runs after a skipped or failed SetUp, when service may still be null. The
        // volume and opener callbacks capture locals of the test body by reference; those are gone
        // by now, so the callbacks must be cleared.
        if (service) {
            service->setVolumeControl({});
            service->setOpener({});
        }
        NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
        NowPlayingInfoCenter::defaultCenter().setPlaybackState(NowPlayingPlaybackState::stopped);
    }

    // The player option has to stand before the command. runClient pumps events while it waits; a
    // blocking wait would keep the service from answering. A client that runs into the time limit
    // gives exit code -1 and empty output.
    test::ClientResult ctl(QStringList args) {
        args.prepend(QStringLiteral("--player=") + player);
        return runClient(QStringLiteral("playerctl"), args);
    }

    // Borrowed from MprisService::shared(); the fixture does not delete it.
    MprisService* service = nullptr;
    QString player;
    std::vector<std::pair<RemoteCommand, RemoteCommandCenter::TargetToken>> tokens;
    // Grows over all requests of a test in order of arrival, so a test that checks one request on
    // its own clears it first.
    std::vector<RemoteCommandEvent> events;
};

TEST_F(MprisServiceTest, MetadataShowsTheNowPlayingDictionary) {
    EXPECT_EQ(ctl({"metadata", "xesam:title"}).out, "Sintel trailer");
    EXPECT_EQ(ctl({"metadata", "xesam:artist"}).out, "Blender");
    EXPECT_EQ(ctl({"metadata", "xesam:album"}).out, "Open movies");
    EXPECT_EQ(ctl({"metadata", "mpris:artUrl"}).out, "file:///tmp/cover.png");
    // MPRIS lengths are in microseconds: 52.5 s × 1,000,000.
    EXPECT_EQ(ctl({"metadata", "mpris:length"}).out, "52500000");
    // A new item is seen at once (PropertiesChanged is sent by hand).
    NowPlayingInfoCenter::defaultCenter().updateEntry(NowPlayingKey::kTitle,
                                                      std::string("Second item"));
    EXPECT_EQ(ctl({"metadata", "xesam:title"}).out, "Second item");
}

TEST_F(MprisServiceTest, StatusFollowsThePlaybackState) {
    EXPECT_EQ(ctl({"status"}).out, "Paused");
    NowPlayingInfoCenter::defaultCenter().setPlaybackState(NowPlayingPlaybackState::playing);
    EXPECT_EQ(ctl({"status"}).out, "Playing");
    NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
    NowPlayingInfoCenter::defaultCenter().setPlaybackState(NowPlayingPlaybackState::stopped);
    EXPECT_EQ(ctl({"status"}).out, "Stopped");
}

TEST_F(MprisServiceTest, ClientRequestsBecomeRemoteCommands) {
    struct Case {
        QStringList args;
        RemoteCommand command;
        double position;  // for changePlaybackPosition
    };
    // The position of 10 s lies inside the 52.5 s item; one past the end would be dropped, as a
    // later test checks.
    const std::vector<Case> cases = {
        {{"play-pause"}, RemoteCommand::togglePlayPause, 0},
        {{"play"}, RemoteCommand::play, 0},
        {{"pause"}, RemoteCommand::pause, 0},
        {{"position", "10"}, RemoteCommand::changePlaybackPosition, 10.0},
        {{"next"}, RemoteCommand::nextTrack, 0},
        {{"previous"}, RemoteCommand::previousTrack, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        events.clear();
        EXPECT_EQ(ctl(c.args).exitCode, 0);
        // Exactly one event per request, which also protects the indexing below. The published
        // state stays paused throughout, so the pause request has to be passed on even though
        // nothing is playing.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].command, c.command);
        if (c.command == RemoteCommand::changePlaybackPosition) {
            EXPECT_DOUBLE_EQ(events[0].positionTime, c.position);
        }
    }
}

// Next and Previous are offered only while there is another file to go to, and never turn into
// a seek; the volume is the host's, both ways; OpenUri hands a local file to the host and
// refuses anything else.
TEST_F(MprisServiceTest, NextOnlyWhenThereIsOneVolumeAndOpenGoToTheHost) {
    auto& commands = RemoteCommandCenter::shared();
    // Changing the flag is followed by commandsChanged, which tells the service to look at the
    // commands again. The command is enabled again further down because the center is shared.
    commands.setEnabled(RemoteCommand::nextTrack, false);
    service->commandsChanged();
    EXPECT_FALSE(service->canGoNext());
    events.clear();
    ctl({"next"});
    EXPECT_TRUE(events.empty()) << "a Next without a next file did something";
    commands.setEnabled(RemoteCommand::nextTrack, true);
    service->commandsChanged();
    EXPECT_TRUE(service->canGoNext());

    EXPECT_EQ(ctl({"volume"}).out, "1.000000") << "no host: full volume";
    double hostVolume = 0.4;
    // First the getter, then the setter. Both refer to hostVolume, so the host's value is the one
    // clients read and a client's change lands there.
    service->setVolumeControl(
        {[&] { return std::optional<double>(hostVolume); }, [&](double v) { hostVolume = v; }});
    EXPECT_EQ(ctl({"volume"}).out, "0.400000");
    ctl({"volume", "0.7"});
    EXPECT_NEAR(hostVolume, 0.7, 1e-9);
    ctl({"volume", "3"});
    EXPECT_NEAR(hostVolume, 1.0, 1e-9) << "above full volume is full volume";

    QStringList opened;
    // The opener receives a decoded local path, not the URL: %20 becomes a space and %C3%BC
    // becomes ü.
    service->setOpener([&](const QString& path) { opened << path; });
    ctl({"open", "file:///tmp/Ferien%20(2024)%20%C3%BC.mp4"});
    ctl({"open", "https://example.com/x.mp4"});
    // The opener may run after the client has had its answer, so the list can still be empty when
    // ctl returns. Comparing the whole list then shows that the https address was not passed on.
    test::pumpUntil([&] { return !opened.isEmpty(); }, 5000);
    EXPECT_EQ(opened, QStringList{QString::fromUtf8("/tmp/Ferien (2024) \u00fc.mp4")});
}

// Opening a file that cannot be read shows an alert with a loop of its own; the desktop's call
// is answered at once all the same, not when the alert is dismissed (or after D-Bus's 25 s).
TEST_F(MprisServiceTest, OpenIsAnsweredBeforeTheOpenerRuns) {
    // Started by hand instead of through ctl, because the opener itself has to see when the client
    // finishes.
    QProcess client;
    bool answered = false;
    QObject::connect(&client, &QProcess::finished, [&] { answered = true; });
    bool ran = false, answeredWhileOpening = false;
    service->setOpener([&](const QString&) {
        ran = true;
        // Stands for the alert's loop: it ends when the client has its answer, or at the guard.
        test::pumpUntil([&] { return answered; }, 10000);
        // If the reply waited for the opener to return, the inner loop would run to its 10 s guard
        // and answered would still be false here.
        answeredWhileOpening = answered;
    });
    client.start(QStringLiteral("playerctl"), {QStringLiteral("-p"), player, QStringLiteral("open"),
                                               QStringLiteral("file:///nonexistent/film.mp4")});
    // Waits for both, as either can come first. The limit is longer than the inner guard, so a
    // late answer fails the expectation below and does not cut the wait short.
    test::pumpUntil([&] { return answered && ran; }, 20000);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(answeredWhileOpening) << "the client waited for the opener to finish";
    EXPECT_EQ(client.exitCode(), 0);
}

TEST_F(MprisServiceTest, PositionPastTheEndOrRateZeroIsIgnored) {
    ctl({"position", "60"});  // the item lasts 52.5 s
    for (auto& e : events) EXPECT_NE(e.command, RemoteCommand::changePlaybackPosition);
    // A client's Seek offset at either 64-bit limit: a place at or after the start, never an
    // overflowed sum.
    for (const qlonglong offset :
         {std::numeric_limits<qlonglong>::max(), std::numeric_limits<qlonglong>::min()}) {
        events.clear();
        service->seek(offset);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(std::isfinite(events[0].positionTime));
        EXPECT_GE(events[0].positionTime, offset > 0 ? 9e12 : 0.0);
    }
    events.clear();
    service->setRate(0);
    service->setRate(1.5);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].command, RemoteCommand::changePlaybackRate);
    EXPECT_FLOAT_EQ(events[0].playbackRate, 1.5f);
}

// With the host's player as its source, the position is where the player stands: it does not
// run on while the player, still "playing", waits for its pictures after a seek.
TEST_F(MprisServiceTest, PositionIsThePlayersOwnWhileItWaits) {
    double standing = 21.3;
    service->setPositionSource([&] { return std::optional<double>(standing); });
    NowPlayingInfoCenter::defaultCenter().setPlaybackState(NowPlayingPlaybackState::playing);
    NowPlayingInfoCenter::defaultCenter().updateEntry(NowPlayingKey::kElapsedPlaybackTime, 3.0);
    test::pumpUntil([] { return false; }, 300);
    EXPECT_EQ(service->positionMicroseconds(), 21'300'000);
    EXPECT_NEAR(ctl({"position"}).out.toDouble(), 21.3, 1e-3) << "what a desktop client reads";
    standing = 22.0;
    EXPECT_EQ(service->positionMicroseconds(), 22'000'000);
    service->setPositionSource({});
}

TEST_F(MprisServiceTest, PositionMovesOnWhilePlayingOnly) {
    EXPECT_EQ(service->positionMicroseconds(), 3'000'000);
    NowPlayingInfoCenter::defaultCenter().setPlaybackState(NowPlayingPlaybackState::playing);
    NowPlayingInfoCenter::defaultCenter().updateEntry(NowPlayingKey::kElapsedPlaybackTime, 3.0);
    // Nothing updates the elapsed time here, so the service has to add the time since the last
    // update itself.
    test::pumpUntil([&] { return service->positionMicroseconds() > 3'050'000; }, 2000);
    EXPECT_GT(service->positionMicroseconds(), 3'050'000);
    // Paused, the position stays where playing got to; playing again it runs on from there and
    // does not jump by the paused time.
    NowPlayingInfoCenter::defaultCenter().setPlaybackState(NowPlayingPlaybackState::paused);
    const qlonglong atPause = service->positionMicroseconds();
    EXPECT_GT(atPause, 3'050'000);
    // A condition that stays false makes this a plain wait of one second with the event loop still
    // running.
    test::pumpUntil([] { return false; }, 1000);
    EXPECT_EQ(service->positionMicroseconds(), atPause);
    NowPlayingInfoCenter::defaultCenter().setPlaybackState(NowPlayingPlaybackState::playing);
    // The margin of 0.5 s allows for a slow machine yet stays below the paused second, so counting
    // that second would fail.
    EXPECT_LT(service->positionMicroseconds(), atPause + 500'000)
        << "the paused second was counted as played";
}

// A seek, however small, reaches clients as a Seeked signal with the new position; steady
// progress and a pause do not.
TEST_F(MprisServiceTest, EverySeekIsAnnouncedWithItsPosition) {
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--session"),
                   QStringLiteral("type='signal',interface='org.mpris.MediaPlayer2.Player',"
                                  "member='Seeked'")});
    if (!monitor.waitForStarted(5000)) GTEST_SKIP() << "dbus-monitor is not installed";
    // waitForStarted tells only that the process is running; the extra time lets it connect and
    // subscribe before signals are sent.
    test::pumpUntil([] { return false; }, 300);
    auto& center = NowPlayingInfoCenter::defaultCenter();
    center.setPlaybackState(NowPlayingPlaybackState::playing);
    center.updateEntry(NowPlayingKey::kElapsedPlaybackTime, 3.0);
    center.setPlaybackState(NowPlayingPlaybackState::paused);
    QString output;
    // Collects for the full 300 ms, since the absence of a signal can only be judged after
    // waiting.
    test::pumpUntil(
        [&] {
            output += QString::fromLocal8Bit(monitor.readAllStandardOutput());
            return false;
        },
        300);
    // The Seeked position is printed as an int64, so this word marks a signal that was received.
    EXPECT_FALSE(output.contains(QStringLiteral("int64"))) << "announced without a seek";
    // 3.2 s is 3,200,000 µs, a jump of about 0.2 s from where the item was paused.
    center.elapsedTimeJumped(3.2);
    EXPECT_TRUE(test::pumpUntil(
        [&] {
            // Output can arrive in pieces, so it is appended and the whole text is searched each
            // time.
            output += QString::fromLocal8Bit(monitor.readAllStandardOutput());
            return output.contains(QStringLiteral("int64 3200000"));
        },
        3000))
        << output.toStdString();
    // The monitor runs until it is stopped.
    monitor.kill();
    monitor.waitForFinished(2000);
}

}  // namespace
}  // namespace zv::platform
