// The built viewer's picture window driven with the keys a user presses (xdotool) on the test X
// server: Delete puts the file in the trash (a folder of the test's own) and shows the next one,
// Ctrl+Z brings it back, r turns a JPEG and the turn is kept in its orientation tag as the next
// picture shows ("always keep" chosen before, in the viewer's settings), Ctrl+C and Ctrl+Shift+C
// put the picture and the file on the clipboard, read back by another program (xclip).
// Needs an X server, xdotool, xclip, exiftool and the test media.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "support/Process.h"

namespace {

using zv::test::run;
using zv::test::waitFor;

QString windowNamed(const QString& name) {
    return run("xdotool", {"search", "--name", "^" + QRegularExpression::escape(name) + "$"})
        .split('\n')
        .first();
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the clipboard holds as `target`, as another program reads it.
QByteArray clipboard(const QString& target) {
    QProcess p;
    p.start("xclip", {"-selection", "clipboard", "-t", target, "-o"});
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}

// A PNG's width and height from its header.
QSize pngSize(const QByteArray& png) {
    if (png.size() < 24 || !png.startsWith("\x89PNG")) return {};
    auto be32 = [&](int at) {
        return (int(quint8(png[at])) << 24) | (int(quint8(png[at + 1])) << 16) |
               (int(quint8(png[at + 2])) << 8) | int(quint8(png[at + 3]));
    };
    return QSize(be32(16), be32(20));
}

// From the start of scan on: the compressed picture of a JPEG.
QByteArray scanOf(const QByteArray& jpeg) {
    const qsizetype at = jpeg.indexOf(QByteArray("\xff\xda", 2));
    return at < 0 ? QByteArray() : jpeg.mid(at);
}

class PictureActionsClient : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* dir = std::getenv("ZV_TEST_MEDIA");
        if (!std::getenv("DISPLAY") || !dir) GTEST_SKIP() << "needs an X server and the media";
        for (const char* tool : {"xdotool", "xclip", "exiftool"})
            if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << "needs " << tool;
        const QString media = QString::fromLocal8Bit(dir);
        photos = home.filePath("photos");
        ASSERT_TRUE(QDir().mkpath(photos));
        ASSERT_TRUE(QFile::copy(media + "/picture_turn.jpg", photos + "/a_j.jpg"));
        ASSERT_TRUE(QFile::copy(media + "/picture_rgba.png", photos + "/b_p.png"));
        ASSERT_TRUE(QFile::copy(media + "/picture_pal8.png", photos + "/c_p.png"));
        // "Always keep" a turn, chosen in an earlier run.
        ASSERT_TRUE(QDir().mkpath(config.filePath("ZorvanViewer")));
        QFile settings(config.filePath("ZorvanViewer/zorvan-viewer.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[pictures]\nalwaysKeepRotation=true\n");
    }
    void TearDown() override {
        zv::test::endProcess(viewer, 5000);
        // What the viewer told (its alerts among it), when something went wrong.
        if (HasFailure()) std::fprintf(stderr, "%s", viewer.readAllStandardError().constData());
    }
    void start(const QString& file) {
        QProcessEnvironment env = zv::test::viewerEnvironment(config.path());
        // The trash, in the test's own folder (with the photos on its disk).
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("ZV_LOG", "app");  // kept for the failure report
        viewer.setProcessEnvironment(env);
        viewer.start(QStringLiteral(ZV_VIEWER_PATH), {file});
        ASSERT_TRUE(viewer.waitForStarted());
    }
    // Presses `keys` in the viewer's window and waits until it is named `next`.
    bool press(const QString& keys, const QString& next) {
        run("xdotool", {"windowfocus", "--sync", id});
        run("xdotool", {"key", "--window", id, keys});
        return next.isEmpty() || waitFor([&] { return !windowNamed(next).isEmpty(); }, 10000);
    }
    QTemporaryDir home, config;
    QString photos, id;
    QProcess viewer;
};

TEST_F(PictureActionsClient, DeleteUndoRotateAndCopyThroughTheKeys) {
    const QString b = photos + "/b_p.png";
    const QByteArray bBytes = bytesOf(b);
    start(b);
    ASSERT_TRUE(waitFor([&] { return !(id = windowNamed("b_p.png")).isEmpty(); }, 15000));
    // The folder's list is read on a worker: wait until the next picture is there to step to.
    ASSERT_TRUE(press("Right", "c_p.png"));
    ASSERT_TRUE(press("Left", "b_p.png"));

    // Delete: to the trash, the next picture shown.
    ASSERT_TRUE(press("Delete", "c_p.png"));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(bytesOf(home.filePath("data/Trash/files/b_p.png")), bBytes);
    EXPECT_TRUE(QFileInfo::exists(home.filePath("data/Trash/info/b_p.png.trashinfo")));

    // Ctrl+Z: back, and shown.
    ASSERT_TRUE(press("ctrl+z", "b_p.png"));
    EXPECT_EQ(bytesOf(b), bBytes);
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Trash/files/b_p.png")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Trash/info/b_p.png.trashinfo")));

    // r, then the next picture: the JPEG keeps the turn in its tag, its compressed picture as
    // it was.
    const QString a = photos + "/a_j.jpg";
    const QByteArray aBytes = bytesOf(a);
    ASSERT_TRUE(press("Left", "a_j.jpg"));
    ASSERT_TRUE(press("r", ""));
    ASSERT_TRUE(press("Right", "b_p.png"));
    EXPECT_EQ(run("exiftool", {"-s3", "-n", "-Orientation", a}), "6");
    ASSERT_FALSE(scanOf(aBytes).isEmpty());
    EXPECT_EQ(scanOf(bytesOf(a)), scanOf(aBytes));

    // Ctrl+C: the picture, at its size; Ctrl+Shift+C: the file.
    ASSERT_TRUE(press("ctrl+c", ""));
    QSize copied;
    EXPECT_TRUE(
        waitFor([&] { return (copied = pngSize(clipboard("image/png"))) == QSize(64, 48); }, 10000))
        << copied.width() << "x" << copied.height();
    ASSERT_TRUE(press("ctrl+shift+c", ""));
    const QByteArray url = QUrl::fromLocalFile(b).toEncoded();
    QByteArray list;
    EXPECT_TRUE(
        waitFor([&] { return (list = clipboard("text/uri-list").trimmed()) == url; }, 10000))
        << list.toStdString();
    EXPECT_EQ(clipboard("x-special/gnome-copied-files"), "copy\n" + url);
}

}  // namespace
