// The picture window: sizes for a picture, the picture's shape kept through resizes, zoom (limits,
// about the pointer, keys, double-click), whole-pixel drawing, transparency, colour profiles,
// deep pictures, animations, damaged and hostile files, and a first file that cannot be shown.
#include <unistd.h>

#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/ImagePyramid.h"
#include "app/ImageViewEx.h"
#include "app/PictureAnimation.h"
#include "app/PictureController.h"
#include "app/PictureSave.h"
#include "platform/dispatch/Log.h"
#include "platform/gpu/MainScreen.h"
#include "support/Media.h"
#include "support/ProcessFigures.h"

namespace zv {
namespace {

// What the window shows, as drawn by its widgets.
QImage shown(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

using test::residentKb;
using test::StderrCapture;

// A picture whose every pixel has its own colour: red across, green down.
QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 0));
    return image;
}

class PictureWindowTest : public test::AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        screenHeight = platform::mainScreenSize().second;
    }
    PictureController* open(int w, int h, const char* name = "x_p.png") {
        const QString path = QString::fromStdString(dir.file(name));
        if (!test::writePicture(path, w, h)) return nullptr;
        return openPath(path);
    }
    PictureController* openImage(const QImage& image, const char* name,
                                 const char* format = nullptr) {
        const QString path = QString::fromStdString(dir.file(name));
        if (!image.save(path, format)) return nullptr;
        return openPath(path);
    }
    // A generated media file, under a name whose kind letter is a picture's. Unsettled, the
    // event loop has not run since it opened (an animation has shown only its first frame).
    PictureController* openMedia(const char* media, const char* name, bool settled = true) {
        const QString path = QString::fromStdString(dir.file(name));
        QFile::remove(path);
        if (!QFile::copy(QString::fromStdString(test::mediaPath(media)), path)) return nullptr;
        return openPath(path, settled);
    }
    PictureController* openPath(const QString& path, bool settled = true) {
        if (!delegate().openContent(path)) return nullptr;
        auto* controller =
            qobject_cast<PictureController*>(delegate().window()->contentViewController());
        if (settled) settleResize();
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
    void wheel(PictureController* c, QPointF at, int dy) {
        QWheelEvent event(at, c->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c, &event);
    }
    test::TempDir dir;
    double screenHeight = 0;
};

TEST_F(PictureWindowTest, SizesTheWindowToTheScreenHeightWithThePictureAreaInItsShape) {
    PictureController* c = open(4000, 3000);
    ASSERT_NE(c, nullptr);
    // With a 1080-high screen: a window of 1136 x 880, picture area 1136 x 852 (4:3).
    const double h = screenHeight - 200;
    const double w = 4000.0 / 3000.0 * (h - 28);
    if (screenHeight == 1080) {
        EXPECT_DOUBLE_EQ(w, 1136);
        EXPECT_EQ(h, 880);
    }
    EXPECT_DOUBLE_EQ(*c->windowWidth(), w);
    EXPECT_DOUBLE_EQ(*c->windowHeight(), h);
    EXPECT_DOUBLE_EQ(*c->viewWidth(), w);
    EXPECT_DOUBLE_EQ(*c->viewHeight(), h - 28);
    const QRectF frame = c->imageView()->frame();
    EXPECT_NEAR(frame.width(), w, 0.5);
    EXPECT_NEAR(frame.height(), h - 28, 0.5);
    EXPECT_NEAR(frame.width() / frame.height(), 4.0 / 3.0, 1e-9);  // never stretched
    EXPECT_NEAR(frame.x(), 0, 0.5);
    EXPECT_NEAR(frame.y(), 0, 0.5);
    EXPECT_EQ(c->imageView()->image().size, frame.size());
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
    EXPECT_EQ(c->imageView()->image().size, in.size());  // drawn afresh at the new size

    // In: stops before a picture pixel covers more than 64 screen pixels (800 x 64 = 51200).
    const double limit = 64 * 800 / c->devicePixelRatioF();
    for (int i = 0; i < 200; ++i) c->zoomIn();
    const QRectF most = c->imageView()->frame();
    EXPECT_LE(most.width(), limit);
    EXPECT_GT(most.width() * 1.1, limit);

    // Out: stops once neither side would stay above 300.
    for (int i = 0; i < 400; ++i) c->zoomOut();
    const QRectF least = c->imageView()->frame();
    EXPECT_TRUE(least.width() > 300 || least.height() > 300);
    EXPECT_FALSE(least.width() * 0.9 > 300 || least.height() * 0.9 > 300);
    c->zoomOut();
    EXPECT_EQ(c->imageView()->frame(), least);
}

