// zorvan-viewer [FILE]: plays FILE in a plain window (space toggles play and pause). Without a
// file it says how to give one.
#include <QApplication>
#include <QLabel>
#include <QString>
#include <memory>

#include "app/PlainPlayerWindow.h"
#include "engine/model/OrvOptions.h"
#include "engine/player/OrvMEPlayer.h"
#include "engine/player/OrvPlayerManager.h"
#include "engine/player/PlaybackStatistics.h"
#include "platform/desktop/QtMainQueueBridge.h"
#include "platform/dispatch/MainQueue.h"

int main(int argc, char** argv) {
    // --stats-json, --length and --geometry come off the arguments before Qt reads them.
    const auto statisticsSettings = zv::PlaybackStatistics::takeArguments(argc, argv);
    QApplication app(argc, argv);
    zv::PlaybackStatistics statistics(statisticsSettings);
    QApplication::setApplicationName("ZorvanViewer");

    zv::platform::MainQueue::setMainThread();
    zv::platform::MainQueue::installBridge(std::make_shared<zv::platform::QtMainQueueBridge>());

    // Process defaults as the movie window sets them: our own player for both types, auto-play,
    // hardware decoding allowed.
    zv::OrvMEPlayer::registerPlayerType();
    zv::OrvPlayerManager::setFirstPlayerType(zv::OrvPlayerManager::kOrvMEPlayer);
    zv::OrvPlayerManager::setSecondPlayerType(zv::OrvPlayerManager::kOrvMEPlayer);
    auto& defaults = zv::OrvOptions::classDefaults();
    defaults.isAutoPlay = true;
    defaults.hardwareDecodeH264 = true;
    defaults.hardwareDecodeH265 = true;

    int status;
    if (argc > 1) {
        zv::PlainPlayerWindow window(QString::fromLocal8Bit(argv[1]).toStdString());
        window.show();
        status = QApplication::exec();
    } else {
        QLabel label("ZorvanViewer: give a media file to play, e.g.\n  zorvan-viewer movie.mp4");
        label.setMargin(24);
        label.show();
        status = QApplication::exec();
    }
    // Back to the headless queue while Qt's loop still exists to tear the bridge down.
    zv::platform::MainQueue::installBridge(nullptr);
    return status;
}
