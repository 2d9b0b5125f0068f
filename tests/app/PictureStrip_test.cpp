// The strip of the list in the picture window and the thumbnails it shares with the desktop: a
// thumbnail is written where file managers look for it (the md5 of the file's URI, in the
// cache's size folder, carrying the URI and the file's time, readable by its owner only) and is
// read back instead of made again; a file that does not decode gets a fail entry and is not tried
// again until it changes; the strip marks the picture shown and a click opens another. The cache
// is a folder of the test's own ($XDG_CACHE_HOME).
#include "app/PictureStrip.h"

#include <sys/stat.h>
#include <utime.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <optional>
#include <string>

#include "AppTestSupport.h"
#include "app/ImageViewEx.h"
#include "app/PictureController.h"
#include "app/PictureThumbnails.h"
#include "support/Media.h"
#include "support/ProcessFigures.h"

namespace zv {
namespace {

using test::ScopedEnv;

// One colour with a red top-left quarter.
bool writeCornered(const QString& path, QSize size, QColor colour, const char* format = "png") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < size.height() / 4; ++y)
        for (int x = 0; x < size.width() / 4; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    return image.save(path, format, 95);
}

bool near(QRgb a, QRgb b, int tolerance = 30) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b)) <
           tolerance;
}

std::string rgb(QRgb c) {
    return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," +
           std::to_string(qBlue(c));
}

// The file's URI and its thumbnail's name as the desktop's thumbnail cache defines them, worked
// out here on their own: every byte of the path but the unreserved ones and "/" as %XX.
QString expectedUri(const QString& path) {
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}
QString expectedName(const QString& path) {
    return QString::fromLatin1(
               QCryptographicHash::hash(expectedUri(path).toLatin1(), QCryptographicHash::Md5)
                   .toHex()) +
           ".png";
}

qint64 mtimeOf(const QString& path) { return QFileInfo(path).lastModified().toSecsSinceEpoch(); }

// Moves the file's modification time on by `seconds`, as an edit of it would.
void touchLater(const QString& path, int seconds) {
    const qint64 now = mtimeOf(path) + seconds;
    utimbuf times{time_t(now), time_t(now)};
    ::utime(QFile::encodeName(path).constData(), &times);
}

int modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

class PictureThumbnailsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::appForTests();
        QDir().mkpath(QString::fromStdString(dir.file("photos")));
    }
    QString photo(const QString& name) const {
        return QString::fromStdString(dir.file("photos/")) + name;
    }
    QString cache() const { return QString::fromStdString(dir.file("cache/thumbnails")); }
    // The picture loader, counted.
    PictureThumbnails::Decode counting() {
        return [this](const QString& path, QSize cover, int limit) {
            ++decoded;
            return loadPictureFile(path, cover, limit);
        };
    }

    test::TempDir dir;
    ScopedEnv cacheHome{"XDG_CACHE_HOME", dir.file("cache")};
    std::atomic<int> decoded{0};
};

