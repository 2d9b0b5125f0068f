// The decoder's catch-up with the clock, driven picture by picture with chosen clock readings:
// what is dropped, what the decoder is told to skip, and that it steps back.
#include "engine/pipeline/DecodeCatchUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace zv {
namespace {

constexpr double kFrame = 1.0 / 60;

struct Played {
    int dropped = 0;
    double longestGap = 0;  // between pictures passed on, in stream seconds
    SkipFrames skip = SkipFrames::none;
    std::vector<SkipFrames> skips;  // after each picture
};

// Pictures 1/60 s apart from `start`; the clock reads `lateness(i)` seconds past picture i
// (nothing for NaN), and the view was handed its last picture `shown` seconds late.
template <class Lateness>
Played play(DecodeCatchUp& catchUp, int pictures, Lateness lateness, double start = 0,
            double shown = 0) {
    Played run;
    double last = NAN;
    for (int i = 0; i < pictures; ++i) {
        const double t = start + i * kFrame;
        const double late = lateness(i);
        const std::optional<PresentationClock> clock =
            std::isnan(late) ? std::nullopt
                             : std::optional<PresentationClock>(PresentationClock{t + late, shown});
        if (catchUp.pictureDecoded(t, clock)) {
            ++run.dropped;
        } else {
            if (!std::isnan(last)) run.longestGap = std::max(run.longestGap, t - last);
            last = t;
        }
        run.skips.push_back(catchUp.skip());
    }
    run.skip = catchUp.skip();
    return run;
}

struct SteadyCase {
    const char* what;
    double lateness;  // NaN: no clock
    int dropped;      // of 120 pictures (2 s)
    SkipFrames skip;
};

TEST(DecodeCatchUp, SteadyLatenessDecidesDropsAndSkipping) {
    const SteadyCase cases[] = {
        // A machine that keeps up: pictures leave the decoder ahead of the clock.
        {"keeps up, well ahead", -0.06, 0, SkipFrames::none},
        {"keeps up, just ahead", -0.001, 0, SkipFrames::none},
        {"exactly due", 0.0, 0, SkipFrames::none},
        // Late, but close enough to show: only the decoder is told to skip.
        {"slightly late", 0.02, 0, SkipFrames::nonReference},
        // Late beyond what is shown: dropped, but one in every quarter second still goes on.
        {"late", 0.1, 120 - 8, SkipFrames::bidirectional},
        {"far behind", 0.5, 120 - 8, SkipFrames::bidirectional},
        {"hopelessly behind", 1.5, 120 - 8, SkipFrames::nonKey},
        // Nothing to be late for (no sound, waiting for the first picture, a seek).
        {"no clock", NAN, 0, SkipFrames::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeCatchUp catchUp;
        const Played run = play(catchUp, 120, [&](int) { return c.lateness; });
        EXPECT_EQ(run.dropped, c.dropped);
        EXPECT_EQ(run.skip, c.skip);
        EXPECT_LE(run.longestGap, DecodeCatchUp::kLongestGapSeconds + kFrame / 2)
            << "a picture at least every quarter second";
    }
}

TEST(DecodeCatchUp, DropsAreSpreadEvenlyNotInOneBurst) {
    // Every other picture comes out too late (a decoder just short of the rate): the ones passed
    // on are never more than two frames apart.
    DecodeCatchUp catchUp;
    const Played run = play(catchUp, 240, [](int i) { return i % 2 ? 0.05 : -0.01; });
    EXPECT_EQ(run.dropped, 120);
    EXPECT_LE(run.longestGap, 2 * kFrame + 1e-9);
}

TEST(DecodeCatchUp, SkippingStepsUpOnlyAfterTheLastStepHadTimeToShow) {
    DecodeCatchUp catchUp;
    // Far behind from the first picture: non-reference pictures go at once, non-key ones only
    // once the first step has had kSettleSeconds of the stream to show its effect.
    const Played run = play(catchUp, 60, [](int) { return 1.5; });
    const int settle = int(std::lround(DecodeCatchUp::kSettleSeconds / kFrame));
    EXPECT_EQ(run.skips[0], SkipFrames::nonReference);
    EXPECT_EQ(run.skips[settle - 1], SkipFrames::nonReference);
    EXPECT_EQ(run.skips[settle + 1], SkipFrames::bidirectional);
    EXPECT_EQ(run.skips[2 * settle - 1], SkipFrames::bidirectional);
    EXPECT_EQ(run.skips[2 * settle + 1], SkipFrames::nonKey);
}

TEST(DecodeCatchUp, StepsBackOnlyAfterStayingAheadForAWhile) {
    DecodeCatchUp catchUp;
    play(catchUp, 60, [](int) { return 1.5; });
    ASSERT_EQ(catchUp.skip(), SkipFrames::nonKey);
    // The key frame skipped to comes out in time: from there on evenly again, at once.
    double start = 1.0;
    Played run = play(
        catchUp, 1, [](int) { return -0.1; }, start);
    EXPECT_EQ(run.skip, SkipFrames::bidirectional);
    const int calm = int(std::lround(DecodeCatchUp::kCalmSeconds / kFrame));
    // Ahead, but broken by one late picture before the calm time is over: no step back.
    start += kFrame;
    run = play(
        catchUp, calm, [&](int i) { return i == calm - 2 ? 0.001 : -0.1; }, start);
    EXPECT_EQ(run.skip, SkipFrames::bidirectional);
    // Ahead without a break: one step back per calm period.
    for (SkipFrames step : {SkipFrames::nonReference, SkipFrames::none}) {
        start += calm * kFrame;
        run = play(
            catchUp, calm + 2, [](int) { return -0.1; }, start);
        EXPECT_EQ(run.skip, step);
        start += 2 * kFrame;
    }
}

// The decoder keeps ahead but the view is handed its pictures late (drawing them is what cannot
// keep up): the decoder skips more so that fewer pictures reach the view, drops nothing itself,
// and does not step back while the view is still late.
TEST(DecodeCatchUp, PicturesShownLateMakeTheDecoderSkipToo) {
    DecodeCatchUp catchUp;
    Played run = play(
        catchUp, 120, [](int) { return -0.1; }, 0, 0.1);
    EXPECT_EQ(run.skip, SkipFrames::bidirectional);
    EXPECT_EQ(run.dropped, 0);
    // On time at the view again: back one step per calm period.
    const int calm = int(std::lround(DecodeCatchUp::kCalmSeconds / kFrame));
    run = play(
        catchUp, calm + 10, [](int) { return -0.1; }, 2.0, 0.0);
    EXPECT_EQ(run.skip, SkipFrames::nonReference);
}

TEST(DecodeCatchUp, ANewRunStartsWithEverythingDecoded) {
    for (bool byReset : {true, false}) {
        SCOPED_TRACE(byReset ? "reset" : "pictures going back");
        DecodeCatchUp catchUp;
        play(
            catchUp, 60, [](int) { return 1.0; }, 10.0);
        ASSERT_NE(catchUp.skip(), SkipFrames::none);
        if (byReset) catchUp.reset();
        // A seek back: the pre-roll has no clock; nothing is dropped, nothing skipped.
        const Played run = play(
            catchUp, 30, [](int) { return NAN; }, 2.0);
        EXPECT_EQ(run.skip, SkipFrames::none);
        EXPECT_EQ(run.dropped, 0);
    }
}

}  // namespace
}  // namespace zv
