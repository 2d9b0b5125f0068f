// The frame pacer on a fake clock: which refresh a frame is taken for, when the picture taken
// ahead is due, what counts as stale after a seek, and how the refresh phase is steered.
#include "video/FramePacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

namespace zv {
namespace {

// A frame at a time, in microseconds.
class TimedFrame final : public MEFrame {
  public:
    explicit TimedFrame(double seconds) : position_(std::llround(seconds * 1e6)) {}
    Timebase timebase() const override { return {1, 1'000'000}; }
    void setTimebase(Timebase) override {}
    void setPosition(int64_t position) override { position_ = position; }
    int64_t position() const override { return position_; }
    int64_t duration() const override { return 0; }
    int64_t size() const override { return 0; }

  private:
    int64_t position_;
};

// A source whose clock is the host time less `start`: a frame is due once the clock at the
// asked moment reaches it.
class ClockedSource final : public OutputRenderSourceDelegate {
  public:
    double currentPlaybackTime() const override { return clock; }
    std::shared_ptr<MEFrame> nextOutputFrame(MediaType type) override {
        return nextOutputFrameAt(type, 0);
    }
    std::shared_ptr<MEFrame> nextOutputFrameAt(MediaType, double hostTime) override {
        asked.push_back(hostTime);
        if (frames.empty() || hostTime - start < frames.front()) return nullptr;
        auto frame = std::make_shared<TimedFrame>(frames.front());
        frames.pop_front();
        return frame;
    }
    void setAudioTime(MediaTime) override {}
    void setVideoTime(MediaTime) override {}