TEST_F(PictureThumbnailsTest, AThumbnailIsWrittenWhereTheDesktopLooksAndReadBackNotMadeAgain) {
    struct Case {
        const char* name;
        QSize size;
        const char* format;  // written here, or the generated medium of that name
        PictureThumbnails::Size cacheSize;
    };
    const QColor colour(40, 90, 200);
    const Case cases[] = {
        {"my photo ü.png", {600, 400}, "png", PictureThumbnails::Size::normal},
        {"wide.jpg", {2000, 400}, "jpg", PictureThumbnails::Size::large},
        {"tall.png", {100, 90}, "png", PictureThumbnails::Size::normal},  // smaller than 128
        {"picture.heic", {}, nullptr, PictureThumbnails::Size::normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = photo(QString::fromUtf8(c.name));
        if (c.format)
            ASSERT_TRUE(writeCornered(path, c.size, colour, c.format));
        else
            ASSERT_TRUE(QFile::copy(QString::fromStdString(test::mediaPath(c.name)), path));
        decoded = 0;

        const auto made = PictureThumbnails::thumbnailFor(path, c.cacheSize, counting());
        ASSERT_FALSE(made.image.isNull());
        EXPECT_FALSE(made.failed);
        EXPECT_EQ(decoded, 1);
        const int side = PictureThumbnails::sideOf(c.cacheSize);
        EXPECT_LE(std::max(made.image.width(), made.image.height()), side);

        // In the size's folder under the md5 of the URI, with the URI and the file's time, the
        // owner's only, and nothing left beside it under a temporary name.
        const QString folder =
            cache() + (c.cacheSize == PictureThumbnails::Size::normal ? QStringLiteral("/normal")
                                                                      : QStringLiteral("/large"));
        const QString written = folder + "/" + expectedName(path);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{expectedName(path)});
        QImageReader reader(written, "png");
        const QImage onDisk = reader.read();
        ASSERT_FALSE(onDisk.isNull()) << written.toStdString();
        EXPECT_EQ(onDisk.text("Thumb::URI"), expectedUri(path));
        EXPECT_EQ(onDisk.text("Thumb::MTime"), QString::number(mtimeOf(path)));
        EXPECT_EQ(modeOf(written), 0600);
        EXPECT_EQ(onDisk.size(), made.image.size());
        if (c.format) {
            // The picture itself, scaled: its colour in the middle, its red corner top left,
            // its shape kept.
            const QSize expected = c.size.width() > side || c.size.height() > side
                                       ? c.size.scaled(side, side, Qt::KeepAspectRatio)
                                       : c.size;
            EXPECT_NEAR(onDisk.width(), expected.width(), 1);
            EXPECT_NEAR(onDisk.height(), expected.height(), 1);
            const QRgb middle = onDisk.pixel(onDisk.width() / 2, onDisk.height() / 2);
            EXPECT_TRUE(near(middle, colour.rgb())) << rgb(middle);
            EXPECT_TRUE(near(onDisk.pixel(1, 1), qRgb(255, 0, 0))) << rgb(onDisk.pixel(1, 1));
        }

        // Next time it is read from the cache: a thumbnail put there by someone else (here: in
        // another colour, for the same file) is what comes back, and nothing is decoded.
        QImage other(onDisk.size(), QImage::Format_ARGB32);
        other.fill(QColor(0, 200, 0));
        other.setText("Thumb::URI", expectedUri(path));
        other.setText("Thumb::MTime", QString::number(mtimeOf(path)));
        ASSERT_TRUE(other.save(written, "png"));
        const auto again = PictureThumbnails::thumbnailFor(path, c.cacheSize, counting());
        EXPECT_EQ(decoded, 1);
        ASSERT_FALSE(again.image.isNull());
        EXPECT_TRUE(near(again.image.pixel(again.image.width() / 2, again.image.height() / 2),
                         qRgb(0, 200, 0)));

        // The file changed since: the thumbnail is out of date and made again.
        touchLater(path, 10);
        const auto remade = PictureThumbnails::thumbnailFor(path, c.cacheSize, counting());
        EXPECT_EQ(decoded, 2);
        EXPECT_FALSE(remade.image.isNull());
        EXPECT_EQ(QImageReader(written, "png").read().text("Thumb::MTime"),
                  QString::number(mtimeOf(path)));
        QFile::remove(written);
    }
}

TEST_F(PictureThumbnailsTest, AFileThatDoesNotDecodeGetsAFailEntryAndIsNotTriedAgain) {
    struct Case {
        const char* name;
        const char* medium;  // a generated broken medium, or garbage written here
    };
    const Case cases[] = {
        {"garbage.png", nullptr},
        {"broken grid.heic", "picture_broken_grid.heic"},
        {"cut.jxl", "picture_cut.jxl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = photo(QString::fromLatin1(c.name));
        if (c.medium) {
            ASSERT_TRUE(QFile::copy(QString::fromStdString(test::mediaPath(c.medium)), path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(4000, '\x5a'));
        }
        decoded = 0;
        const auto first =
            PictureThumbnails::thumbnailFor(path, PictureThumbnails::Size::normal, counting());
        EXPECT_TRUE(first.failed);
        EXPECT_TRUE(first.image.isNull());
        EXPECT_EQ(decoded, 1);

        // The entry is in this program's own folder under fail/, named and stamped as a
        // thumbnail would be; no thumbnail is written.
        const QStringList programs =
            QDir(cache() + "/fail").entryList({"zorvan-viewer-*"}, QDir::Dirs);
        ASSERT_EQ(programs.size(), 1);
        const QString entry = cache() + "/fail/" + programs[0] + "/" + expectedName(path);
        EXPECT_EQ(PictureThumbnails::failPathOf(path), entry);
        const QImage mark = QImageReader(entry, "png").read();
        ASSERT_FALSE(mark.isNull()) << entry.toStdString();
        EXPECT_EQ(mark.text("Thumb::URI"), expectedUri(path));
        EXPECT_EQ(mark.text("Thumb::MTime"), QString::number(mtimeOf(path)));
        EXPECT_EQ(modeOf(entry), 0600);
        EXPECT_FALSE(QFileInfo::exists(cache() + "/normal/" + expectedName(path)));

        // Not tried again while the file is as it was; tried again once it changed.
        EXPECT_TRUE(
            PictureThumbnails::thumbnailFor(path, PictureThumbnails::Size::normal, counting())
                .failed);
        EXPECT_EQ(decoded, 1);
        touchLater(path, 10);
        EXPECT_TRUE(
            PictureThumbnails::thumbnailFor(path, PictureThumbnails::Size::normal, counting())
                .failed);
        EXPECT_EQ(decoded, 2);
    }
}

class PictureStripTest : public test::AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        QDir().mkpath(QString::fromStdString(dir.file("photos")));
    }
    QString photo(const QString& name) const {
        return QString::fromStdString(dir.file("photos/")) + name;
    }
    QString title() { return delegate().window() ? delegate().window()->windowTitle() : QString(); }
    PictureController* shownController() {
        return delegate().window()
                   ? qobject_cast<PictureController*>(delegate().window()->contentViewController())
                   : nullptr;
    }
    bool waitForLayout() {
        AppWindow* window = delegate().window();
        return test::spinUntil(
            [window] {
                auto* content = window->contentViewController();
                return content &&
                       content->height() == window->height() - AppWindow::kTitlebarHeight;
            },
            5);
    }
    // What the user sees of the strip's tile `index` (in the controller's grab): its middle and
    // the middle of its frame's left side.
    struct TileSeen {
        QRgb middle;
        QRgb frame;
    };
    TileSeen seen(PictureController* c, int index) {
        const QImage shot = c->grab().toImage().convertToFormat(QImage::Format_RGB32);
        PictureStrip* strip = c->strip();
        const QRect tile = strip->tileRect(index);
        const QPoint middle = strip->mapTo(c, tile.center());
        const QPoint frame = strip->mapTo(
            c, QPoint(tile.left() - PictureStrip::kMarkWidth / 2 - 1, tile.center().y()));
        return {shot.pixel(middle), shot.pixel(frame)};
    }

    test::TempDir dir;
    ScopedEnv cacheHome{"XDG_CACHE_HOME", dir.file("cache")};
};