TEST_F(PictureWindowTest, AResizeKeepsThePicturesShapeInThePictureArea) {
    // Larger than the screen, so it fills the picture area at every size below.
    PictureController* c = open(3200, 1600);
    ASSERT_NE(c, nullptr);
    AppWindow* window = delegate().window();
    auto hasPictureShape = [c] {
        return !c->aspectHoldPending() && std::abs(c->width() - 2 * c->height()) <= 2 &&
               c->height() == c->window()->height() - AppWindow::kTitlebarHeight;
    };
    // A size in the picture's shape stays as it is.
    window->resize(800, 400 + AppWindow::kTitlebarHeight);
    ASSERT_TRUE(test::spinUntil([&] { return c->width() == 800 && hasPictureShape(); }));
    struct Case {
        const char* what;
        QSize change;
        bool widthLeads;  // the side changed more keeps its new length
    };
    const Case cases[] = {{"wider", QSize(300, 40), true},
                          {"lower", QSize(-20, -200), false},
                          {"narrower", QSize(-250, 10), true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QSize asked = window->size() + k.change;
        window->resize(asked);
        ASSERT_TRUE(test::spinUntil(hasPictureShape));
        test::settle();
        if (k.widthLeads)
            EXPECT_EQ(window->width(), asked.width());
        else
            EXPECT_EQ(window->height(), asked.height());
        // Not zoomed: the picture fills the picture area in its own shape.
        const QRectF f = c->imageView()->frame();
        EXPECT_NEAR(f.width() / f.height(), 2.0, 1e-9);
        EXPECT_NEAR(f.width(), c->width(), 1.0);
        EXPECT_NEAR(f.height(), c->height(), 1.0);
    }

    // Zoomed in: the enlarged picture keeps its size and is centred.
    c->zoomIn();
    c->zoomIn();
    const QSizeF zoomed = c->imageView()->frame().size();
    window->resize(window->size() + QSize(120, 0));
    ASSERT_TRUE(
        test::spinUntil([&] { return c->width() == window->width() && hasPictureShape(); }));
    const QRectF f = c->imageView()->frame();
    EXPECT_EQ(f.size(), zoomed);
    EXPECT_NEAR(f.center().x(), c->width() / 2.0, 0.5);
    EXPECT_NEAR(f.center().y(), c->height() / 2.0, 0.5);

    // Fit: the picture fills the window again, which stays as the user made it.
    const QSize resized = window->size();
    c->fit();
    settleResize();
    EXPECT_EQ(window->size(), resized);
    EXPECT_EQ(c->imageView()->frame(), c->fittedFrame());
    EXPECT_NEAR(c->imageView()->frame().width(), c->width(), 1.0);
}

// Pixels of a picture of one-pixel black and white squares that are grey, in `area` of the shown
// window: none when every picture pixel lands on one screen pixel.
int greyPixels(const QImage& seen, QRect area) {
    int grey = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = seen.pixel(x, y) & 0xffffff;
            grey += p != 0 && p != 0xffffff;
        }
    return grey;
}

