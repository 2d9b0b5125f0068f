// The render callback, the clock report, the player's settings and pause flag, driven through
// the whole graph by pulling output cycles directly (the graph is not started).
#include <gtest/gtest.h>

#include "audio/AudioGraphPlayer.h"
#include "audio/AudioTestSupport.h"
#include "engine/model/VideoVTBFrame.h"

namespace zv {
namespace {

using test::FakeRenderSource;
using test::makeFrame;

constexpr int kChannels = 2;

// Distinct, exactly representable values well above the dynamics unit's expansion threshold, so
// every copied sample can be recognised where it lands: frame f, sample i, channel c.
float marker(int f, int c, int i) {
    // Frames lie 0.125 apart and channels 0.0625 apart, while the sample term stays under 0.0625
    // as long as i is below 4096, so no two (f, c, i) share a value up to that length. For example
    // marker(1, 0, 512) is 0.25 + 0.125 + 0.0078125 = 0.3828125. Longer frames would run into the
    // next channel's values.
    return 0.25f + float(f) * 0.125f + float(c) * 0.0625f + float(i) / 65536.0f;
}

// The position counts in units of 1/44100 s, so a position of 441000 is ten seconds.
std::shared_ptr<MEFrame> markedFrame(int f, int samples, int64_t position = 0) {
    return makeFrame(samples, kChannels, position, {1, 44100},
                     [f](int c, int i) { return marker(f, c, i); });
}

class AudioGraphPlayerTest : public ::testing::Test {
  protected:
    // The fixture keeps its own share of the source, so that a test can read the clock reports
    // after pulling.
    void attach(std::vector<std::shared_ptr<MEFrame>> frames) {
        source = std::make_shared<FakeRenderSource>(std::move(frames));
        player.setRenderSource(source);
    }
    // One output cycle of n frames; returns it interleaved.
    std::vector<float> pull(uint32_t n) {
        // Filled with -9, which is neither silence nor a marker, so a sample the graph leaves
        // unwritten fails whichever check follows.
        std::vector<float> out(size_t(n) * kChannels, -9.0f);
        // EXPECT and not ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_EQ(player.graph().renderCycle(out.data(), n), platform::kNoErr);
        return out;
    }