    double clock = 0;
    double start = 0;
    std::deque<double> frames;
    std::vector<double> asked;
};

constexpr double kPeriod = 1.0 / 60;

// The next frame is taken for the first of the next two refreshes it is due at; none when it is
// due later than that, or before any refresh was handled.
TEST(FramePacer, TakesTheNextFrameForTheRefreshItIsDueAt) {
    struct Case {
        const char* name;
        double nextFrame;  // seconds after the last refresh
        int refreshes;     // expected refreshes ahead; 0 none
    };
    const Case cases[] = {
        {"due at the next refresh", 0.5 * kPeriod, 1},
        {"due at the one after (30 fps on 60 Hz)", 1.5 * kPeriod, 2},
        {"not due within two refreshes", 2.5 * kPeriod, 0},
    };
    for (const auto& c : cases) {
        FramePacer pacer([] { return 100.0; });
        ClockedSource source;
        source.start = 90;  // the clock at host time 100 reads 10
        source.frames = {10 + c.nextFrame};
        pacer.noteRefresh(100);
        auto next = pacer.takeNextAhead(source, kPeriod);
        if (c.refreshes == 0) {
            EXPECT_FALSE(next) << c.name;
            EXPECT_EQ(source.frames.size(), 1u) << c.name << ": the frame left the source";
            continue;
        }
        ASSERT_TRUE(next) << c.name;
        EXPECT_NEAR(next->first->seconds(), 10 + c.nextFrame, 1e-6) << c.name;
        EXPECT_DOUBLE_EQ(next->second, 100 + c.refreshes * kPeriod) << c.name;
    }
    FramePacer fresh([] { return 100.0; });
    ClockedSource source;
    source.frames = {0};
    EXPECT_FALSE(fresh.takeNextAhead(source, kPeriod)) << "looked ahead before any refresh";
    EXPECT_TRUE(source.asked.empty());
}

// Frames that came late from the decoder, several due at one refresh: those more than a refresh
// behind the clock give way to the next one due (shown, each would be a refresh or more late);
// a frame due only at a later refresh stays in the source, and so does the next one due when the
// first is only a little late (the source says both are due; the picture on time is kept).
TEST(FramePacer, DropsFramesARefreshLateForTheNextOneDue) {
    FramePacer pacer([] { return 100.0; });
    ClockedSource source;
    source.start = 90;  // the clock at host time 100 reads 10
    source.clock = 10;
    source.frames = {10 - 3 * kPeriod, 10 - 2 * kPeriod, 10 - kPeriod, 10 + 0.5 * kPeriod,
                     10 + 1.5 * kPeriod};
    pacer.noteRefresh(100);
    auto next = pacer.takeNextAhead(source, kPeriod);
    ASSERT_TRUE(next);
    EXPECT_NEAR(next->first->seconds(), 10 + 0.5 * kPeriod, 1e-6);
    EXPECT_DOUBLE_EQ(next->second, 100 + kPeriod);
    ASSERT_EQ(source.frames.size(), 1u);
    EXPECT_NEAR(source.frames.front(), 10 + 1.5 * kPeriod, 1e-6);
    struct Case {
        const char* name;
        std::deque<double> frames;  // relative to the clock at the refresh, in refreshes
        double shown;
        size_t left;
    } cases[] = {
        {"a refresh and a half late: the next one due instead", {-1.5, -0.2, 0.5}, -0.2, 1},
        {"half a refresh late: kept, the next stays", {-0.5, -0.2}, -0.5, 1},
        {"late, but nothing newer due: shown", {-4}, -4, 0},
        {"the audio delay moves the clock: half late with it", {-1.5, -0.2}, -1.5, 1},
    };
    for (const Case& c : cases) {
        source.frames.clear();
        for (double f : c.frames) source.frames.push_back(10 + f * kPeriod);
        const double delay = std::string(c.name).find("delay") != std::string::npos ? -kPeriod : 0;
        auto frame = pacer.takeForRefresh(source, 100, kPeriod, delay);
        ASSERT_TRUE(frame) << c.name;
        EXPECT_NEAR(frame->seconds(), 10 + c.shown * kPeriod, 1e-6) << c.name;
        EXPECT_EQ(source.frames.size(), c.left) << c.name;
    }
}

// The picture taken ahead is handed over at the refresh it is for, a jittered tick up to half a
// period early included, and only once.
TEST(FramePacer, HandsThePictureTakenAheadToItsRefresh) {
    FramePacer pacer([] { return 0.0; });
    pacer.ahead() = FramePacer::Ahead{{std::make_shared<TimedFrame>(5), nullptr, {}}, 10, {}};
    EXPECT_FALSE(pacer.takeDue(10 - 0.6 * kPeriod, kPeriod)) << "taken a refresh early";
    EXPECT_TRUE(pacer.ahead());
    auto due = pacer.takeDue(10 - 0.4 * kPeriod, kPeriod);
    ASSERT_TRUE(due);
    EXPECT_DOUBLE_EQ(due->dueAt, 10);
    EXPECT_FALSE(pacer.ahead());
    EXPECT_FALSE(pacer.takeDue(11, kPeriod));
}

// The clock at a refresh is the source's clock taken back to the refresh, plus the audio delay;
// a picture half a second or more behind it, or a tenth ahead of it (taken for its refresh, it
// was due there), belongs to the time before a seek.
TEST(FramePacer, ClockAtARefreshAndStalePictures) {
    double now = 50.004;
    FramePacer pacer([&] { return now; });
    ClockedSource source;
    source.clock = 20;
    EXPECT_NEAR(pacer.clockAt(source, 50, 0), 19.996, 1e-9);
    EXPECT_NEAR(pacer.clockAt(source, 50, 0.1), 20.096, 1e-9);
    now = 50;
    EXPECT_NEAR(pacer.clockAt(source, 50, -0.2), 19.8, 1e-9);

    EXPECT_TRUE(FramePacer::goesWithClock(20.05, 20)) << "a tick early";
    EXPECT_TRUE(FramePacer::goesWithClock(19.6, 20)) << "a slow film's picture";
    EXPECT_FALSE(FramePacer::goesWithClock(19.4, 20)) << "a picture from before a seek on";
    EXPECT_FALSE(FramePacer::goesWithClock(20.3, 20)) << "a picture from before a seek back";
    EXPECT_FALSE(FramePacer::goesWithClock(3, 20)) << "a picture from before a seek";
}

// Frames shown half a refresh after they came due need no steering; earlier or later ones move
// the phase a fifth of the way back toward that; a frame not just due says nothing.
TEST(FramePacer, SteersTheRefreshPhaseTowardHalfARefreshLate) {
    struct Case {
        double lateness;              // in periods
        std::optional<double> shift;  // in periods
    };
    const Case cases[] = {
        {0.5, 0.0},          {0.0, 0.1},  {0.25, 0.05},
        {1.0, -0.1},         {1.4, -0.1}, {-0.01, std::nullopt},
        {1.6, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto shift = FramePacer::phaseShift(c.lateness * kPeriod, kPeriod);
        ASSERT_EQ(shift.has_value(), c.shift.has_value()) << c.lateness;
        if (shift) {
            EXPECT_NEAR(*shift, *c.shift * kPeriod, 1e-12) << c.lateness;
        }
    }
}

}  // namespace
}  // namespace zv