TEST_F(PictureWindowTest, APictureOpensWholeOnTheScreenAndOneSmallerThanThatAtItsOwnSize) {
    struct Case {
        const char* name;
        QSize size;
        const char* media;  // a generated file, else a picture of that size written here
        bool atOwnSize;
    };
    const Case cases[] = {
        {"photo_p.png", QSize(4000, 3000), nullptr, false},      // as the screen height allows
        {"panorama_p.png", QSize(12000, 1000), nullptr, false},  // as the screen width allows
        {"board_g.gif", QSize(320, 240), "picture_board_320x240.gif", true},
        {"small_p.png", QSize(300, 200), nullptr, true},
        {"icon_p.png", QSize(40, 30), nullptr, true},  // in a window as wide as its buttons
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PictureController* c =
            k.media ? openMedia(k.media, k.name) : open(k.size.width(), k.size.height(), k.name);
        ASSERT_NE(c, nullptr);
        AppWindow* window = delegate().window();
        const QRect available = window->availableGeometry();
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << "window " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        // The picture whole in the window, in its shape.
        const QRectF f = c->imageView()->frame();
        EXPECT_TRUE(QRectF(c->rect()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(f));
        EXPECT_NEAR(f.width() / f.height(), double(k.size.width()) / k.size.height(), 1e-6);
        if (!k.atOwnSize) {
            EXPECT_LT(c->scale(), 1.0);
            // It fills the picture area, which has its shape (to a pixel of the shorter side, the
            // window being whole pixels) and is as large as the screen lets it be.
            const double longer = std::max(k.size.width(), k.size.height());
            EXPECT_LE(
                std::abs(c->width() * k.size.height() - c->height() * k.size.width()) / longer,
                1.0);
            EXPECT_TRUE(std::abs(f.width() - c->width()) <= 0.5 ||
                        std::abs(f.height() - c->height()) <= 0.5);
            const bool heightBound = window->height() == int(screenHeight) - 200;
            const bool widthBound = window->frameGeometry().width() == available.width();
            EXPECT_TRUE(heightBound || widthBound);
            continue;
        }
        EXPECT_DOUBLE_EQ(c->scale(), 1.0);
        EXPECT_EQ(f.size(), QSizeF(k.size) / c->devicePixelRatioF());
        // The window is the picture's size, or as wide as its title bar needs with the picture
        // in the middle.
        EXPECT_EQ(c->height(), qRound(f.height()));
        if (c->width() > qRound(f.width())) {
            EXPECT_NEAR(f.center().x(), c->width() / 2.0, 0.5);
        } else {
            EXPECT_EQ(c->width(), qRound(f.width()));
        }
        if (k.media && c->devicePixelRatioF() == 1) {
            // Sharp: each picture pixel on one screen pixel, the picture's own.
            const QImage seen = shown(c);
            const QRect picture = c->imageView()->geometry();
            EXPECT_EQ(greyPixels(seen, picture), 0);
            EXPECT_EQ(seen.pixel(picture.topLeft()) & 0xffffff, 0u);
            EXPECT_EQ(seen.pixel(picture.topLeft() + QPoint(1, 0)) & 0xffffff, 0xffffffu);
        }
    }
}

TEST_F(PictureWindowTest, TheWindowStaysOnTheScreenWhateverSizeTheUserGivesIt) {
    // A portrait photo larger than the screen, resized as a person (or a window manager that
    // lets windows pass the screen's edge) may ask; sizes in parts of the screen's free area.
    PictureController* c = openMedia("picture_portrait_1200x1600.jpg", "portrait_j.jpg");
    ASSERT_NE(c, nullptr);
    AppWindow* window = delegate().window();
    const QRect available = window->availableGeometry();
    const double aspect = 1200.0 / 1600.0;
    auto inShape = [&] {
        return !c->aspectHoldPending() && std::abs(c->width() - c->height() * aspect) <= 2 &&
               c->height() == window->height() - AppWindow::kTitlebarHeight;
    };
    auto onScreen = [&] { return available.contains(window->frameGeometry()); };
    struct Case {
        const char* what;
        double width, height;  // asked, in parts of the free area's height
        bool toCorner;         // the window put near the screen's bottom right corner first
    };
    const Case cases[] = {
        {"wider and lower (1200 x 500 on a screen 1000 high)", 1.2, 0.5, false},
        {"narrower and taller than the screen", 0.5, 1.5, false},
        {"wider than the screen and lower", 2.5, 0.6, false},
        {"larger than the screen both ways", 3.0, 1.5, false},
        {"small", 0.3, 0.3, false},
        {"grown near the screen's corner", 0.5, 0.7, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.toCorner) window->move(available.bottomRight() - QPoint(150, 150));
        const QSize asked(qRound(k.width * available.height()),
                          qRound(k.height * available.height()));
        const QSize before = window->size();
        window->resize(asked);
        ASSERT_TRUE(test::spinUntil([&] { return inShape() && onScreen(); }))
            << "window " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->width() << "x" << window->height();
        test::settle();
        EXPECT_TRUE(inShape() && onScreen());
        // A side the user made shorter is no longer than asked.
        if (asked.height() < before.height()) {
            EXPECT_LE(window->height(), asked.height());
        }
        if (asked.width() < before.width()) {
            EXPECT_LE(window->width(), asked.width());
        }
        // The picture whole in the window, filling it (up to 100 %, on a screen larger than it).
        const QRectF f = c->imageView()->frame();
        EXPECT_EQ(f, c->fittedFrame());
        if (c->scale() < 1) {
            EXPECT_NEAR(f.width(), c->width(), 1.0);
            EXPECT_NEAR(f.height(), c->height(), 1.0);
        }
        EXPECT_TRUE(QRectF(c->rect()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(f));
    }
}

TEST_F(PictureWindowTest, ZoomingOutCentresThePictureAndADragNeverTakesItOffTheWindow) {
    PictureController* c = openImage(gradient(3000, 2000), "z_p.png");
    ASSERT_NE(c, nullptr);
    ImageViewEx* view = c->imageView();
    auto centred = [&] {
        const QRectF f = view->frame();
        return std::abs(f.center().x() - c->width() / 2.0) <= 0.5 &&
               std::abs(f.center().y() - c->height() / 2.0) <= 0.5;
    };
    // In about one corner, out about the other until smaller than the window: in the middle.
    for (int i = 0; i < 4; ++i) wheel(c, QPointF(c->width() * 0.1, c->height() * 0.1), 120);
    ASSERT_FALSE(centred());
    for (int i = 0; i < 6; ++i) wheel(c, QPointF(c->width() * 0.9, c->height() * 0.9), -120);
    ASSERT_LT(view->frame().width(), c->width());
    EXPECT_TRUE(centred());

    auto drag = [&](QPointF by) {
        auto send = [view](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
            QMouseEvent event(type, local, view->mapToGlobal(local), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        };
        const QPointF start(5, 5);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start + by, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + by, Qt::NoButton);
    };
    const QRectF area(c->rect());
    constexpr double kEps = 1e-6;
    const QRectF outer = area.adjusted(-kEps, -kEps, kEps, kEps);
    // Smaller than the window: dragged anywhere, it stays whole in it, as far as it can go.
    for (const QPointF by : {QPointF(5000, 3000), QPointF(-5000, -3000), QPointF(-5000, 4000)}) {
        SCOPED_TRACE(by.x());
        drag(by);
        const QRectF f = view->frame();
        EXPECT_TRUE(outer.contains(f));
        EXPECT_NEAR(by.x() > 0 ? f.right() : f.left(), by.x() > 0 ? area.right() : 0, kEps);
    }
    // Larger: it always covers the window, no empty band at any edge.
    for (int i = 0; i < 12; ++i) c->zoomIn();
    ASSERT_GT(view->frame().width(), 2 * c->width());
    ASSERT_GT(view->frame().height(), 2 * c->height());
    for (const QPointF by : {QPointF(5000, 3000), QPointF(-5000, -3000), QPointF(-5000, 4000)}) {
        SCOPED_TRACE(by.x());
        drag(by);
        EXPECT_TRUE(view->frame().adjusted(-kEps, -kEps, kEps, kEps).contains(area));
        // The window's corners show the picture (red across, green down, no blue), not the
        // background beside it.
        const QImage seen = shown(c);
        for (const QPoint corner : {QPoint(0, 0), QPoint(c->width() - 1, c->height() - 1)})
            EXPECT_EQ(qBlue(seen.pixel(corner)), 0);
    }
}

TEST_F(PictureWindowTest, FitAndTheNextPictureKeepTheWindowWhereAndAsLargeAsTheUserMadeIt) {
    const QString large = QString::fromStdString(dir.file("a_p.png"));
    ASSERT_TRUE(test::writePicture(large, 3000, 2000));
    const QString small = QString::fromStdString(dir.file("b_g.gif"));
    ASSERT_TRUE(
        QFile::copy(QString::fromStdString(test::mediaPath("picture_board_320x240.gif")), small));
    const QString portrait = QString::fromStdString(dir.file("c_j.jpg"));
    ASSERT_TRUE(QFile::copy(
        QString::fromStdString(test::mediaPath("picture_portrait_1200x1600.jpg")), portrait));
    ASSERT_TRUE(delegate().openFiles({large, small, portrait}));
    settleResize();
    AppWindow* window = delegate().window();
    auto* c = qobject_cast<PictureController*>(window->contentViewController());
    ASSERT_NE(c, nullptr);

    // The user moves the window and gives it a size of the picture's shape.
    window->move(window->availableGeometry().topLeft() + QPoint(37, 23));
    window->resize(900, 600 + AppWindow::kTitlebarHeight);
    ASSERT_TRUE(test::spinUntil(
        [&] { return c->width() == 900 && c->height() == 600 && !c->aspectHoldPending(); }));
    test::settle();
    const QRect placed = window->frameGeometry();

    // 0 after a zoom: the picture fits the window again; the window stays.
    c->zoomIn();
    c->zoomIn();
    QTest::keyClick(c, Qt::Key_0);
    test::settle();
    EXPECT_EQ(window->frameGeometry(), placed);
    EXPECT_EQ(c->imageView()->frame(), c->fittedFrame());
    EXPECT_NEAR(c->imageView()->frame().width(), 900, 0.5);

    // The next pictures, of other shapes and sizes, in the same window: whole in it, a small
    // one at its own size in the middle.
    struct Step {
        const QString& path;
        QSizeF shownSize;
    };
    const Step steps[] = {{small, QSizeF(320, 240) / c->devicePixelRatioF()},
                          {portrait, QSizeF(450, 600)}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.path.toStdString());
        ASSERT_TRUE(delegate().openNext());
        test::settle();
        ASSERT_EQ(c->url(), step.path);
        EXPECT_EQ(window->frameGeometry(), placed);
        const QRectF f = c->imageView()->frame();
        EXPECT_NEAR(f.width(), step.shownSize.width(), 0.5);
        EXPECT_NEAR(f.height(), step.shownSize.height(), 0.5);
        EXPECT_NEAR(f.center().x(), 450, 0.5);
        EXPECT_NEAR(f.center().y(), 300, 0.5);
    }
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

TEST_F(PictureWindowTest, TheWheelZoomsAboutThePointerTheKeysAndButtonsAboutTheCentre) {
    PictureController* c = openImage(gradient(800, 600), "g_p.png");
    ASSERT_NE(c, nullptr);
    // The picture point under the pointer keeps its place (its colour stays under it) through
    // wheel steps in and out, anywhere in the picture.
    for (const QPointF at : {QPointF(c->width() * 0.2, c->height() * 0.3),
                             QPointF(c->width() * 0.85, c->height() * 0.7)}) {
        SCOPED_TRACE(at.x());
        const QRgb before = shown(c).pixel(at.toPoint());
        for (int dy : {120, 120, 120, -120, 120, -120, -120}) {
            wheel(c, at, dy);
            const QRgb now = shown(c).pixel(at.toPoint());
            EXPECT_NEAR(qRed(now), qRed(before), 3);
            EXPECT_NEAR(qGreen(now), qGreen(before), 3);
        }
        c->fit();
        settleResize();
    }
    // Keys and buttons: about the picture's centre, in the same steps.
    const QRectF start = c->imageView()->frame();
    QTest::keyClick(c, Qt::Key_Plus);
    EXPECT_NEAR(c->imageView()->frame().width(), start.width() * 1.1, 1e-9);
    EXPECT_NEAR(c->imageView()->frame().center().x(), start.center().x(), 1e-9);
    QTest::keyClick(c, Qt::Key_Minus);
    EXPECT_NEAR(c->imageView()->frame().width(), start.width() * 1.1 * 0.9, 1e-9);
    EXPECT_NEAR(c->imageView()->frame().center().y(), start.center().y(), 1e-9);
}

TEST_F(PictureWindowTest, KeysAndDoubleClickGoBetweenFitAndOnePicturePixelPerScreenPixel) {
    // Larger than the screen (up to 4K), so it opens reduced.
    PictureController* c = openImage(gradient(3200, 2400), "k_p.png");
    ASSERT_NE(c, nullptr);
    ASSERT_LT(c->scale(), 1.0);
    const QRectF fitted = c->imageView()->frame();

    QTest::keyClick(c, Qt::Key_1);
    EXPECT_DOUBLE_EQ(c->scale(), 1.0);
    EXPECT_EQ(c->imageView()->frame().size(), QSizeF(3200, 2400) / c->devicePixelRatioF());
    QTest::keyClick(c, Qt::Key_0);
    settleResize();
    EXPECT_EQ(c->imageView()->frame(), fitted);

    // Double-click: 100 % with the clicked picture point under the pointer, then fit again.
    const QPoint at(c->width() / 4, c->height() / 3);
    const QRgb before = shown(c).pixel(at);
    QTest::mouseDClick(c, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_DOUBLE_EQ(c->scale(), 1.0);
    const QRgb now = shown(c).pixel(at);
    EXPECT_NEAR(qRed(now), qRed(before), 2);
    EXPECT_NEAR(qGreen(now), qGreen(before), 2);
    QTest::mouseDClick(c, Qt::LeftButton, Qt::NoModifier, at);
    settleResize();
    EXPECT_EQ(c->imageView()->frame(), fitted);
}

TEST_F(PictureWindowTest, ALargeJpegOpensReducedAndIsDecodedWholeWhenLookedAtCloser) {
    // 4000 x 3000 fits a 1920 x 1080 screen at 1440 x 1080: half its size still fills that.
    PictureController* c = openImage(gradient(4000, 3000), "big_j.jpg", "jpg");
    ASSERT_NE(c, nullptr);
    const QSize screen(qRound(platform::mainScreenSize().first * c->devicePixelRatioF()),
                       qRound(platform::mainScreenSize().second * c->devicePixelRatioF()));
    if (screen.width() > 2000 || screen.height() > 1500) GTEST_SKIP() << "a screen this large";
    EXPECT_EQ(c->pictureFullSize(), QSize(4000, 3000));
    EXPECT_EQ(c->nsImage()->size(), QSize(2000, 1500));
    EXPECT_NEAR(*c->windowWidth(), 4.0 / 3.0 * (*c->windowHeight() - 28), 1e-9);
    const QImage atFit = shown(c);

    // 100 %: the whole picture is decoded meanwhile and takes the reduced one's place.
    QTest::keyClick(c, Qt::Key_1);
    EXPECT_DOUBLE_EQ(c->scale(), 1.0);
    ASSERT_TRUE(test::spinUntil([c] { return c->nsImage()->size() == QSize(4000, 3000); }));
    const QRectF f = c->imageView()->frame();
    const QPoint at = c->rect().center();
    const QPoint inPicture = (at - f.topLeft()).toPoint();
    const QRgb seen = shown(c).pixel(at);
    EXPECT_NEAR(qRed(seen), inPicture.x() * 255 / 3999, 3);
    EXPECT_NEAR(qGreen(seen), inPicture.y() * 255 / 2999, 3);

    // Fit looks as it did; the save writes the whole picture.
    QTest::keyClick(c, Qt::Key_0);
    settleResize();
    EXPECT_EQ(shown(c).size(), atFit.size());
    EXPECT_EQ(c->fullPicture()->size(), QSize(4000, 3000));
}

// Shown reduced, then its file gone: the save says the picture cannot be had whole and writes
// nothing, instead of writing the reduced copy and reporting success.
TEST_F(PictureWindowTest, ASaveOfAReducedPictureWhoseFileIsGoneFailsAndSaysSo) {
    PictureController* c = openImage(gradient(4000, 3000), "gone_j.jpg", "jpg");
    ASSERT_NE(c, nullptr);
    if (c->nsImage()->size() == QSize(4000, 3000)) GTEST_SKIP() << "a screen this large";
    ASSERT_TRUE(QFile::remove(c->url()));
    EXPECT_EQ(c->fullPicture(), nullptr);
    alerts.clear();
    panels.clear();
    PictureSave::start(c);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], localized("Save.fullSizeGone").arg("gone_j.jpg"));
    EXPECT_TRUE(panels.empty()) << "the save panel asked where to write a reduced copy";
}

TEST_F(PictureWindowTest, DrawsWholePixelsAt100PercentAndSharpSquaresDeepIn) {
    // A one-pixel checkerboard: any blur from a half-pixel offset turns it grey.
    QImage board(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    PictureController* c = openImage(board, "b_p.png");
    ASSERT_NE(c, nullptr);
    if (c->devicePixelRatioF() != 1) GTEST_SKIP() << "screen pixels are not points";
    auto onlyBlackAndWhite = [c](QRect area) {
        const QImage image = shown(c);
        int others = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y) & 0xffffff;
                others += p != 0 && p != 0xffffff;
            }
        return others;
    };
    QTest::keyClick(c, Qt::Key_1);
    const QRect picture = c->imageView()->geometry();
    const QRect inside = picture.intersected(c->rect()).adjusted(2, 2, -2, -2);
    ASSERT_FALSE(inside.isEmpty());
    EXPECT_EQ(onlyBlackAndWhite(inside), 0);
    // And the pixels are the picture's own, in place.
    const QImage image = shown(c);
    const QPoint p = inside.topLeft();
    const QPoint inPicture = p - picture.topLeft();
    EXPECT_EQ(image.pixel(p) & 0xffffff, board.pixel(inPicture) & 0xffffff);

    // Far beyond 400 %: each picture pixel a sharp square.
    for (int i = 0; i < 25; ++i) c->zoomIn();
    ASSERT_GT(c->scale(), ImagePyramid::kSmoothUpToScale);
    EXPECT_EQ(onlyBlackAndWhite(c->rect().adjusted(2, 2, -2, -2)), 0);
}

