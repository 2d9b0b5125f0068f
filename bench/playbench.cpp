// zv-playbench: plays a file through the media source with two simulated outputs and prints one
// JSON object of figures.
//   audio: pulls frames in 512-frame slices at the output rate's real-time pace (or R times
//          faster with --rate R), reporting the clock after each slice as the audio output does;
//   display: asks for the due video frame 60 times a second.
// --untimed pulls both as fast as the engine delivers. --seek-storm N seeks to N random positions
// during playback. --seconds N stops after N seconds.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/AudioFrame.h"
#include "engine/model/MeOptions.h"
#include "engine/model/OrvOptions.h"
#include "engine/pipeline/FFPlayerItemTrack.h"
#include "engine/source/MEPlayerItem.h"
#include "platform/dispatch/Clock.h"

using namespace zv;

namespace {

// Filled by main's argument loop. A value option given last on the command line gets an empty
// string, which atof and atoi read as 0; for seconds and seekStorm that means no time limit and no
// seeks.
struct Args {
    std::string file;
    bool untimed = false;
    double seconds = 0;  // 0: until the end
    int seekStorm = 0;
    // Divides the audio slice period only, while the display loop stays at 60 refreshes a second.
    // At 48000 Hz a slice of 512 falls due every 10.67 ms at rate 1, every 5.33 ms at rate 2.
    double rate = 1.0;
    bool json = false;
};

// Waits for the source's reports.
class Delegate : public MEPlayerDelegate {
  public:
    void sourceOpened() override {
        set([&] { opened = true; });
    }
    void sourceFailed(ErrorPtr e) override {
        set([&] {
            // The error may come as null, so a fixed text stands in; main prints it when opening
            // fails.
            failed = true;
            error = e ? e->description() : "no playable stream";
        });
    }
    void sourceFinished(MediaType, bool allSatisfy) override {
        // A finish without allSatisfy is ignored, so one stream ending early does not stop the
        // measurement of the other.
        if (allSatisfy) set([&] { finished = true; });
    }
    void sourceLoadingChanged(const LoadingState&) override {}

    // Runs f under the mutex, so a flag cannot change between a waiter's check of its condition
    // and its going to sleep, which would lose the wake-up. The notify comes after the unlock so
    // the woken thread need not block on the mutex again.
    template <class F>
    void set(F f) {
        {
            std::lock_guard lock(mutex);
            f();
        }
        cv.notify_all();
    }
    // Guards the flags and the error text below. Public because main locks it directly, both to
    // wait for the opening and to poll for the end.
    std::mutex mutex;
    std::condition_variable cv;
    bool opened = false, failed = false, finished = false;
    std::string error;
};

// Takes its own copy to sort and rounds the rank down, without interpolating: 20 values at p =
// 0.95 give 0.95 * 19 = 18.05, so index 18, the second largest. No samples give 0, so a printed
// latency of 0 has to be read together with its count.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(std::clamp(p * double(v.size() - 1), 0.0, double(v.size() - 1)));
    return v[i];
}

// The pacing code below turns these seconds straight into steady_clock time points for
// sleep_until, so they must count from that clock's epoch.
double nowSeconds() { return platform::mediaClockSeconds(); }

}  // namespace

