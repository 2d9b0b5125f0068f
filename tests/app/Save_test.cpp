// Saving: proposed names, the movie copy (whole or nothing), the movie save's messages and
// title, closing during a save, and the picture save.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "AppTestSupport.h"
#include "app/ImagePyramid.h"
#include "app/MovieFileCopy.h"
#include "app/MovieSave.h"
#include "app/PictureController.h"
#include "app/PictureSave.h"
#include "app/SaveNames.h"
#include "app/ViewerSettings.h"
#include "support/Media.h"
#include "support/Watchdog.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(std::size_t n, char seed = 'a') {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
    return s;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything in a folder, so a test can see nothing was left behind (hidden files too).
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The proposed name is the file's whole name with the copy's extension: nothing of the name
// itself is cut.
TEST(DefaultSaveName, KeepsTheWholeNameAndTakesTheCopysExtension) {
    struct Case {
        const char* title;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"clip1080_f.mp4", "mp4", "clip1080_f.mp4"},
        {"holiday_f.mp4", "mp4", "holiday_f.mp4"},
        {"cover_m.mp3", "mp3", "cover_m.mp3"},
        {"photo_p.jpg", "png", "photo_p.png"},
        {"/home/a/Filme/Ferien 2024 (1).mkv", "mkv", "Ferien 2024 (1).mkv"},
        {"a.b.png", "png", "a.b.png"},
        {"noext", "png", "noext.png"},
        {"noext", "", "noext"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultSaveName(c.title, c.extension), QString(c.expected)) << c.title;
}

class MovieCopyTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::atomic<bool> cancel{false};
    std::vector<std::uint64_t> progress;
    MovieFileCopyResult copy(const std::string& from, const std::string& to,
                             std::size_t chunk = kMovieCopyChunkBytes) {
        progress.clear();
        return copyMovieFile(
            from, to, [this](std::uint64_t n) { progress.push_back(n); }, cancel, chunk);
    }
};

TEST_F(MovieCopyTest, CopiesUntilEndOfFileAndReplacesAnExistingDestination) {
    const std::string src = dir.file("movie_f.mp4");
    writeFile(src, bytesOf(8192));
    // 4096-byte reads: two full reads, then the empty read that ends it.
    auto r = copy(src, dir.file("copy.mp4"), 4096);
    EXPECT_EQ(r.status, MovieFileCopyResult::Status::copied);
    EXPECT_EQ(readFile(dir.file("copy.mp4")), readFile(src));
    EXPECT_EQ(progress, (std::vector<std::uint64_t>{4096, 8192}));

    // An existing, longer destination is replaced, not appended to nor left with a tail.
    writeFile(dir.file("old.mp4"), bytesOf(50000, 'x'));
    r = copy(src, dir.file("old.mp4"));
    EXPECT_EQ(r.status, MovieFileCopyResult::Status::copied);
    EXPECT_EQ(readFile(dir.file("old.mp4")), readFile(src));
    EXPECT_EQ(listing(dir.file("")),
              (std::vector<std::string>{"copy.mp4", "movie_f.mp4", "old.mp4"}));
}

TEST_F(MovieCopyTest, FailuresLeaveNothingBehind) {
    const std::string src = dir.file("movie_f.mp4");
    writeFile(src, bytesOf(64 * 1024));
    writeFile(dir.file("keep.mp4"), "previous");

    // A folder nobody may write in (even root cannot create files in /proc).
    auto r = copy(src, "/proc/zv-save-test.mp4");
    EXPECT_EQ(r.status, MovieFileCopyResult::Status::failed);
    EXPECT_NE(r.error, 0);

    // A read-only folder (root writes anyway, so this case needs an ordinary user).
    const std::string locked = dir.file("locked");
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    if (::access(locked.c_str(), W_OK) != 0) {
        r = copy(src, locked + "/copy.mp4");
        EXPECT_EQ(r.status, MovieFileCopyResult::Status::failed);
        EXPECT_TRUE(listing(locked).empty());
    }
    ::chmod(locked.c_str(), 0755);

    // A write limit (a full disk behaves the same): the copy fails part way through.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    r = copy(src, dir.file("keep.mp4"), 4096);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.status, MovieFileCopyResult::Status::failed);
    EXPECT_EQ(r.error, EFBIG);
    EXPECT_EQ(readFile(dir.file("keep.mp4")), "previous");

    // A missing source.
    r = copy(dir.file("missing.mp4"), dir.file("copy.mp4"));
    EXPECT_EQ(r.status, MovieFileCopyResult::Status::failed);

    // Cancelled before the first chunk.
    cancel = true;
    r = copy(src, dir.file("copy.mp4"));
    EXPECT_EQ(r.status, MovieFileCopyResult::Status::cancelled);

    EXPECT_EQ(listing(dir.file("")),
              (std::vector<std::string>{"keep.mp4", "locked", "movie_f.mp4"}));
}

