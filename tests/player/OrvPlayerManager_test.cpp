#include "player/OrvPlayerManager.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(OrvPlayerManager, DefaultsAndRegistry) {
    // Untouched defaults: the system-framework player first, no second type. It is not built
    // into this program yet, so the layer gets no player from it and falls back or fails.
    EXPECT_EQ(OrvPlayerManager::firstPlayerType().name, OrvPlayerManager::kOrvAVPlayer);
    EXPECT_FALSE(OrvPlayerManager::secondPlayerType().has_value());
    EXPECT_FALSE(OrvPlayerManager::backgroundPlaybackAllowed());
    EXPECT_EQ(OrvPlayerManager::makePlayer(OrvPlayerManager::firstPlayerType(), "x.mp4",
                                           std::make_shared<OrvOptions>()),
              nullptr);

    int made = 0;
    OrvPlayerManager::registerPlayerType("TestPlayer",
                                         [&](const std::string&, std::shared_ptr<OrvOptions>) {
                                             ++made;
                                             return std::shared_ptr<MediaPlayerProtocol>();
                                         });
    OrvPlayerManager::setSecondPlayerType("TestPlayer");
    auto second = OrvPlayerManager::secondPlayerType();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, OrvPlayerManager::playerType("TestPlayer"));
    EXPECT_FALSE(*second == OrvPlayerManager::firstPlayerType());
    OrvPlayerManager::makePlayer(*second, "x.mp4", std::make_shared<OrvOptions>());
    EXPECT_EQ(made, 1);
    OrvPlayerManager::setSecondPlayerType(std::nullopt);
}

}  // namespace
}  // namespace zv
