#pragma once
// The audio clock between two reports of the audio output. The output reports the position of
// the data it has just handed on once per device buffer (about 23 ms at 44.1 kHz), so the raw
// clock moves in steps of that size; a picture due test against it releases frames on an
// irregular beat of refreshes. This clock fits a line through the recent reports (position over
// wall time: it learns the playback rate and smooths the jitter of the audio thread's wake-ups)
// and reads it at the present moment.
//
// An output whose device buffer is larger than the graph's slice reports several times in one
// wake-up; those reports count as one, the last.
//
// It never runs on without the audio: a read goes at most two report intervals past the last
// report, so a paused, starved or stopped output holds the clock. A report off the line by more
// than a jump (seek, loop, rate change) or after a long gap starts a new line from it; until a
// line has enough reports the clock reads the last report as it is.
//
// Threads: report() belongs to the real-time audio thread and never allocates, locks or waits;
// a second writer (never expected) finds the first one's flag set and its report is dropped.
// now() and reset() may be called from any thread: the line is published through a sequence
// counter, so readers never block the writer.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace zv {

class AudioClock {
  public:
    // A report this far from where the line says the clock is, is a jump. Seeks and loop passes
    // reset the clock themselves; this only has to be larger than one device buffer.
    static constexpr double kJumpSeconds = 0.25;
    // Reports closer together than this are one device buffer filled in several slices: only
    // the last of them marks where the output stands.
    static constexpr double kBurstSeconds = 0.002;
    // Reports further apart than this belong to different runs (pause, stall).
    static constexpr double kGapSeconds = 0.25;
    // Reports needed before the clock moves between reports.
    static constexpr int kMinimumReports = 4;

    // mediaSeconds: the position reported; wallSeconds: when (a steady clock).
    void report(double mediaSeconds, double wallSeconds);
    // The clock at wallSeconds; nothing until the first report after construction or reset().
    std::optional<double> now(double wallSeconds) const;
    // What the clock will read at wallSeconds, asked at presentSeconds: a time later than the
    // present goes on from now() at the line's rate. The hold (two intervals past the last
    // report) is about the present: the next report, due before the time asked about, is not
    // late yet, and a look ahead to a refresh two intervals away must not find the clock
    // stopped short of it.
    std::optional<double> at(double wallSeconds, double presentSeconds) const;
    // Forget the line (a seek): the next report starts afresh.
    void reset();

  private:
    static constexpr int kWindow = 16;
    struct Point {
        double wall, media;
    };
    void publish(double base, double stamp, double rate, double horizon);
    struct Line {
        double base, stamp, rate, horizon;
    };
    // The published line, read whole; nothing while there is none.
    std::optional<Line> line() const;

    // Writer side: a report under way (test-and-set; a writer that finds it set drops its
    // report). The fields below it belong to whoever holds it.
    std::atomic_flag writing_;
    std::array<Point, kWindow> points_{};
    int count_ = 0;
    int next_ = 0;
    double lastWall_ = 0;

    // Published line: media = base_ + rate_ * (wall - stamp_), wall capped at horizon_.
    std::atomic<uint64_t> sequence_{0};
    std::atomic<bool> valid_{false};
    std::atomic<bool> resetRequested_{false};
    std::atomic<double> base_{0}, stamp_{0}, rate_{0}, horizon_{0};
};

}  // namespace zv