TEST_F(MovieCopyTest, RefusesTheSourceItselfAlsoUnderAnotherName) {
    const std::string src = dir.file("movie_f.mp4");
    writeFile(src, bytesOf(1000));
    fs::create_symlink(src, dir.file("link.mp4"));
    for (const std::string& to : {src, dir.file("link.mp4"), dir.file("./movie_f.mp4")}) {
        EXPECT_EQ(copy(src, to).status, MovieFileCopyResult::Status::sameFile) << to;
        EXPECT_EQ(readFile(src), bytesOf(1000));
    }
}

TEST(MovieSaveTitle, ShowsPercentOrMegabytesWithoutASize) {
    EXPECT_EQ(MovieSave::progressTitle("a.mp4", 4096, 8192), "a.mp4 - 50 %");
    EXPECT_EQ(MovieSave::progressTitle("a.mp4", 8192, 8192), "a.mp4 - 100 %");
    EXPECT_EQ(MovieSave::progressTitle("a.mp4", 3 * 1048576, 0), "a.mp4 - 3 MB");
}

// The whole movie save, with a window that carries a title and a movie file (no player needed).
class MovieSaveTest : public test::AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        window = new AppWindow;
        window->setWindowTitle("holiday_f.mp4");
        window->installEventFilter(&titles);
        delegate().setWindow(window);
        source = dir.file("holiday_f.mp4");
        writeFile(source, bytesOf(8192));
        delegate().setMovieFile(QString::fromStdString(source));
    }
    // Records every title the window shows.
    struct TitleRecorder : QObject {
        QStringList seen;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::WindowTitleChange)
                seen << static_cast<QWidget*>(o)->windowTitle();
            return false;
        }
    } titles;
    bool finished() { return delegate().movieSave().waitForFinished(10); }
    test::TempDir dir;
    AppWindow* window = nullptr;
    std::string source;
};

TEST_F(MovieSaveTest, CopiesWithProgressInTheTitleAndSaysSo) {
    panelAnswers.push_back(QString::fromStdString(dir.file("saved.mp4")));
    delegate().movieSave().start();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].kind, FilePanels::Kind::save);
    EXPECT_EQ(panels[0].proposedName, "holiday_f.mp4");
    EXPECT_TRUE(delegate().movieFileSaving());
    ASSERT_TRUE(finished());
    EXPECT_FALSE(delegate().movieFileSaving());
    EXPECT_EQ(readFile(dir.file("saved.mp4")), readFile(source));
    EXPECT_TRUE(titles.seen.contains("saved.mp4 - 100 %")) << titles.seen.join('|').toStdString();
    EXPECT_EQ(window->windowTitle(), "holiday_f.mp4");
    // The message names the file written, not the one offered.
    EXPECT_EQ(alerts, QStringList{"saved.mp4-" + localized("Save.success")});
}

// A copy holds the source's bytes, so it keeps the source's type: music is offered and saved
// as what it is, whatever extension is typed.
TEST_F(MovieSaveTest, TheCopyKeepsTheSourcesType) {
    const std::string song = dir.file("cover_m.mp3");
    writeFile(song, bytesOf(4096));
    delegate().setMovieFile(QString::fromStdString(song));
    panelAnswers.push_back(QString::fromStdString(dir.file("my song")));
    delegate().movieSave().start();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].proposedName, "cover_m.mp3");
    ASSERT_TRUE(finished());
    EXPECT_EQ(readFile(dir.file("my song.mp3")), readFile(song));
    EXPECT_EQ(alerts, QStringList{"my song.mp3-" + localized("Save.success")});
}

