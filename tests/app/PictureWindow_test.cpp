// The picture window: sizes for a picture, zoom limits, fit, relayout on resize, drag, and a
// picture that cannot be shown.
#include <QFile>
#include <QMouseEvent>

#include "AppTestSupport.h"
#include "app/ImagePyramid.h"
#include "app/ImageViewEx.h"
#include "app/PictureController.h"
#include "platform/gpu/MainScreen.h"
#include "support/Media.h"

namespace zv {
namespace {

class PictureWindowTest : public test::AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        screenHeight = platform::mainScreenSize().second;
    }
    PictureController* open(int w, int h, const char* name = "x_p.png") {
        const QString path = QString::fromStdString(dir.file(name));
        if (!test::writePicture(path, w, h)) return nullptr;
        if (!delegate().openContent(path)) return nullptr;
        auto* controller =
            qobject_cast<PictureController*>(delegate().window()->contentViewController());
        settleResize();
        return controller;
    }
    // Resizes go through the window system; wait until the content has followed.
    void settleResize() {
        AppWindow* window = delegate().window();
        test::spinUntil(
            [window] {
                auto* c = window->contentViewController();
                return c && c->height() == window->height() - AppWindow::kTitlebarHeight;
            },
            2);
        test::settle();
    }
    void resizeWindow(QSize size) {
        delegate().window()->resize(size);
        settleResize();
    }
    test::TempDir dir;
    double screenHeight = 0;
};

TEST_F(PictureWindowTest, SizesTheWindowToTheScreenHeight) {
    PictureController* c = open(4000, 3000);
    ASSERT_NE(c, nullptr);
    // With a 1080-high screen: 1173.33 x 880, content 852.
    const double h = screenHeight - 200;
    const double w = 4000.0 / 3000.0 * h;
    if (screenHeight == 1080) {
        EXPECT_NEAR(w, 1173.33, 0.01);
        EXPECT_EQ(h, 880);
    }
    EXPECT_DOUBLE_EQ(*c->windowWidth(), w);
    EXPECT_DOUBLE_EQ(*c->windowHeight(), h);
    EXPECT_DOUBLE_EQ(*c->viewWidth(), w);
    EXPECT_DOUBLE_EQ(*c->viewHeight(), h - 28);
    // The window's whole-pixel size may centre the fractional frame by a fraction of a pixel.
    EXPECT_EQ(c->imageView()->frame().size(), QSizeF(w, h - 28));
    EXPECT_NEAR(c->imageView()->frame().x(), 0, 0.5);
    EXPECT_NEAR(c->imageView()->frame().y(), 0, 0.5);
    EXPECT_EQ(c->imageView()->image().size, QSizeF(w, h - 28));
    EXPECT_EQ(delegate().window()->size(), QSize(qRound(w), qRound(h)));
    EXPECT_EQ(c->height(), qRound(h) - 28);
    EXPECT_EQ(delegate().window()->windowTitle(), "x_p.png");
}

TEST_F(PictureWindowTest, ZoomStopsAtItsLimits) {
    PictureController* c = open(800, 600);
    ASSERT_NE(c, nullptr);
    const QRectF start = c->imageView()->frame();
    c->zoomIn();
    const QRectF in = c->imageView()->frame();
    EXPECT_DOUBLE_EQ(in.width(), start.width() * 1.1);
    EXPECT_DOUBLE_EQ(in.height(), start.height() * 1.1);
    EXPECT_NEAR(in.center().x(), start.center().x(), 1e-9);  // around the same centre
    EXPECT_NEAR(in.center().y(), start.center().y(), 1e-9);
    EXPECT_EQ(c->imageView()->image().size, in.size());  // a fresh resample at the new size

    // In: stops before the longer side passes 16384.
    for (int i = 0; i < 200; ++i) c->zoomIn();
    const QRectF most = c->imageView()->frame();
    EXPECT_LE(std::max(most.width(), most.height()), PictureController::kMaxResampleSide);
    EXPECT_GT(std::max(most.width(), most.height()) * 1.1, PictureController::kMaxResampleSide);

    // Out: stops once neither side would stay above 300.
    for (int i = 0; i < 400; ++i) c->zoomOut();
    const QRectF least = c->imageView()->frame();
    EXPECT_TRUE(least.width() > 300 || least.height() > 300);
    EXPECT_FALSE(least.width() * 0.9 > 300 || least.height() * 0.9 > 300);
    c->zoomOut();
    EXPECT_EQ(c->imageView()->frame(), least);
}

