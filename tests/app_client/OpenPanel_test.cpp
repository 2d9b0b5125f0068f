// The built viewer started without a file, as a user meets it under the test X server: the open
// panel comes up, a path is typed into it, and the chosen file opens (a film: the desktop's
// media interface names it; a picture: the window carries its name). Needs an X server (not
// Qt's offscreen platform), a session bus, xdotool and playerctl.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/Process.h"
#include "support/WindowManager.h"

namespace {

using zv::test::run;
using zv::test::waitFor;

// What a title bar's close button does: the desktop's close request for `window`, which the
// window manager passes on to the viewer as WM_DELETE_WINDOW. True once the X server has taken
// the request. It is waited for before hanging up: the X server closes a client whose hang-up
// it sees without reading what that client sent last, so a request sent just before a
// disconnect is lost whenever the server is busy elsewhere (a playing film keeps it so).
bool requestClose(const QString& window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const char* name = "_NET_CLOSE_WINDOW";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window.toUInt();
    message.type = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2;  // from a pager or taskbar: the user's own request
    std::free(reply);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(
                        connection, 0, screen->root,
                        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                        reinterpret_cast<const char*>(&message)));
    const bool taken =
        message.type != XCB_ATOM_NONE && !error && !xcb_connection_has_error(connection);
    std::free(error);
    xcb_disconnect(connection);
    return taken;
}

// The first X window whose name is exactly `name`, or empty.
QString windowNamed(const QString& name) {
    return run("xdotool", {"search", "--name", "^" + QRegularExpression::escape(name) + "$"})
        .split('\n')
        .first();
}

class OpenPanelClient : public ::testing::Test {
  protected:
    void SetUp() override {
        media = QString::fromLocal8Bit(std::getenv("ZV_TEST_MEDIA") ? std::getenv("ZV_TEST_MEDIA")
                                                                    : "");
        if (!std::getenv("DISPLAY") || media.isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty() ||
            QStandardPaths::findExecutable("playerctl").isEmpty() ||
            !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs an X server, a session bus, xdotool, playerctl and the media";
        // What the viewer remembers (the panels' folder, the volume) stays the test's own.
        viewer.setProcessEnvironment(zv::test::viewerEnvironment(config.path()));
        viewer.start(QStringLiteral(ZV_VIEWER_PATH), arguments());
        ASSERT_TRUE(viewer.waitForStarted());
    }
    virtual QStringList arguments() const { return {}; }
    void TearDown() override { zv::test::endProcess(viewer, 5000); }
    // Waits for the open panel, types `path` into its name field and presses Return.
    void choose(const QString& path) {
        QString panel;
        ASSERT_TRUE(waitFor([&] { return !(panel = windowNamed("Open")).isEmpty(); }, 15000))
            << "the open panel appears at start-up";
        run("xdotool", {"windowfocus", "--sync", panel});
        run("xdotool", {"type", "--delay", "5", path});
        run("xdotool", {"key", "Return"});
    }
    QString media;
    QTemporaryDir config;
    QProcess viewer;
};

TEST_F(OpenPanelClient, TypedFilmPlaysUnderItsName) {
    // A film without a kind letter: opened by what it is.
    choose(media + "/av_h264_aac.mp4");
    EXPECT_TRUE(waitFor(
        [] {
            return run("playerctl", {"metadata", "title"}) == "av_h264_aac.mp4";
        },
        15000))
        << "playerctl title: " << run("playerctl", {"metadata", "title"}).toStdString();
    EXPECT_FALSE(windowNamed("av_h264_aac.mp4").isEmpty());
}

TEST_F(OpenPanelClient, TypedPictureOpensItsWindow) {
    const QString picture = QDir::temp().filePath("zv_client_p.png");
    QFile::remove(picture);
    ASSERT_TRUE(QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                             "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=1",
                                             "-frames:v", "1", picture}) == 0);
    choose(picture);
    EXPECT_TRUE(waitFor([] { return !windowNamed("zv_client_p.png").isEmpty(); }, 15000));
    QFile::remove(picture);
}