TEST_F(MovieSaveTest, CancelledPanelLeavesNoSavingFlag) {
    delegate().movieSave().start();  // no answer queued: the panel is cancelled
    EXPECT_FALSE(delegate().movieFileSaving());
    EXPECT_TRUE(alerts.isEmpty());
    // The down button works again at once.
    panelAnswers.push_back(QString::fromStdString(dir.file("saved.mp4")));
    delegate().movieSave().start();
    ASSERT_TRUE(finished());
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(MovieSaveTest, FailuresAndRefusalsAreReported) {
    // A destination folder nobody may write in.
    panelAnswers.push_back("/proc/zv-save-test.mp4");
    delegate().movieSave().start();
    ASSERT_TRUE(finished());
    EXPECT_EQ(alerts, QStringList{localized("Save.fail")});
    EXPECT_FALSE(delegate().movieFileSaving());

    // The playing file itself.
    alerts.clear();
    panelAnswers.push_back(QString::fromStdString(source));
    delegate().movieSave().start();
    EXPECT_EQ(alerts, QStringList{localized("Save.sameFile")});
    EXPECT_EQ(readFile(source), bytesOf(8192));
    EXPECT_FALSE(delegate().movieFileSaving());

    // A save while one runs only says so.
    alerts.clear();
    delegate().setMovieFileSaving(true);
    delegate().movieSave().start();
    EXPECT_EQ(alerts, QStringList{localized("file.save")});
    EXPECT_EQ(panels.size(), 2u);
    delegate().setMovieFileSaving(false);
    EXPECT_EQ(listing(dir.file("")), std::vector<std::string>{"holiday_f.mp4"});
}

TEST_F(MovieSaveTest, ClosingDuringASaveWaitsOrCancels) {
    // The movie comes through a pipe fed slowly, so the copy is still running when the window
    // is asked to close.
    const std::string fifo = dir.file("slow_f.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    delegate().setMovieFile(QString::fromStdString(fifo));
    std::signal(SIGPIPE, SIG_IGN);  // the feeder writes on after the copy let go of the pipe
    std::atomic<bool> stop{false};
    auto feeder = std::async(std::launch::async, [&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string chunk = bytesOf(4096);
        while (!stop && fd >= 0) {
            if (::write(fd, chunk.data(), chunk.size()) < 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd >= 0) ::close(fd);
    });
    const std::string destination = dir.file("saved.mp4");
    panelAnswers.push_back(QString::fromStdString(destination));
    delegate().movieSave().start();
    ASSERT_TRUE(delegate().movieSave().isCopying());

    alertAnswers = {0};  // "Wait"
    EXPECT_FALSE(window->close());
    EXPECT_EQ(alerts, QStringList{localized("Save.closeWhileSaving")});
    EXPECT_TRUE(delegate().movieSave().isCopying());

    alertAnswers = {1};  // "Cancel Save"
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(delegate().movieSave().isCopying());
    EXPECT_FALSE(delegate().movieFileSaving());
    stop = true;
    ZV_EXPECT_FINISHES(feeder, 10s);
    test::settle();
    EXPECT_EQ(listing(dir.file("")), (std::vector<std::string>{"holiday_f.mp4", "slow_f.mp4"}));
    EXPECT_EQ(alerts.size(), 2);  // no "Save.fail" after a cancel
    delegate().setWindow(nullptr);
}

class PictureSaveTest : public test::AppTest {
  protected:
    test::TempDir dir;
};

TEST_F(PictureSaveTest, SavesThePictureAsPngAndReportsFailure) {
    const QString path = QString::fromStdString(dir.file("x_p.png"));
    QImage original(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) original.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    ASSERT_TRUE(original.save(path, "jpg"));  // any readable format; the save writes PNG
    ASSERT_TRUE(delegate().openContent(path));
    auto* c = qobject_cast<PictureController*>(delegate().window()->contentViewController());
    ASSERT_NE(c, nullptr);
    delegate().window()->setWindowTitle("abcdefghij");

    const QString saved = QString::fromStdString(dir.file("out.png"));
    panelAnswers.push_back(saved);
    PictureSave::start(c);
    ASSERT_TRUE(test::spinUntil([this] { return !alerts.isEmpty(); }));
    EXPECT_EQ(panels.back().proposedName, "abcdefghij.png");
    EXPECT_EQ(alerts, QStringList{"out.png-" + localized("Save.success")});
    QImage back(saved, "png");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), c->nsImage()->full());

    alerts.clear();
    panelAnswers.push_back("/proc/zv-out.png");
    PictureSave::start(c);
    ASSERT_TRUE(test::spinUntil([this] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, QStringList{localized("Save.fail")});

    // A cancelled panel: nothing at all.
    alerts.clear();
    PictureSave::start(c);
    test::settle();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(std::holds_alternative<NSImageExtensionError>(PictureSave::pngData(QImage())));
}

TEST_F(PictureSaveTest, ThePanelStartsInThePicturesOwnFolder) {
    // Another folder was chosen last (in the open panel, say).
    test::TempDir elsewhere;
    ViewerSettings::shared().setLastFolder(
        QDir::cleanPath(QString::fromStdString(elsewhere.file(""))));
    const QString path = QString::fromStdString(dir.file("x_p.png"));
    ASSERT_TRUE(test::writePicture(path, 320, 200));
    ASSERT_TRUE(delegate().openContent(path));
    auto* c = qobject_cast<PictureController*>(delegate().window()->contentViewController());
    ASSERT_NE(c, nullptr);

    // The real panel, as the save button opens it.
    FilePanels::setChooser({});
    PictureSave::start(c);
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return panel && panel->isVisible();
    })) << "no save panel";
    EXPECT_EQ(panel->directory().absolutePath().toStdString(),
              QFileInfo(path).absolutePath().toStdString());
    panel->reject();
    test::settle();
    EXPECT_TRUE(alerts.isEmpty());
}

}  // namespace
}  // namespace zv
