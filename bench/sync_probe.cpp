// sync_probe [CLIP]: plays the flash-and-beep clip (scripts/gen-test-media.sh makes
// sync_flash_beep.mp4) through OrvMEPlayer with SDL's disk audio driver and the real GL view, and
// prints how far each flash's picture is from its beep's sound, in wall-clock time:
//   picture: the moment the frame holding the white flash has reached the window (swapped);
//   sound:   the moment the disk "device" receives the buffer holding the beep's first sample,
//            plus that sample's place in the buffer at the device rate.
// Run under Xvfb: xvfb-run -a build/bench/zv_sync_probe build/media/sync_flash_beep.mp4
// Positive offsets mean the picture comes after the sound.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioGraphPlayer.h"
#include "platform/desktop/QtMainQueueBridge.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ThreadName.h"
#include "player/OrvMEPlayer.h"
#include "video/MetalPlayView.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Beeps measured after the first one (start-up is not what this measures).
constexpr int kBeeps = 20;
// The clip's beep is a sine of amplitude 1/8; well above AAC's pre-echo, well below the beep.
constexpr float kOnsetLevel = 0.03f;
// Silence needed before an onset counts: half the gap between beeps.
constexpr double kQuietBeforeOnsetSeconds = 0.5;

struct Write {
    double time;
    int64_t size;
};

class Delegate : public zv::MediaPlayerDelegate {
  public:
    void playerPrepared(zv::MediaPlayerProtocol& p) override { p.play(); }
    void playerStateChanged(zv::MediaPlayerProtocol&) override {}
    void playerBufferingChanged(zv::MediaPlayerProtocol&, int) override {}
    void playerLooped(zv::MediaPlayerProtocol&, int) override {}
    void playerFinished(zv::MediaPlayerProtocol&, zv::ErrorPtr error) override {
        failed = bool(error);
        QApplication::quit();
    }
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    const char* media = std::getenv("ZV_TEST_MEDIA");
    std::string clip =
        argc > 1 ? argv[1] : std::string(media ? media : "build/media") + "/sync_flash_beep.mp4";
    char rawTemplate[] = "/tmp/zv-sync-XXXXXX";
    const int fd = mkstemp(rawTemplate);
    if (fd < 0) return 1;
    close(fd);  // SDL opens the file by name
    const std::string raw = rawTemplate;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);

    QApplication app(argc, argv);
    zv::platform::MainQueue::setMainThread();
    zv::platform::MainQueue::installBridge(std::make_shared<zv::platform::QtMainQueueBridge>());

    auto options = std::make_shared<zv::OrvOptions>();
    auto player = zv::OrvMEPlayer::make(clip, options);
    auto delegate = std::make_shared<Delegate>();
    player->setDelegate(delegate);
    QWidget window;
    window.resize(320, 240);
    player->view()->setParent(&window);
    player->view()->setGeometry(window.rect());
    window.show();

    // The disk device's writes, watched from a thread of its own.
    std::atomic<bool> stop{false};
    std::mutex writesMutex;  // guards writes
    std::vector<Write> writes;
    std::thread watcher([&] {
        zv::platform::setCurrentThreadName("zv-sync-watch");
        int64_t last = 0;
        while (!stop.load()) {
            struct stat st {};
            if (stat(raw.c_str(), &st) == 0 && st.st_size != last) {
                last = st.st_size;
                std::lock_guard lock(writesMutex);
                writes.push_back({seconds(Clock::now()), last});
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    // Flash frames: the first swap showing a white picture after a dark one.
    std::vector<double> flashes;
    auto* view = player->videoOutput();
    const zv::BufferProtocol* lastPicture = nullptr;
    bool lastWhite = false;
    QObject::connect(view, &zv::MetalPlayView::pictureOnScreen, [&] {
        const double now = seconds(Clock::now());
        const auto& picture = view->pixelBuffer();
        if (!picture || picture.get() == lastPicture) return;
        lastPicture = picture.get();
        auto image = picture->makeImage();
        if (!image) return;
        const size_t centre =
            size_t(image->height / 2) * size_t(image->bytesPerRow) + size_t(image->width / 2) * 3;
        const bool white = image->rgb[centre] > 200;
        if (white && !lastWhite) flashes.push_back(now);
        lastWhite = white;
    });

    player->prepare();
    QApplication::exec();
    stop = true;
    watcher.join();
    const double latency = player->audioOutput().latencySeconds();
    player.reset();

    // Beep onsets in the written sound.
    const int rate = zv::OrvOptions::outputSampleRate.load();
    const int channels = zv::OrvOptions::outputChannelCount.load();
    std::vector<float> samples;
    {
        std::ifstream in(raw, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        samples.resize(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    }
    std::remove(raw.c_str());
    std::vector<double> beeps;
    const int64_t frames = int64_t(samples.size()) / channels;
    int64_t quiet = 0;
    const int64_t quietNeeded = int64_t(kQuietBeforeOnsetSeconds * rate);
    for (int64_t i = 0; i < frames; ++i) {
        if (std::fabs(samples[size_t(i * channels)]) < kOnsetLevel) {
            ++quiet;
            continue;
        }
        if (quiet >= quietNeeded || (beeps.empty() && quiet == i)) {
            // The write that first held this frame, and the frame's place in that buffer.
            const int64_t byte = (i + 1) * channels * int64_t(sizeof(float));
            auto it = std::find_if(writes.begin(), writes.end(),
                                   [&](const Write& w) { return w.size >= byte; });
            if (it == writes.end()) break;
            const int64_t startByte = it == writes.begin() ? 0 : std::prev(it)->size;
            const double intoBuffer =
                double(i - startByte / (channels * int64_t(sizeof(float)))) / rate;
            beeps.push_back(it->time + intoBuffer);
        }
        quiet = 0;
    }

    // Pair each beep after the first with the nearest flash.
    std::vector<double> offsets;
    for (size_t b = 1; b < beeps.size() && offsets.size() < size_t(kBeeps); ++b) {
        auto nearest = std::min_element(flashes.begin(), flashes.end(), [&](double x, double y) {
            return std::fabs(x - beeps[b]) < std::fabs(y - beeps[b]);
        });
        if (nearest != flashes.end() && std::fabs(*nearest - beeps[b]) < 0.5)
            offsets.push_back((*nearest - beeps[b]) * 1000.0);
    }
    std::printf("sync_probe: %zu beeps, %zu flashes, %zu pairs%s\n", beeps.size(), flashes.size(),
                offsets.size(), delegate->failed ? " (playback failed)" : "");
    if (offsets.empty()) return 1;
    double mean = 0;
    for (double o : offsets) mean += o;
    mean /= double(offsets.size());
    std::vector<double> magnitudes;
    for (double o : offsets) magnitudes.push_back(std::fabs(o));
    std::sort(magnitudes.begin(), magnitudes.end());
    const double p95 = magnitudes[std::min(magnitudes.size() - 1,
                                           size_t(std::ceil(0.95 * magnitudes.size())) - 1)];
    std::printf(
        "picture - sound offset over %zu beeps: mean %+.1f ms, p95 |offset| %.1f ms, "
        "max |offset| %.1f ms\n",
        offsets.size(), mean, p95, magnitudes.back());
    std::printf("offsets (ms):");
    for (double o : offsets) std::printf(" %+.1f", o);
    std::printf("\naudio output latency figure: %.1f ms\n", latency * 1000.0);
    return 0;
}