TEST_F(OpenPanelClient, CancelledPanelQuits) {
    QString panel;
    ASSERT_TRUE(waitFor([&] { return !(panel = windowNamed("Open")).isEmpty(); }, 15000));
    run("xdotool", {"windowfocus", "--sync", panel});
    run("xdotool", {"key", "Escape"});
    EXPECT_TRUE(viewer.waitForFinished(10000)) << "the viewer quits without a window";
}

// Started with a file that is not there: the start-up alert says so. A quit from the desktop
// (SIGTERM, as a logout sends) or Ctrl+Q in the alert ends the viewer at once, whatever is up.
class StartUpAlertClient : public OpenPanelClient {
  protected:
    QStringList arguments() const override {
        return {QDir::temp().filePath("zv_client_not_there_f.mp4")};
    }
    // The alert: the one window of the viewer's on the screen.
    QString waitForAlert() {
        QString alert;
        const QString pid = QString::number(viewer.processId());
        waitFor(
            [&] {
                alert =
                    run("xdotool", {"search", "--onlyvisible", "--pid", pid}).split('\n').first();
                return !alert.isEmpty();
            },
            15000);
        return alert;
    }
    void expectQuitsCleanly() {
        EXPECT_TRUE(viewer.waitForFinished(10000)) << "the viewer is still running";
        EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(viewer.exitCode(), 0);
    }
};

TEST_F(StartUpAlertClient, QuitsOnSigtermAndOnCtrlQWhileTheAlertIsUp) {
    ASSERT_FALSE(waitForAlert().isEmpty()) << "no alert came up";
    viewer.terminate();
    expectQuitsCleanly();

    viewer.start(QStringLiteral(ZV_VIEWER_PATH), arguments());
    ASSERT_TRUE(viewer.waitForStarted());
    const QString alert = waitForAlert();
    ASSERT_FALSE(alert.isEmpty()) << "no alert came up the second time";
    run("xdotool", {"windowfocus", "--sync", alert});
    run("xdotool", {"key", "ctrl+q"});
    expectQuitsCleanly();
}

// A film whose picture cannot be shown: its alert comes up over the playing film's window. The
// window's close button behind the alert quits the viewer, as it does without an alert.
class AlertOverFilmClient : public StartUpAlertClient {
  protected:
    void SetUp() override {
        // The close button is the window manager's; the viewer starts under it.
        manager = std::make_unique<zv::test::WindowManager>();
        if (!manager->running()) GTEST_SKIP() << "needs a window manager (openbox)";
        StartUpAlertClient::SetUp();
    }
    void TearDown() override {
        StartUpAlertClient::TearDown();
        manager.reset();
    }
    QStringList arguments() const override { return {media + "/undecodable_video_aac.mkv"}; }
    std::unique_ptr<zv::test::WindowManager> manager;
};

TEST_F(AlertOverFilmClient, TheWindowsCloseButtonQuits) {
    const QString pid = QString::number(viewer.processId());
    const auto alertIsUp = [&] {
        for (const QString& window :
             run("xdotool", {"search", "--onlyvisible", "--pid", pid}).split('\n'))
            if (!window.isEmpty() &&
                run("xprop", {"-id", window, "_NET_WM_WINDOW_TYPE"}).contains("_DIALOG"))
                return true;
        return false;
    };
    QString film;
    ASSERT_TRUE(waitFor(
        [&] { return !(film = windowNamed("undecodable_video_aac.mkv")).isEmpty() && alertIsUp(); },
        15000))
        << "the film's window and its alert are up";
    // The window manager acts only on windows it manages (it gives them WM_STATE).
    ASSERT_TRUE(waitFor(
        [&] {
            return run("xprop", {"-id", film, "WM_STATE"}).contains("Normal");
        },
        5000))
        << "the window manager manages the film's window";
    // One click, as a user's.
    ASSERT_TRUE(requestClose(film));
    expectQuitsCleanly();
}

}  // namespace
