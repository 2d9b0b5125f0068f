// The video view: which frame it takes and keeps, the clock hand-over, drawable size and layout.
#include "video/MetalPlayView.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QScreen>
#include <array>
#include <deque>
#include <functional>
#include <thread>

#include "engine/convert/PlatformPixelBuffer.h"
#include "engine/model/MeOptions.h"
#include "engine/model/SubtitleFeed.h"
#include "engine/model/VideoVTBFrame.h"
#include "platform/gpu/RenderTarget.h"
#include "platform/image/FourCC.h"
#include "platform/image/ImageBuffer.h"
#include "video/DirectSurface.h"
#include "video_TestSupport.h"

namespace zv {
namespace {

// A render source whose frames are handed out in order, each only once it is marked due.
class FakeRenderSource final : public OutputRenderSourceDelegate {
  public:
    double currentPlaybackTime() const override { return 0; }
    std::shared_ptr<MEFrame> nextOutputFrame(MediaType type) override {
        ++requests;
        if (type != MediaType::video || frames.empty() || !due) return nullptr;
        auto f = frames.front();
        frames.pop_front();
        if (onTaken) onTaken();
        return f;
    }
    void setAudioTime(MediaTime) override {}
    void setVideoTime(MediaTime time) override { videoTimes.push_back(time.seconds()); }

    std::deque<std::shared_ptr<MEFrame>> frames;
    bool due = true;
    // Called as each frame leaves, before the view has it.
    std::function<void()> onTaken;
    int requests = 0;
    std::vector<double> videoTimes;
};

std::shared_ptr<VideoVTBFrame> bgraFrame(int64_t position, int width = 64, int height = 48) {
    auto image = platform::ImageBuffer::make(platform::kPixelFormat32BGRA, width, height);
    auto frame = std::make_shared<VideoVTBFrame>(Timebase{1, 30},
                                                 std::make_shared<PlatformPixelBuffer>(image));
    frame->setPosition(position);
    return frame;
}

// A picture with a given size and pixel aspect, for the drawable-size rules.
class SizedPicture final : public BufferProtocol {
  public:
    // `declared`: the stream said the pixel aspect (otherwise `aspect` is the (1, 1) assumed).
    SizedPicture(int w, int h, std::pair<double, double> aspect, bool declared = true)
        : w_(w), h_(h), aspect_(aspect), declared_(declared) {}
    std::pair<double, double> aspectRatio() const override { return aspect_; }
    bool declaresPixelAspect() const override { return declared_; }
    int planeCount() const override { return 2; }
    int width() const override { return w_; }
    int height() const override { return h_; }
    int bitDepth() const override { return 8; }
    bool isFullRangeVideo() const override { return false; }
    std::optional<std::string> yCbCrMatrix() const override { return std::nullopt; }
    std::optional<ColorAttachments> attachmentsDic() const override { return std::nullopt; }
    std::optional<ColorAttachments> displayColorSpace() const override { return std::nullopt; }
    int planeWidth(int) const override { return w_; }
    int planeHeight(int) const override { return h_; }
    std::vector<std::shared_ptr<GPUTexture>> makeTextures(TextureCacheProtocol&) const override {
        return {};
    }
    std::optional<StillImage> makeImage() const override { return std::nullopt; }

