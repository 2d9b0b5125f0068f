// The built viewer started again while it runs, as a file manager's "Open with" starts it: the
// new start hands its files (file:// URLs, as the desktop entry's %U gives them) to the window
// that is up and leaves with status 0; that window shows them, and what cannot be opened is told
// there. --new-window opens a second window with a media-player name of its own, and two starts
// at the same instant end in one window that holds both files. Needs an X server, a session bus
// (the test's own, as dbus-run-session gives), xdotool, playerctl and the test media.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/Process.h"

namespace {

using zv::test::run;
using zv::test::waitFor;

// A viewer that has handed over has nothing left to do; this only guards a hang.
constexpr int kLeaveMs = 15000;

// The title the desktop's media interface shows for `player` (the first viewer's by default).
QString title(const QString& player = {}) {
    QStringList args;
    if (!player.isEmpty()) args << "--player" << player;
    return run("playerctl", args << "metadata"
                                 << "xesam:title");
}

// The viewers the desktop's media interface lists.
QStringList players() {
    QStringList names;
    for (const QString& name : run("playerctl", {"--list-all"}).split('\n'))
        if (name.startsWith("zorvanviewer")) names << name;
    return names;
}

// The windows on the screen whose name is exactly `name`.
QStringList windowsNamed(const QString& name) {
    const QString found = run("xdotool", {"search", "--onlyvisible", "--name",
                                          "^" + QRegularExpression::escape(name) + "$"});
    return found.isEmpty() ? QStringList() : found.split('\n');
}

QString pidOf(const QString& window) { return run("xdotool", {"getwindowpid", window}); }

// A text of the viewer's English table, as an alert shows it.
QString englishText(const char* key) {
    QFile table(QStringLiteral(ZV_SOURCE_DIR "/resources/app/translations/zorvan_en.ts"));
    if (!table.open(QIODevice::ReadOnly)) return {};
    const QRegularExpression entry(
        QStringLiteral("<source>%1</source>\\s*<translation>([^<]*)</translation>")
            .arg(QRegularExpression::escape(QString::fromLatin1(key))));
    return entry.match(QString::fromUtf8(table.readAll())).captured(1);
}

class OneWindowClient : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* dir = std::getenv("ZV_TEST_MEDIA");
        if (!std::getenv("DISPLAY") || !dir ||
            QStandardPaths::findExecutable("xdotool").isEmpty() ||
            QStandardPaths::findExecutable("playerctl").isEmpty() ||
            !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs an X server, a session bus, xdotool, playerctl and the media";
        // 30 s: no film of the folder ends while the test steps (the end plays the next one).
        const QString clip = QString::fromLocal8Bit(dir) + "/tc_h264_gop10s.mp4";
        ASSERT_TRUE(QDir(folder.path()).mkpath("elsewhere"));
        for (const char* name : {"a.mp4", "b.mp4", "elsewhere/c1.mp4", "elsewhere/c2.mp4"})
            ASSERT_TRUE(QFile::copy(clip, folder.filePath(name)));
    }
    void TearDown() override {
        for (auto& viewer : viewers) {
            if (viewer->state() == QProcess::NotRunning) continue;
            viewer->terminate();
            if (!viewer->waitForFinished(10000)) {
                viewer->kill();
                viewer->waitForFinished();
            }
        }
    }
    // Starts a viewer with `args`; its diagnostics of what it tells the user are in its stderr.
    QProcess& start(const QStringList& args) {
        auto viewer = std::make_unique<QProcess>();
        QProcessEnvironment env = zv::test::viewerEnvironment(config.path());
        env.insert("ZV_LOG", "app");
        env.insert("LC_ALL", "en_GB.UTF-8");
        env.insert("LANGUAGE", "en");
        viewer->setProcessEnvironment(env);
        viewer->start(QStringLiteral(ZV_VIEWER_PATH), args);
        EXPECT_TRUE(viewer->waitForStarted());
        viewers.push_back(std::move(viewer));
        return *viewers.back();
    }
    QString url(const char* name) const {
        return QUrl::fromLocalFile(folder.filePath(name)).toString(QUrl::FullyEncoded);
    }
    // Ended by itself with status 0 (a start that handed its files over).
    static bool leftCleanly(QProcess& viewer) {
        return viewer.waitForFinished(kLeaveMs) && viewer.exitStatus() == QProcess::NormalExit &&
               viewer.exitCode() == 0;
    }
    // The alerts `viewer` has said (ZV_LOG=app), read up to now.
    static QString alertsOf(QProcess& viewer, QString& seen) {
        // Without an event loop here, what the process wrote is read in while waiting for it.
        viewer.waitForReadyRead(50);
        seen += QString::fromUtf8(viewer.readAllStandardError());
        QStringList alerts;
        for (const QString& line : seen.split('\n'))
            if (line.contains("alert: ")) alerts << line.mid(line.indexOf("alert: ") + 7);
        return alerts.join('\n');
    }
    QTemporaryDir folder, config;
    std::vector<std::unique_ptr<QProcess>> viewers;
};

