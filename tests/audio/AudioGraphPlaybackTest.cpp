// Playback through a real SDL output: the disk driver writes what the device would play to a
// file, which the tests then measure. The null output stands in when no device opens.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioGraphPlayer.h"
#include "audio/AudioTestSupport.h"
#include "platform/audio/DefaultOutputUnit.h"
#include "platform/dispatch/Log.h"

namespace zv {
namespace {

using namespace test;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// The disk driver sleeps this long per 1024-frame buffer: about 4.6 times real time, so a
// few seconds of sound take under a second while the file stays small.
constexpr const char* kDiskDelayMs = "5";

// Plays the frames through a player writing to a file; returns channel 0 of what was written.
class DiskPlayback {
  public:
    explicit DiskPlayback(const std::string& name)
        : path_(::testing::TempDir() + "zv_audio_" + name + "_" + std::to_string(getpid()) +
                ".raw"),
          driver_("disk", {{"SDL_DISKAUDIOFILE", path_}, {"SDL_DISKAUDIODELAY", kDiskDelayMs}}),
          player_(std::make_unique<AudioGraphPlayer>()) {}
    ~DiskPlayback() { std::remove(path_.c_str()); }

    AudioGraphPlayer& player() { return *player_; }

    std::vector<float> play(std::vector<std::shared_ptr<MEFrame>> frames) {
        EXPECT_FALSE(player_->graph().isNullOutput()) << "the disk driver did not open";
        auto source = std::make_shared<FakeRenderSource>(std::move(frames));
        player_->setRenderSource(source);
        player_->setPaused(false);
        EXPECT_TRUE(waitUntil([&] { return source->drained(); })) << "playback stalled";
        // Let the time-pitch unit's latency and the device buffer play out: 300 ms are well
        // over a second of sound at the disk driver's pace.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player_->setPaused(true);
        player_.reset();  // closes the device, which flushes the file
        return channel(readFloats(path_), kChannels, 0);
    }

  private:
    std::string path_;
    ScopedSdlDriver driver_;
    std::unique_ptr<AudioGraphPlayer> player_;
};

TEST(AudioGraphPlaybackTest, ToneComesOutAtItsLevelAndFrequency) {
    DiskPlayback playback("tone");
    const std::vector<float> out = playback.play(toneFrames(1000, -6, 1.0));
    const auto [first, last] = activeRange(out, 0.01f);
    ASSERT_GT(last, first + kRate / 2);
    EXPECT_NEAR(double(last - first) / kRate, 1.0, 0.01);
    EXPECT_NEAR(peakDb(out, first, last), -6.0, 0.05);
    EXPECT_NEAR(dominantFrequency(out, first, last, kRate), 1000.0, 10.0);
}

TEST(AudioGraphPlaybackTest, LoweredThresholdCompresses) {
    DiskPlayback playback("compressed");
    playback.player().setThreshold(-20);
    const std::vector<float> out = playback.play(toneFrames(1000, -6, 1.0));
    const auto [first, last] = activeRange(out, 0.01f);
    ASSERT_GT(last, first + kRate / 2);
    // Past the attack the level sits well below the input's -6 dBFS.
    EXPECT_LT(peakDb(out, first + kRate / 10, last - kRate / 10), -9.0);
    EXPECT_NEAR(dominantFrequency(out, first, last, kRate), 1000.0, 10.0);
}

TEST(AudioGraphPlaybackTest, DoubleRateHalvesDurationAndKeepsPitch) {
    DiskPlayback playback("rate2");
    playback.player().setPlaybackRate(2.0f);
    const std::vector<float> out = playback.play(toneFrames(1000, -6, 2.0));
    const auto [first, last] = activeRange(out, 0.01f);
    ASSERT_GT(last, first + kRate / 4);
    EXPECT_NEAR(double(last - first) / kRate, 1.0, 0.05);
    EXPECT_NEAR(dominantFrequency(out, first + kRate / 10, last - kRate / 10, kRate), 1000.0, 20.0);
}

TEST(AudioGraphPlaybackTest, MutedPlaybackIsDigitalSilence) {
    DiskPlayback playback("muted");
    playback.player().setIsMuted(true);
    const std::vector<float> out = playback.play(toneFrames(1000, -6, 0.5));
    ASSERT_GT(out.size(), size_t(kRate / 2));
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "sample " << i;
}

TEST(AudioGraphPlaybackTest, WithoutADeviceTheNullOutputKeepsTheClockMoving) {
    ScopedSdlDriver driver("zv_no_such_driver");
    AudioGraphPlayer player;
    ASSERT_TRUE(player.graph().isNullOutput());
    EXPECT_GT(player.latencySeconds(), 0.0);

    auto source = std::make_shared<FakeRenderSource>(toneFrames(1000, -6, 0.3));
    player.setRenderSource(source);
    player.setPaused(false);
    EXPECT_TRUE(waitUntil([&] { return source->drained(); }));
    EXPECT_NEAR(source->lastSeconds(), 0.3, 0.03);
    player.setPaused(true);  // stops the null output's thread
    bool running = true;
    player.graph().isRunning(&running);
    EXPECT_FALSE(running);
}

// SDL reports the device removed mid-play: the null output takes over, so the clock goes on; the
// log says so once, however often the removal is reported.
TEST(AudioGraphPlaybackTest, LosingTheDeviceFallsBackToTheNullOutputAndTheClockGoesOn) {
    ScopedSdlDriver driver("dummy");
    std::mutex logMutex;
    std::vector<std::string> audioLog;
    auto previousSink = platform::setLogSink([&](std::string_view category, std::string_view text) {
        std::lock_guard lock(logMutex);
        if (category == "audio") audioLog.emplace_back(text);
    });
    {
        AudioGraphPlayer player;
        ASSERT_FALSE(player.graph().isNullOutput()) << "the dummy driver did not open";
        auto source = std::make_shared<FakeRenderSource>(toneFrames(1000, -6, 3.0));
        player.setRenderSource(source);
        player.setPaused(false);
        ASSERT_TRUE(waitUntil([&] { return source->lastSeconds() > 0.1; }));

        SDL_Event removed{};
        removed.type = SDL_AUDIODEVICEREMOVED;
        removed.adevice.which = player.graph().outputUnit()->sdlDeviceId();
        removed.adevice.iscapture = 0;
        SDL_PushEvent(&removed);
        SDL_PushEvent(&removed);
        EXPECT_TRUE(player.graph().isNullOutput());
        const double at = source->lastSeconds();
        EXPECT_TRUE(waitUntil([&] { return source->lastSeconds() > at + 0.3; }))
            << "the clock stopped with the device";
        // Paused and played again, it stays on the null output.
        player.setPaused(true);
        const double pausedAt = source->lastSeconds();
        player.setPaused(false);
        EXPECT_TRUE(waitUntil([&] { return source->lastSeconds() > pausedAt + 0.1; }));
        player.setPaused(true);
    }
    platform::setLogSink(std::move(previousSink));
    std::lock_guard lock(logMutex);
    ASSERT_EQ(audioLog.size(), 1u);
    EXPECT_NE(audioLog[0].find("removed"), std::string::npos);
}

}  // namespace
}  // namespace zv
