// The built viewer with a user's input.conf, as a person drives it: a key bound there does what
// the line says, a key rebound there no longer does its default, a line that does not parse is
// told once (a note that does not block, naming its line) and the rest applies, and keys the
// file does not name keep their defaults. Needs an X server, a session bus, xdotool, playerctl
// and the test media.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

#include "support/Process.h"

namespace {

using zv::test::run;
using zv::test::waitFor;

class KeysClient : public ::testing::Test {
  protected:
    void SetUp() override {
        media = std::getenv("ZV_TEST_MEDIA");
        if (!std::getenv("DISPLAY") || !media ||
            QStandardPaths::findExecutable("xdotool").isEmpty() ||
            QStandardPaths::findExecutable("playerctl").isEmpty() ||
            !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs an X server, a session bus, xdotool, playerctl and the media";
    }
    void TearDown() override { zv::test::endProcess(viewer, 10000); }
    void writeInputConf(const char* text) {
        ASSERT_TRUE(QDir(config.path()).mkpath("ZorvanViewer"));
        QFile file(config.filePath("ZorvanViewer/input.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void start(const QString& file) {
        QProcessEnvironment env = zv::test::viewerEnvironment(config.path());
        env.insert("ZV_LOG", "app");
        env.insert("LC_ALL", "en_GB.UTF-8");
        env.insert("LANGUAGE", "en");
        viewer.setProcessEnvironment(env);
        viewer.start(QStringLiteral(ZV_VIEWER_PATH), {file});
        ASSERT_TRUE(viewer.waitForStarted());
    }
    // Presses `keys` in the window named `name`.
    void key(const QString& name, const char* keys) {
        const QString id =
            run("xdotool", {"search", "--name", "^" + QRegularExpression::escape(name) + "$"})
                .split('\n')
                .first();
        ASSERT_FALSE(id.isEmpty()) << "no window " << name.toStdString();
        run("xdotool", {"windowfocus", "--sync", id});
        run("xdotool", {"key", "--window", id, keys});
    }
    // What the viewer has told (ZV_LOG=app: "alert: " and the text, which may run over more
    // than one line), read up to now.
    QString told() {
        viewer.waitForReadyRead(50);
        said += QString::fromUtf8(viewer.readAllStandardError());
        return said;
    }
    static QString status() { return run("playerctl", {"status"}); }
    static double volume() { return run("playerctl", {"volume"}).toDouble(); }

    const char* media = nullptr;
    QTemporaryDir config;
    QProcess viewer;
    QString said;
};

TEST_F(KeysClient, AKeyFromInputConfActsABrokenLineIsToldAndTheRestApplies) {
    writeInputConf(
        "# keys of my own\n"
        "F2 cycle pause\n"
        "RIGHT seek nowhere\n"
        "UP add volume -0.25\n");
    start(QString::fromLocal8Bit(media) + "/sync_flash_beep.mp4");
    ASSERT_TRUE(waitFor([] { return status() == "Playing"; }, 15000)) << status().toStdString();
    // A note, told once with its line; the film plays on meanwhile (it did not block).
    EXPECT_TRUE(waitFor([&] { return told().contains("line 3: RIGHT seek nowhere"); }, 5000))
        << told().toStdString();
    EXPECT_EQ(told().count("alert: "), 1) << told().toStdString();
    EXPECT_FALSE(told().contains("line 2")) << told().toStdString();

    const QString window = "sync_flash_beep.mp4";
    // A line after the broken one applies: F2 pauses.
    key(window, "F2");
    EXPECT_TRUE(waitFor([] { return status() == "Paused"; }, 5000)) << status().toStdString();
    // A key the file does not name keeps its default: space plays again.
    key(window, "space");
    EXPECT_TRUE(waitFor([] { return status() == "Playing"; }, 5000)) << status().toStdString();
    // A rebound default key does what the file says: UP turns the volume down by a quarter.
    ASSERT_TRUE(waitFor([] { return volume() > 0.99; }, 5000)) << volume();
    key(window, "Up");
    EXPECT_TRUE(waitFor([] { return std::abs(volume() - 0.75) < 0.01; }, 5000)) << volume();
}

}  // namespace
