// The handover of a start's files to the viewer holding the name, on a private session bus. The
// test's thread is the holder's GUI thread; each later start runs on a thread and a bus
// connection of its own, as another process would.
#include "platform/desktop/OpenHandover.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/DesktopTestSupport.h"

namespace zv::platform {
namespace {

using Outcome = OpenHandover::Outcome;
using Request = OpenHandover::Request;

const QString kName = QStringLiteral("org.zorvanviewer.ViewerTest");

class OpenHandoverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::coreApp();
        if (!DesktopBus::session()) GTEST_SKIP() << "no session bus (dbus-daemon is missing)";
        ASSERT_EQ(OpenHandover::claimOrHandOver(*DesktopBus::session(), {}, &holder, kName),
                  Outcome::first);
        ASSERT_TRUE(holder);
    }
    static QDBusConnection connectionNamed(const QString& name) {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }
    // A later start with `request`; the holder's events are pumped while it runs when `pump`.
    // It gives up the name again if it became the holder.
    Outcome startElsewhere(const Request& request, bool pump = true) {
        std::atomic<bool> done{false};
        std::optional<Outcome> outcome;
        const QString connection = QStringLiteral("zv-start-%1").arg(++starts);
        std::thread start([&] {
            std::unique_ptr<OpenHandover> claimed;
            outcome = OpenHandover::claimOrHandOver(connectionNamed(connection), request, &claimed,
                                                    kName);
            claimed.reset();
            done = true;
        });
        if (pump) test::pumpUntil([&] { return done.load(); }, 30000);
        start.join();
        QDBusConnection::disconnectFromBus(connection);
        return *outcome;
    }
    std::unique_ptr<OpenHandover> holder;
    int starts = 0;
};

TEST_F(OpenHandoverTest, StartsHandOverAndTheHolderTakesTheirRequestsInOrder) {
    const Request first{
        {"file:///films/a.mp4", "https://example.org/b.mp4"}, {"/films/a.srt"}, "token-1"};
    const Request second{{"file:///films/c%23d.mp4"}, {}, {}};
    // Still starting (no handler yet): answered at once, kept for the handler.
    EXPECT_EQ(startElsewhere(first), Outcome::handedOver);
    EXPECT_EQ(startElsewhere(second), Outcome::handedOver);
    std::vector<Request> taken;
    holder->setHandler([&](const Request& request) {
        taken.push_back(request);
        return true;
    });
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].urls, first.urls);
    EXPECT_EQ(taken[0].subtitleFiles, first.subtitleFiles);
    EXPECT_EQ(taken[0].activationToken, first.activationToken);
    EXPECT_EQ(taken[1].urls, second.urls);
    // Running: answered as the handler takes it.
    const Request third{{"file:///films/e.mp4"}, {}, {}};
    EXPECT_EQ(startElsewhere(third), Outcome::handedOver);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[2].urls, third.urls);
}

// A holder that is closing tells a start so, and the start takes the name once it is free: its
// files are not handed to a viewer on its way out.
TEST_F(OpenHandoverTest, AStartOfAClosingViewerTakesTheNameOnceItIsFree) {
    std::vector<Request> taken;
    holder->setHandler([&](const Request& request) {
        taken.push_back(request);
        return false;  // closing
    });
    EXPECT_EQ(startElsewhere({{"file:///films/a.mp4"}, {}, {}}), Outcome::alone)
        << "the name stayed with the closing viewer; the start opens its own window";
    EXPECT_EQ(taken.size(), 1u);
    // From then on every start is told at once, without the handler.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kName, OpenHandover::kObjectPath, OpenHandover::kInterface, QStringLiteral("Open"));
    call << QStringList{"file:///films/b.mp4"} << QStringList{} << QString();
    const QDBusMessage told = connectionNamed("zv-direct").call(call, QDBus::Block, 5000);
    EXPECT_EQ(told.errorName(), "org.zorvanviewer.Viewer.Error.Closing")
        << told.errorMessage().toStdString();
    EXPECT_EQ(taken.size(), 1u);
    QDBusConnection::disconnectFromBus("zv-direct");

    // The holder gone while a start asks: the start becomes the holder.
    std::atomic<bool> done{false};
    std::optional<Outcome> outcome;
    std::thread start([&] {
        std::unique_ptr<OpenHandover> claimed;
        outcome = OpenHandover::claimOrHandOver(connectionNamed("zv-late"),
                                                {{"file:///films/c.mp4"}, {}, {}}, &claimed, kName);
        done = true;
    });
    holder.reset();
    start.join();
    QDBusConnection::disconnectFromBus("zv-late");
    EXPECT_EQ(outcome, Outcome::first);
}

// A holder whose GUI thread does not come round to the request (hung) does not answer: the start
// opens its own window.
TEST_F(OpenHandoverTest, AHolderThatDoesNotAnswerLeavesTheStartAlone) {
    int taken = 0;
    holder->setHandler([&](const Request&) { return ++taken > 0; });
    EXPECT_EQ(startElsewhere({{"file:///films/a.mp4"}, {}, {}}, /*pump=*/false), Outcome::alone);
    EXPECT_EQ(taken, 0);
}

}  // namespace
}  // namespace zv::platform