TEST_F(OneWindowClient, ALaterStartHandsItsFilesToTheWindowUpAndLeaves) {
    QProcess& first = start({folder.filePath("a.mp4")});
    ASSERT_TRUE(waitFor([] { return title() == "a.mp4"; }, 20000)) << title().toStdString();
    const QString firstPid = QString::number(first.processId());

    // One file from another folder: the window shows it, no other window comes up.
    EXPECT_TRUE(leftCleanly(start({url("elsewhere/c1.mp4")})));
    EXPECT_TRUE(waitFor([] { return title() == "c1.mp4"; }, 10000)) << title().toStdString();
    const QStringList shown = windowsNamed("c1.mp4");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(pidOf(shown.first()), firstPid);
    EXPECT_EQ(players(), QStringList{"zorvanviewer"});

    // Several: the first shown, the others next in the list.
    EXPECT_TRUE(leftCleanly(start({url("b.mp4"), url("a.mp4")})));
    EXPECT_TRUE(waitFor([] { return title() == "b.mp4"; }, 10000)) << title().toStdString();
    run("playerctl", {"next"});
    EXPECT_TRUE(waitFor([] { return title() == "a.mp4"; }, 10000)) << title().toStdString();
    EXPECT_FALSE(first.waitForFinished(100)) << "it left";
}

// What cannot be opened is told in the window that is up, not by the start that handed it over.
TEST_F(OneWindowClient, WhatCannotBeOpenedIsToldInTheWindowUp) {
    struct Case {
        QString given;
        QString told;
    };
    const QString missing = folder.filePath("elsewhere/gone.mp4");
    const std::vector<Case> cases = {
        {QUrl::fromLocalFile(missing).toString(), englishText("Open.notThere").arg("gone.mp4")},
        {"https://example.org/film.mp4", englishText("Open.onlyFiles")},
    };
    ASSERT_FALSE(cases[0].told.isEmpty());
    ASSERT_FALSE(cases[1].told.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        TearDown();
        viewers.clear();
        QProcess& first = start({folder.filePath("a.mp4")});
        ASSERT_TRUE(waitFor([] { return title() == "a.mp4"; }, 20000)) << title().toStdString();
        const QString pid = QString::number(first.processId());
        const QString before = run("xdotool", {"search", "--onlyvisible", "--pid", pid});

        QProcess& later = start({c.given});
        EXPECT_TRUE(leftCleanly(later));
        // The alert: a new window of the running viewer's on the screen, saying why.
        QString seen;
        EXPECT_TRUE(waitFor([&] { return alertsOf(first, seen).contains(c.told); }, 10000))
            << alertsOf(first, seen).toStdString();
        EXPECT_TRUE(waitFor(
            [&] {
                return run("xdotool", {"search", "--onlyvisible", "--pid", pid})
                           .split('\n')
                           .size() > before.split('\n').size();
            },
            10000))
            << "no alert came up in the running viewer";
        EXPECT_EQ(title(), "a.mp4") << "the film shown stays";
    }
}

TEST_F(OneWindowClient, NewWindowOpensASecondWindowWithAMediaPlayerNameOfItsOwn) {
    start({folder.filePath("a.mp4")});
    ASSERT_TRUE(waitFor([] { return title() == "a.mp4"; }, 20000)) << title().toStdString();
    QProcess& second = start({"--new-window", folder.filePath("b.mp4")});
    const QString instance = "zorvanviewer.instance" + QString::number(second.processId());
    EXPECT_TRUE(waitFor([&] { return title(instance) == "b.mp4"; }, 20000))
        << title(instance).toStdString();
    EXPECT_EQ(players().size(), 2) << players().join(' ').toStdString();
    EXPECT_TRUE(players().contains("zorvanviewer"));
    EXPECT_FALSE(second.waitForFinished(100)) << "it left";
    EXPECT_EQ(windowsNamed("a.mp4").size(), 1);
    EXPECT_EQ(windowsNamed("b.mp4").size(), 1);
    // A start from now on still goes to the first window, the one that holds the name.
    EXPECT_TRUE(leftCleanly(start({url("elsewhere/c1.mp4")})));
    EXPECT_TRUE(waitFor([] { return windowsNamed("c1.mp4").size() == 1; }, 10000));
    EXPECT_EQ(title(instance), "b.mp4");
    EXPECT_EQ(windowsNamed("a.mp4").size(), 0);
}

// Two starts at the same instant (a file manager starting the viewer once for each file): one
// window, which shows the file of the start that handed over and steps to the other.
TEST_F(OneWindowClient, TwoStartsAtTheSameInstantEndInOneWindowWithBothFiles) {
    QProcess& a = start({url("a.mp4")});
    QProcess& b = start({url("b.mp4")});
    QProcess* left = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            // The state is brought up to date while waiting for the end.
            if (a.waitForFinished(50)) left = &a;
            if (b.waitForFinished(50)) left = &b;
            return left != nullptr;
        },
        kLeaveMs))
        << "neither start handed over";
    EXPECT_EQ(left->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(left->exitCode(), 0);
    QProcess& stays = left == &a ? b : a;
    EXPECT_FALSE(stays.waitForFinished(100)) << "it left";
    const QString handed = left == &a ? "a.mp4" : "b.mp4";
    const QString own = left == &a ? "b.mp4" : "a.mp4";
    EXPECT_TRUE(waitFor([&] { return title() == handed; }, 20000))
        << "the handed-over file is not shown: " << title().toStdString();
    EXPECT_EQ(players(), QStringList{"zorvanviewer"});
    EXPECT_EQ(windowsNamed(handed).size() + windowsNamed(own).size(), 1);
    // a.mp4 comes before b.mp4 in the folder, which is listed a moment after the file opened;
    // a step past the other one does nothing, so the step is simply asked again.
    const QString step = left == &a ? "next" : "previous";
    EXPECT_TRUE(waitFor(
        [&] {
            run("playerctl", {step});
            return waitFor([&] { return title() == own; }, 1000);
        },
        15000))
        << "the other file is not in the list: " << title().toStdString();
}

}  // namespace
