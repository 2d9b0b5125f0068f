// Looking around a 360° picture: a drag turns the view by the angle the pointer travelled (read
// back as the colour band the view then faces), pitch stops at straight up, + and - stay within
// the field of view's bounds, and a stereo picture gives each eye its own half.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <cmath>
#include <cstring>

#include "engine/convert/PlatformPixelBuffer.h"
#include "engine/model/VideoVTBFrame.h"
#include "platform/image/FourCC.h"
#include "platform/image/ImageBuffer.h"
#include "video/MetalPlayView.h"
#include "video/MetalRender.h"
#include "video/SphereView.h"
#include "video_TestSupport.h"

namespace zv {
namespace {

// Eight bands of longitude, 45° each, band k centred on u = k / 8 (as the generated 360° film),
// with a white cap above latitude 75°.
constexpr uint8_t kBands[8][3] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0},   {0, 255, 255},
                                  {0, 0, 255}, {255, 0, 255}, {255, 128, 0}, {128, 128, 128}};
constexpr int kWidth = 720, kHeight = 360;

std::shared_ptr<PlatformPixelBuffer> equirectangular() {
    auto image = platform::ImageBuffer::make(platform::kPixelFormat32BGRA, kWidth, kHeight);
    auto& plane = image->plane(0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int band = int(std::floor(x * 8.0 / kWidth + 0.5)) % 8;
            const bool cap = y < kHeight / 12;
            uint8_t* p = plane.data + y * plane.bytesPerRow + x * 4;
            p[0] = cap ? 255 : kBands[band][2];
            p[1] = cap ? 255 : kBands[band][1];
            p[2] = cap ? 255 : kBands[band][0];
            p[3] = 255;
        }
    return std::make_shared<PlatformPixelBuffer>(image);
}

// Which band (or 8 for the white cap, -1 for none) a colour is.
int bandOf(QColor c) {
    if (c.red() > 230 && c.green() > 230 && c.blue() > 230) return 8;
    for (int k = 0; k < 8; ++k)
        if (std::abs(c.red() - kBands[k][0]) < 40 && std::abs(c.green() - kBands[k][1]) < 40 &&
            std::abs(c.blue() - kBands[k][2]) < 40)
            return k;
    return -1;
}

class OneFrame final : public OutputRenderSourceDelegate {
  public:
    explicit OneFrame(std::shared_ptr<MEFrame> frame) : frame_(std::move(frame)) {}
    double currentPlaybackTime() const override { return 0; }
    std::shared_ptr<MEFrame> nextOutputFrame(MediaType type) override {
        if (type != MediaType::video) return nullptr;
        return std::exchange(frame_, nullptr);
    }
    void setAudioTime(MediaTime) override {}
    void setVideoTime(MediaTime) override {}

  private:
    std::shared_ptr<MEFrame> frame_;
};

// A view on the sphere showing the equirectangular picture.
struct SphereViewFixture {
    std::shared_ptr<OrvOptions> options = std::make_shared<OrvOptions>();
    std::shared_ptr<OneFrame> source;
    std::unique_ptr<MetalPlayView> view;

    explicit SphereViewFixture(std::shared_ptr<BufferProtocol> picture,
                               DisplayEnum display = DisplayEnum::vr) {
        options->display = display;
        view = std::make_unique<MetalPlayView>(options);
        view->setDirectPresentation(false);
        view->resize(320, 240);
        auto frame = std::make_shared<VideoVTBFrame>(Timebase{1, 25}, std::move(picture));
        source = std::make_shared<OneFrame>(frame);
        view->setRenderSource(source);
        view->show();
        view->drawFrame();
    }
    QColor at(double fx, double fy) {
        QImage image = view->grabFramebuffer();
        return image.pixelColor(int(image.width() * fx), int(image.height() * fy));
    }
    int centreBand() { return bandOf(at(0.5, 0.5)); }
    // A left-button drag in steps of at most 10 pixels, as a pointer sends it.
    void drag(QPoint from, QPoint by) {
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button,
                        Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        const int steps = std::max(1, int(std::ceil(std::hypot(by.x(), by.y()) / 10)));
        for (int i = 1; i <= steps; ++i)
            send(QEvent::MouseMove, QPointF(from) + QPointF(by) * (double(i) / steps), Qt::NoButton,
                 Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPointF(from + by), Qt::LeftButton, Qt::NoButton);
    }
};

// The view starts facing the picture's centre column (band 4). A drag of N pixels turns it by
// N × field of view / view height degrees: 45° (one band) for 180 pixels of a 240-pixel-high
// view at 60°. Dragging left turns right (the picture follows the pointer); eight such turns
// come back round, with the yaw wrapped.
TEST(LookingAround, DragTurnsTheViewByThePointersAngle) {
    ZV_REQUIRE_GL();
    SphereViewFixture f(equirectangular());
    ASSERT_EQ(f.centreBand(), 4);
    const int pixelsPerBand = int(45.0 / SphereView::kDefaultFieldOfViewDegrees * 240);
    ASSERT_EQ(pixelsPerBand, 180);
    struct Step {
        int dx;
        int band;
    } steps[] = {{-pixelsPerBand, 5},
                 {-pixelsPerBand, 6},
                 {2 * pixelsPerBand, 4},
                 {pixelsPerBand, 3},
                 {pixelsPerBand / 2 * 3, -1 /* between bands */}};
    for (const Step& s : steps) {
        const float before = f.view->sphereView().yawDegrees;
        f.drag({160, 120}, {s.dx, 0});
        EXPECT_NEAR(f.view->sphereView().yawDegrees - before, -s.dx * 60.0 / 240, 0.01);
        if (s.band >= 0) {
            EXPECT_EQ(f.centreBand(), s.band) << "after a drag of " << s.dx;
        }
    }
    // Round the whole way: yaw stays within [-180, 180) and the view faces band 4 again.
    SphereView view = f.view->sphereView();
    view.yawDegrees = 0;
    f.view->setSphereView(view);
    for (int i = 0; i < 8; ++i) f.drag({160, 120}, {-pixelsPerBand, 0});
    EXPECT_GE(f.view->sphereView().yawDegrees, -180.0f);
    EXPECT_LT(f.view->sphereView().yawDegrees, 180.0f);
    EXPECT_NEAR(f.view->sphereView().yawDegrees, 0, 0.01);
    EXPECT_EQ(f.centreBand(), 4);
}

