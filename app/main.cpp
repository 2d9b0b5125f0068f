// zorvan-viewer [--player=engine|system] [FILE]: plays FILE in a plain window (space toggles play
// and pause). Without a file it says how to give one. --player=system plays through GStreamer's
// playbin (our engine takes what it refuses); the default is our own engine.
#include <QApplication>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "app/PlainPlayerWindow.h"
#include "engine/model/OrvOptions.h"
#include "engine/player/OrvMEPlayer.h"
#include "engine/player/OrvPlayerManager.h"
#include "platform/desktop/QtMainQueueBridge.h"
#include "platform/dispatch/MainQueue.h"
#include "sysplayer/SystemPlayerChoice.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZorvanViewer");

    zv::platform::MainQueue::setMainThread();
    zv::platform::MainQueue::installBridge(std::make_shared<zv::platform::QtMainQueueBridge>());

    // Process defaults as the movie window sets them: our own player for both types (unless
    // --player=system), auto-play, hardware decoding allowed.
    zv::OrvMEPlayer::registerPlayerType();
    zv::OrvPlayerManager::setFirstPlayerType(zv::OrvPlayerManager::kOrvMEPlayer);
    zv::OrvPlayerManager::setSecondPlayerType(zv::OrvPlayerManager::kOrvMEPlayer);
    const QString playerFlag = QStringLiteral("--player=");
    QStringList args = QApplication::arguments().mid(1);
    for (auto it = args.begin(); it != args.end();) {
        if (!it->startsWith(playerFlag)) {
            ++it;
            continue;
        }
        if (!zv::selectPlayerTypes(it->mid(playerFlag.size()).toStdString())) {
            std::fprintf(stderr, "zorvan-viewer: --player takes engine or system\n");
            return 2;
        }
        it = args.erase(it);
    }
    auto& defaults = zv::OrvOptions::classDefaults();
    defaults.isAutoPlay = true;
    defaults.hardwareDecodeH264 = true;
    defaults.hardwareDecodeH265 = true;

    int status;
    if (!args.isEmpty()) {
        zv::PlainPlayerWindow window(args.front().toStdString());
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
