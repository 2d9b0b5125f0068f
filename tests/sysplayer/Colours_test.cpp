// Both players draw the same colours for the same file: colour bars of each matrix and range are
// opened in our engine's player and in the GStreamer one, and what each view draws is compared
// with FFmpeg's exact conversion of the decoded picture as the file declares it.
#include <gtest/gtest.h>

#include <QImage>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "BothPlayers.h"
#include "engine/convert/ConvertSupport.h"
#include "player/OrvMEPlayer.h"
#include "player/PlayerTestSupport.h"
#include "support/ColourReference.h"
#include "support/Media.h"
#include "sysplayer/OrvAVPlayer.h"
#include "video/MetalPlayView.h"

namespace zv {
namespace {

using test::pumpUntil;
using test::RGBImage;

struct BarsCase {
    const char* file;
    AVColorSpace matrix;  // how the reference reads the samples (unspecified: BT.601)
    bool fullRange;
};
void PrintTo(const BarsCase& c, std::ostream* os) { *os << c.file; }

// Largest channel difference tolerated on flat pixels, in 8-bit levels: the renderer's float
// matrix on 8-bit samples and the rounding of its 8-bit output against the scaler's exact integer
// path. A wrong matrix is off by tens of levels on saturated bars (BT.709 read for BT.601 turns
// full green into 216), a wrong range by up to 19 on white and black.
constexpr int kFlatTolerance = 2;
// Mean over every pixel, edges included, where the two chroma upsamplings differ by design.
constexpr double kMeanTolerance = 3.0;

// What the player's view draws of the file's first picture, with the view as large as the
// picture so that one drawn pixel is one picture pixel.
std::optional<RGBImage> drawnPicture(std::shared_ptr<MediaPlayerProtocol> player, int width,
                                     int height) {
    auto recorder = std::make_shared<test::PlayerRecorder>();
    player->setDelegate(recorder);
    auto* view = dynamic_cast<MetalPlayView*>(player->view());
    EXPECT_NE(view, nullptr);
    if (!view) return std::nullopt;
    view->resize(width, height);
    view->show();
    player->prepare();
    const bool prepared =
        pumpUntil([&] { return recorder->prepared > 0 || recorder->finished > 0; }, 20000);
    EXPECT_TRUE(prepared && recorder->prepared == 1)
        << (recorder->lastError ? recorder->lastError->description() : "not prepared");
    const bool drawn =
        pumpUntil([&] { return view->pixelBuffer() && view->framesDrawn() > 0; }, 20000);
    EXPECT_TRUE(drawn) << "no picture was drawn";
    std::optional<RGBImage> result;
    if (prepared && drawn) {
        const QImage shot = view->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(shot.width(), width);
        EXPECT_EQ(shot.height(), height);
        if (shot.width() == width && shot.height() == height) {
            RGBImage image{width, height, {}};
            image.rgb.resize(size_t(width) * size_t(height) * 3);
            for (int y = 0; y < height; ++y)
                std::memcpy(&image.rgb[size_t(y) * size_t(width) * 3], shot.constScanLine(y),
                            size_t(width) * 3);
            result = std::move(image);
        }
    }
    player->shutdown();
    return result;
}

class BothPlayersColours : public ::testing::TestWithParam<BarsCase> {
  protected:
    void SetUp() override { test::guiApp(); }
    void TearDown() override { test::pumpFor(50); }  // deferred deletions of the views
};

TEST_P(BothPlayersColours, DrawTheBarsAsTheReferenceConversion) {
    const BarsCase& tc = GetParam();
    const std::string path = test::mediaPath(tc.file);
    test::FramePtr frame = test::firstVideoFrame(path);
    ASSERT_TRUE(frame) << path;
    // The scaler takes the "J" format as its plain twin with the range given apart.
    const auto format = AVPixelFormat(frame->format) == AV_PIX_FMT_YUVJ420P
                            ? AV_PIX_FMT_YUV420P
                            : AVPixelFormat(frame->format);
    const RGBImage ref = test::swscaleReference(frame.get(), format, tc.matrix, tc.fullRange);
    const auto mask = test::flatMask(ref);

    std::string figures;
    for (const test::PlayerKind& kind : test::kBothPlayers) {
        SCOPED_TRACE(kind.name);
        auto drawn =
            drawnPicture(kind.make(path, std::make_shared<OrvOptions>()), ref.width, ref.height);
        ASSERT_TRUE(drawn);
        const test::Comparison c = test::compare(ref, *drawn, mask);
        EXPECT_GT(c.coverage, 0.4) << "too few flat pixels for the comparison to mean much";
        EXPECT_LE(c.maxFlat, kFlatTolerance);
        EXPECT_LE(c.meanAll, kMeanTolerance);
        char line[160];
        std::snprintf(line, sizeof line, "  %s max %d on flat pixels (%.0f%%), mean %.2f",
                      kind.name, c.maxFlat, c.coverage * 100, c.meanAll);
        figures += line;
    }
    std::printf("[ colour   ] %-34s%s\n", tc.file, figures.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Bars, BothPlayersColours,
    ::testing::Values(
        // Untagged HD: read as BT.601 video range, as FFmpeg does (GStreamer guesses BT.709).
        BarsCase{"bars601_tv_untagged_720p.mp4", AVCOL_SPC_UNSPECIFIED, false},
        // 4:2:2, which neither renderer path draws as it is: converted on the way.
        BarsCase{"bars601_tv_untagged_422_720p.mp4", AVCOL_SPC_UNSPECIFIED, false},
        BarsCase{"bars601_pc.mp4", AVCOL_SPC_SMPTE170M, true},
        // A declared range without a matrix keeps its range.
        BarsCase{"bars601_pc_range_only.mp4", AVCOL_SPC_UNSPECIFIED, true},
        BarsCase{"bars709_tv.mp4", AVCOL_SPC_BT709, false},
        BarsCase{"bars709_pc.mp4", AVCOL_SPC_BT709, true}),
    [](const ::testing::TestParamInfo<BarsCase>& param) {
        std::string name = param.param.file;
        name = name.substr(0, name.find('.'));
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace zv
