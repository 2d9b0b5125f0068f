// The formats of phones, the web and cameras (HEIC, AVIF, JPEG XL, camera RAW previews): each
// opens at its size, turned as the file says, in its colours; broken ones are told by name and
// the list goes on; and a folder of photos and clips steps through both, each in its own window
// kind, in the same window place.
#include <unistd.h>

#include <QColorSpace>
#include <QColorTransform>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>

#include "AppTestSupport.h"
#include "app/ContentKind.h"
#include "app/FilePanels.h"
#include "app/ImagePyramid.h"
#include "app/ImageViewEx.h"
#include "app/MovieController.h"
#include "app/PictureController.h"
#include "app/PictureLoader.h"
#include "player/OrvPlayerLayer.h"
#include "support/Media.h"
#include "support/ProcessFigures.h"
#include "ui/MacVideoPlayerView.h"

namespace zv {
namespace {

QString media(const char* name) { return QString::fromStdString(test::mediaPath(name)); }

using test::residentKb;
using test::StderrCapture;

int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The fixtures' colours: "quad" is grey with its top-left quarter red (before the file's turn);
// "flat" is 0x30a050, in Display P3 for the P3 ones.
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGrey = 0xff808080;
constexpr QRgb kFlat = 0xff30a050;
// Lossy coding moves a flat colour a few steps, chroma subsampling more at the red's edge (the
// points read are well inside).
constexpr int kTolerance = 12;

// The flat colour's numbers read as Display P3, in sRGB.
QRgb p3InSrgb(QRgb rgb) {
    return QColorSpace(QColorSpace::DisplayP3)
        .transformationToColorSpace(QColorSpace::SRgb)
        .map(rgb);
}

struct FormatCase {
    const char* file;
    QSize size;       // as shown
    QPointF redAt;    // where the red quarter's middle is, in parts of the size (none: flat)
    bool p3 = false;  // flat P3: the colour shown is its sRGB equal
};

TEST(PictureFormats, OpenAtTheirSizeTurnedAsTheFileSaysInTheirColours) {
    test::appForTests();
    const FormatCase cases[] = {
        // HEIC in an image grid, as phones write it.
        {"picture.heic", {64, 48}, {0.25, 0.25}},
        // EXIF says "a quarter right", but a HEIF's own transformations say how it is shown:
        // turned by both, a phone's photo would lie on its side.
        {"picture_exif6.heic", {64, 48}, {0.25, 0.25}},
        // irot 1: a quarter anticlockwise, the top-left corner goes to the bottom-left.
        {"picture_irot.avif", {48, 64}, {0.25, 0.75}},
        {"picture_10bit.avif", {64, 48}, {0.25, 0.25}},
        // Orientation 6 (from the JPEG's EXIF, in the codestream): a quarter clockwise.
        {"picture_exif6.jxl", {48, 64}, {0.75, 0.25}},
        // The DNG's preview, turned by the DNG's orientation 6.
        {"picture_preview.dng", {48, 64}, {0.75, 0.25}},
        // P3 by an ICC profile (HEIC), an nclx description (AVIF), a colour encoding (JPEG XL).
        {"picture_p3.heic", {64, 48}, {}, true},
        {"picture_p3.avif", {64, 48}, {}, true},
        {"picture_p3.jxl", {64, 48}, {}, true},
    };
    // The P3 fixtures mean something: shown unconverted, their colour would be far off.
    ASSERT_GT(channelDistance(kFlat, p3InSrgb(kFlat)), 2 * kTolerance);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.file);
        const LoadedPicture loaded = loadPictureFile(media(c.file));
        ASSERT_TRUE(loaded.picture) << loaded.error.toStdString();
        EXPECT_FALSE(loaded.damaged);
        const QImage& image = loaded.picture->full();
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(loaded.fullSize, c.size);
        auto at = [&](QPointF part) {
            return image.pixel(int(part.x() * image.width()), int(part.y() * image.height()));
        };
        if (c.p3) {
            EXPECT_LE(channelDistance(at({0.5, 0.5}), p3InSrgb(kFlat)), kTolerance)
                << std::hex << at({0.5, 0.5});
            continue;
        }
        EXPECT_LE(channelDistance(at(c.redAt), kRed), kTolerance) << std::hex << at(c.redAt);
        // The opposite quarter is grey.
        const QPointF opposite(1 - c.redAt.x(), 1 - c.redAt.y());
        EXPECT_LE(channelDistance(at(opposite), kGrey), kTolerance) << std::hex << at(opposite);
    }
}