int main(int argc, char** argv) {
    Args args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i itself, so the loop does not see the value again as a file name or an option.
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--untimed")
            args.untimed = true;
        else if (a == "--seconds")
            args.seconds = std::atof(next().c_str());
        else if (a == "--seek-storm")
            args.seekStorm = std::atoi(next().c_str());
        else if (a == "--rate")
            args.rate = std::atof(next().c_str());
        else if (a == "--json")
            args.json = true;
        else if (!a.empty() && a[0] != '-')
            args.file = a;
        else {
            std::fprintf(stderr,
                         "usage: zv-playbench [--untimed] [--seconds N] [--seek-storm N] [--rate "
                         "R] [--json] FILE\n");
            return 2;
        }
    }
    if (args.file.empty()) {
        std::fprintf(stderr, "zv-playbench: no file\n");
        return 2;
    }

    auto options = std::make_shared<MeOptions>();
    auto delegate = std::make_shared<Delegate>();
    auto item = MEPlayerItem::make(args.file, options);
    item->setDelegate(delegate);
    // Taken before prepare, so the first-frame time, the --seconds limit and the overall fps
    // include opening the file.
    const double wallStart = nowSeconds();
    item->prepare();
    {
        std::unique_lock lock(delegate->mutex);
        // The predicate also covers a report that arrived before this wait began.
        delegate->cv.wait(lock, [&] { return delegate->opened || delegate->failed; });
        if (delegate->failed) {
            std::fprintf(stderr, "zv-playbench: %s\n", delegate->error.c_str());
            item->shutdown();
            return 1;
        }
    }

    const int sampleRate = OrvOptions::outputSampleRate.load();
    constexpr int kSlice = 512;
    std::atomic<bool> stop{false};

    // Audio output: sample-exact copy across frames into a slice, clock = end of what was handed
    // on.
    std::thread audio([&] {
        if (!item->audioTrack()) return;
        // Planar stereo: the first channel fills elements 0 to 511, the second 512 to 1023.
        std::vector<float> slice(kSlice * 2);
        // The frame and its offset outlive a slice, so a frame longer than the room left continues
        // in the next one: 1024 samples fill two slices, with offset 512 in between.
        std::shared_ptr<MEFrame> current;
        int offset = 0;
        const double slicePeriod = double(kSlice) / sampleRate / args.rate;
        double next = nowSeconds();
        const int framesPerSlice = kSlice;
        while (!stop) {
            int filled = 0;
            // Stays NaN when the slice gets no frame; the source's clock is then not reported,
            // rather than moved to a made-up time.
            double clock = NAN;
            while (filled < framesPerSlice) {
                if (!current) {
                    current = item->nextOutputFrame(MediaType::audio);
                    offset = 0;
                    if (!current) break;
                }
                auto* af = static_cast<AudioFrame*>(current.get());
                // The smaller of the room left in the slice and the samples left in the frame. An
                // empty frame gives 0 and is dropped below, so the loop goes on to the next one.
                const int n = std::min(framesPerSlice - filled, af->numberOfSamples() - offset);
                for (size_t ch = 0; ch < 2 && ch < af->dataWrap().data().size(); ++ch)
                    if (auto* p = af->dataWrap().data()[ch])
                        std::memcpy(&slice[ch * kSlice + size_t(filled)],
                                    reinterpret_cast<float*>(p) + offset,
                                    size_t(std::max(n, 0)) * sizeof(float));
                filled += std::max(n, 0);
                offset += std::max(n, 0);
                const Timebase tb = af->timebase();
                // The frame's start plus the part already consumed: a frame at 2.0 s with 512
                // samples taken at 48000 Hz gives 2.0107 s.
                clock = tb.seconds(af->position()) + double(offset) / sampleRate;
                // Must follow the clock computation, since af points into the frame that current
                // keeps alive.
                if (offset >= af->numberOfSamples()) current.reset();
            }
            if (!std::isnan(clock)) item->setAudioTime(MediaTime::fromSeconds(clock));
            if (args.untimed) {
                if (filled == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            // The deadline moves by a fixed period instead of being set from the current time, so
            // late wake-ups do not add up; after a stall, slices run back to back until the pace
            // is caught up.
            next += slicePeriod;
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(next))));
        }
    });

    // Display: 60 refreshes a second on this thread.
    std::vector<double> avOffsets;
    std::vector<double> seekLatencies;
    int framesShown = 0, framesSkipped = 0;
    double firstFrameMs = -1;
    // NaN means there is no previous frame to measure a gap from: at the start and right after a
    // seek.
    double lastShown = NAN;
    const double frameDuration = 1.0 / 30;  // refined from the stream below
    double frameDur = frameDuration;
    if (auto v = item->videoTrack()) frameDur = v->fps() > 0 ? 1.0 / v->fps() : frameDuration;
    // The fixed seed repeats the same seek sequence from run to run for a given duration, which
    // keeps the figures comparable.
    std::mt19937 rng(42);
    const double duration = std::max(item->duration(), 1.0);
    // Targets stop a second short of the end, so there is still something to show after the seek:
    // a 10 s file gives 0 to 9 s, one of 1 s or less gives 0 to 0.5 s.
    std::uniform_real_distribution<double> seekTarget(0.0, std::max(duration - 1.0, 0.5));
    int seeksDone = 0;
    // A NaN pendingSeekAt means no seek is in flight; otherwise it holds the time the seek was
    // issued.
    double pendingSeekAt = NAN, pendingSeekTarget = NAN;
    const double seekEvery = args.seekStorm > 0 ? 0.5 : 0;
    double nextSeekAt = wallStart + 1.0;
    double nextRefresh = nowSeconds();
    for (;;) {
        const double now = nowSeconds();
        if (args.seconds > 0 && now - wallStart >= args.seconds) break;
        {
            std::lock_guard lock(delegate->mutex);
            if (delegate->finished || delegate->failed) break;
        }
        // One seek at a time: the next waits until a frame has answered the last one and half a
        // second has passed since it was issued. The run may therefore end with fewer than N
        // seeks.
        if (args.seekStorm > 0 && seeksDone < args.seekStorm && std::isnan(pendingSeekAt) &&
            now >= nextSeekAt) {
            pendingSeekTarget = seekTarget(rng);
            pendingSeekAt = nowSeconds();
            item->seek(pendingSeekTarget, nullptr);
            ++seeksDone;
            nextSeekAt = now + seekEvery;
            lastShown = NAN;
        }
        // Untimed, every decoded frame is taken at once: the figure is the engine's throughput.
        auto f = args.untimed ? (item->videoTrack() ? item->videoTrack()->nextFrame() : nullptr)
                              : item->nextOutputFrame(MediaType::video);
        if (f) {
            const double t = f->seconds();
            const double shownAt = nowSeconds();
            if (firstFrameMs < 0) firstFrameMs = (shownAt - wallStart) * 1000;
            ++framesShown;
            // One frame of tolerance, because the frame covering the target may start before it:
            // at 30 fps a seek to 5.0 s accepts frames from 4.967 s. Earlier frames count as shown
            // but yield neither offsets nor skips.
            if (!std::isnan(pendingSeekAt) && t >= pendingSeekTarget - frameDur) {
                seekLatencies.push_back((shownAt - pendingSeekAt) * 1000);
                pendingSeekAt = NAN;
            } else if (std::isnan(pendingSeekAt)) {
                if (item->audioTrack() && !args.untimed)
                    avOffsets.push_back((t - item->currentPlaybackTime()) * 1000);
                // The margin of half a frame absorbs uneven timestamps. At 30 fps a gap of 0.1 s
                // is 3 frame durations, so 2 frames were skipped.
                if (!std::isnan(lastShown) && t - lastShown > frameDur * 1.5)
                    framesSkipped += int(std::lround((t - lastShown) / frameDur)) - 1;
            }
            lastShown = t;
        }
        // With audio alone and no pacing there is nothing to show; this thread only checks for the
        // end.
        if (!item->videoTrack() && item->audioTrack() && args.untimed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (args.untimed) {
            // Waiting a moment when nothing was ready keeps this thread off the decoders' cores.
            if (!f) std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        nextRefresh += 1.0 / 60;
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(nextRefresh))));
    }
    // The audio thread uses item and leaves its loop only on this flag, so it has to be set before
    // the join, and the join has to come before the shutdown.
    stop = true;
    audio.join();
    const double wall = nowSeconds() - wallStart;
    // Which decoder the video stream ended up with, read while the track is still there.
    std::string videoDecoder = "none";
    std::string videoDecoderReason;
    // The cast gives null when there is no video track or it is of another class, and "none" then
    // stays.
    if (auto* video = dynamic_cast<FFPlayerItemTrack*>(item->videoTrack().get())) {
        const auto report = video->decoderReport();
        videoDecoder = report.hardware ? "hardware" : "software";
        videoDecoderReason = report.reason;
    }
    item->shutdown();
    item.reset();

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // User plus system time of the whole process, so the decoders' threads count too and the
    // figure can exceed the wall time.
    const double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    double meanOffset = 0, maxOffset = 0;
    std::vector<double> absOffsets;
    for (double o : avOffsets) {
        // The mean keeps the sign, positive when the picture is ahead of the clock, while the
        // maximum and percentile use magnitudes: offsets of -10 and +10 ms give mean 0 and maximum
        // 10.
        meanOffset += o;
        maxOffset = std::max(maxOffset, std::abs(o));
        absOffsets.push_back(std::abs(o));
    }
    if (!avOffsets.empty()) meanOffset /= double(avOffsets.size());
    const std::string reasonField =
        videoDecoder == "software" ? ", \"video_decoder_reason\": \"" + videoDecoderReason + "\""
                                   : std::string();
    std::printf(
        "{\"file\": \"%s\", \"mode\": \"%s\", \"first_frame_ms\": %.1f, \"frames_shown\": %d, "
        "\"frames_skipped\": %d, "
        "\"fps\": %.1f, \"av_offset_ms\": {\"mean\": %.2f, \"p95\": %.2f, \"max\": %.2f}, "
        "\"seek_latency_ms\": {\"count\": %zu, \"median\": %.1f, \"p95\": %.1f}, "
        "\"cpu_s\": %.3f, \"wall_s\": %.3f, \"max_rss_mb\": %.1f, \"video_decoder\": \"%s\"%s}\n",
        args.file.c_str(), args.untimed ? "untimed" : "realtime", firstFrameMs, framesShown,
        framesSkipped, wall > 0 ? framesShown / wall : 0.0, meanOffset,
        percentile(absOffsets, 0.95), maxOffset, seekLatencies.size(),
        percentile(seekLatencies, 0.5), percentile(seekLatencies, 0.95), cpu, wall,
        double(ru.ru_maxrss) / 1024.0, videoDecoder.c_str(), reasonField.c_str());
    return 0;
}
