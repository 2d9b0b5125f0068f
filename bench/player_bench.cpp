// zv_player_bench --player=engine|system [--seconds N] [--seeks N] [--gap MS] FILE (under
// xvfb-run): plays FILE through one player, its picture in a visible 960x540 view, its sound to the
// audio device (SDL's for our engine, GStreamer's default sink for the other), and prints one JSON
// line:
//   cpu_percent      user+system CPU over the real-time play, in percent of one core
//   frames_shown     pictures the view put on screen meanwhile
//   seek_*_ms        accurate seeks while playing (median, p90 and p95 of N, each after playing
//                    on for --gap ms, 300 unless said): request to completion, and request to
//                    the first picture shown after the completion
//   peak_rss_mb      the process's peak resident set
// One player per process, so the peak RSS is that player's. bench/players_side_by_side.sh runs
// both players on the same clip.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/model/MeOptions.h"
#include "platform/desktop/QtMainQueueBridge.h"
#include "platform/dispatch/MainQueue.h"
#include "player/OrvMEPlayer.h"
#include "sysplayer/OrvAVPlayer.h"
#include "video/MetalPlayView.h"

namespace {

class Delegate : public zv::MediaPlayerDelegate {
  public:
    void playerPrepared(zv::MediaPlayerProtocol&) override { prepared = true; }
    void playerStateChanged(zv::MediaPlayerProtocol&) override {}
    void playerBufferingChanged(zv::MediaPlayerProtocol&, int) override {}
    void playerLooped(zv::MediaPlayerProtocol&, int) override {}
    void playerFinished(zv::MediaPlayerProtocol&, zv::ErrorPtr e) override {
        finished = true;
        error = e;
    }
    bool prepared = false, finished = false;
    zv::ErrorPtr error;
};

// Runs the event loop until `done` or `limitMs`. It sleeps between events, as the viewer's own
// loop does: a main thread polling flat out would take a whole core from the player's decode and
// read threads, which on a two-core machine is most of what a seek has to work with. The timer
// only bounds the time between two looks at `done`.
bool pumpUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer look;
    look.start(1);
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    std::string player = "engine", file;
    int seconds = 20, seeks = 20, gapMs = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--player=", 9) == 0) {
            player = argv[i] + 9;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--seeks") == 0 && i + 1 < argc) {
            seeks = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--gap") == 0 && i + 1 < argc) {
            gapMs = std::max(0, std::atoi(argv[++i]));
        } else {
            file = argv[i];
        }
    }
    if (file.empty() || (player != "engine" && player != "system")) {
        std::fprintf(stderr,
                     "usage: zv_player_bench --player=engine|system [--seconds N] "
                     "[--seeks N] [--gap MS] FILE\n");
        return 2;
    }
    QApplication app(argc, argv);
    zv::platform::MainQueue::setMainThread();
    zv::platform::MainQueue::installBridge(std::make_shared<zv::platform::QtMainQueueBridge>());

    auto options = std::make_shared<zv::MeOptions>();
    options->isAccurateSeek = true;
    std::shared_ptr<zv::MediaPlayerProtocol> p =
        player == "system"
            ? std::shared_ptr<zv::MediaPlayerProtocol>(zv::OrvAVPlayer::make(file, options))
            : zv::OrvMEPlayer::make(file, options);
    auto delegate = std::make_shared<Delegate>();
    p->setDelegate(delegate);
    auto* view = dynamic_cast<zv::MetalPlayView*>(p->view());
    p->view()->resize(960, 540);
    p->view()->show();

    p->prepare();
    if (!pumpUntil([&] { return delegate->prepared || delegate->finished; }, 20000) ||
        !delegate->prepared) {
        std::fprintf(stderr, "not prepared: %s\n",
                     delegate->error ? delegate->error->description().c_str() : "timeout");
        return 1;
    }
    pumpUntil([&] { return p->loadState() == zv::MediaLoadState::playable; }, 10000);

    // Real-time play.
    const int64_t shownBefore = view ? view->framesShown() : 0;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    p->play();
    pumpUntil([&] { return delegate->finished; }, seconds * 1000);
    const double playWall = double(wall.elapsed()) / 1000.0;
    const double cpuPercent = (cpuSeconds() - cpuBefore) / playWall * 100.0;
    const int64_t shown = view ? view->framesShown() - shownBefore : 0;

    // Accurate seeks while playing, at fixed pseudo-random places: request to completion (the
    // contract's report) and request to the first picture the view shows after it.
    std::mt19937 random(20);
    std::uniform_real_distribution<double> where(0.5, std::max(1.0, p->duration() - 2.0));
    std::vector<double> completions, pictures;
    if (delegate->finished) {
        p->seek(0, nullptr);
        pumpUntil([&] { return p->playbackState() != zv::MediaPlaybackState::seeking; }, 5000);
    }
    p->play();
    // The first picture after a completion is timed as the view presents it, not when the loop
    // next looks.
    std::optional<double> pictureMs;
    QElapsedTimer clock;
    bool completed = false;
    if (view)
        QObject::connect(view, &zv::MetalPlayView::picturePresented, view, [&](double, double) {
            if (completed && !pictureMs) pictureMs = double(clock.nsecsElapsed()) / 1e6;
        });
    for (int i = 0; i < seeks; ++i) {
        std::optional<bool> done;
        double completedMs = 0;
        completed = false;
        pictureMs.reset();
        clock.start();
        p->seek(where(random), [&](bool finished) {
            done = finished;
            completedMs = double(clock.nsecsElapsed()) / 1e6;
            completed = true;
        });
        if (!pumpUntil([&] { return done.has_value(); }, 10000)) break;
        completions.push_back(completedMs);
        if (view && pumpUntil([&] { return pictureMs.has_value(); }, 5000))
            pictures.push_back(*pictureMs);
        pumpUntil([] { return false; }, gapMs);  // play on a little before the next seek
    }
    p->shutdown();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "{\"player\": \"%s\", \"play_s\": %.1f, \"cpu_percent\": %.1f, \"frames_shown\": %lld, "
        "\"seeks\": %zu, \"seek_completion_ms_median\": %.1f, \"seek_to_picture_ms_median\": "
        "%.1f, \"seek_to_picture_ms_p90\": %.1f, \"seek_completion_ms_p95\": %.1f, "
        "\"seek_to_picture_ms_p95\": %.1f, \"peak_rss_mb\": %.1f}\n",
        player == "system" ? "OrvAVPlayer (GStreamer)" : "OrvMEPlayer (engine)", playWall,
        cpuPercent, static_cast<long long>(shown), completions.size(), percentile(completions, 0.5),
        percentile(pictures, 0.5), percentile(pictures, 0.9), percentile(completions, 0.95),
        percentile(pictures, 0.95), double(usage.ru_maxrss) / 1024.0);
    p.reset();
    pumpUntil([] { return false; }, 50);
    zv::platform::MainQueue::installBridge(nullptr);
    return 0;
}
