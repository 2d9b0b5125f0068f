// The display mode a film opens in: chosen from its container (equirectangular → the sphere,
// stereo → VR with each eye its half, anything else flat) until the user picks one, and that
// pick holds for the films the layer plays after it.
#include <gtest/gtest.h>

#include "player/OrvMEPlayer.h"
#include "player/OrvPlayerLayer.h"
#include "player/PlayerTestSupport.h"
#include "support/Media.h"
#include "video/MetalPlayView.h"

namespace zv {
namespace {

using test::mediaPath;
using test::pumpUntil;
using Mode = OrvPlayerLayer::DisplayMode;

class DisplayModeChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        test::guiApp();
        OrvMEPlayer::registerPlayerType();
        OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvMEPlayer);
        layer = std::make_unique<OrvPlayerLayer>();
        layer->resize(320, 240);
        layer->show();
    }
    void TearDown() override {
        layer.reset();
        OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvAVPlayer);
        test::pumpFor(50);
    }
    // Opens a film in the layer and waits until the player has it open.
    bool open(const std::string& file) {
        layer->set(mediaPath(file), std::make_shared<OrvOptions>());
        return pumpUntil([&] { return layer->player() && layer->player()->isPreparedToPlay(); });
    }
    MetalPlayView* view() const {
        auto* player = dynamic_cast<OrvMEPlayer*>(layer->player().get());
        return player ? player->videoOutput() : nullptr;
    }
    std::unique_ptr<OrvPlayerLayer> layer;
};

TEST_F(DisplayModeChoice, TheFilmChoosesUntilTheUserPicks) {
    struct Case {
        const char* file;
        Mode mode;
        PictureLayout layout;
    } cases[] = {
        {"equirect_360.mp4", Mode::sphere, {Projection::equirectangular, StereoLayout::mono}},
        {"stereo_top_bottom.mkv", Mode::vr, {Projection::flat, StereoLayout::topBottom}},
        {"av_short_1s.mp4", Mode::plane, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(open(c.file)) << c.file;
        EXPECT_EQ(layer->displayMode(), c.mode) << c.file;
        ASSERT_TRUE(view());
        EXPECT_EQ(view()->pictureLayout(), c.layout) << c.file;
        EXPECT_EQ(view()->looksAround(), c.mode != Mode::plane) << c.file;
    }
    // The user's pick overrides the film at once, and the next films open in it too.
    ASSERT_TRUE(open("equirect_360.mp4"));
    layer->setDisplayMode(Mode::plane);
    EXPECT_EQ(layer->displayMode(), Mode::plane);
    EXPECT_FALSE(view()->looksAround());
    for (const char* file : {"equirect_360.mp4", "stereo_top_bottom.mkv"}) {
        ASSERT_TRUE(open(file)) << file;
        EXPECT_EQ(layer->displayMode(), Mode::plane) << file;
    }
    layer->setDisplayMode(Mode::vrBox);
    ASSERT_TRUE(open("av_short_1s.mp4"));
    EXPECT_EQ(layer->displayMode(), Mode::vrBox);
    EXPECT_EQ(layer->options()->display.load(), DisplayEnum::vrBox);
    EXPECT_TRUE(layer->options()->stereoPerEye.load());
}

}  // namespace
}  // namespace zv