TEST_F(PictureWindowTest, ResizeResamplesUnlessZoomedThenCentres) {
    PictureController* c = open(800, 600);
    ASSERT_NE(c, nullptr);
    const QSize size = delegate().window()->size();

    // Without zoom: the picture follows the content size.
    resizeWindow(size - QSize(100, 60));
    EXPECT_EQ(c->imageView()->frame(), QRectF(0, 0, c->width(), c->height()));
    EXPECT_EQ(c->imageView()->image().size, QSizeF(c->width(), c->height()));

    // Zoomed in: the enlarged picture keeps its size and is centred.
    c->zoomIn();
    c->zoomIn();
    const QSizeF zoomed = c->imageView()->frame().size();
    resizeWindow(size);
    const QRectF f = c->imageView()->frame();
    EXPECT_EQ(f.size(), zoomed);
    EXPECT_DOUBLE_EQ(f.x(), (c->width() - zoomed.width()) / 2);
    EXPECT_DOUBLE_EQ(f.y(), (c->height() - zoomed.height()) / 2);
    EXPECT_EQ(c->viewOriginalWidth(), c->width());
    EXPECT_EQ(c->viewOriginalHeight(), c->height());

    // Fit: back to the size the picture was shown at.
    c->fit();
    settleResize();
    EXPECT_EQ(c->imageView()->frame(),
              QRectF(0, 0, *c->windowWidth(), *c->windowHeight() - AppWindow::kTitlebarHeight));
    EXPECT_EQ(delegate().window()->size(),
              QSize(qRound(*c->windowWidth()), qRound(*c->windowHeight())));
}

TEST_F(PictureWindowTest, DragMovesThePictureEvenWhenSmallerThanTheWindow) {
    PictureController* c = open(800, 600);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 5; ++i) c->zoomOut();
    ImageViewEx* view = c->imageView();
    const QRectF before = view->frame();
    ASSERT_LT(before.width(), c->width());

    auto send = [view](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, view->mapToGlobal(local), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton);
    EXPECT_EQ(view->firstMouseDownPoint(), QPointF(20, 20));
    // The mouse went 30 right and 10 down; in the view's (unmoved) coordinates that is (50, 30).
    send(QEvent::MouseMove, QPointF(50, 30), Qt::LeftButton);
    EXPECT_EQ(view->frame(), before.translated(30, 10));
    EXPECT_EQ(view->frame().size(), before.size());
    // The next move is seen from where the view now is: the start point stays under the mouse.
    send(QEvent::MouseMove, QPointF(25, 20), Qt::LeftButton);
    EXPECT_EQ(view->frame(), before.translated(35, 10));
    send(QEvent::MouseButtonRelease, QPointF(25, 20), Qt::NoButton);
}

TEST_F(PictureWindowTest, WheelZoomsInAndOut) {
    PictureController* c = open(800, 600);
    ASSERT_NE(c, nullptr);
    const QSizeF start = c->imageView()->frame().size();
    auto wheel = [c](int dy) {
        const QPointF at(c->width() / 2.0, c->height() / 2.0);
        QWheelEvent event(at, c->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c, &event);
    };
    wheel(120);
    EXPECT_DOUBLE_EQ(c->imageView()->frame().width(), start.width() * 1.1);
    wheel(-120);
    EXPECT_NEAR(c->imageView()->frame().width(), start.width() * 1.1 * 0.9, 1e-9);
}