TEST_F(PictureStripTest, TheStripMarksThePictureShownAndAClickOpensAnother) {
    const QColor colours[] = {QColor(0, 160, 0), QColor(0, 0, 200), QColor(200, 200, 200),
                              QColor(160, 0, 160)};
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        files << photo(QStringLiteral("%1_p.png").arg(QChar('a' + i)));
        ASSERT_TRUE(writeCornered(files.back(), QSize(1200, 800), colours[i]));
    }
    delegate().fileList().setFiles(files, files[1]);
    ASSERT_TRUE(delegate().openContent(files[1]));
    ASSERT_TRUE(waitForLayout());
    test::settle();
    PictureController* c = shownController();
    ASSERT_NE(c, nullptr);
    AppWindow* window = delegate().window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 5000));

    // t: the strip shows along the bottom with every file's thumbnail, the one shown marked.
    QTest::keyClick(c, Qt::Key_T);
    PictureStrip* strip = c->strip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->geometry().bottom(), c->height() - 1);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (const QString& f : files)
                if (strip->thumbnailOf(f).isNull()) return false;
            return strip->settled();
        },
        20))
        << strip->thumbnailOf(files[0]).isNull() << strip->thumbnailOf(files[1]).isNull()
        << strip->thumbnailOf(files[2]).isNull() << strip->thumbnailOf(files[3]).isNull()
        << strip->settled() << " tile " << strip->tileRect(0).x() << " w " << strip->width();
    test::settle();
    auto marked = [&](int current) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const TileSeen tile = seen(c, i);
            EXPECT_TRUE(near(tile.middle, colours[i].rgb())) << rgb(tile.middle);
            EXPECT_EQ(near(tile.frame, PictureStrip::kMarkColour.rgb(), 12), i == current)
                << rgb(tile.frame);
        }
    };
    marked(1);
    // Written to the cache for the file manager to share.
    for (const QString& f : files)
        EXPECT_TRUE(QFileInfo::exists(PictureThumbnails::thumbnailPathOf(
            f,
            PictureThumbnails::sizeFor(qRound(PictureStrip::kTileSide * c->devicePixelRatioF())))))
            << f.toStdString();

    // A click on the last tile shows that picture, and the strip marks it now.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tileRect(3).center());
    EXPECT_EQ(title(), "d_p.png");
    EXPECT_EQ(shownController(), c);
    const QImage shot = c->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb picture = shot.pixel(c->imageView()->frame().center().toPoint() - QPoint(0, 10));
    EXPECT_TRUE(near(picture, colours[3].rgb())) << rgb(picture);
    EXPECT_EQ(strip->current(), files[3]);
    test::settle();
    marked(3);

    // t again hides it.
    QTest::keyClick(c, Qt::Key_T);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

}  // namespace
}  // namespace zv
