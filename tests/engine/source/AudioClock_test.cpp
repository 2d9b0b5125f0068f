#include "engine/source/AudioClock.h"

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
    // The device buffer filled in this many slices, each reported (microseconds apart).
    int slices = 1;
    std::mt19937 random{7};
    // Feeds reports up to wall time `until`; returns the true media time at `until`.
    double run(AudioClock& clock, double from, double until) {
        std::uniform_real_distribution<double> noise(-jitter, jitter);
        for (double wall = from; wall <= until; wall += buffer) {
            // The position reported is that of the data just handed on: true at the ideal wake-up.
            const double woke = wall + noise(random);
            for (int k = slices - 1; k >= 0; --k)
                clock.report(start + (wall - from - k * buffer / slices) * rate,
                             woke + (slices - 1 - k) * 1e-5);
        }
        return start + (until - from) * rate;
    }
};

TEST(AudioClock, ReadsBetweenReportsFollowTheAudioNotItsSteps) {
    struct Case {
        const char* name;
        double rate, jitter, tolerance;
        double buffer = 1024.0 / 44100;
        int slices = 1;
    };
    const Case cases[] = {
        {"steady", 1, 0, 0.0005},
        {"jittery wake-ups", 1, 0.004, 0.003},
        {"double rate", 2, 0.002, 0.004},
        {"half rate", 0.5, 0.002, 0.002},
        {"device buffer of four slices", 1, 0.002, 0.003, 4096.0 / 44100, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioClock clock;
        Output out;
        out.rate = c.rate;
        out.jitter = c.jitter;
        out.buffer = c.buffer;
        out.slices = c.slices;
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

// A clock fed one second of reports by an output without jitter; `last` is the newest report.
struct FedClock {
    FedClock() {
        out.jitter = 0;
        out.run(clock, 0, 1);
        last = std::floor(1 / out.buffer) * out.buffer;
    }
    AudioClock clock;
    Output out;
    double last = 0;
};

TEST(AudioClock, HoldsWhenTheAudioStopsAndFollowsJumpsAtOnce) {
    FedClock fed;
    auto& [clock, out, last] = fed;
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

// A look ahead (the picture for a refresh two refreshes away) asks about a time past the hold
// while the next report is not even due: it gets the clock as it will be, not the hold. The hold
// itself is about the present.
TEST(AudioClock, ReadsAheadOfThePresentAreNotHeld) {
    FedClock fed;
    auto& [clock, out, last] = fed;
    struct Case {
        const char* name;
        double present, wall, expected;
    };
    const double hold = last + 2 * out.buffer;
    const Case cases[] = {
        {"just after a report, 50 ms ahead", last + 0.005, last + 0.055, last + 0.055},
        {"at the present, as now()", last + 0.005, last + 0.005, last + 0.005},
        {"the past, as now()", last + 0.005, last - 0.1, last - 0.1},
        {"audio stopped: the hold, then only the look ahead", last + 5, last + 5.03, hold + 0.03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(*clock.at(c.wall, c.present), c.expected, 1e-6);
    }
    // now() is still held at a time past the hold.
    EXPECT_NEAR(*clock.now(last + 0.055), hold, 1e-6);
    EXPECT_FALSE(AudioClock{}.at(1, 0));
}

// One audio thread reporting, another thread reading: a reading is always one whole published
// line. Reports on a perfect line make every whole line read far ahead give the last report plus
// two intervals, so readings only ever grow; a line torn between two reports would not.
TEST(AudioClock, ConcurrentReadsSeeWholeLines) {
    constexpr double kStep = 0.005;  // apart enough not to count as one burst
    AudioClock clock;
    std::atomic<bool> done{false};
    std::atomic<double> newest{0};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            clock.report(i * kStep, i * kStep);
            newest.store(i * kStep);
            if (i % 64 == 0) std::this_thread::yield();  // let the reader in on a loaded machine
        }
        done = true;
    });
    double previous = 0;
    int readings = 0, backwards = 0, beyond = 0;
    while (!done.load()) {
        auto read = clock.now(1e9);
        // `newest` is stored after the report, so it may be one report behind the clock.
        const double limit = newest.load() + 3 * kStep + 1e-9;
        if (!read) continue;
        ++readings;
        if (*read < previous - 1e-9) ++backwards;
        if (*read > limit) ++beyond;
        previous = *read;
    }
    writer.join();
    RecordProperty("readings", readings);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(beyond, 0);
}

}  // namespace
}  // namespace zv