TEST_F(PictureWindowTest, TransparentPartsShowTheWindowsBackground) {
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 300; ++y)
        for (int x = 200; x < 400; ++x) image.setPixel(x, y, qRgba(200, 30, 30, 255));
    PictureController* c = openImage(image, "t_p.png");
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 3; ++i) c->zoomOut();  // some background beside the picture
    const QImage seen = shown(c);
    const QRect f = c->imageView()->geometry();
    const QRgb background = seen.pixel(2, 2);
    ASSERT_FALSE(f.contains(2, 2));
    EXPECT_EQ(seen.pixel(f.left() + f.width() / 4, f.center().y()), background);
    EXPECT_EQ(seen.pixel(f.left() + 3 * f.width() / 4, f.center().y()) & 0xffffff, 0xc81e1eu);
}

// Colour references computed here from the published primaries, independently of Qt.
struct Rgb {
    double r, g, b;
};
double decodeSrgb(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double encodeSrgb(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}
Rgb multiply(const double m[3][3], Rgb v) {
    return {m[0][0] * v.r + m[0][1] * v.g + m[0][2] * v.b,
            m[1][0] * v.r + m[1][1] * v.g + m[1][2] * v.b,
            m[2][0] * v.r + m[2][1] * v.g + m[2][2] * v.b};
}
const double kXyzToSrgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                 {-0.9692660, 1.8760108, 0.0415560},
                                 {0.0556434, -0.2040259, 1.0572252}};