  private:
    int w_, h_;
    std::pair<double, double> aspect_;
    bool declared_;
};

class WantedAspect final : public OrvOptions {
  public:
    std::optional<std::pair<double, double>> displayAspectRatio(
        std::pair<double, double>, std::pair<double, double>) override {
        return std::make_pair(16.0, 9.0);
    }
};

TEST(MetalPlayView, DrawableSizeRules) {
    OrvOptions options;
    const std::pair<double, double> screen{2560, 1440};
    // Pixel aspect 4:3 without a wanted display aspect: height scaled by vertical/horizontal.
    EXPECT_EQ(MetalPlayView::drawableSizeFor(SizedPicture(1440, 1080, {4, 3}), options, screen),
              (std::pair<double, double>{1440, 810}));
    EXPECT_EQ(MetalPlayView::drawableSizeFor(SizedPicture(1920, 1080, {1, 1}), options, screen),
              (std::pair<double, double>{1920, 1080}));
    // A wanted display aspect is for pictures whose stream does not say their pixels' shape;
    // one that says (square pixels here) is drawn as it says.
    WantedAspect wanted;
    EXPECT_EQ(MetalPlayView::drawableSizeFor(SizedPicture(720, 480, {1, 1}, false), wanted, screen),
              (std::pair<double, double>{720, 405}));
    EXPECT_EQ(MetalPlayView::drawableSizeFor(SizedPicture(720, 480, {1, 1}), wanted, screen),
              (std::pair<double, double>{720, 480}));
    MeOptions viewer;
    EXPECT_EQ(MetalPlayView::drawableSizeFor(SizedPicture(320, 240, {1, 1}), viewer, screen),
              (std::pair<double, double>{320, 240}))
        << "a 4:3 film in square pixels is shown 4:3";
    EXPECT_EQ(MetalPlayView::drawableSizeFor(SizedPicture(480, 360, {3, 2}), viewer, screen),
              (std::pair<double, double>{480, 240}))
        << "an anamorphic film is shown as its pixels say";
    // Sphere and VR modes draw at the main screen's size.
    options.display = DisplayEnum::vrBox;
    EXPECT_EQ(MetalPlayView::drawableSizeFor(SizedPicture(720, 480, {1, 1}), options, screen),
              screen);
}

TEST(MetalPlayView, ContentRectPerMode) {
    using platform::Rect;
    auto same = [](Rect a, Rect b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    const std::pair<double, double> wide{1920, 1080};
    EXPECT_TRUE(
        same(MetalPlayView::contentRect(ContentMode(0), wide, 800, 800), Rect{0, 0, 800, 800}));
    EXPECT_TRUE(
        same(MetalPlayView::contentRect(ContentMode(1), wide, 800, 800), Rect{0, 175, 800, 450}));
    // Fill crops: the rectangle overhangs the view on both sides.
    EXPECT_TRUE(
        same(MetalPlayView::contentRect(ContentMode(2), wide, 800, 800), Rect{-311, 0, 1422, 800}));
    EXPECT_TRUE(same(MetalPlayView::contentRect(ContentMode(4), {200, 100}, 800, 800),
                     Rect{300, 350, 200, 100}));
    // Without a drawable size the view is covered.
    EXPECT_TRUE(
        same(MetalPlayView::contentRect(ContentMode(1), {0, 0}, 640, 360), Rect{0, 0, 640, 360}));
    // A 1280x720 clip turned a quarter in a 960x540 view: filling the view edge to edge would
    // squeeze it; in every mode it keeps its turned (upright) shape.
    for (double turn : {-90.0, 90.0, -270.0, 270.0}) {
        for (int mode : {0, 1})
            EXPECT_TRUE(
                same(MetalPlayView::contentRect(ContentMode(mode), {1280, 720}, 960, 540, turn),
                     Rect{328, 0, 304, 540}))
                << turn << " mode " << mode;
        EXPECT_TRUE(same(MetalPlayView::contentRect(ContentMode(2), {1280, 720}, 960, 540, turn),
                         Rect{0, -583, 960, 1707}));
        EXPECT_TRUE(same(MetalPlayView::contentRect(ContentMode(4), {1280, 720}, 960, 540, turn),
                         Rect{120, -370, 720, 1280}));
    }
    // Half a turn keeps the shape: stretching stays stretching.
    EXPECT_TRUE(same(MetalPlayView::contentRect(ContentMode(0), {1280, 720}, 960, 540, -180),
                     Rect{0, 0, 960, 540}));
}

TEST(MetalPlayView, RefreshTakesDueFrameKeepsLastPictureAndReportsVideoTime) {
    zv::test::guiApp();
    auto source = std::make_shared<FakeRenderSource>();
    MetalPlayView view(std::make_shared<OrvOptions>());
    view.setRenderSource(source);
    // No frame at all: nothing changes.
    view.drawFrame();
    EXPECT_EQ(view.pixelBuffer(), nullptr);

    auto first = bgraFrame(30);  // 1 s
    source->frames.push_back(first);
    view.drawFrame();
    EXPECT_EQ(view.pixelBuffer(), first->corePixelBuffer());
    ASSERT_EQ(source->videoTimes.size(), 1u);
    EXPECT_DOUBLE_EQ(source->videoTimes[0], 1.0);
    EXPECT_EQ(view.drawableSize(), (std::pair<double, double>{64, 48}));

    // Next frame queued but not due: the last picture stays and no clock report is made.
    source->frames.push_back(bgraFrame(31));
    source->due = false;
    view.drawFrame();
    EXPECT_EQ(view.pixelBuffer(), first->corePixelBuffer());
    EXPECT_EQ(source->videoTimes.size(), 1u);

    // A frame without a picture clears pixelBuffer and is not shown.
    source->due = true;
    source->frames.clear();
    auto empty = std::make_shared<VideoVTBFrame>(Timebase{1, 30});
    source->frames.push_back(empty);
    view.drawFrame();
    EXPECT_EQ(view.pixelBuffer(), nullptr);
    EXPECT_EQ(source->videoTimes.size(), 1u);
    EXPECT_EQ(view.framesShown(), 1);
}

TEST(MetalPlayView, PausedViewMakesNoRefreshCalls) {
    zv::test::guiApp();
    auto source = std::make_shared<FakeRenderSource>();
    MetalPlayView view(std::make_shared<OrvOptions>());
    view.setRenderSource(source);
    EXPECT_TRUE(view.isPaused());
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(source->requests, 0);
    view.setPaused(false);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GT(source->requests, 0);
    view.setPaused(true);
    const int requests = source->requests;
    timer.restart();
    while (timer.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(source->requests, requests);
}

void fillBGRA(const std::shared_ptr<VideoVTBFrame>& frame, uint8_t b, uint8_t g, uint8_t r) {
    auto* image =
        static_cast<PlatformPixelBuffer*>(frame->corePixelBuffer().get())->imageBuffer().get();
    auto& plane = image->plane(0);
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x) {
            uint8_t* p = plane.data + y * plane.bytesPerRow + x * 4;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
}

// Once a picture is on screen the view takes the next frame and draws it ahead; that frame must
// not appear before its refresh, and at its refresh the picture drawn ahead is what is shown.
TEST(MetalPlayView, NextFrameIsDrawnAheadAndShownOnlyAtItsRefresh) {
    ZV_REQUIRE_GL();
    auto source = std::make_shared<FakeRenderSource>();
    MetalPlayView view(std::make_shared<OrvOptions>());
    view.resize(160, 120);
    view.setRenderSource(source);
    auto red = bgraFrame(0, 64, 48), green = bgraFrame(1, 64, 48);
    fillBGRA(red, 0, 0, 255);
    fillBGRA(green, 0, 255, 0);
    source->frames = {red, green};
    view.show();
    // Connected after the view's own handler: it sees what the view did at that swap. When the
    // second frame leaves the source, the first must still be the picture.
    bool takenWhileFirstShown = false;
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&] {
        if (source->frames.empty() && view.pixelBuffer() == red->corePixelBuffer())
            takenWhileFirstShown = true;
    });
    view.setPaused(false);
    QElapsedTimer wait;
    wait.start();
    while (view.pixelBuffer() != green->corePixelBuffer() && wait.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    view.setPaused(true);
    EXPECT_TRUE(takenWhileFirstShown) << "the second frame was not drawn ahead";
    ASSERT_EQ(view.pixelBuffer(), green->corePixelBuffer());
    EXPECT_EQ(view.framesShown(), 2);
    const QColor centre = view.grabFramebuffer().pixelColor(80, 60);
    EXPECT_GT(centre.green(), 240);
    EXPECT_LT(centre.red(), 15);
}

// Shown under Xvfb, the view draws the remembered picture into its own framebuffer.
TEST(MetalPlayView, ShownViewDrawsThePicture) {
    ZV_REQUIRE_GL();
    auto source = std::make_shared<FakeRenderSource>();
    MetalPlayView view(std::make_shared<OrvOptions>());
    view.resize(160, 120);
    view.setRenderSource(source);
    auto frame = bgraFrame(0, 64, 48);
    fillBGRA(frame, 0, 0, 255);  // red
    source->frames.push_back(frame);
    view.show();
    view.drawFrame();
    QImage picture = view.grabFramebuffer();
    EXPECT_EQ(view.framesDrawn() > 0, true);
    ASSERT_FALSE(picture.isNull());
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_GT(centre.red(), 240);
    EXPECT_LT(centre.green(), 15);
}

// What lies beside a fitted picture is opaque black, in a framebuffer the picture is drawn into
// (drawn ahead, or the direct window's back buffer) as in the widget that Qt composes into the
// window (the only way on Wayland). The window's pixels reach the screen alpha and all, and a
// compositor that honours it showed whatever lay behind the window through bars left
// transparent; X11 without a compositor shows such bars black, so the screen does not tell.
TEST(MetalPlayView, BarsBesideAFittedPictureAreOpaqueBlack) {
    ZV_REQUIRE_GL();
    using Rgba = std::array<int, 4>;
    constexpr int kWidth = 160, kHeight = 90;  // a 16:9 view
    struct Case {
        const char* name;
        QSize picture;
        QPoint bar;  // a pixel beside the picture (top-left origin)
    } const cases[] = {{"2:1, bars above and below", {64, 32}, {80, 2}},
                       {"1:1, bars at the sides", {48, 48}, {10, 45}}};
    const Rgba black{0, 0, 0, 255}, red{255, 0, 0, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = bgraFrame(0, c.picture.width(), c.picture.height());
        fillBGRA(frame, 0, 0, 255);
        const QPoint middle(kWidth / 2, kHeight / 2);

        zv::test::glContext();  // current again after the last case's view
        PictureDrawer drawer;
        drawer.setContentMode(ContentMode::scaleAspectFit);
        OrvOptions options;
        auto target =
            platform::RenderTarget::make(kWidth, kHeight, platform::ColorFormat::bgra8Unorm);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(drawer.draw(target->framebuffer(), frame->corePixelBuffer().get(),
                                {c.picture.width(), c.picture.height()}, kWidth, kHeight,
                                &options));
        const std::vector<uint8_t> pixels = target->readRGBA();  // top row first
        const auto drawn = [&](QPoint p) {
            const uint8_t* q = &pixels[size_t(p.y() * kWidth + p.x()) * 4];
            return Rgba{q[0], q[1], q[2], q[3]};
        };
        EXPECT_EQ(drawn(c.bar), black) << "into a framebuffer";
        EXPECT_EQ(drawn(middle), red) << "into a framebuffer";

        MetalPlayView view(std::make_shared<OrvOptions>());
        view.setDirectPresentation(false);
        view.setContentMode(ContentMode::scaleAspectFit);
        view.resize(kWidth, kHeight);
        auto source = std::make_shared<FakeRenderSource>();
        view.setRenderSource(source);
        source->frames.push_back(frame);
        view.show();
        view.drawFrame();
        ASSERT_FALSE(view.grabFramebuffer().isNull());  // painted, into its own framebuffer
        // The framebuffer as Qt composes it, alpha included (a grab leaves alpha out).
        const auto painted = [&](QPoint p) {
            view.makeCurrent();
            auto* gl = view.context()->functions();
            gl->glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebufferObject());
            const double ratio = view.devicePixelRatioF();
            uint8_t q[4] = {};
            gl->glReadPixels(int(p.x() * ratio), int((kHeight - 1 - p.y()) * ratio), 1, 1, GL_RGBA,
                             GL_UNSIGNED_BYTE, q);
            view.doneCurrent();
            return Rgba{q[0], q[1], q[2], q[3]};
        };
        EXPECT_EQ(painted(c.bar), black) << "through the widget";
        EXPECT_EQ(painted(middle), red) << "through the widget";
    }
}

bool pumpUntil(const std::function<bool()>& done, int limitMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    bool held = done();  // the first time it holds is the answer
    while (!held && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        held = done();
    }
    return held;
}

// What the X server shows at a point of a widget: the direct window is not in the widget's
// own framebuffer, only on screen.
QColor onScreen(QWidget& widget, QPoint point) {
    const QPoint global = widget.mapToGlobal(point);
    return widget.screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

// Tests run in parallel on one X screen without a window manager, where every window opens at
// the top-left corner: these tests read the screen and move the pointer, so their window goes
// to the opposite corner, out of the others' way.
void moveToFreeCorner(QWidget& window) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.move(screen.right() - window.width() - 20, screen.bottom() - window.height() - 20);
}

// A top-level window in the free corner holding a view that may present directly. `room`: the
// size the window may later grow to and still stay on the screen.
struct ViewInWindow {
    ViewInWindow(QSize windowSize, QRect viewRect, QSize room = {}) {
        window.resize(room.isValid() ? room : windowSize);
        moveToFreeCorner(window);
        window.resize(windowSize);
        view = new MetalPlayView(std::make_shared<OrvOptions>(), &window);
        view->setGeometry(viewRect);
        view->setDirectPresentation(true);
        view->setRenderSource(source);
    }
    std::shared_ptr<FakeRenderSource> source = std::make_shared<FakeRenderSource>();
    QWidget window;
    MetalPlayView* view = nullptr;  // child of window
};

// A widget that paints one colour, which may be translucent.
class ColourWidget final : public QWidget {
  public:
    ColourWidget(QColor colour, QWidget* parent) : QWidget(parent), colour(colour) {}
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
    QColor colour;
};

bool near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The pictures reach the screen through the direct window and the widget is no longer
// composited, also while widgets lie over the picture: the direct window blends their drawing
// over it, opaque or translucent, follows their changes while paused and while playing, and
// forgets them once hidden. An overlay that cannot be drawn into an image (a GL widget) sends the
// pictures back through the widget, which then shows both.
TEST(MetalPlayView, PresentsDirectlyWithTheWidgetsOverThePictureBlendedIn) {
    ZV_REQUIRE_GL();
    ViewInWindow w({260, 150}, {0, 0, 200, 150});
    auto& [source, window, view] = w;
    auto* solid = new ColourWidget(QColor(200, 40, 160), &window);
    solid->setGeometry(210, 100, 40, 40);  // beside the picture
    auto* glass = new ColourWidget(QColor(255, 0, 0, 128), &window);
    glass->setGeometry(0, 0, 60, 30);
    glass->hide();
    // Pictures the widget drew itself (every other drawing went the direct way).
    auto widgetDrawings = [&view = view] { return view->framesDrawn() - view->directPresents(); };
    auto green = bgraFrame(0), blue = bgraFrame(1), red = bgraFrame(2);
    fillBGRA(green, 0, 255, 0);
    fillBGRA(blue, 255, 0, 0);
    fillBGRA(red, 0, 0, 255);
    window.show();
    view->setPaused(false);
    source->frames = {green};
    ASSERT_TRUE(pumpUntil([&] { return view->isPresentingDirectly(); }))
        << "the direct window never came up";
    ASSERT_TRUE(pumpUntil([&] { return near(onScreen(*view, {50, 50}), Qt::green); }));
    pumpUntil([] { return false; }, 100);
    const int64_t drawingsBefore = widgetDrawings();

    view->setPaused(true);
    solid->move(150, 100);
    glass->show();
    EXPECT_TRUE(view->isPresentingDirectly());
    EXPECT_TRUE(pumpUntil([&] {
        return near(onScreen(*view, {170, 120}), solid->colour);
    })) << "the opaque overlay is not on screen";
    EXPECT_TRUE(pumpUntil([&] {
        return near(onScreen(*view, {20, 10}), QColor(128, 127, 0));
    })) << "the translucent overlay is not blended: "
        << onScreen(*view, {20, 10}).name().toStdString();
    EXPECT_TRUE(near(onScreen(*view, {50, 50}), Qt::green));

    // Paused, a widget that repaints is shown again.
    solid->colour = QColor(30, 200, 220);
    solid->update();
    EXPECT_TRUE(pumpUntil([&] {
        return near(onScreen(*view, {170, 120}), solid->colour);
    })) << "a repainted overlay stayed old";

    // Playing, a new picture comes with the overlays over it.
    view->setPaused(false);
    source->frames = {blue};
    ASSERT_TRUE(pumpUntil([&] { return view->pixelBuffer() == blue->corePixelBuffer(); }));
    EXPECT_TRUE(pumpUntil([&] { return near(onScreen(*view, {50, 50}), Qt::blue); }));
    EXPECT_TRUE(near(onScreen(*view, {170, 120}), solid->colour));
    EXPECT_TRUE(near(onScreen(*view, {20, 10}), QColor(128, 0, 127)));
    EXPECT_EQ(widgetDrawings(), drawingsBefore) << "the widget drew pictures";

    view->setPaused(true);
    glass->hide();
    EXPECT_TRUE(pumpUntil([&] {
        return near(onScreen(*view, {20, 10}), Qt::blue);
    })) << "a hidden overlay stayed on screen";

    // A GL widget over the picture: the widget shows the pictures and the overlay is seen.
    struct GLOverlay final : QOpenGLWidget {
        using QOpenGLWidget::QOpenGLWidget;
        void paintGL() override {
            context()->functions()->glClearColor(1, 1, 0, 1);
            context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        }
    };
    auto* gl = new GLOverlay(&window);
    gl->setGeometry(100, 20, 30, 30);
    gl->show();
    EXPECT_FALSE(view->isPresentingDirectly());
    view->setPaused(false);
    source->frames = {red};
    ASSERT_TRUE(pumpUntil([&] { return view->pixelBuffer() == red->corePixelBuffer(); }));
    ASSERT_TRUE(pumpUntil([&] { return widgetDrawings() > drawingsBefore; }));
    EXPECT_TRUE(pumpUntil([&] { return near(onScreen(*view, {50, 50}), Qt::red); }));
    EXPECT_TRUE(near(onScreen(*view, {170, 120}), solid->colour));
    EXPECT_TRUE(near(onScreen(*view, {110, 30}), Qt::yellow));
}

// Subtitles lie over the picture whichever way it takes to the screen: the direct window blends
// them, and so does the widget when it shows the picture itself (on Wayland, with
// ZV_DIRECT_PRESENT=0, or under a widget that cannot be captured). On both the same: in their
// place over the picture, moved up above the controls while those show, gone once hidden.
TEST(MetalPlayView, SubtitlesLieOverThePictureOnBothWaysToTheScreen) {
    ZV_REQUIRE_GL();
    const QColor magenta(255, 0, 255);
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct window" : "through the widget");
        ViewInWindow w({200, 150}, {0, 0, 200, 150});
        auto& [source, window, view] = w;
        view->setDirectPresentation(direct);
        // A bitmap track whose frame is the view's size: its rectangle lands where it says.
        auto feed = std::make_shared<SubtitleFeed>();
        feed->start("", {}, 200, 150);
        SubtitleEvent event;
        event.durationMs = 60000;
        SubtitleBitmap box;
        box.x = 40;
        box.y = 100;
        box.width = 60;
        box.height = 20;
        box.pixels = std::make_shared<std::vector<uint32_t>>(size_t(box.width * box.height),
                                                             0xFFFF00FFu);  // opaque magenta
        event.bitmaps.push_back(box);
        feed->add(event);
        view->setSubtitleFeed(feed);
        auto green = bgraFrame(0);
        fillBGRA(green, 0, 255, 0);
        window.show();
        view->setPaused(false);
        source->frames = {green};
        ASSERT_TRUE(pumpUntil([&] { return view->pixelBuffer() == green->corePixelBuffer(); }));
        view->setPaused(true);
        EXPECT_TRUE(pumpUntil([&] {
            return near(onScreen(*view, {70, 110}), magenta);
        })) << "no subtitle: "
            << onScreen(*view, {70, 110}).name().toStdString();
        EXPECT_TRUE(near(onScreen(*view, {70, 50}), Qt::green));
        EXPECT_TRUE(near(onScreen(*view, {20, 110}), Qt::green)) << "beside the subtitle";

        // The controls come up over the bottom 60 pixels: the subtitle moves up above them.
        view->setSubtitleBottomInset(60);
        EXPECT_TRUE(pumpUntil([&] {
            return near(onScreen(*view, {70, 50}), magenta);
        })) << "not lifted: "
            << onScreen(*view, {70, 50}).name().toStdString();
        EXPECT_TRUE(near(onScreen(*view, {70, 110}), Qt::green));

        view->setSubtitlesVisible(false);
        EXPECT_TRUE(pumpUntil([&] {
            return near(onScreen(*view, {70, 50}), Qt::green);
        })) << "a hidden subtitle stayed";
        EXPECT_EQ(view->isPresentingDirectly(), direct);
    }
}

// A picture that is on screen already is not drawn or presented again when it comes once more:
// each pass of a one-picture film stops the view at its end and starts it again with a new
// buffer holding the same picture. A picture that differs, even of the same time, is drawn. On
// both ways to the screen.
TEST(MetalPlayView, ThePictureOnScreenIsNotDrawnAgain) {
    ZV_REQUIRE_GL();
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct window" : "through the widget");
        ViewInWindow w({200, 150}, {0, 0, 200, 150});
        auto& [source, window, view] = w;
        view->setDirectPresentation(direct);
        int onScreenCount = 0;
        QObject::connect(view, &MetalPlayView::pictureOnScreen, [&] { ++onScreenCount; });
        auto red = bgraFrame(0), redAgain = bgraFrame(0), green = bgraFrame(0);
        fillBGRA(red, 0, 0, 255);
        fillBGRA(redAgain, 0, 0, 255);
        fillBGRA(green, 0, 255, 0);
        window.show();
        if (direct) {
            ASSERT_TRUE(pumpUntil([&] { return view->isPresentingDirectly(); }));
        }
        // A pass: the view plays, shows the frame the source has, and stops at the end.
        auto pass = [&](const std::shared_ptr<VideoVTBFrame>& frame) {
            const int before = onScreenCount;
            source->frames = {frame};
            view->setPaused(false);
            const bool shown = pumpUntil([&] {
                return view->pixelBuffer() == frame->corePixelBuffer() && onScreenCount > before;
            });
            view->setPaused(true);
            return shown;
        };
        ASSERT_TRUE(pass(red));
        ASSERT_TRUE(pumpUntil([&] { return near(onScreen(*view, {100, 75}), Qt::red); }));
        const int64_t drawn = view->picturesDrawn(), painted = view->framesDrawn();
        const int64_t presents = view->directPresents();

        ASSERT_TRUE(pass(redAgain)) << "the same picture again never counted as on screen";
        EXPECT_EQ(view->framesShown(), 2);
        EXPECT_EQ(view->picturesDrawn(), drawn) << "drawn again";
        EXPECT_EQ(view->framesDrawn(), painted) << "painted again";
        EXPECT_EQ(view->directPresents(), presents) << "presented again";
        EXPECT_TRUE(near(onScreen(*view, {100, 75}), Qt::red));

        ASSERT_TRUE(pass(green));
        EXPECT_TRUE(pumpUntil([&] { return near(onScreen(*view, {100, 75}), Qt::green); }));
        EXPECT_GT(view->picturesDrawn(), drawn);
        EXPECT_EQ(view->isPresentingDirectly(), direct);
    }
}