// Dragging down looks up, and no further than straight up: a drag worth 150° leaves the view at
// 90°, facing the white cap (unclamped, it would face a band 30° beyond the pole). A press and
// release without moving turns nothing.
TEST(LookingAround, PitchStopsAtStraightUpAndDown) {
    ZV_REQUIRE_GL();
    SphereViewFixture f(equirectangular());
    f.drag({160, 120}, {0, 600});
    EXPECT_FLOAT_EQ(f.view->sphereView().pitchDegrees, 90);
    EXPECT_EQ(f.centreBand(), 8);
    f.drag({160, 120}, {0, -1200});
    EXPECT_FLOAT_EQ(f.view->sphereView().pitchDegrees, -90);
    const SphereView before = f.view->sphereView();
    f.drag({160, 120}, {0, 0});
    EXPECT_EQ(f.view->sphereView().yawDegrees, before.yawDegrees);
    EXPECT_EQ(f.view->sphereView().pitchDegrees, before.pitchDegrees);
}

// In the plane the view takes no drags: the events go on to the widgets under it.
TEST(LookingAround, PlaneLeavesThePointerToTheWidgetsBelow) {
    ZV_REQUIRE_GL();
    SphereViewFixture f(equirectangular(), DisplayEnum::plane);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view.get(), &press);
    EXPECT_FALSE(press.isAccepted());
    f.drag({160, 120}, {-180, 0});
    EXPECT_EQ(f.view->sphereView().yawDegrees, 0);
}

// + and - change the field of view by steps and stop at its bounds; a narrower field shows
// less of the sphere (the band in the middle grows).
TEST(LookingAround, FieldOfViewStaysWithinItsBounds) {
    SphereView view;
    struct Case {
        int steps;
        float fov;
    } cases[] = {{1, 50}, {1, 40}, {1, 30}, {1, 30}, {-1, 40}, {-20, 110}, {-1, 110}, {5, 60}};
    for (const Case& c : cases) {
        view.zoom(c.steps);
        EXPECT_FLOAT_EQ(view.fieldOfViewDegrees, c.fov) << c.steps;
    }
    ZV_REQUIRE_GL();
    SphereViewFixture f(equirectangular());
    // Band 4 spans 45°: at 110° it covers well under half of the view's width, at 30° all.
    SphereView wide = f.view->sphereView();
    wide.fieldOfViewDegrees = SphereView::kMaximumFieldOfViewDegrees;
    f.view->setSphereView(wide);
    EXPECT_NE(bandOf(f.at(0.2, 0.5)), 4);
    SphereView close = wide;
    close.fieldOfViewDegrees = SphereView::kMinimumFieldOfViewDegrees;
    f.view->setSphereView(close);
    EXPECT_EQ(bandOf(f.at(0.2, 0.5)), 4);
}

// A top-bottom stereo picture (left eye red on top, right eye blue below): in VR the one view
// shows the left eye's half; in VR box each half of the screen shows its eye's half; without
// per-eye stereo (360°) the whole picture is on the sphere, so looking straight up sees the top.
TEST(LookingAround, StereoPicturesGiveEachEyeItsHalf) {
    ZV_REQUIRE_GL();
    auto image = platform::ImageBuffer::make(platform::kPixelFormat32BGRA, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = image->plane(0).data + y * image->plane(0).bytesPerRow + x * 4;
            const bool top = y < 32;
            p[0] = top ? 0 : 255;  // blue
            p[1] = 0;
            p[2] = top ? 255 : 0;  // red
            p[3] = 255;
        }
    auto picture = std::make_shared<PlatformPixelBuffer>(image);
    auto isRed = [](QColor c) { return c.red() > 200 && c.blue() < 50; };
    auto isBlue = [](QColor c) { return c.blue() > 200 && c.red() < 50; };
    {
        SphereViewFixture f(picture, DisplayEnum::vr);
        f.options->stereoPerEye = true;
        f.view->setPictureLayout({Projection::equirectangular, StereoLayout::topBottom});
        EXPECT_TRUE(isRed(f.at(0.5, 0.5)));
        EXPECT_TRUE(isRed(f.at(0.5, 0.9)));  // the lower half of the view is still the left eye
    }
    {
        SphereViewFixture f(picture, DisplayEnum::vrBox);
        f.options->stereoPerEye = true;
        f.view->setPictureLayout({Projection::equirectangular, StereoLayout::topBottom});
        EXPECT_TRUE(isRed(f.at(0.25, 0.5)));
        EXPECT_TRUE(isBlue(f.at(0.75, 0.5)));
    }
    {
        SphereViewFixture f(picture, DisplayEnum::vr);
        f.options->stereoPerEye = false;
        f.view->setPictureLayout({Projection::equirectangular, StereoLayout::topBottom});
        SphereView view = f.view->sphereView();
        view.pitchDegrees = -60;  // looking down: the picture's lower half
        f.view->setSphereView(view);
        EXPECT_TRUE(isBlue(f.at(0.5, 0.5)));
    }
}

}  // namespace
}  // namespace zv