const double kSrgbToXyz[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                 {0.2126729, 0.7151522, 0.0721750},
                                 {0.0193339, 0.1191920, 0.9503041}};
const double kP3ToXyz[3][3] = {{0.4865709, 0.2656677, 0.1982173},
                               {0.2289746, 0.6917385, 0.0792869},
                               {0.0000000, 0.0451134, 1.0439444}};
const double kAdobeToXyz[3][3] = {{0.5767309, 0.1855540, 0.1881852},
                                  {0.2973769, 0.6273491, 0.0752741},
                                  {0.0270343, 0.0706872, 0.9911085}};
// CIE L*a*b* (D65) of an 8-bit sRGB colour.
Rgb lab(QRgb c) {
    const Rgb xyz = multiply(
        kSrgbToXyz,
        {decodeSrgb(qRed(c) / 255.0), decodeSrgb(qGreen(c) / 255.0), decodeSrgb(qBlue(c) / 255.0)});
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    const double fx = f(xyz.r / 0.95047), fy = f(xyz.g / 1.0), fz = f(xyz.b / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}
double deltaE(QRgb a, QRgb b) {
    const Rgb p = lab(a), q = lab(b);
    return std::hypot(p.r - q.r, p.g - q.g, p.b - q.b);
}

TEST_F(PictureWindowTest, EmbeddedColourProfilesAreShownInSrgb) {
    // Within this of the reference is "the same colour" (2.3 is the least a person notices).
    constexpr double kMaxDeltaE = 2.0;
    const QRgb patches[] = {qRgb(200, 60, 40), qRgb(180, 40, 30), qRgb(60, 80, 200),
                            qRgb(230, 200, 60)};
    struct Case {
        const char* name;
        QColorSpace space;
        const double (*toXyz)[3];
        double gamma;  // 0: the sRGB curve
        const char* format;
    };
    const Case cases[] = {
        {"p3_p.png", QColorSpace(QColorSpace::DisplayP3), kP3ToXyz, 0, "png"},
        {"p3_j.jpg", QColorSpace(QColorSpace::DisplayP3), kP3ToXyz, 0, "jpg"},
        {"adobe_t.tiff", QColorSpace(QColorSpace::AdobeRgb), kAdobeToXyz, 563.0 / 256, "tiff"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QImage image(400, 100, QImage::Format_RGB32);
        for (int i = 0; i < 4; ++i)
            for (int y = 0; y < 100; ++y)
                for (int x = i * 100; x < (i + 1) * 100; ++x) image.setPixel(x, y, patches[i]);
        image.setColorSpace(k.space);
        QString path = QString::fromStdString(dir.file(k.name));
        QImageWriter writer(path, k.format);
        writer.setQuality(100);
        ASSERT_TRUE(writer.write(image));
        PictureController* c = openPath(path);
        ASSERT_NE(c, nullptr);
        const QImage seen = shown(c);
        const QRectF f = c->imageView()->frame();
        for (int i = 0; i < 4; ++i) {
            const QRgb in = patches[i];
            auto linear = [&k](int v) {
                return k.gamma ? std::pow(v / 255.0, k.gamma) : decodeSrgb(v / 255.0);
            };
            const Rgb srgb = multiply(
                kXyzToSrgb,
                multiply(k.toXyz, {linear(qRed(in)), linear(qGreen(in)), linear(qBlue(in))}));
            const QRgb reference =
                qRgb(qRound(encodeSrgb(srgb.r) * 255), qRound(encodeSrgb(srgb.g) * 255),
                     qRound(encodeSrgb(srgb.b) * 255));
            // The fixture means something: shown unconverted, the colour would be far off.
            ASSERT_GT(deltaE(in, reference), kMaxDeltaE);
            const QPoint at(int(f.x() + f.width() * (i + 0.5) / 4), int(f.center().y()));
            EXPECT_LE(deltaE(seen.pixel(at), reference), kMaxDeltaE) << "patch " << i;
        }
    }
    // Without a profile the pixels are left as they are.
    QImage plain(400, 100, QImage::Format_RGB32);
    plain.fill(patches[0]);
    PictureController* c = openImage(plain, "plain_p.png");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nsImage()->full().pixel(10, 10), patches[0]);
}

TEST_F(PictureWindowTest, DeepPicturesAreRoundedToEightBitsOnceWithoutBanding) {
    // A ramp over all 16-bit values, 16 apart: finer than one 8-bit step everywhere, also in the
    // dark end of a linear-light picture, where conversion in 8 bits would jump by a dozen.
    constexpr int kWidth = 4096;
    QImage ramp(kWidth, 4, QImage::Format_RGBX64);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const quint16 v = quint16(x * 16);
            ramp.setPixelColor(x, y, QColor::fromRgba64(v, v, v));
        }
    struct Case {
        const char* name;
        const char* format;
        bool linear;  // tagged linear light
    };
    const Case cases[] = {{"ramp_p.png", "png", false},
                          {"ramp_t.tiff", "tiff", false},
                          {"ramp_linear_p.png", "png", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QImage image = ramp;
        if (k.linear)
            image.setColorSpace(
                QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Linear));
        PictureController* c = openImage(image, k.name, k.format);
        ASSERT_NE(c, nullptr);
        const QImage& full = c->nsImage()->full();
        ASSERT_EQ(full.width(), kWidth);
        int worstStep = 0, worstError = 0;
        for (int x = 0; x < kWidth; ++x) {
            const double v = x * 16 / 65535.0;
            const int expected = qRound((k.linear ? encodeSrgb(v) : v) * 255);
            const int got = qRed(full.pixel(x, 1));
            worstError = std::max(worstError, std::abs(got - expected));
            if (x > 0) worstStep = std::max(worstStep, got - qRed(full.pixel(x - 1, 1)));
        }
        EXPECT_LE(worstError, 1);
        EXPECT_LE(worstStep, 1);
    }
}