// A playing view in a window, on its way to presenting directly, with a red and a green frame
// to hand it.
struct PlayingDirectly {
    PlayingDirectly() {
        fillBGRA(red, 0, 0, 255);
        fillBGRA(green, 0, 255, 0);
        in.window.show();
        in.view->setPaused(false);
    }
    ViewInWindow in{{200, 150}, {0, 0, 200, 150}};
    decltype(bgraFrame(0)) red = bgraFrame(0), green = bgraFrame(1);
};

// Presenting directly, the next frame is drawn ahead straight into the window's back buffer,
// with the widgets over the picture blended in. It must not reach the screen before its refresh,
// and a pause that comes after it was drawn must not let it out: showing the picture again while
// paused (an overlay change) shows the paused picture, and the next frame appears once playing
// goes on. A widget that changes while a frame waits in the window comes with that frame.
TEST(MetalPlayView, DirectWindowKeepsTheFrameDrawnAheadForItsRefresh) {
    ZV_REQUIRE_GL();
    PlayingDirectly w;
    auto& [source, window, view] = w.in;
    const auto &red = w.red, &green = w.green;
    ASSERT_TRUE(pumpUntil([&] { return view->isPresentingDirectly(); }));
    // The view pauses the moment the second frame leaves the source, so it is drawn ahead while
    // the first one is on screen and then waits there.
    source->onTaken = [&] {
        if (source->frames.empty()) view->setPaused(true);
    };
    source->frames = {red, green};
    ASSERT_TRUE(pumpUntil([&] { return source->frames.empty(); }));
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(view->pixelBuffer(), red->corePixelBuffer());
    EXPECT_TRUE(near(onScreen(*view, {100, 75}), Qt::red)) << "the frame drawn ahead came out";

    auto* badge = new ColourWidget(QColor(200, 40, 160), &window);
    badge->setGeometry(10, 10, 30, 30);
    badge->show();
    ASSERT_TRUE(pumpUntil([&] { return near(onScreen(*view, {20, 20}), badge->colour); }));
    EXPECT_TRUE(near(onScreen(*view, {100, 75}), Qt::red))
        << "showing the overlay while paused showed the frame drawn ahead";

    source->onTaken = nullptr;
    view->setPaused(false);
    EXPECT_TRUE(pumpUntil([&] { return near(onScreen(*view, {100, 75}), Qt::green); }));
    EXPECT_TRUE(near(onScreen(*view, {20, 20}), badge->colour));
    EXPECT_EQ(view->pixelBuffer(), green->corePixelBuffer());

    auto blue = bgraFrame(2);
    fillBGRA(blue, 255, 0, 0);
    const QColor changed(30, 200, 220);
    source->onTaken = [&] {
        badge->colour = changed;
        badge->update();
    };
    source->frames = {blue};
    EXPECT_TRUE(pumpUntil([&] {
        return near(onScreen(*view, {100, 75}), Qt::blue) &&
               near(onScreen(*view, {20, 20}), changed);
    })) << "the widget's change did not come with the next picture";
    view->setPaused(true);
}

