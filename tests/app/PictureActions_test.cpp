// What the picture window does to its files and beyond: the trash with undo, deleting for good, a
// turn shown at once and kept in the file without loss (a JPEG's compressed picture untouched),
// copying the picture or the file, and the slideshow. The trash is a folder of the test's own
// ($XDG_DATA_HOME and $HOME pointed into the test's scratch folder).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QTransform>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/ImagePyramid.h"
#include "app/ImageViewEx.h"
#include "app/PictureAnimation.h"
#include "app/PictureController.h"
#include "app/PictureSave.h"
#include "app/PictureSlideshow.h"
#include "app/ViewerSettings.h"
#include "support/Media.h"
#include "support/ProcessFigures.h"

namespace zv {
namespace {

QImage shown(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture of one colour with a red square in its top-left corner, so a turn shows where the
// corner went.
bool writeCornered(const QString& path, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < size.height() / 4; ++y)
        for (int x = 0; x < size.width() / 4; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    return image.save(path, "png");
}

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b)) <
           24;
}

// A JPEG's segments but its EXIF one, and everything from the start of scan on: what a turn must
// leave byte for byte.
QByteArray withoutExif(const QByteArray& jpeg) {
    QByteArray out = jpeg.left(2);
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        const quint8 marker = quint8(jpeg[at + 1]);
        if (marker == 0xda) return out + jpeg.mid(at);
        const qsizetype length = (qsizetype(quint8(jpeg[at + 2])) << 8) | quint8(jpeg[at + 3]);
        const bool exif = marker == 0xe1 && jpeg.mid(at + 4, 6) == QByteArray("Exif\0\0", 6);
        if (!exif) out += jpeg.mid(at, 2 + length);
        at += 2 + length;
    }
    return {};
}

// The orientation tag as exiftool reads it (0 when it has none).
int exiftoolOrientation(const QString& path) {
    QProcess p;
    p.start("exiftool", {"-s3", "-n", "-Orientation", path});
    if (!p.waitForFinished(20000)) return -1;
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toInt();
}

struct Times {
    timespec accessed{}, modified{};
};
Times timesOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_atim, st.st_mtim};
}
bool operator==(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

using test::ScopedEnv;

class PictureActionsTest : public test::AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        QDir().mkpath(QString::fromStdString(dir.file("home/data")));
        QDir().mkpath(QString::fromStdString(dir.file("photos")));
        ViewerSettings::shared().setAlwaysKeepRotation(false);
    }
    void TearDown() override {
        ViewerSettings::shared().setAlwaysKeepRotation(false);
        AppTest::TearDown();
    }
    QString photo(const QString& name) const {
        return QString::fromStdString(dir.file("photos/" + name.toStdString()));
    }
    QString trash(const QString& rest) const {
        return QString::fromStdString(dir.file("home/data/Trash/" + rest.toStdString()));
    }
    // Pictures of these colours, named a_p.png, b_p.png, ...; the window shows the one at `at`
    // with the others as its list.
    PictureController* openList(const std::vector<QColor>& colours, int at) {
        QStringList files;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const QString path = photo(QStringLiteral("%1_p.png").arg(QChar('a' + int(i))));
            if (!writeCornered(path, QSize(300, 200), colours[i])) return nullptr;
            files << path;
        }
        return openFrom(files, at);
    }
    PictureController* openFrom(const QStringList& files, int at) {
        delegate().fileList().setFiles(files, files[at]);
        return openPath(files[at]);
    }
    PictureController* openPath(const QString& path) {
        if (!delegate().openContent(path)) return nullptr;
        auto* c = qobject_cast<PictureController*>(delegate().window()->contentViewController());
        AppWindow* window = delegate().window();
        test::spinUntil(
            [window] {
                auto* content = window->contentViewController();
                return content &&
                       content->height() == window->height() - AppWindow::kTitlebarHeight;
            },
            2);
        test::settle();
        return c;
    }
    PictureController* copyMedia(const char* media, const QString& name) {
        const QString path = photo(name);
        QFile::remove(path);
        if (!QFile::copy(QString::fromStdString(test::mediaPath(media)), path)) return nullptr;
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
        return openPath(path);
    }
    // The colour in the middle of the picture shown.
    QRgb middle(PictureController* c) {
        return shown(c).pixel(c->imageView()->frame().center().toPoint());
    }
    QString title() { return delegate().window() ? delegate().window()->windowTitle() : QString(); }
    // Keys as the user types them reach the window's shortcuts only in the active window.
    bool activate() {
        AppWindow* window = delegate().window();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window, 5000);
    }

    test::TempDir dir;
    ScopedEnv home{"HOME", dir.file("home")};
    ScopedEnv data{"XDG_DATA_HOME", dir.file("home/data")};
};