TEST_F(PictureWindowTest, AnimationsPlayAtTheirTimingAsOftenAsTheFileSays) {
    // Frame N is red, green, blue, yellow for N mod 4.
    // (A GIF's palette may hold 252 for 255.)
    auto nearest = [](QRgb c) {
        const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                qRgb(255, 255, 0)};
        int best = -1, bestDistance = 3 * 16;
        for (int i = 0; i < 4; ++i) {
            const int d = std::abs(qRed(c) - qRed(colours[i])) +
                          std::abs(qGreen(c) - qGreen(colours[i])) +
                          std::abs(qBlue(c) - qBlue(colours[i]));
            if (d < bestDistance) best = i, bestDistance = d;
        }
        return best;
    };
    struct Case {
        const char* media;
        const char* name;
        std::vector<int> indices;  // frames shown after the first, in order, then the end
        int delayMs;               // as shown
    };
    const Case cases[] = {
        {"picture_anim_steps.gif", "steps_g.gif", {1, 2, 3, 0, 1, 2, 3}, 200},  // plays twice
        {"picture_anim_steps.apng", "steps_p.png", {1, 2, 3}, 200},             // plays once
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PictureController* c = openMedia(k.media, k.name, false);
        ASSERT_NE(c, nullptr);
        PictureAnimation* animation = c->animation();
        ASSERT_NE(animation, nullptr);
        struct Seen {
            int index, delayMs;
            QRgb colour;
        };
        std::vector<Seen> seen;
        QObject::connect(animation, &PictureAnimation::frameShown, c, [&](int index, int delay) {
            seen.push_back({index, delay, shown(c).pixel(c->rect().center())});
        });
        ASSERT_TRUE(test::spinUntil([animation] { return animation->isFinished(); }, 20));
        ASSERT_EQ(seen.size(), k.indices.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].index, k.indices[i]);
            EXPECT_EQ(seen[i].delayMs, k.delayMs);
            EXPECT_EQ(nearest(seen[i].colour), k.indices[i] % 4);
        }
        // The last frame stays.
        EXPECT_EQ(nearest(shown(c).pixel(c->rect().center())), 3);
    }
}