TEST_F(PictureWindowTest, PictureThatCannotBeShownLeavesTheWindowAsItWas) {
    PictureController* c = open(800, 600);
    ASSERT_NE(c, nullptr);
    const auto picture = c->nsImage();
    const QRectF frame = c->imageView()->frame();

    struct Bad {
        const char* name;
        QByteArray bytes;
    };
    // Not a picture at all; a PNG cut short; a PNG header claiming 40000 x 40000 pixels.
    QByteArray truncated;
    {
        QFile f(QString::fromStdString(dir.file("x_p.png")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        truncated = f.readAll().left(60);
    }
    QImage huge(1, 1, QImage::Format_RGB32);
    QByteArray hugeHeader;
    {
        // A valid PNG signature and IHDR of 40000 x 40000 (the reader checks the size first).
        const unsigned char png[] = {
            0x89, 'P',  'N',  'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I',  'H',  'D',  'R', 0,
            0,    0x9c, 0x40, 0,   0,    0x9c, 0x40, 8,    2, 0, 0, 0,  0x2b, 0xb6, 0x4c, 0x8f};
        hugeHeader = QByteArray(reinterpret_cast<const char*>(png), sizeof png);
    }
    const Bad cases[] = {{"garbage_p.png", QByteArray("this is not a picture")},
                         {"short_p.png", truncated},
                         {"huge_p.png", hugeHeader}};
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.name);
        const QString path = QString::fromStdString(dir.file(bad.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad.bytes);
        f.close();
        alerts.clear();
        panelAnswers.push_back(path);
        delegate().browseFromPictureWindow(c);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts.front().contains(bad.name)) << alerts.front().toStdString();
        EXPECT_EQ(c->nsImage(), picture);
        EXPECT_EQ(c->imageView()->frame(), frame);
        EXPECT_EQ(delegate().window()->windowTitle(), "x_p.png");
        EXPECT_EQ(c->url(), QString::fromStdString(dir.file("x_p.png")));
    }
    // A missing file likewise.
    alerts.clear();
    panelAnswers.push_back(QString::fromStdString(dir.file("gone_p.png")));
    delegate().browseFromPictureWindow(c);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(c->nsImage(), picture);
}

TEST(ImagePyramid, HalvesAverageTwoByTwoAndResampleFromTheNearestLargerCopy) {
    test::appForTests();
    QImage image(1000, 600, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, ((x + y) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    auto pyramid = ImagePyramid::make(image);
    ASSERT_NE(pyramid, nullptr);
    // 1000 -> 500 -> 250: stops at the first copy no longer than 256.
    ASSERT_EQ(pyramid->levelCount(), 3);
    EXPECT_EQ(pyramid->level(1).size(), QSize(500, 300));
    // A checkerboard averages to mid grey, not to one of its colours.
    const QRgb grey = pyramid->level(1).pixel(10, 10);
    EXPECT_NEAR(qRed(grey), 128, 1);
    EXPECT_EQ(pyramid->levelIndexFor(QSizeF(600, 300)), 0);
    EXPECT_EQ(pyramid->levelIndexFor(QSizeF(500, 300)), 1);
    EXPECT_EQ(pyramid->levelIndexFor(QSizeF(100, 60)), 2);
    // A resample is a new picture of exactly the size asked, blended, never a stretched corner.
    const QImage out = pyramid->resampled(QSize(300, 180));
    EXPECT_EQ(out.size(), QSize(300, 180));
    EXPECT_NEAR(qRed(out.pixel(150, 90)), 128, 8);
    // Odd sizes and one-pixel sides.
    EXPECT_EQ(halveImage(QImage(5, 1, QImage::Format_RGB32)).size(), QSize(2, 1));
}

}  // namespace
}  // namespace zv