// The same from bytes (the fuzz target's way in), where there is no name to tell a RAW file by.
TEST(PictureFormats, DecodeFromBytesByTheirContent) {
    test::appForTests();
    for (const char* name : {"picture.heic", "picture_irot.avif", "picture_exif6.jxl"}) {
        SCOPED_TRACE(name);
        QFile file(media(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const LoadedPicture loaded = loadPicture(file.readAll());
        ASSERT_TRUE(loaded.picture) << loaded.error.toStdString();
        EXPECT_EQ(loaded.picture->full().size().width() * loaded.picture->full().size().height(),
                  64 * 48);
    }
}

// A file is opened by what it is: these formats' extensions, and without one their content (an
// AVIF was taken for a film of one frame by the demuxer); an MP4 stays a film.
TEST(PictureFormats, AreTakenForPicturesByNameAndByContent) {
    test::appForTests();
    test::TempDir dir;
    struct Case {
        const char* source;
        const char* name;
        ContentKind expected;
    };
    const Case cases[] = {
        {"picture.heic", "photo.HEIC", ContentKind::picture},
        {"picture.heic", "photo", ContentKind::picture},
        {"picture.heic", "photo.bin", ContentKind::picture},
        {"picture_irot.avif", "web.avif", ContentKind::picture},
        {"picture_irot.avif", "web", ContentKind::picture},
        {"picture_exif6.jxl", "art.jxl", ContentKind::picture},
        {"picture_exif6.jxl", "art", ContentKind::picture},
        {"picture_preview.dng", "shot.dng", ContentKind::picture},
        {"picture_preview.dng", "shot.NEF", ContentKind::picture},
        {"av_short_1s.mp4", "clip", ContentKind::film},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(dir.file(c.name));
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(media(c.source), path));
        EXPECT_EQ(contentKindOf(path), c.expected);
    }
    // The desktop offers them to the viewer: their types are in its desktop entry.
    QFile entry(QStringLiteral(ZV_TEST_FIXTURES "/../../resources/app/zorvan-viewer.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QStringList types;
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            types = QString::fromUtf8(line.mid(9)).split(u';', Qt::SkipEmptyParts);
    const QMimeDatabase mimes;
    for (const char* extension : {"heic", "heif", "avif", "jxl", "dng", "cr2", "nef", "arw"}) {
        const QMimeType type =
            mimes.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        bool listed = types.contains(type.name());
        for (const QString& alias : type.aliases()) listed = listed || types.contains(alias);
        EXPECT_TRUE(listed) << extension << " is " << type.name().toStdString();
    }
    // The open panel offers them among the pictures.
    const QStringList filters = FilePanels::openFilters();
    for (const char* pattern :
         {"*.heic", "*.heif", "*.avif", "*.jxl", "*.dng", "*.cr2", "*.nef", "*.arw"}) {
        EXPECT_TRUE(filters[0].contains(pattern)) << pattern;
        EXPECT_TRUE(filters[3].contains(pattern)) << pattern;
    }
}

class PictureFormatsWindowTest : public test::AppTest {
  protected:
    test::TempDir dir;
    QString folder() { return QString::fromStdString(dir.file("")); }
    QString copy(const char* source, const QString& name) {
        const QString path = QDir(folder()).filePath(name);
        EXPECT_TRUE(QFile::copy(media(source), path)) << source;
        return path;
    }
    PictureController* picture() {
        return delegate().window()
                   ? qobject_cast<PictureController*>(delegate().window()->contentViewController())
                   : nullptr;
    }
    MovieController* movie() {
        return delegate().window()
                   ? qobject_cast<MovieController*>(delegate().window()->contentViewController())
                   : nullptr;
    }
};

// Broken files in a list: each is told in a message naming it and saying what is wrong, the
// picture shown stays, and the next step goes on past it. The 50,000 x 50,000 HEIC is refused
// from its header, before its 10 GB of pixels are asked for.
TEST_F(PictureFormatsWindowTest, BrokenOnesAreToldByNameAndTheListGoesOn) {
    struct Broken {
        const char* source;
        const char* name;
        QString says;
    };
    const Broken broken[] = {
        {"picture_broken_grid.heic", "b1_grid.heic",
         localized("Picture.decodeFailed").section(u'(', 0, 0).trimmed()},
        {"picture_broken_av1.avif", "b2_av1.avif",
         localized("Picture.decodeFailed").section(u'(', 0, 0).trimmed()},
        {"picture_broken.jxl", "b3_broken.jxl",
         localized("Picture.decodeFailed").section(u'(', 0, 0).trimmed()},
        {"picture_cut.jxl", "b3_cut.jxl", localized("Picture.cutShort")},
        {"picture_no_preview.dng", "b4_no_preview.dng", localized("Picture.noPreview")},
        {"picture_50000x50000.heic", "b5_huge.heic", QStringLiteral("50000 × 50000")},
    };
    const QString first = copy("picture.heic", "a0.heic");
    for (const Broken& b : broken) copy(b.source, b.name);
    const QString last = copy("picture_exif6.jxl", "c9.jxl");
    ASSERT_TRUE(delegate().openContent(first));
    ASSERT_TRUE(test::spinUntil([&] { return delegate().fileList().files().size() == 8; }));
    const long before = residentKb();
    StderrCapture stderrText;
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.name);
        alerts.clear();
        EXPECT_FALSE(delegate().openNext()) << "the broken picture opened";
        ASSERT_EQ(alerts.size(), 1) << "nothing was told";
        EXPECT_TRUE(alerts[0].contains(b.name)) << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].contains(b.says)) << alerts[0].toStdString();
        ASSERT_NE(picture(), nullptr);
        EXPECT_EQ(picture()->url(), first) << "the broken picture replaced the one shown";
    }
    EXPECT_EQ(stderrText.take(), "");
    EXPECT_LT(residentKb() - before, 200 * 1024) << "the huge one was allocated";
    alerts.clear();
    EXPECT_TRUE(delegate().openNext());
    EXPECT_EQ(picture()->url(), last);
    EXPECT_TRUE(alerts.isEmpty());
}