// An animation that would hold more than its bound (lowered here below these small ones) is not
// played: its first frame is shown as a still, with a note that says so.
TEST_F(PictureWindowTest, AnAnimationTooLargeToPlayShowsItsFirstFrameWithANote) {
    struct Restore {
        qint64 was = animationLimitBytes();
        ~Restore() { setAnimationLimitBytes(was); }
    } restore;
    setAnimationLimitBytes(16 * 1024);
    for (auto [media, name] : {std::pair{"picture_anim_steps.gif", "steps_g.gif"},
                               std::pair{"picture_anim_steps.apng", "steps_p.png"}}) {
        SCOPED_TRACE(name);
        PictureController* c = openMedia(media, name);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(alerts.isEmpty());
        EXPECT_EQ(c->animation(), nullptr);
        EXPECT_EQ(c->note(), localized("Picture.animationTooLarge"));
        // The first frame is red (a GIF's palette may hold 252 for 255).
        const QRgb first = c->nsImage()->full().pixel(5, 5);
        EXPECT_GT(qRed(first), 240);
        EXPECT_LT(qGreen(first) + qBlue(first), 16);
    }
    // Within the bound it plays, without the note.
    setAnimationLimitBytes(kAnimationLimitBytes);
    PictureController* c = openMedia("picture_anim_steps.gif", "steps_g.gif");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->animation(), nullptr);
    EXPECT_EQ(c->note(), QString());
}

TEST_F(PictureWindowTest, AnAnimationKeepsPlayingZoomedAndDraggedSavesTheFrameShownAndStops) {
    PictureController* c = openMedia("picture_anim_fast.webp", "fast_p.webp");
    ASSERT_NE(c, nullptr);
    QPointer<PictureAnimation> animation = c->animation();
    ASSERT_NE(animation, nullptr);
    std::vector<int> delays;
    int lastIndex = 0;
    QObject::connect(animation, &PictureAnimation::frameShown, c, [&](int index, int delay) {
        delays.push_back(delay);
        lastIndex = index;
    });
    c->zoomIn();
    c->imageView()->setFrameOrigin(c->imageView()->frame().topLeft() + QPointF(15, -5));
    const QRectF frame = c->imageView()->frame();
    ASSERT_TRUE(test::spinUntil([&] { return delays.size() >= 3; }));
    // Frames of 1 ms stay 100 ms, as browsers show them; the zoom and the place are kept.
    for (int d : delays) EXPECT_EQ(d, PictureAnimation::kShortDelayShownMs);
    EXPECT_EQ(c->imageView()->frame(), frame);

    // The save writes the frame shown when it starts.
    const int index = lastIndex;
    const QRgb colour = c->nsImage()->full().pixel(5, 5);
    const QString saved = QString::fromStdString(dir.file("frame.png"));
    panelAnswers.push_back(saved);
    PictureSave::start(c);
    ASSERT_TRUE(test::spinUntil([this] { return !alerts.isEmpty(); }));
    const QImage back(saved, "png");
    ASSERT_FALSE(back.isNull()) << "frame " << index;
    EXPECT_EQ(back.pixel(5, 5) & 0xffffff, colour & 0xffffff);

    // The window goes: so does the animation and its decoding.
    delegate().window()->close();
    test::settle();
    EXPECT_TRUE(animation.isNull());
}

