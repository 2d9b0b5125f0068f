// The viewer's statistics: its flags come off the arguments (malformed ones with their value),
// presented pictures turn into dropped, late and A/V offset figures, and its key belongs to the
// movie window alone.
#include "app/PlaybackStatistics.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/MovieController.h"
#include "app/PlaybackStatistics.h"
#include "support/Media.h"

namespace zv {
namespace {

TEST(PlaybackStatistics, FlagsComeOffTheArguments) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> left;
        std::string json;
        double length;      // 0: none
        int width, height;  // 0: none
    };
    for (const Case& c : {
             Case{{"zv", "--stats-json", "/tmp/s.json", "--length", "20", "--geometry", "1280x720",
                   "movie.mp4"},
                  {"zv", "movie.mp4"},
                  "/tmp/s.json",
                  20,
                  1280,
                  720},
             Case{{"zv", "movie.mp4", "--length", "2.5"}, {"zv", "movie.mp4"}, "", 2.5, 0, 0},
             // Malformed values go with their flag; other arguments stay in order.
             Case{{"zv", "--geometry", "12x", "--length", "-3", "-v", "movie.mp4"},
                  {"zv", "-v", "movie.mp4"},
                  "",
                  0,
                  0,
                  0},
             Case{{"zv", "--stats-json"}, {"zv"}, "", 0, 0, 0},
         }) {
        std::vector<char*> argv;
        for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int argc = int(c.args.size());
        const auto settings = PlaybackStatistics::takeArguments(argc, argv.data());
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(argv[size_t(argc)], nullptr);
        EXPECT_EQ(settings.statsJsonPath, c.json);
        EXPECT_EQ(settings.lengthSeconds.value_or(0), c.length);
        EXPECT_EQ(settings.geometry.value_or(std::pair{0, 0}), (std::pair{c.width, c.height}));
    }
}

TEST(PlaybackStatistics, PresentedPicturesGiveDroppedLateAndOffsets) {
    test::appForTests();
    PlaybackStatistics stats({});
    stats.setFrameDuration(0.04);
    stats.setRefreshPeriod(1.0 / 60);
    stats.notePicture(0.00, 0.000);  // on time
    stats.notePicture(0.04, 0.050);  // 10 ms after it was due: not late
    stats.notePicture(0.16, 0.200);  // 0.08 and 0.12 never shown; 40 ms late
    stats.notePicture(5.00, 5.000);  // a seek: no drops counted
    const auto f = stats.figures();
    EXPECT_EQ(f.presented, 4);
    EXPECT_EQ(f.dropped, 2);
    EXPECT_EQ(f.late, 1);
    EXPECT_NEAR(f.avMeanMs, -12.5, 1e-6);
    EXPECT_NEAR(f.avMaxMs, 40, 1e-6);
    EXPECT_NEAR(f.playedSeconds, 0.16, 1e-9);
    const std::string json = PlaybackStatistics::toJson(f);
    EXPECT_NE(json.find("\"pictures_dropped\": 2"), std::string::npos) << json;
}

// While a film plays, a name typed into the save panel keeps every letter ("i" too, which the
// movie window takes for its figures panel), and the panel of figures stays down; in the movie
// window itself, i shows and hides the panel.
class StatisticsKeyTest : public test::AppTest {};

TEST_F(StatisticsKeyTest, KeyIBelongsToTheMovieWindowNotToThePanelsOverIt) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server for real key focus";
    test::TempDir dir;
    const QString film = QString::fromStdString(dir.file("clip_f.mp4"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(test::mediaPath("av_short_1s.mp4")), film));
    PlaybackStatistics statistics({});
    ASSERT_EQ(PlaybackStatistics::shared(), &statistics);
    ASSERT_TRUE(delegate().openContent(film));
    AppWindow* window = delegate().window();
    ASSERT_NE(window, nullptr);
    window->show();
    auto figuresShown = [&] {
        for (auto* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith("first picture")) return true;
        return false;
    };

    // The real save panel, as the save button opens it.
    FilePanels::setChooser({});
    QString chosen = "(not answered)";
    FilePanels::chooseSaveUrlAsync(window, "clip.mp4", "mp4", QString(),
                                   [&](const QString& path) { chosen = path; });
    QLineEdit* name = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        auto* panel = qobject_cast<QWidget*>(QApplication::activeModalWidget());
        if (panel) name = qobject_cast<QLineEdit*>(panel->focusWidget());
        return name != nullptr;
    })) << "the save panel's name field never had the focus";
    name->selectAll();
    QTest::keyClicks(name, "saved_clip.mp4");
    EXPECT_EQ(name->text(), "saved_clip.mp4") << "a letter typed into the panel was taken";
    EXPECT_FALSE(figuresShown()) << "the figures panel came up while typing into the save panel";
    QTest::keyClick(name, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return chosen.isEmpty(); }));

    // In the movie window the key toggles the figures.
    // Asked again while it is not: without a window manager the request can cross the panel's
    // own going away.
    ASSERT_TRUE(test::spinUntil([&] {
        if (QApplication::activeWindow() != window) {
            window->raise();
            window->activateWindow();
        }
        return QApplication::activeWindow() == window;
    }));
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(focused, Qt::Key_I);
    EXPECT_TRUE(test::spinUntil(figuresShown)) << "i in the movie window showed no figures";
    QTest::keyClick(focused, Qt::Key_I);
    EXPECT_TRUE(test::spinUntil([&] { return !figuresShown(); }));
}

}  // namespace
}  // namespace zv