    AudioGraphPlayer player;
    std::shared_ptr<FakeRenderSource> source;
};

TEST_F(AudioGraphPlayerTest, CopiesSampleExactAcrossFrameBoundaries) {
    // 724 of 1024 samples go first, so the checked cycle of 512 has to join the last 300 of frame
    // 0 to the first 212 of frame 1. The read offset then counts within frame 1.
    attach({markedFrame(0, 1024), markedFrame(1, 1024)});
    pull(724);  // leaves 300 samples of frame 0
    ASSERT_EQ(player.currentRenderReadOffset(), 724);

    const std::vector<float> out = pull(512);
    for (int c = 0; c < kChannels; ++c) {
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(out[size_t(i * kChannels + c)], marker(0, c, 724 + i)) << "sample " << i;
        }
        for (int i = 0; i < 212; ++i) {
            ASSERT_EQ(out[size_t((300 + i) * kChannels + c)], marker(1, c, i)) << "sample " << i;
        }
    }
    EXPECT_EQ(player.currentRenderReadOffset(), 212);
}

TEST_F(AudioGraphPlayerTest, DrySourceGivesZerosNeverStaleSamples) {
    // 600 samples against cycles of 512 leave 88 for the second cycle, whose other 424 must be
    // zeros. The third cycle finds no frame at all, and the player must hold none afterwards.
    attach({markedFrame(0, 600)});
    pull(512);
    const std::vector<float> tail = pull(512);
    // Markers are at least 0.25, so a zero here can only mean that a real sample was lost.
    for (size_t i = 0; i < 88 * kChannels; ++i) ASSERT_NE(tail[i], 0.0f) << i;
    for (size_t i = 88 * kChannels; i < tail.size(); ++i) ASSERT_EQ(tail[i], 0.0f) << i;

    const std::vector<float> after = pull(512);
    for (float v : after) ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(player.hasCurrentRender());
    EXPECT_EQ(player.currentRenderReadOffset(), 0);
}

// A seek's flush: the rest of the frame from before it is neither played nor reported as the
// clock; the next cycle starts with the new place's first frame.
TEST_F(AudioGraphPlayerTest, AFlushDropsTheRestOfTheOldFrame) {
    // Frame 0 is long enough to fill the second cycle as well, so without the flush its samples
    // from 512 on would be heard. Its end lies below 0.1 s and frame 1 starts at 10 s, which is
    // why the last report tells the two places apart.
    attach({markedFrame(0, 4096, 0), markedFrame(1, 1024, 441000)});
    pull(512);
    ASSERT_EQ(player.currentRenderReadOffset(), 512);
    player.flush();
    const std::vector<float> out = pull(512);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(out[size_t(i * kChannels + c)], marker(1, c, i))
                << "sample " << i << " is not the new place's";
    ASSERT_GT(source->reportCount(), 0);
    EXPECT_GE(source->lastSeconds(), 10.0) << "the clock reported the old place";
}

TEST_F(AudioGraphPlayerTest, NoRenderSourceOrWrongFrameTypeIsSilence) {
    for (float v : pull(256)) ASSERT_EQ(v, 0.0f);

    // The audio frame waits behind the video frame and must not be lost with it: its first sample
    // opens the following cycle.
    attach({std::make_shared<VideoVTBFrame>(Timebase{1, 25}), markedFrame(0, 256)});
    for (float v : pull(256)) ASSERT_EQ(v, 0.0f);  // the video frame ends this cycle
    EXPECT_EQ(pull(256)[0], marker(0, 0, 0));      // the next cycle goes on with audio
}

TEST_F(AudioGraphPlayerTest, FrameClaimingMoreSamplesThanItsPlanesHoldIsCutAtTheirEnd) {
    auto frame = std::static_pointer_cast<AudioFrame>(markedFrame(0, 100));
    // The size is in bytes for each plane, here 400. The markers are written again below, so the
    // check does not depend on resizing keeping the old contents.
    frame->dataWrap().setSize({100 * sizeof(float), 100 * sizeof(float)});  // exactly 100
    for (int c = 0; c < kChannels; ++c) {
        auto* plane = reinterpret_cast<float*>(frame->dataWrap().data()[size_t(c)]);
        for (int i = 0; i < 100; ++i) plane[i] = marker(0, c, i);
    }
    // The claim is now a thousand times what the planes hold. A copy that trusted the count would
    // read past their end to fill the 512 frames pulled.
    frame->setNumberOfSamples(100000);
    attach({frame});
    const std::vector<float> out = pull(512);
    EXPECT_EQ(out[99 * kChannels], marker(0, 0, 99));
    for (size_t i = 100 * kChannels; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

// One frame and one cycle, with the clock report expected from them. The expected value is
// (position + duration × rendered ÷ samples) × the timebase's numerator, over its denominator:
// WholeFrame gives (10 + 100 × 100 ÷ 100) × 2 = 220 over 1000.
struct ClockCase {
    const char* name;
    int64_t position;
    int64_t duration;
    int samples;
    Timebase timebase;
    // Output frames pulled in the single cycle; at normal rate this is also how many samples leave
    // the frame.
    uint32_t rendered;
    // When false, value and timescale are not compared.
    bool reported;
    int64_t value;
    int32_t timescale;
};
// Names the case in test listings (the default prints raw bytes, a pointer among them).
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

// Inherits the fixture, so each case runs on a fresh player with attach and pull at hand.
class AudioGraphPlayerClockTest : public AudioGraphPlayerTest,
                                  public ::testing::WithParamInterface<ClockCase> {};

TEST_P(AudioGraphPlayerClockTest, ReportsPositionOfDataJustHandedOn) {
    const ClockCase& k = GetParam();
    auto frame = std::static_pointer_cast<AudioFrame>(markedFrame(0, k.samples, k.position));
    frame->setDuration(k.duration);
    frame->setTimebase(k.timebase);
    attach({frame});
    pull(k.rendered);
    ASSERT_EQ(source->reportCount() > 0, k.reported);
    if (k.reported) {
        EXPECT_EQ(source->lastValue(), k.value);
        EXPECT_EQ(source->lastTimescale(), k.timescale);
    }
}

// The last argument turns the case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioGraphPlayerClockTest,
    ::testing::Values(
        // 48000 + 1024 × 256 ÷ 1024 in 1/48000: 48256 ÷ 48000 s.
        ClockCase{"MidFrame", 48000, 1024, 1024, {1, 48000}, 256, true, 48256, 48000},
        // Duration in another unit than samples: 1000 + 2048 × 300 ÷ 1024 = 1600, truncating.
        ClockCase{"DurationScaled", 1000, 2048, 1024, {1, 90000}, 300, true, 1600, 90000},
        ClockCase{"WholeFrame", 10, 100, 100, {2, 1000}, 100, true, 220, 1000},
        // Position 0 + 0: nothing before the first sample is reported.
        ClockCase{"ZeroPosition", 0, 0, 512, {1, 44100}, 256, false, 0, 0}),
    [](const ::testing::TestParamInfo<ClockCase>& c) { return std::string(c.param.name); });

TEST_F(AudioGraphPlayerTest, PositionTruncatesAndBelowOneIsNotReported) {
    auto frame = std::static_pointer_cast<AudioFrame>(markedFrame(0, 1024, 0));
    // A duration shorter than the sample count makes one sample worth less than one unit. The
    // second pull reaches 1 only because the position is worked out from the total read offset;
    // adding up truncated steps would stay at 0.
    frame->setDuration(1000);
    attach({frame});
    pull(1);  // 1000 × 1 ÷ 1024 = 0
    EXPECT_EQ(source->reportCount(), 0);
    pull(1);  // 1000 × 2 ÷ 1024 = 1
    EXPECT_EQ(source->reportCount(), 1);
    EXPECT_EQ(source->lastValue(), 1);
}

TEST_F(AudioGraphPlayerTest, MuteIsDigitalSilenceAndKeepsTheClockGoing) {
    attach({markedFrame(0, 1024, 1000), markedFrame(1, 1024, 2024)});
    player.setIsMuted(true);
    EXPECT_TRUE(player.isMuted());
    // Starts at a value that is neither on nor off, so a read that fails cannot pass for muted.
    float enable = -1;
    ASSERT_EQ(player.graph().nodeInfo(1, nullptr, nullptr), platform::kNoErr);
    platform::AudioUnit* mixer = nullptr;
    player.graph().nodeInfo(1, nullptr, &mixer);
    mixer->getParameter(platform::kMixerParamEnable, platform::kAudioUnitScopeInput, 0, &enable);
    EXPECT_EQ(enable, 0.0f);

    for (float v : pull(1536)) ASSERT_EQ(v, 0.0f);
    // 1536 samples use up frame 0 and 512 of frame 1, so muted audio is still consumed. Unmuting
    // therefore goes on at sample 512 of frame 1, not where the mute began.
    EXPECT_EQ(source->lastValue(), 2024 + 512);

    player.setIsMuted(false);
    EXPECT_FALSE(player.isMuted());
    EXPECT_EQ(pull(1)[0], marker(1, 0, 512));
}

TEST_F(AudioGraphPlayerTest, VolumeScalesSamples) {
    attach({markedFrame(0, 256)});
    player.setVolume(0.5f);
    EXPECT_EQ(player.volume(), 0.5f);
    const std::vector<float> out = pull(256);
    EXPECT_FLOAT_EQ(out[0], marker(0, 0, 0) * 0.5f);
    // The output is interleaved: this is sample 100 of channel 1.
    EXPECT_FLOAT_EQ(out[2 * 100 + 1], marker(0, 1, 100) * 0.5f);
}

TEST_F(AudioGraphPlayerTest, SettingsReadBackFromTheirUnits) {
    struct Setting {
        const char* name;
        void (AudioGraphPlayer::*set)(float);
        float (AudioGraphPlayer::*get)() const;
        float defaultValue;
        float value;
    };
    // Each value differs from its default, so a setter that does nothing is caught by the second
    // read.
    const Setting settings[] = {
        {"attackTime", &AudioGraphPlayer::setAttackTime, &AudioGraphPlayer::attackTime, 0.001f,
         0.01f},
        {"releaseTime", &AudioGraphPlayer::setReleaseTime, &AudioGraphPlayer::releaseTime, 0.05f,
         0.5f},
        {"threshold", &AudioGraphPlayer::setThreshold, &AudioGraphPlayer::threshold, 0.0f, -20.0f},
        {"expansionRatio", &AudioGraphPlayer::setExpansionRatio, &AudioGraphPlayer::expansionRatio,
         2.0f, 4.0f},
        {"masterGain", &AudioGraphPlayer::setMasterGain, &AudioGraphPlayer::masterGain, 0.0f,
         -6.0f},
        {"volume", &AudioGraphPlayer::setVolume, &AudioGraphPlayer::volume, 1.0f, 0.25f},
    };
    for (const Setting& s : settings) {
        EXPECT_FLOAT_EQ((player.*s.get)(), s.defaultValue) << s.name;
        (player.*s.set)(s.value);
        EXPECT_FLOAT_EQ((player.*s.get)(), s.value) << s.name;
    }
    // The rate is read from the unit at node 0 itself, which shows that the setting reached the
    // graph.
    player.setPlaybackRate(2.0f);
    platform::AudioUnit* timePitch = nullptr;
    player.graph().nodeInfo(0, nullptr, &timePitch);
    float rate = 0;
    timePitch->getParameter(platform::kNewTimePitchParamRate, platform::kAudioUnitScopeGlobal, 0,
                            &rate);
    EXPECT_EQ(rate, 2.0f);
}

TEST_F(AudioGraphPlayerTest, GraphCarriesOneFormatEverywhere) {
    const auto& f = player.audioStreamBasicDescription();
    EXPECT_EQ(f.sampleRate, 44100.0);
    EXPECT_EQ(f.formatID, platform::fourCC("lpcm"));
    EXPECT_EQ(f.formatFlags, 0x21u);
    // 4 bytes are one 32-bit sample, although there are two channels: between the units each
    // channel has its own buffer. Only the cycle's final output is interleaved.
    EXPECT_EQ(f.bytesPerPacket, 4u);
    EXPECT_EQ(f.framesPerPacket, 1u);
    EXPECT_EQ(f.bytesPerFrame, 4u);
    EXPECT_EQ(f.channelsPerFrame, 2u);
    EXPECT_EQ(f.bitsPerChannel, 32u);
    for (platform::AUNode node = 0; node < 4; ++node) {
        platform::AudioUnit* unit = nullptr;
        ASSERT_EQ(player.graph().nodeInfo(node, nullptr, &unit), platform::kNoErr);
        platform::AudioStreamBasicDescription in;
        ASSERT_EQ(unit->getStreamFormat(platform::kAudioUnitScopeInput, 0, &in), platform::kNoErr);
        EXPECT_EQ(in, f) << "node " << node;
        EXPECT_EQ(unit->maximumFramesPerSlice(), 4096u) << "node " << node;
    }
}

TEST_F(AudioGraphPlayerTest, PauseFlagStartsAndStopsTheGraphOnce) {
    // Starts as the opposite of what is expected, so the call has to write it for the check to
    // pass.
    bool running = true;
    player.graph().isRunning(&running);
    EXPECT_FALSE(running);  // created stopped
    EXPECT_TRUE(player.isPaused());

    player.setPaused(false);
    player.setPaused(false);
    player.graph().isRunning(&running);
    EXPECT_TRUE(running);
    EXPECT_FALSE(player.isPaused());

    player.setPaused(true);
    player.setPaused(true);
    player.graph().isRunning(&running);
    EXPECT_FALSE(running);
}

TEST_F(AudioGraphPlayerTest, AtDoubleSpeedTheClockIsWhatLeavesTheStretcher) {
    // Read before the rate changes, as the baseline for both latency checks.
    const double atNormalRate = player.latencySeconds();
    EXPECT_GT(atNormalRate, 0.0);  // the device buffer
    // Four seconds, because about three are played out and the stretcher takes in more than that;
    // a shorter tone could run dry and hold the clock back.
    attach(test::toneFrames(1000, -6, 4.0));
    player.setPlaybackRate(2.0f);
    EXPECT_NEAR(player.latencySeconds(), 2 * atNormalRate, 1e-9)
        << "the device buffer holds twice the media at double speed";
    // A second and a half of output: three seconds of media have been played out, while the
    // stretcher has taken in more than that.
    const double outputRate = player.audioStreamBasicDescription().sampleRate;
    // 66150 ÷ 512 truncates to 129 cycles, which is 66048 output frames or about 2.995 s of media
    // at double speed. The expected time is computed from the whole cycles, not from the nominal
    // three seconds.
    const int cycles = int(1.5 * outputRate / 512);
    for (int i = 0; i < cycles; ++i) pull(512);
    const double playedOut = cycles * 512 * 2.0 / outputRate;
    EXPECT_NEAR(source->lastSeconds(), playedOut, 0.03)
        << "the clock is the media that left the stretcher, not what it took in";
    // Media held inside the stretcher must not show up in the latency, since the clock already
    // leaves it out; counting it here too would subtract it twice.
    EXPECT_NEAR(player.latencySeconds(), 2 * atNormalRate, 1e-9);
}

}  // namespace
}  // namespace zv