TEST_F(PictureWindowTest, DamagedAndHostileFilesAreShownAsFarAsTheyGoOrRefused) {
    std::vector<std::string> logged;
    auto previousSink = platform::setLogSink([&](std::string_view category, std::string_view text) {
        if (category == "picture") logged.emplace_back(text);
    });

    // A JPEG cut in half: what decoded is shown, with a note, and nothing is printed.
    {
        QImage photo = gradient(640, 480);
        const QString whole = QString::fromStdString(dir.file("whole.jpg"));
        ASSERT_TRUE(photo.save(whole, "jpg"));
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QFile out(QString::fromStdString(dir.file("cut_j.jpg")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() / 2));
        out.close();
        StderrCapture stderrText;
        PictureController* c = openPath(out.fileName());
        EXPECT_EQ(stderrText.take(), "");
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(alerts.isEmpty());
        EXPECT_EQ(c->nsImage()->size(), QSize(640, 480));
        EXPECT_EQ(c->note(), localized("Picture.damaged"));
        EXPECT_FALSE(logged.empty());
    }

    // A colour profile of garbage: ignored with a log line, the picture shown as it is.
    {
        QImage grey(64, 64, QImage::Format_RGB32);
        grey.fill(qRgb(128, 128, 128));
        const QString plainPath = QString::fromStdString(dir.file("plain.jpg"));
        ASSERT_TRUE(grey.save(plainPath, "jpg", 100));
        QFile in(plainPath);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        // An APP2 segment "ICC_PROFILE", part 1 of 1, right after the start of the image.
        const QByteArray profile =
            QByteArray("ICC_PROFILE") + '\0' + '\1' + '\1' + QByteArray(300, 'x');
        QByteArray segment("\xff\xe2", 2);
        segment.append(char((profile.size() + 2) >> 8)).append(char((profile.size() + 2) & 0xff));
        bytes.insert(2, segment + profile);
        QFile out(QString::fromStdString(dir.file("badicc_j.jpg")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        logged.clear();
        StderrCapture stderrText;
        PictureController* c = openPath(out.fileName());
        EXPECT_EQ(stderrText.take(), "");
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(alerts.isEmpty());
        EXPECT_EQ(c->note(), QString());
        EXPECT_NEAR(qRed(c->nsImage()->full().pixel(32, 32)), 128, 2);
        ASSERT_FALSE(logged.empty());
        EXPECT_NE(logged.front().find("colour profile ignored"), std::string::npos);
    }

    // 10,000 frames: played one at a time, memory stays where it was.
    {
        const long before = residentKb();
        PictureController* c = openMedia("picture_anim_10000_frames.gif", "many_g.gif");
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->animation(), nullptr);
        ASSERT_TRUE(test::spinUntil([c] { return c->animation()->framesShown() >= 4; }));
        // All frames decoded would take 640 MB.
        EXPECT_LT(residentKb() - before, 100 * 1024);
    }
    platform::setLogSink(previousSink);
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
    QByteArray hugeHeader;
    {
        // A valid PNG signature and IHDR (CRC included) of 40000 x 40000: refused on its size.
        const unsigned char png[] = {
            0x89, 'P',  'N',  'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I',  'H',  'D',  'R', 0,
            0,    0x9c, 0x40, 0,   0,    0x9c, 0x40, 8,    2, 0, 0, 0,  0xde, 0x6e, 0x99, 0x52};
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
        const long before = residentKb();
        delegate().browseFromPictureWindow(c);
        EXPECT_LT(residentKb() - before, 100 * 1024);  // refused before it allocates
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

TEST_F(PictureWindowTest, AFirstPictureThatCannotBeShownBringsTheOpenPanelBack) {
    const QString bad = QString::fromStdString(dir.file("bad_p.png"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const QString good = QString::fromStdString(dir.file("good_p.png"));
    ASSERT_TRUE(test::writePicture(good, 320, 240));

    // Given on the command line: one message, then the panel; its answer opens.
    for (const QStringList& given : {QStringList{bad}, QStringList{bad, bad}}) {
        SCOPED_TRACE(given.size());
        alerts.clear();
        panels.clear();
        panelAnswers.push_back(good);
        EXPECT_TRUE(delegate().applicationDidFinishLaunching(given));
        EXPECT_EQ(alerts.size(), given.size());
        EXPECT_EQ(panels.size(), 1u);
        ASSERT_NE(delegate().window(), nullptr);
        EXPECT_EQ(delegate().window()->windowTitle(), "good_p.png");
        delegate().window()->close();
        test::settle();
    }

    // Chosen in the panel, then the panel cancelled: no window is left behind.
    alerts.clear();
    panels.clear();
    panelAnswers.push_back(bad);
    EXPECT_FALSE(delegate().applicationDidFinishLaunching());
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(panels.size(), 2u);
    EXPECT_EQ(delegate().window(), nullptr);
    test::settle();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<AppWindow*>(w) && w->isVisible());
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