// Playing the direct way over the whole window, the window itself does not repaint: with a GL
// widget in it, every repaint composes the whole window again (unseen under the direct window),
// which on a software rasteriser held the main thread for longer than a frame. A widget that
// changes over the picture still reaches the screen, through the overlay; paused, the window
// repaints again.
TEST(MetalPlayView, PlayingDirectlyTheWindowHoldsItsRepaintsAndItsWidgetsStillShow) {
    ZV_REQUIRE_GL();
    PlayingDirectly w;
    auto& [source, window, view] = w.in;
    struct CountRepaints final : QObject {
        int repaints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::UpdateRequest) ++repaints;
            return false;
        }
    } counter;
    auto* badge = new ColourWidget(QColor(200, 40, 160), &window);
    badge->setGeometry(10, 10, 30, 30);
    badge->show();
    ASSERT_TRUE(pumpUntil([&] { return view->isPresentingDirectly(); }));
    source->frames = {w.red};
    ASSERT_TRUE(pumpUntil([&] {
        return near(onScreen(*view, {100, 75}), Qt::red) &&
               near(onScreen(*view, {20, 20}), badge->colour);
    }));

    window.installEventFilter(&counter);
    const QColor changed(30, 200, 220);
    badge->colour = changed;
    badge->update();
    EXPECT_TRUE(pumpUntil([&] {
        return near(onScreen(*view, {20, 20}), changed);
    })) << "the widget's change did not reach the screen";
    EXPECT_EQ(counter.repaints, 0) << "the window repainted while playing directly";

    view->setPaused(true);
    EXPECT_TRUE(pumpUntil([&] { return counter.repaints > 0; })) << "no repaint once paused";
    EXPECT_TRUE(near(onScreen(*view, {20, 20}), changed));
    EXPECT_TRUE(near(onScreen(*view, {100, 75}), Qt::red));
}