TEST_F(PictureActionsTest, DeleteMovesToTheTrashShowsTheNextAndCtrlZPutsItBack) {
    const QColor green(0, 160, 0), blue(0, 0, 200), grey(128, 128, 128);
    PictureController* c = openList({green, blue, grey}, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(activate());
    const QString b = photo("b_p.png");
    const QByteArray bBytes = bytesOf(b);

    // Delete: the file is in the trash, with where it was in its info; the next picture shows.
    QTest::keyClick(c, Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(bytesOf(trash("files/b_p.png")), bBytes);
    const QString info = QString::fromUtf8(bytesOf(trash("info/b_p.png.trashinfo")));
    EXPECT_TRUE(info.contains("Path=" + b)) << info.toStdString();
    EXPECT_EQ(title(), "c_p.png");
    EXPECT_TRUE(near(middle(c), grey.rgb()));
    EXPECT_EQ(c->badge(), localized("Trash.moved"));
    EXPECT_EQ(localized("Trash.moved"), QString::fromUtf8("Moved to the trash — Ctrl+Z to undo"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();

    // Ctrl+Z: back where it was, byte for byte, gone from the trash, and shown.
    QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bytesOf(b), bBytes);
    EXPECT_FALSE(QFileInfo::exists(trash("files/b_p.png")));
    EXPECT_FALSE(QFileInfo::exists(trash("info/b_p.png.trashinfo")));
    EXPECT_EQ(title(), "b_p.png");
    EXPECT_TRUE(near(middle(c), blue.rgb()));
    EXPECT_FALSE(c->canUndoTrash());

    // At the end of the list the previous picture shows; with none left the window closes.
    ASSERT_TRUE(delegate().openNext());
    EXPECT_EQ(title(), "c_p.png");
    c->moveToTrash();
    EXPECT_EQ(title(), "b_p.png");
    c->moveToTrash();
    EXPECT_EQ(title(), "a_p.png");
    QPointer<AppWindow> window = delegate().window();
    c->moveToTrash();
    test::settle();
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    for (const char* name : {"a_p.png", "b_p.png", "c_p.png"})
        EXPECT_TRUE(QFileInfo::exists(trash(QStringLiteral("files/") + name))) << name;
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// A trash that cannot be used, or a folder the file cannot leave: a message naming the file, the
// file where it was, the picture still shown.
TEST_F(PictureActionsTest, WhenTheTrashFailsTheFileStaysAndTheMessageNamesIt) {
    struct Case {
        const char* what;
        bool readOnlyFolder;
    };
    for (const Case& k : {Case{"trash is a file", false}, Case{"read-only folder", true}}) {
        SCOPED_TRACE(k.what);
        alerts.clear();
        PictureController* c = openList({QColor(0, 160, 0), QColor(0, 0, 200)}, 0);
        ASSERT_NE(c, nullptr);
        const QString a = photo("a_p.png");
        const QByteArray bytes = bytesOf(a);
        const QString blocker = QString::fromStdString(dir.file("blocker"));
        std::optional<ScopedEnv> brokenTrash;
        const QString folder = QFileInfo(a).absolutePath();
        // Permissions do not hold the superuser back; the immutable flag does.
        const bool root = geteuid() == 0;
        if (k.readOnlyFolder) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            if (root && QProcess::execute("chattr", {"+i", folder}) != 0) {
                std::printf("[ note ] %s: skipped, no immutable flag here for root\n", k.what);
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                continue;
            }
        } else {
            QFile file(blocker);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            brokenTrash.emplace("XDG_DATA_HOME", blocker.toStdString());
        }
        c->moveToTrash();
        if (k.readOnlyFolder && root) QProcess::execute("chattr", {"-i", folder});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Nothing of it in a trash either.
        EXPECT_FALSE(QFileInfo::exists(trash("info/a_p.png.trashinfo")));
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts.front().contains("a_p.png")) << alerts.front().toStdString();
        EXPECT_EQ(bytesOf(a), bytes);
        EXPECT_EQ(c->url(), a);
        EXPECT_EQ(title(), "a_p.png");
        EXPECT_EQ(c->badge(), QString());
        EXPECT_FALSE(c->canUndoTrash());
        delegate().window()->close();
        test::settle();
    }
}

TEST_F(PictureActionsTest, ShiftDeleteAsksAndThenDeletesForGood) {
    PictureController* c = openList({QColor(0, 160, 0), QColor(0, 0, 200)}, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(activate());
    const QString a = photo("a_p.png");
    alertAnswers = {1};  // keep the file
    QTest::keyClick(c, Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.front(), localized("Trash.deleteForGood").arg("a_p.png"));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(title(), "a_p.png");

    alertAnswers = {0};  // delete
    QTest::keyClick(c, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(trash("files/a_p.png")));
    EXPECT_EQ(title(), "b_p.png");
    EXPECT_FALSE(c->canUndoTrash());
}

TEST_F(PictureActionsTest, RIsShownTurnedAtOnceAnimationFramesToo) {
    PictureController* c = openList({QColor(0, 160, 0)}, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(activate());
    // Where the red corner is on the screen, as the picture is shown.
    auto redCorner = [&] {
        const QImage screen = shown(c);
        const QRectF f = c->imageView()->frame();
        const QPointF inset(f.width() / 16, f.height() / 16);
        struct At {
            const char* name;
            QPointF p;
        };
        for (const At& at : {At{"top-left", f.topLeft() + inset},
                             At{"top-right", f.topRight() + QPointF(-inset.x(), inset.y())},
                             At{"bottom-right", f.bottomRight() - inset},
                             At{"bottom-left", f.bottomLeft() + QPointF(inset.x(), -inset.y())}})
            if (near(screen.pixel(at.p.toPoint()), qRgb(255, 0, 0))) return std::string(at.name);
        return std::string("none");
    };
    const QRectF upright = c->imageView()->frame();
    EXPECT_EQ(redCorner(), "top-left");
    struct Step {
        Qt::KeyboardModifiers modifiers;
        const char* corner;
        bool across;  // shown 200 wide, 300 high
    };
    for (const Step& k :
         {Step{Qt::NoModifier, "top-right", true}, Step{Qt::NoModifier, "bottom-right", false},
          Step{Qt::ShiftModifier, "top-right", true}, Step{Qt::ShiftModifier, "top-left", false},
          Step{Qt::ShiftModifier, "bottom-left", true}}) {
        QTest::keyClick(c, Qt::Key_R, k.modifiers);
        SCOPED_TRACE(k.corner);
        EXPECT_EQ(redCorner(), k.corner);
        const QRectF f = c->imageView()->frame();
        EXPECT_NEAR(f.width() / f.height(), k.across ? 200.0 / 300 : 300.0 / 200, 1e-6);
        EXPECT_LE(f.height(), c->height() + 0.5);  // fitted in the window as it is
        EXPECT_EQ(c->imageView()->image().size, f.size());
    }
    EXPECT_EQ(c->quarterTurns(), 3);
    (void)upright;

    // An animation: every frame shown after the turn is drawn turned.
    PictureController* a = copyMedia("picture_anim_fast.webp", "fast_p.webp");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->animation(), nullptr);
    a->rotate(1);
    std::vector<QRectF> frames;
    int turnsSeen = -1;
    QObject::connect(a->animation(), &PictureAnimation::frameShown, a, [&] {
        frames.push_back(a->imageView()->frame());
        turnsSeen = a->imageView()->quarterTurns();
    });
    ASSERT_TRUE(test::spinUntil([&] { return frames.size() >= 3; }));
    EXPECT_EQ(turnsSeen, 1);
    for (const QRectF& f : frames) EXPECT_NEAR(f.width() / f.height(), 48.0 / 64, 1e-6);
    // Drawn turned: the frame's flat colour fills the turned frame (48 wide), and beside it,
    // where the upright frame (64 wide) would reach, the window's background shows.
    const QImage screen = shown(a);
    const QPointF centre = a->imageView()->frame().center();
    const QRgb inside = screen.pixel(centre.toPoint());
    const QRgb beside = screen.pixel((centre + QPointF(28, 0)).toPoint());
    EXPECT_TRUE(near(inside, qRgb(255, 0, 0)) || near(inside, qRgb(0, 255, 0)) ||
                near(inside, qRgb(0, 0, 255)) || near(inside, qRgb(255, 255, 0)));
    EXPECT_FALSE(near(beside, inside));
}

// A JPEG keeps a turn as its orientation tag: every other byte stays, the photo reads back turned,
// its times are kept. Without EXIF it gains an APP1; with EXIF and no tag its directory gains one;
// a mirror already in the tag stays under the turn.
TEST_F(PictureActionsTest,
       AJpegKeepsATurnInItsOrientationTagAloneWithTheCompressedPictureUntouched) {
    struct Case {
        const char* media;
        int turns;
        int tagBefore;  // 0: none
        int tagAfter;
    };
    const Case cases[] = {
        {"picture_turn.jpg", 1, 0, 6},
        {"picture_turn.jpg", -1, 0, 8},
        {"picture_turn_exif6.jpg", 1, 6, 3},
        {"picture_turn_exif6.jpg", -1, 6, 1},
        {"picture_turn_exif2.jpg", 1, 2, 7},
        {"picture_turn_exif_no_tag.jpg", 2, 0, 3},
        {"picture_turn_exif_no_tag.jpg", 1, 0, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.media) + " turned " + std::to_string(k.turns));
        alerts.clear();
        const QString path = photo("turn_j.jpg");
        PictureController* c = copyMedia(k.media, "turn_j.jpg");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(exiftoolOrientation(path), k.tagBefore);
        // Times from long ago, so that keeping them shows.
        const timespec old[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
        const QByteArray before = bytesOf(path);
        QImageReader beforeReader(path);
        beforeReader.setAutoTransform(true);
        const QImage beforeShown = beforeReader.read();
        ASSERT_FALSE(beforeShown.isNull());

        c->rotate(k.turns);
        alertAnswers = {0};  // keep
        delegate().window()->close();
        test::settle();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.front(), localized("Rotation.keepJpeg").arg("turn_j.jpg"));

        const QByteArray after = bytesOf(path);
        ASSERT_FALSE(withoutExif(before).isEmpty());
        EXPECT_EQ(withoutExif(after), withoutExif(before)) << "the compressed picture changed";
        EXPECT_EQ(exiftoolOrientation(path), k.tagAfter);
        QImageReader afterReader(path);
        afterReader.setAutoTransform(true);
        const QImage afterShown = afterReader.read();
        EXPECT_EQ(afterShown, beforeShown.transformed(QTransform().rotate(90.0 * k.turns)));
        EXPECT_TRUE(timesOf(path).modified == old[1]);
        // Nothing left beside it.
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"turn_j.jpg"});
    }
}

