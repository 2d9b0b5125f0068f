#include "engine/AudioClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace zv {
namespace {

// An output that hands on `buffer` seconds of audio per report, waking with some jitter, at a
// playback rate; reports start at media time `start`.
struct Output {
    double buffer = 1024.0 / 44100;
    double rate = 1;
    double jitter = 0.003;
    double start = 0;
    std::mt19937 random{7};
    // Feeds reports up to wall time `until`; returns the true media time at `until`.
    double run(AudioClock& clock, double from, double until) {
        std::uniform_real_distribution<double> noise(-jitter, jitter);
        for (double wall = from; wall <= until; wall += buffer) {
            // The position reported is that of the data just handed on: true at the ideal wake-up.
            clock.report(start + (wall - from) * rate, wall + noise(random));
        }
        return start + (until - from) * rate;
    }
};

TEST(AudioClock, ReadsBetweenReportsFollowTheAudioNotItsSteps) {
    struct Case {
        const char* name;
        double rate, jitter, tolerance;
    };
    const Case cases[] = {
        {"steady", 1, 0, 0.0005},
        {"jittery wake-ups", 1, 0.004, 0.003},
        {"double rate", 2, 0.002, 0.004},
        {"half rate", 0.5, 0.002, 0.002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioClock clock;
        Output out;
        out.rate = c.rate;
        out.jitter = c.jitter;
        out.run(clock, 100, 101);
        // Readings spread over one report interval after the last report: the raw clock would
        // stand still for all of them.
        const double lastWall = 100 + std::floor(1 / out.buffer) * out.buffer;
        for (double dt = 0.002; dt < out.buffer; dt += 0.004) {
            const double truth = (lastWall - 100 + dt) * c.rate;
            auto read = clock.now(lastWall + dt);
            ASSERT_TRUE(read);
            EXPECT_NEAR(*read, truth, c.tolerance) << "at +" << dt * 1e3 << " ms";
        }
    }
}

TEST(AudioClock, HoldsWhenTheAudioStopsAndFollowsJumpsAtOnce) {
    AudioClock clock;
    Output out;
    out.jitter = 0;
    out.run(clock, 0, 1);
    const double last = std::floor(1 / out.buffer) * out.buffer;
    // Audio stopped (pause, starved output): at most two intervals past the last report.
    const double held = *clock.now(last + 5);
    EXPECT_LE(held, last + 2 * out.buffer + 1e-9);
    EXPECT_DOUBLE_EQ(*clock.now(last + 10), held);

    // A seek while playing: the first report from the new place is the clock.
    clock.report(42.0, last + 0.01);
    EXPECT_DOUBLE_EQ(*clock.now(last + 0.02), 42.0);
    // Backwards too (a loop pass starting again).
    clock.report(0.5, last + 0.03);
    EXPECT_DOUBLE_EQ(*clock.now(last + 0.04), 0.5);

    // After a reset nothing is known until the next report, which is taken as it is.
    clock.reset();
    EXPECT_FALSE(clock.now(last + 0.05));
    clock.report(7.0, last + 0.06);
    EXPECT_DOUBLE_EQ(*clock.now(last + 0.07), 7.0);

    // After a long gap (a pause) the old line is not extended to the new reports.
    AudioClock paused;
    out.run(paused, 0, 1);
    paused.report(1.1, 9);  // resumed eight seconds later
    EXPECT_DOUBLE_EQ(*paused.now(9.01), 1.1);
}

// One audio thread reporting, another thread reading: readings never go backwards by more than
// the fit's smoothing while the audio plays steadily, and never tear (a value off the line).
TEST(AudioClock, ConcurrentReadsSeeWholeLines) {
    AudioClock clock;
    std::atomic<bool> done{false};
    std::atomic<double> wall{0};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            const double w = i * 0.001;
            clock.report(w, w);
            wall.store(w);
        }
        done = true;
    });
    double worst = 0;
    while (!done.load()) {
        const double w = wall.load();
        if (auto read = clock.now(w)) worst = std::max(worst, std::abs(*read - w));
    }
    writer.join();
    // The writer may have moved on by a few reports between the two loads above.
    EXPECT_LT(worst, 0.05);
}

}  // namespace
}  // namespace zv
