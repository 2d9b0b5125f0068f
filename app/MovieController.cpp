#include "app/MovieController.h"

#include <QFileInfo>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/ContentKind.h"
#include "app/PlaybackStatistics.h"
#include "app/PlayerChoice.h"
#include "engine/model/LogLevel.h"
#include "engine/model/MeOptions.h"
#include "engine/model/OrvOptions.h"
#include "platform/gpu/MainScreen.h"
#include "player/OrvPlayerResource.h"
#include "ui/MacVideoPlayerView.h"

namespace zv {

namespace {
// A film window leaves this much of the screen width free.
constexpr double kFilmScreenMargin = 200;
// Height of a window's title bar, counted into the film window's height.
constexpr double kTitleBarHeight = 28;
// 9 / 16: the film window starts at the usual film shape.
constexpr double kFilmAspect = 0.5625;
}  // namespace

void MovieController::setEngineDefaults() {
    // Our own engine for both player types, unless the command line chose the system player.
    applyPlayerChoice();
    OrvOptions::logLevel = LogLevel::debug;
    auto& defaults = OrvOptions::classDefaults();
    defaults.isAutoPlay = true;
    defaults.isSeekedAutoPlay = true;
    defaults.hardwareDecodeH264 = true;
    defaults.hardwareDecodeH265 = true;
}

MovieController::MovieController(QWidget* parent)
    : QWidget(parent), playerView_(new MacVideoPlayerView(this)) {
    setEngineDefaults();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(playerView_);
    playerView_->setFocus();
}

MovieController::~MovieController() = default;

void MovieController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) viewDidAppear();
}

void MovieController::viewDidAppear() {
    if (beMusic_) return;
    const auto [sw, sh] = platform::mainScreenSize();
    AppWindow* window = AppDelegate::shared().window();
    if (sw <= 0 || sh <= 0 || !window || window->contentViewController() != this) return;
    const double width = sw - kFilmScreenMargin;
    const double height =
        std::min(sh, (sw - kFilmScreenMargin - kTitleBarHeight) * kFilmAspect + kTitleBarHeight);
    window->setFrameSize(QSize(qRound(width), qRound(height)));
    window->center();
}

void MovieController::load() {
    if (url_.isEmpty()) {
        playerView_->resetPlayer();
        return;
    }
    errorReported_ = false;
    AppDelegate& app = AppDelegate::shared();
    AppWindow* window = app.window();
    const QString name = QFileInfo(url_).fileName();
    if (window) window->setWindowTitle(name);
    app.setMovieFile(url_);
    saveUrl_ = url_;
    if (contentKindOf(url_) == ContentKind::music) {
        beMusic_ = true;
        if (window) {
            const QSize music(kMusicWidth, kMusicHeight);
            if (window->size() != music) {
                window->setResizable(true);
                window->setFrameSize(music);
                window->center();
            }
            window->setResizable(false);
        }
    } else {
        beMusic_ = false;
        if (window) window->setResizable(true);
    }
    // One definition with the file and the application's options; the now-playing title is the
    // file name.
    auto resource = std::make_shared<OrvPlayerResource>(
        url_.toStdString(), std::make_shared<MeOptions>(), name.toStdString());
    playerView_->setResource(std::move(resource), 0, true);
    if (auto* statistics = PlaybackStatistics::shared()) statistics->watch(*this);
}

bool MovieController::takeErrorReport() {
    if (errorReported_) return false;
    errorReported_ = true;
    return true;
}

void MovieController::restartAfterEnd() {
    replaying_ = true;
    url_ = saveUrl_;
    load();
}

}  // namespace zv