// Other formats are written again turned, each pixel moved whole: no value changes, deep
// pictures stay deep, a lossy WebP comes back as a lossless one.
TEST_F(PictureActionsTest, PngWebpAndBmpAreWrittenAgainTurnedWithoutLoss) {
    struct Case {
        const char* media;
        const char* name;
        const char* format;
    };
    const Case cases[] = {
        {"picture_turn_rgb48.png", "deep_p.png", "PNG"},
        {"picture_pal8.png", "palette_p.png", "PNG"},
        {"picture_rgba.png", "alpha_p.png", "PNG"},
        {"picture_turn_lossless.webp", "lossless_p.webp", "WEBP"},
        {"picture.webp", "lossy_p.webp", "WEBP"},
        {"picture.bmp", "bmp_p.bmp", "BMP"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        alerts.clear();
        PictureController* c = copyMedia(k.media, k.name);
        ASSERT_NE(c, nullptr);
        const QString path = photo(k.name);
        QImageReader beforeReader(path);
        beforeReader.setAutoTransform(false);
        const QImage before = beforeReader.read();
        ASSERT_FALSE(before.isNull());
        const Times times = timesOf(path);

        c->rotate(1);
        alertAnswers = {0};
        delegate().window()->close();
        test::settle();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.front(), localized("Rotation.keepRewritten").arg(k.name, k.format));

        QImageReader afterReader(path);
        afterReader.setAutoTransform(false);
        const QImage after = afterReader.read();
        ASSERT_EQ(after.size(), before.size().transposed());
        EXPECT_EQ(after.depth(), before.depth());
        const QImage b = before.convertToFormat(QImage::Format_RGBA64);
        const QImage a = after.convertToFormat(QImage::Format_RGBA64);
        int wrong = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                wrong += a.pixelColor(b.height() - 1 - y, x) != b.pixelColor(x, y);
        EXPECT_EQ(wrong, 0);
        if (QByteArray(k.format) == "WEBP") {
            EXPECT_EQ(bytesOf(path).mid(12, 4), "VP8L");
        }
        EXPECT_TRUE(timesOf(path).modified == times.modified);
    }
}

