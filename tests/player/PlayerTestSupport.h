#pragma once
// A QApplication with the main queue on Qt's event loop, an event pump, a delegate recorder for
// player layers, and a scripted player double.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/QtMainQueueBridge.h"
#include "platform/dispatch/MainQueue.h"
#include "player/MediaPlayerProtocol.h"
#include "player/OrvPlayerLayer.h"
#include "player/OrvPlayerLayerDelegate.h"
#include "player/OrvPlayerManager.h"

namespace zv::test {

inline QApplication& guiApp() {
    // QApplication keeps references to argc and argv for its whole life, so they must be static.
    // The application is made on the first call and never deleted.
    static int argc = 1;
    static char name[] = "zv-player-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        QApplication::setApplicationName("ZorvanViewerTests");
        platform::MainQueue::setMainThread();
        platform::MainQueue::installBridge(std::make_shared<platform::QtMainQueueBridge>());
        return a;
    }();
    return *app;
}

inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    // The first time it holds is the answer: read again, a condition on a moving value (a clock)
    // may no longer hold.
    bool held = done();
    while (!held && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        held = done();
    }
    return held;
}

inline void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

// Everything a layer tells its host.
class LayerRecorder : public OrvPlayerLayerDelegate {
  public:
    void layerStateChanged(OrvPlayerLayer&, OrvPlayerState s) override { states.push_back(s); }
    void layerTimeChanged(OrvPlayerLayer&, double current, double total) override {
        times.emplace_back(current, total);
    }
    void layerFinished(OrvPlayerLayer&, ErrorPtr error) override { finished.push_back(error); }
    void layerBuffered(OrvPlayerLayer&, int count, double consume) override {
        buffered.emplace_back(count, consume);
    }

    std::vector<OrvPlayerState> states;
    std::vector<std::pair<double, double>> times;
    std::vector<ErrorPtr> finished;
    std::vector<std::pair<int, double>> buffered;
};

// Records the player's own reports.
class PlayerRecorder : public MediaPlayerDelegate {
  public:
    void playerPrepared(MediaPlayerProtocol&) override { ++prepared; }
    void playerStateChanged(MediaPlayerProtocol& p) override {
        // The callback carries no state, so it is read from the player at the moment of the call.
        playback.push_back(p.playbackState());
    }
    void playerBufferingChanged(MediaPlayerProtocol&, int progress) override {
        progresses.push_back(progress);
    }
    void playerLooped(MediaPlayerProtocol&, int count) override { loops.push_back(count); }
    void playerFinished(MediaPlayerProtocol&, ErrorPtr error) override {
        ++finished;
        lastError = error;
    }
    int prepared = 0, finished = 0;
    ErrorPtr lastError;
    std::vector<MediaPlaybackState> playback;
    std::vector<int> progresses, loops;
};

}  // namespace zv::test
