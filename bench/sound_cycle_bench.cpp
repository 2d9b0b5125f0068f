// How long the sound's real-time cycle takes while a film plays through the media source and the
// audio output, with or without CPU hogs on every core: the figure that decides whether sound
// breaks up on a loaded desktop. The bench's own thread runs the output's cycles at real-time
// pace, as the device's callback does (SDL's thread is no different in kind: an ordinary thread
// woken once per device buffer); a second thread takes the pictures as a view would. Every few
// seconds the film is sought, and now and then it goes to the background and back, so that the
// cycle meets every path it can take.
//
//   sound_cycle_bench FILM [seconds=20] [hogs=0] [fifo=0]
//
// fifo=1 runs the cycles at a real-time priority (SCHED_FIFO 10), as the sound servers and SDL
// ask for the device's thread where they may: hogs of ordinary priority then cannot preempt the
// cycle, and what is left of its worst time is its own, or what it waited for on threads that
// hogs do preempt (a lock one of them holds).
//
// Prints, over every cycle of 512 frames: the count, the median, the 99th and 99.9th
// percentiles, the worst, and how many took longer than 1 ms and 5 ms (wall time from entering
// the cycle to leaving it).
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioGraphPlayer.h"
#include "engine/source/MEPlayerItem.h"
#include "platform/dispatch/Clock.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class Quiet final : public zv::MEPlayerDelegate {
  public:
    void sourceOpened() override { opened = true; }
    void sourceFailed(zv::ErrorPtr) override { failed = true; }
    void sourceFinished(zv::MediaType, bool) override {}
    void sourceLoadingChanged(const zv::LoadingState&) override {}
    std::atomic<bool> opened{false}, failed{false};
};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILM [seconds] [hogs]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20;
    const int hogs = argc > 3 ? std::atoi(argv[3]) : 0;
    const bool fifo = argc > 4 && std::atoi(argv[4]) != 0;
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    auto options = std::make_shared<zv::OrvOptions>();
    options->isLoopPlay = true;
    auto delegate = std::make_shared<Quiet>();
    auto item = zv::MEPlayerItem::make(argv[1], options);
    item->setDelegate(delegate);
    zv::AudioGraphPlayer output;
    item->setOutputLatency(output.latencySeconds());
    output.setRenderSource(item);
    item->prepare();
    for (auto until = Clock::now() + 10s; !delegate->opened && !delegate->failed;) {
        if (Clock::now() > until) break;
        std::this_thread::sleep_for(5ms);
    }
    if (!delegate->opened) {
        std::fprintf(stderr, "the film did not open\n");
        return 1;
    }

    std::atomic<bool> stop{false};
    std::vector<std::thread> hogThreads;
    for (int i = 0; i < hogs; ++i) {
        hogThreads.emplace_back([&stop] {
            volatile uint64_t spin = 0;
            while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
        });
    }
    std::thread view([&] {
        while (!stop) {
            if (item->nextOutputFrameAt(zv::MediaType::video, zv::platform::mediaClockSeconds()))
                item->pictureShown();
            std::this_thread::sleep_for(16ms);
        }
    });

    constexpr uint32_t kFrames = 512;
    const auto& format = output.audioStreamBasicDescription();
    std::vector<float> out(kFrames * format.channelsPerFrame);
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(kFrames / format.sampleRate));
    std::vector<Clock::duration> cycles;
    cycles.reserve(size_t(seconds * format.sampleRate / kFrames) + 16);
    bool realTime = false;
    if (fifo) {
        sched_param param{};
        param.sched_priority = 10;
        realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }
    const auto start = Clock::now();
    auto deadline = start;
    auto nextSeek = start + 3s;
    int seeks = 0;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        const auto before = Clock::now();
        output.graph().renderCycle(out.data(), kFrames);
        cycles.push_back(Clock::now() - before);
        if (before > nextSeek) {
            // Somewhere in the first half; every third seek plays on in the background.
            item->seek(double((seeks * 7) % 10) / 10 * item->duration() / 2, nullptr);
            output.flush();
            item->setBackground(seeks % 3 == 2);
            ++seeks;
            nextSeek = before + 3s;
        }
        deadline += period;
        std::this_thread::sleep_until(deadline);
    }
    stop = true;
    view.join();
    for (auto& t : hogThreads) t.join();
    output.setRenderSource({});
    item->shutdown();

    std::sort(cycles.begin(), cycles.end());
    auto at = [&](double q) { return micros(cycles[size_t(q * double(cycles.size() - 1))]); };
    const auto over = [&](Clock::duration limit) {
        return cycles.end() - std::upper_bound(cycles.begin(), cycles.end(), limit);
    };
    std::printf(
        "cycles %zu  hogs %d  fifo %d  seeks %d  median %.1f us  p99 %.1f us  p99.9 %.1f us  worst "
        "%.1f us"
        "  >1ms %td  >5ms %td\n",
        cycles.size(), hogs, int(realTime), seeks, at(0.5), at(0.99), at(0.999),
        micros(cycles.back()), over(1ms), over(5ms));
    return 0;
}