// What cannot keep a turn says so and stays as it was; "always" keeps from then on without a
// question, "don't keep" leaves the file; each picture is asked about once.
TEST_F(PictureActionsTest, TheKeepQuestionIsAskedOnceAlwaysIsRememberedAndWhatCannotKeepSaysSo) {
    struct Impossible {
        const char* media;
        const char* name;
        QString text;
    };
    for (const Impossible& k :
         {Impossible{"picture_board_320x240.gif", "still_g.gif",
                     localized("Rotation.cannotKeep").arg("still_g.gif", "GIF")},
          Impossible{"picture_anim_steps.gif", "anim_g.gif",
                     localized("Rotation.cannotKeepAnimation").arg("anim_g.gif")},
          Impossible{"picture_anim_steps.apng", "anim_p.png",
                     localized("Rotation.cannotKeepAnimation").arg("anim_p.png")}}) {
        SCOPED_TRACE(k.name);
        alerts.clear();
        PictureController* c = copyMedia(k.media, k.name);
        ASSERT_NE(c, nullptr);
        const QByteArray bytes = bytesOf(photo(k.name));
        c->rotate(1);
        delegate().window()->close();
        test::settle();
        EXPECT_EQ(alerts, QStringList{k.text});
        EXPECT_EQ(bytesOf(photo(k.name)), bytes);
    }

    // Don't keep: the file stays; stepping on asks nothing more.
    alerts.clear();
    const QString a = photo("a_p.png"), b = photo("b_p.png");
    PictureController* c = openList({QColor(0, 160, 0), QColor(0, 0, 200)}, 0);
    ASSERT_NE(c, nullptr);
    const QByteArray aBytes = bytesOf(a);
    c->rotate(1);
    alertAnswers = {2};
    ASSERT_TRUE(delegate().openNext());
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(bytesOf(a), aBytes);
    ASSERT_TRUE(delegate().openPrevious());
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(c->quarterTurns(), 0);

    // Always: kept now and from then on without a question, remembered in the settings file.
    c->rotate(1);
    alertAnswers = {1};
    ASSERT_TRUE(delegate().openNext());
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(QImage(a).size(), QSize(200, 300));
    EXPECT_TRUE(ViewerSettings::shared().alwaysKeepRotation());
    ViewerSettings reread(
        QSettings(QSettings::IniFormat, QSettings::UserScope, "ZorvanViewer", "zorvan-viewer")
            .fileName());
    EXPECT_TRUE(reread.alwaysKeepRotation());
    c->rotate(-1);
    delegate().window()->close();
    test::settle();
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(QImage(b).size(), QSize(200, 300));
}