// The direct window over `view`: the native window laid over the view's area.
DirectSurface* directWindowOver(QWidget& view) {
    for (QWindow* window : QGuiApplication::allWindows())
        if (auto* surface = qobject_cast<DirectSurface*>(window);
            surface && surface->isExposed() &&
            surface->mapToGlobal(QPoint(0, 0)) == view.mapToGlobal(QPoint(0, 0)))
            return surface;
    return nullptr;
}

// The picture drawn ahead reaches the screen at its refresh although the main thread, busy or
// not scheduled, runs no refresh then: the direct window swaps it from a thread of its own. The
// window exposed again meanwhile (the X server tells of it late under load, after the window's
// own swap or before it) neither takes the screen back to the picture before it nor loses the
// swap.
TEST(MetalPlayView, DirectWindowSwapsTheFrameDrawnAheadWithoutTheMainThread) {
    ZV_REQUIRE_GL();
    if (!QOpenGLContext::supportsThreadedOpenGL()) GTEST_SKIP() << "no GL from other threads";
    for (const bool exposedBetween : {false, true}) {
        SCOPED_TRACE(exposedBetween ? "exposed again meanwhile" : "left alone");
        PlayingDirectly w;
        auto& [source, window, view] = w.in;
        ASSERT_TRUE(pumpUntil([&] { return view->isPresentingDirectly(); }));
        // Red comes at a refresh; green is drawn ahead right after it, for a later one. On a
        // loaded machine the events pumped while waiting for that may already include green's
        // refresh, which leaves nothing to see: then the pair comes again (new frames, each a
        // new picture).
        std::shared_ptr<VideoVTBFrame> red, green;
        for (int pair = 0; pair < 10; ++pair) {
            red = bgraFrame(2 * pair + 2);
            green = bgraFrame(2 * pair + 3);
            fillBGRA(red, 0, 0, 255);
            fillBGRA(green, 0, 255, 0);
            source->frames = {red, green};
            ASSERT_TRUE(pumpUntil([&] { return source->frames.empty(); }));
            if (view->pixelBuffer() == red->corePixelBuffer()) break;
            // Green shown already: another picture on screen (blue) before the next pair.
            auto back = bgraFrame(2 * pair + 100);
            fillBGRA(back, 255, 0, 0);
            source->frames = {back};
            ASSERT_TRUE(pumpUntil([&] { return view->pixelBuffer() == back->corePixelBuffer(); }));
        }
        ASSERT_EQ(view->pixelBuffer(), red->corePixelBuffer())
            << "green was shown at once every time";
        if (exposedBetween) {
            // Handled at once, as the event loop would: it shows the picture on screen again.
            DirectSurface* surface = directWindowOver(*view);
            ASSERT_NE(surface, nullptr);
            QExposeEvent expose(QRegion(QRect(QPoint(0, 0), surface->size())));
            QCoreApplication::sendEvent(surface, &expose);
        }
        // The main thread runs no events from here until green is seen: only reading the screen
        // (a plain X request), so no refresh of the view can show the frame.
        QElapsedTimer waited;
        waited.start();
        bool swapped = false;
        while (!(swapped = near(onScreen(*view, {100, 75}), Qt::green)) && waited.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(swapped) << "the frame drawn ahead waited for the main thread";
        // (An expose may find green on screen and take it as shown.)
        if (!exposedBetween) {
            EXPECT_EQ(view->pixelBuffer(), red->corePixelBuffer())
                << "the main thread ran a refresh";
        }
        // The main thread's refresh then finds it on screen and takes it as shown.
        EXPECT_TRUE(pumpUntil([&] { return view->pixelBuffer() == green->corePixelBuffer(); }));
        view->setPaused(true);
        EXPECT_TRUE(near(onScreen(*view, {100, 75}), Qt::green));
    }
}

// Resizing (dragging the window edge, full screen) while paused: the direct window follows the
// view and shows the same picture at the new size, not an old one or a black corner.
TEST(MetalPlayView, DirectWindowFollowsAResize) {
    ZV_REQUIRE_GL();
    ViewInWindow w({160, 120}, {0, 0, 160, 120}, {240, 180});
    auto& [source, window, view] = w;
    auto red = bgraFrame(0);
    fillBGRA(red, 0, 0, 255);
    source->frames = {red};
    window.show();
    view->setPaused(false);
    ASSERT_TRUE(pumpUntil([&] { return view->pixelBuffer() == red->corePixelBuffer(); }));
    view->setPaused(true);
    auto isRed = [](QColor c) { return c.red() > 240 && c.green() < 15 && c.blue() < 15; };
    ASSERT_TRUE(pumpUntil([&] { return view->isPresentingDirectly(); }));
    ASSERT_TRUE(pumpUntil([&] { return isRed(onScreen(*view, {150, 110})); }));
    window.resize(240, 180);
    view->setGeometry(0, 0, 240, 180);
    EXPECT_TRUE(pumpUntil([&] {
        return isRed(onScreen(*view, {230, 170}));
    })) << "the new area does not show the picture";
    EXPECT_TRUE(view->isPresentingDirectly());
}

// The direct window never takes input: the pointer over the picture moves over the widgets.
TEST(MetalPlayView, PointerOverTheDirectWindowReachesTheView) {
    ZV_REQUIRE_GL();
    ViewInWindow w({200, 150}, {0, 0, 200, 150});
    auto& [source, window, view] = w;
    view->setMouseTracking(true);
    source->frames = {bgraFrame(0)};
    struct MoveCounter : QObject {
        int moves = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseMove) ++moves;
            return false;
        }
    } counter;
    view->installEventFilter(&counter);
    window.show();
    view->setPaused(false);
    ASSERT_TRUE(pumpUntil([&] { return view->isPresentingDirectly(); }));
    view->setPaused(true);
    // A real pointer motion on the X server, which goes to whatever window lies under it.
    QCursor::setPos(view->mapToGlobal(QPoint(60, 40)));
    QCursor::setPos(view->mapToGlobal(QPoint(100, 80)));
    EXPECT_TRUE(pumpUntil([&] { return counter.moves > 0; }, 2000));
}

}  // namespace
}  // namespace zv