// A phone's folder: photos and clips in file order, stepped through with the picture window's
// Right and the movie window's n alike, each in its own window kind; the window stays where it
// is and as large as it is when the kind changes.
TEST_F(PictureFormatsWindowTest, PhotosAndClipsStepInOneListInTheSameWindowPlace) {
    const QString photo1 = copy("picture.heic", "IMG_0001.HEIC");
    const QString clip = copy("av_short_1s.mp4", "IMG_0002.MP4");
    const QString photo2 = copy("picture_irot.avif", "IMG_0003.AVIF");
    const QString clip2 = copy("av_short_1s.mp4", "IMG_0004.MOV");
    copy("music.mp3", "IMG_0005.mp3");  // music does not step with photos
    ASSERT_TRUE(delegate().openContent(photo1));
    ASSERT_TRUE(test::spinUntil([&] { return delegate().fileList().files().size() == 4; }));
    EXPECT_EQ(delegate().fileList().files(), (QStringList{photo1, clip, photo2, clip2}));
    AppWindow* window = delegate().window();
    ASSERT_NE(picture(), nullptr);
    // The user's own place for the window, off the centre where a film's window would go.
    const QPoint moved = window->pos() + QPoint(40, 30);
    window->move(moved);
    ASSERT_TRUE(test::spinUntil([&] { return window->pos() == moved; }));
    test::settle();
    const QRect place = window->geometry();

    // As the keyboard gives it: to the window, which hands it to its focus and shortcuts.
    auto press = [&](Qt::Key key) {
        window->activateWindow();
        ASSERT_TRUE(test::spinUntil([&] {
            return QGuiApplication::focusWindow() == window->windowHandle();
        })) << "the window has no keyboard focus";
        QTest::keyClick(window->windowHandle(), key);
        test::settle();
    };
    // Long enough for a film's open to have fitted the window, had it done so.
    auto filmShowing = [&](const QString& path) {
        return test::spinUntil(
            [&] {
                return movie() && movie()->url() == path &&
                       movie()->playerView()->playerLayer().player() &&
                       movie()->playerView()->playerLayer().player()->isPreparedToPlay() &&
                       movie()->playerView()->windowAspectRatio().first > 0;
            },
            20);
    };
    press(Qt::Key_Right);
    ASSERT_TRUE(filmShowing(clip)) << "Right did not step from the photo to the clip";
    EXPECT_EQ(delegate().window(), window) << "a new window came up";
    test::settle();
    EXPECT_EQ(window->geometry(), place) << "the window jumped for the clip";
    press(Qt::Key_N);
    ASSERT_TRUE(test::spinUntil([&] { return picture() && picture()->url() == photo2; }))
        << "n did not step from the clip to the photo";
    test::settle();
    EXPECT_EQ(window->geometry(), place) << "the window jumped for the photo";
    EXPECT_FALSE(picture()->aspectHoldPending());
    // The photo is shown whole in it: turned (48 x 64), fitted, centred.
    const QRectF frame = picture()->imageView()->frame();
    EXPECT_NEAR(frame.width() / frame.height(), 48.0 / 64, 0.02);
    EXPECT_NEAR(frame.center().x(), picture()->width() / 2.0, 1);
    press(Qt::Key_N);
    ASSERT_TRUE(filmShowing(clip2)) << "n did not step from the photo to the clip";
    EXPECT_EQ(window->geometry(), place);
    press(Qt::Key_P);
    ASSERT_TRUE(test::spinUntil([&] { return picture() && picture()->url() == photo2; }));
    press(Qt::Key_Left);
    ASSERT_TRUE(filmShowing(clip)) << "Left did not step back to the clip";
    EXPECT_EQ(window->geometry(), place);
    EXPECT_EQ(delegate().window(), window);
}

}  // namespace
}  // namespace zv