TEST_F(PictureActionsTest, CopyPutsThePictureShownAtFullSizeOrTheFileOnTheClipboard) {
    PictureController* c = openList({QColor(0, 160, 0)}, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(activate());
    QClipboard* clipboard = QGuiApplication::clipboard();

    // The picture, turned as shown.
    c->rotate(1);
    QTest::keyClick(c, Qt::Key_C, Qt::ControlModifier);
    QImage copied = clipboard->image();
    ASSERT_EQ(copied.size(), QSize(200, 300));
    EXPECT_TRUE(near(copied.pixel(199, 0), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(copied.pixel(0, 299), qRgb(0, 160, 0)));
    EXPECT_EQ(c->badge(), localized("Picture.copied"));
    // Saved as PNG the same way.
    const QString saved = QString::fromStdString(dir.file("turned.png"));
    panelAnswers.push_back(saved);
    PictureSave::start(c);
    ASSERT_TRUE(test::spinUntil([this] { return !alerts.isEmpty(); }));
    const QImage savedImage(saved, "png");
    ASSERT_EQ(savedImage.size(), QSize(200, 300));
    EXPECT_TRUE(near(savedImage.pixel(199, 0), qRgb(255, 0, 0)));

    // The file, as a file manager copies it.
    const QUrl url = QUrl::fromLocalFile(photo("a_p.png"));
    QTest::keyClick(c, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{url});
    EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    EXPECT_EQ(c->badge(), localized("Picture.fileCopied"));

    // A large photo shown reduced is copied at its own size.
    c->rotate(-1);
    const QString large = photo("large_j.jpg");
    ASSERT_TRUE(test::writePicture(large, 6000, 4000, "jpg"));
    c = openPath(large);
    ASSERT_NE(c, nullptr);
    ASSERT_LT(c->nsImage()->size().width(), 6000);
    c->copyPicture();
    EXPECT_EQ(clipboard->image().size(), QSize(6000, 4000));

    // An animation: the frame shown.
    PictureController* a = copyMedia("picture_anim_steps.gif", "steps_g.gif");
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(test::spinUntil([a] { return a->animation()->framesShown() >= 2; }));
    a->copyPicture();
    copied = clipboard->image();
    EXPECT_EQ(copied.size(), QSize(64, 48));
    EXPECT_TRUE(near(copied.pixel(5, 5), a->nsImage()->full().pixel(5, 5)));
}

TEST_F(PictureActionsTest, TheSlideshowStepsFullScreenToTheEndAndAKeyEndsIt) {
    PictureController* c =
        openList({QColor(0, 160, 0), QColor(0, 0, 200), QColor(128, 128, 128)}, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(activate());
    AppWindow* window = delegate().window();
    const QRect before = window->geometry();

    // [ and ] go through the steps, told in a badge; the slideshow then runs fast for the test.
    QTest::keyClick(c, Qt::Key_BracketLeft);
    EXPECT_EQ(c->slideshow().intervalMs(), 8000);
    EXPECT_EQ(c->badge(), localized("Slideshow.every").arg(8));
    QTest::keyClick(c, Qt::Key_BracketRight);
    QTest::keyClick(c, Qt::Key_BracketRight);
    EXPECT_EQ(c->slideshow().intervalMs(), 3000);
    c->slideshow().setIntervalMs(20);

    QStringList stepsSeen;
    QObject::connect(&delegate().fileList(), &FileList::changed, c, [&] {
        const QString now = delegate().fileList().current();
        if (stepsSeen.isEmpty() || stepsSeen.back() != now) stepsSeen << now;
    });
    QTest::keyClick(c, Qt::Key_F5);
    EXPECT_TRUE(c->slideshow().isRunning());
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    // Through the list; at its end the slideshow ends and the window is as it was.
    ASSERT_TRUE(test::spinUntil([&] { return !c->slideshow().isRunning(); }));
    EXPECT_EQ(stepsSeen, (QStringList{photo("b_p.png"), photo("c_p.png")}));
    EXPECT_EQ(title(), "c_p.png");
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(c->badge(), localized("Slideshow.ended"));
    test::spinUntil([&] { return window->geometry() == before; }, 5);
    EXPECT_EQ(window->geometry(), before);

    // The title-bar button starts it too; any key ends it (and does nothing else).
    ASSERT_TRUE(delegate().openPrevious());
    c->slideshow().setIntervalMs(60000);
    auto* button = window->findChild<QToolButton*>("slideshow");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(c->slideshow().isRunning());
    // Its own keys act on it while it runs: ] makes each picture shorter and it goes on.
    QTest::keyClick(c, Qt::Key_BracketRight);
    EXPECT_TRUE(c->slideshow().isRunning());
    EXPECT_LT(c->slideshow().intervalMs(), 60000);
    QTest::keyClick(c, Qt::Key_Right);
    EXPECT_FALSE(c->slideshow().isRunning());
    EXPECT_EQ(title(), "b_p.png");
    c->toggleSlideshow();
    QTest::keyClick(c, Qt::Key_Escape);
    EXPECT_FALSE(c->slideshow().isRunning());
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
}

// An animation plays to its end before the slideshow goes on: the whole of what the file asks
// for, or one play of one that repeats for ever.
TEST_F(PictureActionsTest, TheSlideshowLetsAnAnimationPlayToItsEnd) {
    struct Case {
        const char* media;
        const char* name;
        bool finishes;
    };
    for (const Case& k : {Case{"picture_anim_steps.gif", "a_g.gif", true},
                          Case{"picture_anim_fast.webp", "a_p.webp", false}}) {
        SCOPED_TRACE(k.name);
        const QString anim = photo(k.name), after = photo("z_p.png");
        QFile::remove(anim);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(test::mediaPath(k.media)), anim));
        ASSERT_TRUE(writeCornered(after, QSize(300, 200), QColor(0, 0, 200)));
        PictureController* c = openFrom({anim, after}, 0);
        ASSERT_NE(c, nullptr);
        QPointer<PictureAnimation> animation = c->animation();
        ASSERT_NE(animation, nullptr);
        // What the animation had done when the step came.
        int plays = -1;
        bool finished = false;
        // The list stands on the next file before the window shows it.
        QObject::connect(&delegate().fileList(), &FileList::changed, c, [&] {
            if (!animation || delegate().fileList().current() != after) return;
            plays = animation->playsCompleted();
            finished = animation->isFinished();
        });
        c->slideshow().setIntervalMs(1);
        c->toggleSlideshow();
        ASSERT_TRUE(test::spinUntil([&] { return c->url() == after; }, 20));
        EXPECT_EQ(finished, k.finishes);
        EXPECT_EQ(plays, k.finishes ? 2 : 1);
        delegate().window()->close();
        test::settle();
    }
}

}  // namespace
}  // namespace zv
